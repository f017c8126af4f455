// The system opener on its own: hands each argument to open_with_system, as
// the opener does with a page's link, and prints one "key=value" line each:
// whether the target counts as a folder, then "ok" or the error's text.
// Ends with status 0 when every target was taken, 1 otherwise.
//
//   opener-probe TARGET...

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/unique_resource.hpp"
#include "platform/opener.hpp"
#include "platform/windows/wide_text.hpp"

using namespace tavrino;

namespace {

void fact(const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

void free_arguments(wchar_t** arguments) noexcept {
    ::LocalFree(arguments);
}
using UniqueArguments = UniqueResource<wchar_t**, &free_arguments>;

// The arguments in UTF-8, the program's name left out.
std::vector<std::string> arguments() {
    int count = 0;
    const UniqueArguments wide(::CommandLineToArgvW(::GetCommandLineW(), &count));
    std::vector<std::string> out;
    for (int i = 1; wide && i < count; ++i)
        out.push_back(platform::windows::to_utf8(wide.get()[i]));
    return out;
}

}  // namespace

int main() {
    int status = 0;
    for (const std::string& target : arguments()) {
        fact("target", target);
        fact("folder", platform::names_folder(target) ? "1" : "0");
        const auto opened = platform::open_with_system(target);
        fact("result", opened ? "ok" : "error: " + opened.error().text);
        if (!opened) status = 1;
    }
    return status;
}
