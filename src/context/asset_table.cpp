/*
 * Collects a page's script hashes, the global ones first.
 */
#include "context/asset_table.hpp"

#include <algorithm>

namespace tavrino::context {

std::vector<std::string_view> AssetTable::asset_script_hashes(std::string_view path) const {
    std::vector<std::string_view> out(global_hashes_.begin(), global_hashes_.end());
    // The binary search relies on `page_hashes_` being sorted by path; an unlisted path gets the
    // global hashes alone.
    const auto it = std::ranges::lower_bound(page_hashes_, path, {}, &PageScriptHashes::path);
    if (it != page_hashes_.end() && it->path == path)
        out.insert(out.end(), it->hashes.begin(), it->hashes.end());
    return out;
}

}  // namespace tavrino::context
