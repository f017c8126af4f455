#pragma once
// The application's embedded files. This program embeds none: its pages come
// from the remote application, so every lookup finds nothing.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace tavrino::context {

struct AssetFile {
    std::string_view path;
    std::span<const std::uint8_t> stored;  // as stored (compressed)
};

struct PageScriptHashes {
    std::string_view path;
    std::span<const std::string_view> hashes;
};

class AssetTable {
public:
    // Constant tables, sorted by path.
    constexpr AssetTable(std::span<const AssetFile> files = {},
                         std::span<const std::string_view> global_script_hashes = {},
                         std::span<const PageScriptHashes> page_script_hashes = {})
        : files_(files), global_hashes_(global_script_hashes), page_hashes_(page_script_hashes) {}

    // Called once when the event loop starts; there is nothing to prepare.
    void asset_prepare() const {}

    // The file's bytes. Files would be held compressed; this build carries no
    // decompressor because it embeds no file, so a stored file counts as one
    // that fails to decompress: missing.
    std::optional<std::vector<std::uint8_t>> asset_get(std::string_view /*path*/) const {
        return std::nullopt;
    }

    std::span<const AssetFile> asset_iterate() const { return files_; }

    // The hashes that apply to every page together with the page's own.
    std::vector<std::string_view> asset_script_hashes(std::string_view path) const;

private:
    std::span<const AssetFile> files_;
    std::span<const std::string_view> global_hashes_;
    std::span<const PageScriptHashes> page_hashes_;
};

}  // namespace tavrino::context
