/*
 * Turns the built catalog into JSON and compares chosen parts of it with exact serialised text,
 * which pins field names and field order as well as values. The opener manifest serves as the
 * sample because it has both a scoped permission and ordinary command permissions. The last step
 * prints the whole dump, parses it again and expects an equal value.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/json.hpp"
#include "catalog_json.hpp"
#include "context/permission_catalog.hpp"

namespace tavrino::tools {
namespace {

TEST(CatalogDump, ListsEveryFieldInOrder) {
    const json::Value dump = catalog_to_json(context::build_permission_catalog());
    // A reference into dump, as are those taken from it below, so dump must outlive them.
    const json::Object& manifests = *dump.if_object();
    ASSERT_EQ(manifests.size(), 12u);
    EXPECT_EQ(manifests.begin()->key, "core");

    const json::Value& opener = *manifests.find("opener");
    EXPECT_EQ(json::serialize(*opener.if_object()->find("default_set")),
              R"({"group_id":"default","group_note":"",)"
              R"("members":["allow-open-url","allow-reveal-item-in-dir","allow-default-urls"]})");
    const json::Object& permissions = *opener.if_object()->find("permissions_by_id")->if_object();
    EXPECT_EQ(permissions.begin()->key, "allow-default-urls");
    EXPECT_EQ(json::serialize(*permissions.find("allow-default-urls")),
              R"({"permission_id":"allow-default-urls","note":null,"commands_allowed":[],)"
              R"("commands_denied":[],"scope_allow":[{"url":"mailto:*"},{"url":"tel:*"},)"
              R"({"url":"http://*"},{"url":"https://*"}],"scope_deny":null,)"
              R"("platform_list":null,"format_version":null})");
    // An empty command list prints as [], but an absent scope prints as null. The dump keeps the
    // two states apart.
    EXPECT_EQ(json::serialize(*permissions.find("deny-open-path")),
              R"({"permission_id":"deny-open-path","note":null,"commands_allowed":[],)"
              R"("commands_denied":["open_path"],"scope_allow":null,"scope_deny":null,)"
              R"("platform_list":null,"format_version":null})");
    EXPECT_EQ(json::serialize(*opener.if_object()->find("named_sets")), "{}");
    EXPECT_TRUE(opener.if_object()->find("scope_schema")->is_null());

    // The printed form reads back to the same value.
    auto again = json::parse(json::serialize(dump, true));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, dump);
}

}  // namespace
}  // namespace tavrino::tools
