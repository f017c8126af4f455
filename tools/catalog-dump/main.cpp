// Prints the permission catalog the program builds as JSON, in iteration
// order, so that it can be compared with data written independently.

#include <cstdio>
#include <string>

#include "catalog_json.hpp"
#include "context/permission_catalog.hpp"

int main() {
    const std::string text = tavrino::json::serialize(
        tavrino::tools::catalog_to_json(tavrino::context::build_permission_catalog()), true);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
