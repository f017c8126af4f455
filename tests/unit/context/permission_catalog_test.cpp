/*
 * Checks the built permission catalog from several sides: against a hand-written fixture, by fixed
 * counts, by rules that tie identifiers to commands, by single lookups and by iteration order. The
 * tests read one shared catalog that is built on first use and never changed, so their order does
 * not matter. The insert test works on small maps of its own, and the last test follows the
 * catalog into the access rules through a move and a copy. The small helpers at the top turn lists
 * into plain strings, so that both sides compare by content.
 */
#include "context/permission_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <ranges>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "context/access_rules.hpp"

namespace tavrino::context {
namespace {

std::vector<std::string> strings(ConstTextList list) {
    return {list.begin(), list.end()};
}

// The value must be an array that holds strings alone, since the results of if_array and if_string
// are dereferenced without a check.
std::vector<std::string> strings(const json::Value& array) {
    std::vector<std::string> out;
    for (const json::Value& v : *array.if_array()) out.push_back(*v.if_string());
    return out;
}

// Tests that these fields are unset, which is not the same as set but empty: a scope_deny that
// holds an empty list would make this false.
bool absent_extras(const CommandPermission& p) {
    return !p.note && !p.scope_deny && !p.platform_list && !p.format_version;
}

// The static is built on the first call and lives until the program ends, so the pointers and
// views that the tests take from it stay valid.
const PermissionCatalog& catalog() {
    static const PermissionCatalog built = build_permission_catalog();
    return built;
}

// Null stands for both an unknown manifest and an unknown identifier within a known one; callers
// cannot tell the two apart.
const CommandPermission* lookup(std::string_view manifest, std::string_view id) {
    const PermissionManifest* m = catalog().find(manifest);
    return m ? m->permissions_by_id.find(id) : nullptr;
}

json::Value read_fixture() {
    std::ifstream file(TAVRINO_SOURCE_DIR "/tests/fixtures/catalog/manifests.json",
                       std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    auto value = json::parse(text.str());
    // ADD_FAILURE records the error without leaving the function, which a fatal assertion could
    // not do here because the function returns a value. The caller then gets a default value and
    // makes its own check for an object.
    if (!value) ADD_FAILURE() << value.error().text;
    return value ? *value : json::Value();
}

// The fixture lists, per manifest, the commands and the default group,
// transcribed by hand; the permissions follow from the commands by
// the construction rule, written out again here on plain strings.
TEST(PermissionCatalog, EqualsTheHandWrittenListing) {
    const json::Value fixture = read_fixture();
    ASSERT_NE(fixture.if_object(), nullptr);
    const json::Object& manifests = *fixture.if_object();
    // The loop below steps through both listings at once. Equal sizes, checked fatally here, keep
    // expected_it from running past the end of the fixture.
    ASSERT_EQ(catalog().size(), manifests.size());

    auto expected_it = manifests.begin();
    for (const auto& [key, manifest] : catalog()) {
        const json::Object& want = *expected_it->value.if_object();
        // The fixture must list its manifests in the catalog's order. A mismatch stops the test
        // here, before the contents of two different manifests are compared.
        ASSERT_EQ(key, expected_it->key);
        ++expected_it;
        SCOPED_TRACE(std::string(key));

        ASSERT_TRUE(manifest.default_set.has_value());
        EXPECT_EQ(manifest.default_set->group_id, "default");
        EXPECT_EQ(manifest.default_set->group_note, "");
        EXPECT_EQ(strings(manifest.default_set->members), strings(*want.find("default")));
        EXPECT_TRUE(manifest.named_sets.empty());
        EXPECT_FALSE(manifest.scope_schema.has_value());

        struct Expected {
            std::vector<std::string> allowed, denied;
            std::optional<std::vector<json::Value>> scope;
        };
        std::map<std::string, Expected> expected;  // ordered byte by byte, as the catalog
        // A command gives two entries. From "set_icon" come "allow-set-icon" and "deny-set-icon",
        // while the command lists keep the underscore spelling.
        for (const std::string& command : strings(*want.find("commands"))) {
            std::string hyphenated = command;
            std::ranges::replace(hyphenated, '_', '-');
            expected["allow-" + hyphenated] = {{command}, {}, std::nullopt};
            expected["deny-" + hyphenated] = {{}, {command}, std::nullopt};
        }
        // Scoped entries are optional in the fixture. Their identifiers are taken as written, and
        // they carry scope values with both command lists empty.
        if (const json::Value* scoped = want.find("scoped")) {
            for (const json::Member& m : *scoped->if_object()) {
                expected[m.key] = {{}, {}, *m.value.if_array()};
            }
        }
        // Two separate checks of the size: the first against the number written in the fixture,
        // the second against the entries derived above. A command left out of the fixture's list
        // cannot slip through by lowering both figures together.
        ASSERT_EQ(manifest.permissions_by_id.size(), want.find("permissions")->as_uint64());
        ASSERT_EQ(manifest.permissions_by_id.size(), expected.size());
        if (const json::Value* order = want.find("ids_in_order")) {
            std::vector<std::string> ids;
            for (const auto& entry : manifest.permissions_by_id) ids.emplace_back(entry.key);
            EXPECT_EQ(ids, strings(*order));
        }

        // The sizes are already known to be equal, so want_it stays in range. Walking in step also
        // proves the order, because std::map sorts its keys as the catalog does.
        auto want_it = expected.begin();
        for (const auto& [id, permission] : manifest.permissions_by_id) {
            EXPECT_EQ(id, want_it->first);
            EXPECT_EQ(permission.permission_id, want_it->first);
            EXPECT_EQ(strings(permission.commands_allowed), want_it->second.allowed) << id;
            EXPECT_EQ(strings(permission.commands_denied), want_it->second.denied) << id;
            // Compares optionals, so a permission without a scope must hold no value at all; an
            // empty list would fail.
            EXPECT_EQ(permission.scope_allow, want_it->second.scope) << id;
            EXPECT_TRUE(absent_extras(permission)) << id;
            ++want_it;
        }
    }
}

TEST(PermissionCatalog, Counts) {
    std::size_t total = 0, up_to_webview = 0;
    for (const auto& [key, manifest] : catalog()) {
        total += manifest.permissions_by_id.size();
        // Plain string order puts "core:window", "opener" and "window-state" after "core:webview".
        // Their 158 + 7 + 6 = 171 permissions and the 172 counted here make up the total of 343.
        if (key <= "core:webview") up_to_webview += manifest.permissions_by_id.size();
    }
    EXPECT_EQ(catalog().size(), 12u);
    EXPECT_EQ(total, 343u);
    EXPECT_EQ(up_to_webview, 172u);
    EXPECT_EQ(catalog().find("core:window")->permissions_by_id.size(), 158u);
    // An odd number, since the three opener commands give two permissions apiece and
    // "allow-default-urls", which names no command, is the seventh.
    EXPECT_EQ(catalog().find("opener")->permissions_by_id.size(), 7u);
    EXPECT_EQ(catalog().find("window-state")->permissions_by_id.size(), 6u);
}

TEST(PermissionCatalog, Invariants) {
    std::set<std::string_view> keys;
    for (const auto& entry : catalog()) keys.insert(entry.key);
    EXPECT_EQ(std::vector<std::string_view>(keys.begin(), keys.end()).front(), "core");

    for (const auto& [key, manifest] : catalog()) {
        SCOPED_TRACE(std::string(key));
        // Each command named in a manifest has exactly its allow and deny
        // permission, and nothing else names it.
        std::map<std::string_view, std::pair<int, int>> per_command;
        for (const auto& [id, p] : manifest.permissions_by_id) {
            EXPECT_EQ(id, p.permission_id);
            // This permission carries a scope instead of a command, so the naming rule below
            // cannot apply to it. The check on the key ensures that no other manifest gets the
            // exemption.
            if (id == "allow-default-urls") {
                EXPECT_EQ(key, "opener");
                continue;
            }
            EXPECT_FALSE(p.scope_allow.has_value()) << id;
            // Exactly one of the two lists holds exactly one command. The assertion is fatal
            // because the next lines read element 0 of whichever list is not empty.
            ASSERT_EQ(p.commands_allowed.size() + p.commands_denied.size(), 1u) << id;
            const bool allows = !p.commands_allowed.empty();
            const std::string_view command = allows ? p.commands_allowed[0] : p.commands_denied[0];
            std::string rule = std::string(allows ? "allow-" : "deny-") + std::string(command);
            std::ranges::replace(rule, '_', '-');
            EXPECT_EQ(id, rule);
            // The pair counts allow permissions in first and deny permissions in second. A command
            // with no deny permission would end as (1, 0) and fail the comparison with (1, 1)
            // below.
            ++(allows ? per_command[command].first : per_command[command].second);
        }
        for (const auto& [command, counts] : per_command) {
            EXPECT_EQ(counts, std::make_pair(1, 1)) << command;
        }
        // Default members: outside "core" allow permissions of the same
        // manifest; in "core" the default groups of the other manifests.
        for (std::string_view member : manifest.default_set->members) {
            if (key == "core") {
                ASSERT_TRUE(member.ends_with(":default")) << member;
                // The suffix ":default" is 8 characters long, so "core:app:default" leaves
                // "core:app", which must be a key of the catalog.
                const std::string_view target = member.substr(0, member.size() - 8);
                EXPECT_NE(target, "core");
                EXPECT_TRUE(keys.contains(target)) << member;
                EXPECT_EQ(manifest.permissions_by_id.find(member), nullptr);
            } else {
                EXPECT_TRUE(member.starts_with("allow-")) << member;
                EXPECT_NE(manifest.permissions_by_id.find(member), nullptr) << member;
            }
        }
    }
}

// One row of the lookup table. The command lists default to empty, so rows for identifiers that
// must not be found can end after the flag.
struct Lookup {
    std::string_view manifest, id;
    bool found;
    std::vector<std::string> allowed = {}, denied = {};
};

TEST(PermissionCatalog, Lookups) {
    // The rows that must fail show that matching is exact and bound to one manifest:
    // "allow-set_size" is not folded to hyphens, and "allow-app-hide" is found in "core:app" but
    // not in "core:event".
    const Lookup cases[] = {
        {"core:app", "allow-app-hide", true, {"app_hide"}, {}},
        {"core:app", "deny-app-hide", true, {}, {"app_hide"}},
        {"core:app", "allow-shell-version", true, {"shell_version"}, {}},
        {"core:app",
         "deny-fetch-data-store-identifiers",
         true,
         {},
         {"fetch_data_store_identifiers"}},
        {"core:event", "allow-app-hide", false},
        {"core:menu", "allow-set-icon", true, {"set_icon"}, {}},
        {"core:tray", "allow-set-icon", true, {"set_icon"}, {}},
        {"core:image", "allow-new", true, {"new"}, {}},
        {"core:window",
         "allow-set-visible-on-all-workspaces",
         true,
         {"set_visible_on_all_workspaces"},
         {}},
        {"core:window", "deny-start-resize-dragging", true, {}, {"start_resize_dragging"}},
        {"core:window", "allow-set_size", false},
        {"core:window", "deny-get_all_windows", false},
        {"core:window", "allow-set-visible_on_all_workspaces", false},
        {"opener", "allow-reveal-item-in-dir", true, {"reveal_item_in_dir"}, {}},
        {"opener", "allow-reveal_item_in_dir", false},
        {"opener", "allow-filename", false},
        {"window-state", "allow-open-url", false},
        {"window-state", "deny-save-window-state", true, {}, {"save_window_state"}},
        {"core", "allow-close", false},
        {"core:missing", "allow-close", false},
    };
    for (const Lookup& c : cases) {
        SCOPED_TRACE(std::string(c.manifest) + " " + std::string(c.id));
        const CommandPermission* p = lookup(c.manifest, c.id);
        // Compares presence with the expected flag, so a permission that turns up where none
        // should be fails too. Rows that rightly find nothing skip the checks that read through
        // the pointer.
        ASSERT_EQ(p != nullptr, c.found);
        if (!p) continue;
        EXPECT_EQ(strings(p->commands_allowed), c.allowed);
        EXPECT_EQ(strings(p->commands_denied), c.denied);
        EXPECT_FALSE(p->scope_allow.has_value());
        EXPECT_TRUE(absent_extras(*p));
    }
    // The same identifier in two manifests: two records, each for its own
    // facility's command.
    EXPECT_NE(lookup("core:menu", "allow-set-icon"), lookup("core:tray", "allow-set-icon"));
}

TEST(PermissionCatalog, IterationOrder) {
    std::vector<std::string_view> keys;
    for (const auto& entry : catalog()) keys.push_back(entry.key);
    EXPECT_EQ(keys, (std::vector<std::string_view>{"core", "core:app", "core:event", "core:image",
                                                   "core:menu", "core:path", "core:resources",
                                                   "core:tray", "core:webview", "core:window",
                                                   "opener", "window-state"}));

    // The key must exist, as the result of find is used unchecked. The views returned point into
    // the shared catalog, not into a copy.
    const auto ids = [](std::string_view key) {
        std::vector<std::string_view> out;
        for (const auto& entry : catalog().find(key)->permissions_by_id) out.push_back(entry.key);
        return out;
    };
    // Since "allow-" sorts before "deny-", the 32 entries split into two halves of 16: index 15 is
    // the last allow permission and 16 the first deny.
    const auto app = ids("core:app");
    ASSERT_EQ(app.size(), 32u);
    EXPECT_EQ(app[0], "allow-app-hide");
    EXPECT_EQ(app[15], "allow-version");
    EXPECT_EQ(app[16], "deny-app-hide");
    EXPECT_EQ(app[31], "deny-version");
    const auto window = ids("core:window");
    ASSERT_EQ(window.size(), 158u);
    EXPECT_EQ(window[0], "allow-activity-name");
    EXPECT_EQ(window[78], "allow-unminimize");
    EXPECT_EQ(window[79], "deny-activity-name");
    EXPECT_EQ(window[157], "deny-unminimize");
    EXPECT_EQ(ids("core:resources"), (std::vector<std::string_view>{"allow-close", "deny-close"}));
}

TEST(PermissionCatalog, OpenerAddressScope) {
    const CommandPermission* p = lookup("opener", "allow-default-urls");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->commands_allowed.empty());
    EXPECT_TRUE(p->commands_denied.empty());
    EXPECT_TRUE(absent_extras(*p));  // scope_deny absent, not empty
    ASSERT_TRUE(p->scope_allow.has_value());
    std::vector<std::string> urls;
    for (const json::Value& entry : *p->scope_allow) {
        const json::Object* object = entry.if_object();
        ASSERT_NE(object, nullptr);
        // Exactly one member per entry, so begin() below is that member and no further restriction
        // can hide beside the address pattern.
        ASSERT_EQ(object->size(), 1u);
        EXPECT_EQ(object->begin()->key, "url");
        urls.push_back(*object->begin()->value.if_string());
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
    const auto& members = catalog().find("opener")->default_set->members;
    // Opening a path has to be granted explicitly: the default group leaves that permission out.
    EXPECT_EQ(std::ranges::count(members, std::string_view("allow-open-path")), 0);
    EXPECT_EQ(members.back(), "allow-default-urls");
}

TEST(PermissionCatalog, InsertGivesBackWhatTheKeyHeld) {
    PermissionCatalog small;
    PermissionManifest first;
    // The schema serves as a marker here. It makes the two manifests unequal, so the test can tell
    // which one a key holds.
    first.scope_schema = json::Value("first");
    PermissionManifest second;
    second.scope_schema = json::Value("second");
    EXPECT_EQ(catalog_insert(small, "core:app", first), std::nullopt);
    EXPECT_EQ(catalog_insert(small, "core", second), std::nullopt);  // a prefix sorts first
    // A taken key is overwritten and its former value handed back, while a new key gives nullopt.
    // The size therefore stays at 2 after three inserts.
    EXPECT_EQ(catalog_insert(small, "core:app", second), first);
    ASSERT_EQ(small.size(), 2u);
    EXPECT_EQ(small.begin()->key, "core");
    EXPECT_EQ(*small.find("core:app"), second);

    PermissionMap permissions;
    static constexpr std::string_view COMMAND[] = {"close"};
    const CommandPermission allow{.permission_id = "allow-close", .commands_allowed = COMMAND};
    const CommandPermission deny{.permission_id = "deny-close", .commands_denied = COMMAND};
    EXPECT_EQ(manifest_entry_insert(permissions, "deny-close", deny), std::nullopt);
    EXPECT_EQ(manifest_entry_insert(permissions, "allow-close", allow), std::nullopt);
    // The map goes by the key it is given and does not compare it with permission_id: "deny-close"
    // now holds the allow record, and the replaced deny record comes back.
    EXPECT_EQ(manifest_entry_insert(permissions, "deny-close", allow), deny);
    EXPECT_EQ(permissions.begin()->key, "allow-close");
    EXPECT_EQ(permissions.size(), 2u);
}

TEST(AccessRules, CarryTheCatalogAndNoCapability) {
    AccessRules rules = make_access_rules();
    EXPECT_EQ(rules.catalog, catalog());
    EXPECT_FALSE(rules.app_manifest_present);
    const CapabilityResolution& r = rules.resolution;
    EXPECT_TRUE(r.granted_commands.empty());
    EXPECT_TRUE(r.refused_commands.empty());
    EXPECT_TRUE(r.command_scope_table.empty());
    EXPECT_TRUE(r.global_scope_table.empty());
    EXPECT_TRUE(r.scope_value_cache.empty());

    // Moving keeps everything, the guarded cache's values included.
    rules.resolution.global_scope_cache.with_values(
        [](auto& values) { values["opener"].allow.emplace_back("x"); });
    AccessRules moved = std::move(rules);
    EXPECT_EQ(moved.catalog, catalog());
    // The callback's result is passed through with_values, so the size is read inside the guarded
    // access. One entry means that "opener" survived the move.
    EXPECT_EQ(
        moved.resolution.global_scope_cache.with_values([](auto& values) { return values.size(); }),
        1u);
    // A copy of the catalog stands on its own.
    PermissionCatalog copy = moved.catalog;
    // Replaces the catalog that the copy was taken from. If the copy shared storage with it, the
    // comparison below could fail.
    moved = make_access_rules();
    EXPECT_EQ(copy, catalog());
}

}  // namespace
}  // namespace tavrino::context
