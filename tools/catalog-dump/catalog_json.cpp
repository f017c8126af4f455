/*
 * Builds the JSON tree from the leaves up: the helpers turn one list or record into a value, and
 * catalog_to_json nests the results under their manifest keys. Nothing is sorted here, so the
 * output order is that of the catalog's own containers. An optional field without a value still
 * gets its key.
 */
#include "catalog_json.hpp"

#include <optional>
#include <vector>

namespace tavrino::tools {

namespace {

using context::CommandPermission;
using context::ConstTextList;
using context::PermissionGroup;

json::Value texts(ConstTextList list) {
    json::Array array;
    for (std::string_view text : list) array.emplace_back(text);
    return array;
}

// Absent entries give null, while a list that is present but empty gives [], so the two stay
// distinct in the output.
json::Value scope(const context::BoxedOptional<std::vector<json::Value>>& entries) {
    if (!entries) return nullptr;
    return json::Array(entries->begin(), entries->end());
}

json::Value group(const PermissionGroup& g) {
    json::Object out;
    out.insert("group_id", g.group_id);
    out.insert("group_note", g.group_note);
    out.insert("members", texts(g.members));
    return out;
}

json::Value permission(const CommandPermission& p) {
    json::Object out;
    out.insert("permission_id", p.permission_id);
    out.insert("note", p.note ? json::Value(*p.note) : json::Value());
    out.insert("commands_allowed", texts(p.commands_allowed));
    out.insert("commands_denied", texts(p.commands_denied));
    out.insert("scope_allow", scope(p.scope_allow));
    out.insert("scope_deny", scope(p.scope_deny));
    // Stays null unless the record has a platform list; an empty list still replaces it with [].
    json::Value platforms;
    if (p.platform_list) {
        json::Array codes;
        // Codes are written as plain unsigned numbers, not as names.
        for (auto code : *p.platform_list) codes.emplace_back(static_cast<unsigned>(code));
        platforms = std::move(codes);
    }
    out.insert("platform_list", std::move(platforms));
    out.insert("format_version", p.format_version ? json::Value(*p.format_version) : json::Value());
    return out;
}

}  // namespace

json::Value catalog_to_json(const context::PermissionCatalog& catalog) {
    json::Object out;
    for (const auto& [key, manifest] : catalog) {
        json::Object m;
        // Null here means the manifest has no default group, whereas a group without members is an
        // object whose "members" is [].
        m.insert("default_set", manifest.default_set ? group(*manifest.default_set) : nullptr);
        json::Object permissions;
        for (const auto& [id, p] : manifest.permissions_by_id)
            permissions.insert(std::string(id), permission(p));
        m.insert("permissions_by_id", std::move(permissions));
        json::Object named;
        for (const auto& [id, g] : manifest.named_sets) named.insert(std::string(id), group(g));
        m.insert("named_sets", std::move(named));
        m.insert("scope_schema", manifest.scope_schema ? *manifest.scope_schema : nullptr);
        out.insert(std::string(key), std::move(m));
    }
    return out;
}

}  // namespace tavrino::tools
