// Time and heap allocations of building the permission catalog, the access
// rules that carry it, and the whole application context record. "made" times the construction
// alone (the result is released outside the measured time); "made_and_released" times both. Each
// benchmark reports its heap allocations per build as "allocations".

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>

#include "allocation_counter.hpp"
#include "context/access_rules.hpp"
#include "context/app_context.hpp"
#include "context/permission_catalog.hpp"

namespace {

template <auto BUILD>
void made(benchmark::State& state) {
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = tavrino::bench::allocation_count();
        const auto start = std::chrono::steady_clock::now();
        auto built = BUILD();
        benchmark::DoNotOptimize(built);
        const auto stop = std::chrono::steady_clock::now();
        allocations += tavrino::bench::allocation_count() - before;
        state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

template <auto BUILD>
void made_and_released(benchmark::State& state) {
    std::size_t allocations = 0;
    for (auto _ : state) {
        const std::size_t before = tavrino::bench::allocation_count();
        auto built = BUILD();
        benchmark::DoNotOptimize(built);
        allocations += tavrino::bench::allocation_count() - before;
    }
    state.counters["allocations"] =
        benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
}

constexpr auto catalog = &tavrino::context::build_permission_catalog;
constexpr auto access_rules = &tavrino::context::make_access_rules;

// The whole record; the executable's icon is not loaded here.
tavrino::Result<tavrino::context::AppContext> whole_record() {
    return tavrino::context::build_app_context(tavrino::context::AssetTable{});
}
constexpr auto app_context = &whole_record;

}  // namespace

BENCHMARK(made<catalog>)
    ->Name("catalog/made")
    ->UseManualTime()
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(made_and_released<catalog>)
    ->Name("catalog/made_and_released")
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);
BENCHMARK(made<access_rules>)
    ->Name("access_rules/made")
    ->UseManualTime()
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

BENCHMARK(made<app_context>)
    ->Name("app_context/made")
    ->UseManualTime()
    ->Repetitions(15)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
