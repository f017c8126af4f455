// URLs per second of parse_address on a list of real URLs, and the rate of
// the reference JavaScript parser (run by Node on the same list) beside it.
//
// The list is TAVRINO_URL_BENCH_FILE when set, else the build's default.
// The reference needs `npm install` in bench/url; without it that benchmark
// reports an error and the others still run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.hpp"

namespace {

std::string list_path() {
    const char* env = std::getenv("TAVRINO_URL_BENCH_FILE");
    return env != nullptr ? env : TAVRINO_URL_BENCH_DEFAULT_FILE;
}

const std::vector<std::string>& urls() {
    static const std::vector<std::string> list = [] {
        std::ifstream in(list_path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::string all = text.str();
        if (all.starts_with("\xEF\xBB\xBF")) all.erase(0, 3);
        std::vector<std::string> out;
        std::istringstream lines(all);
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty()) out.push_back(std::move(line));
        }
        return out;
    }();
    return list;
}

std::size_t total_bytes() {
    std::size_t n = 0;
    for (const auto& u : urls()) n += u.size();
    return n;
}

void BM_ParseAddress(benchmark::State& state) {
    const auto& list = urls();
    if (list.empty()) {
        state.SkipWithError("no URLs: set TAVRINO_URL_BENCH_FILE");
        return;
    }
    std::size_t failures = 0;
    for (auto _ : state) {
        failures = 0;
        for (const auto& input : list) {
            auto url = tavrino::url::parse_address(input);
            if (!url) ++failures;
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * list.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * total_bytes()));
    state.counters["urls"] = static_cast<double>(list.size());
    state.counters["failures"] = static_cast<double>(failures);
}
BENCHMARK(BM_ParseAddress)->Unit(benchmark::kMillisecond);

// Relative references against a base, as links inside a page are resolved.
void BM_ParseAgainstBase(benchmark::State& state) {
    const auto base = tavrino::url::parse_address("https://tavrino.kuvbrenta.com/app/view?x=1");
    const std::string inputs[] = {"../img/logo.png",
                                  "/api/v1/items?page=2",
                                  "#section",
                                  "?q=1",
                                  "//cdn.example.com/lib.js",
                                  "next"};
    for (auto _ : state) {
        for (const auto& input : inputs) {
            auto url = tavrino::url::parse_address(input, &*base);
            benchmark::DoNotOptimize(url);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(inputs)));
}
BENCHMARK(BM_ParseAgainstBase);

// One timed pass of the reference parser in Node, reported beside ours: its
// rate, and how many times faster parse_address is (from one untimed-by-
// Benchmark pass of our own over the same list).
void BM_ReferenceWhatwgUrl(benchmark::State& state) {
    const std::string command =
        "node " TAVRINO_URL_BENCH_SCRIPT_DIR "/whatwg_url_bench.mjs '" + list_path() + "' 5 2>&1";
    double reference_rate = 0;
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            state.SkipWithError("cannot start node");
            return;
        }
        std::string output;
        char chunk[512];
        while (std::fgets(chunk, sizeof chunk, pipe) != nullptr) output += chunk;
        const int status = pclose(pipe);
        const std::size_t key = output.find("\"urls_per_second\":");
        if (status != 0 || key == std::string::npos) {
            state.SkipWithError(
                ("reference failed (npm install in bench/url?): " + output).c_str());
            return;
        }
        reference_rate = std::strtod(output.c_str() + key + 18, nullptr);
    }
    // Our own rate over the same list, best of five passes.
    const auto& list = urls();
    double best = 1e100;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        for (const auto& input : list) {
            auto url = tavrino::url::parse_address(input);
            benchmark::DoNotOptimize(url);
        }
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    const double our_rate = static_cast<double>(list.size()) / best;
    state.counters["reference_urls_per_s"] = reference_rate;
    state.counters["our_urls_per_s"] = our_rate;
    state.counters["ratio"] = reference_rate > 0 ? our_rate / reference_rate : 0;
}
BENCHMARK(BM_ReferenceWhatwgUrl)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
