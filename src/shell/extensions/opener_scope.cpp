/*
 * Decides whether an address or a path may be opened, and with which program. The entries of the
 * command's grants and the opener's global ones are first gathered into one allow list and one
 * deny list; the check then runs a target through both, deny first. Addresses are matched as whole
 * texts, paths component by component after both sides have been case-folded. An entry without a
 * text pattern for the kind asked about covers nothing.
 */
#include "shell/extensions/opener_scope.hpp"

#include <algorithm>
#include <filesystem>
#include <span>

#include "platform/folders.hpp"
#include "platform/opener.hpp"
#include "shell/extensions/opener.hpp"
#include "shell/page_channel/access_decision.hpp"

namespace tavrino::shell {
namespace {

constexpr std::string_view URL_KEY = "url";
constexpr std::string_view PATH_KEY = "path";
constexpr std::string_view WITH_KEY = "with";

void append(std::vector<json::Value>& to, const std::vector<json::Value>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// The components of a generic path; a trailing "/" adds none.
std::vector<std::string_view> components(std::string_view path) {
    // A leading "/" yields an empty first component, so "/home/u/" becomes "", "home", "u" and an
    // absolute pattern cannot match a relative path. The root "/" keeps its slash and gives two
    // empty components.
    std::vector<std::string_view> parts;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        // On the last piece `slash` is npos; the count is then larger than what is left, and
        // substr cuts it to the end.
        parts.push_back(path.substr(start, slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

bool component_matches(std::string_view pattern, std::string_view name, bool literal_leading_dot) {
    // A hidden name needs a pattern component that spells out the dot itself.
    if (literal_leading_dot && name.starts_with('.') && !pattern.starts_with('.')) return false;
    return page_channel::label_matches(pattern, name);
}

// Matches from the front and succeeds only when pattern and path run out together.
bool components_match(std::span<const std::string_view> pattern,
                      std::span<const std::string_view> path, bool literal_leading_dot) {
    while (!pattern.empty()) {
        if (pattern.front() == "**") {
            const auto rest = pattern.subspan(1);
            for (std::size_t taken = 0;; ++taken) {
                if (components_match(rest, path.subspan(taken), literal_leading_dot)) return true;
                if (taken == path.size()) return false;
                // Tested after the rest has been tried at this component, so "**" cannot swallow a
                // hidden name, yet a following ".ssh" in the pattern can still match it.
                if (literal_leading_dot && path[taken].starts_with('.')) return false;
            }
        }
        if (path.empty() || !component_matches(pattern.front(), path.front(), literal_leading_dot))
            return false;
        pattern = pattern.subspan(1);
        path = path.subspan(1);
    }
    return path.empty();
}

// A path pattern as written in the permission data, in the generic form with
// "." and ".." resolved, like the paths it is matched against.
std::string normal_pattern(std::string_view pattern) {
    // Through the platform's conversions: the standard library's own bring
    // in its locale machinery on Windows, and throw on text that is no UTF-8.
    using std::filesystem::path;
    const path normal = platform::path_from_utf8(pattern).lexically_normal();
    return platform::path_to_utf8(path(normal.generic_string<path::value_type>()));
}

// The pattern of an entry of the given kind, or nothing for another entry.
const std::string* entry_pattern(const json::Value& entry, ScopeKind kind) {
    const json::Object* object = entry.if_object();
    if (object == nullptr) return nullptr;
    // An entry that has both keys counts for both kinds, each with its own pattern.
    const json::Value* pattern = object->find(kind == ScopeKind::address ? URL_KEY : PATH_KEY);
    return pattern == nullptr ? nullptr : pattern->if_string();
}

bool entry_covers(const json::Value& entry, ScopeKind kind, std::string_view target,
                  bool literal_leading_dot) {
    const std::string* pattern = entry_pattern(entry, kind);
    if (pattern == nullptr) return false;
    if (kind == ScopeKind::address) return address_pattern_matches(*pattern, target);
    // The pattern is folded here, while `target` must arrive folded, as check_scope passes it.
    // Folding only one side would let the two differ by case alone.
    return path_pattern_matches(platform::file_name_case_fold(normal_pattern(*pattern)), target,
                                literal_leading_dot);
}

// Whether the entry's "with" names `program`.
bool entry_names_program(const json::Value& entry, std::string_view program) {
    // Relies on the entry being an object. check_scope asks this only after the entry has covered
    // the target, which a non-object cannot do.
    const json::Value* with = entry.if_object()->find(WITH_KEY);
    if (with == nullptr) return false;
    // "with" may be one text or a list; list items that are not text are passed over.
    if (const std::string* one = with->if_string()) return *one == program;
    const json::Array* list = with->if_array();
    return list != nullptr && std::ranges::any_of(*list, [&](const json::Value& name) {
               const std::string* text = name.if_string();
               return text != nullptr && *text == program;
           });
}

}  // namespace

context::ScopeEntries opener_scope(const context::CapabilityResolution& resolution,
                                   const std::vector<context::CommandGrant>& grants) {
    context::ScopeEntries scope;
    for (const context::CommandGrant& grant : grants) {
        // A grant without a key, or with one the table lacks, adds no entries. Two grants sharing
        // a key add theirs twice, which does not change a verdict.
        if (!grant.scope_key) continue;
        const auto found = resolution.command_scope_table.find(*grant.scope_key);
        if (found == resolution.command_scope_table.end()) continue;
        append(scope.allow, found->second.allow);
        append(scope.deny, found->second.deny);
    }
    // Added whatever the grants hold. If nothing is found here or above, both lists stay empty and
    // check_scope refuses every target.
    if (const auto own = resolution.global_scope_table.find(OPENER_NAME);
        own != resolution.global_scope_table.end()) {
        append(scope.allow, own->second.allow);
        append(scope.deny, own->second.deny);
    }
    return scope;
}

bool address_pattern_matches(std::string_view pattern, std::string_view address) {
    return page_channel::label_matches(pattern, address);
}

bool path_pattern_matches(std::string_view pattern, std::string_view path,
                          bool literal_leading_dot) {
    const auto pattern_parts = components(pattern);
    const auto path_parts = components(path);
    return components_match(pattern_parts, path_parts, literal_leading_dot);
}

ScopeVerdict check_scope(const context::ScopeEntries& scope, ScopeKind kind,
                         std::string_view target, const std::optional<std::string>& program,
                         bool literal_leading_dot) {
    // Paths as the system tells them apart, so that no other spelling of a
    // denied path passes.
    const std::string compared =
        kind == ScopeKind::path ? platform::file_name_case_fold(target) : std::string(target);
    const auto covers = [&](const json::Value& entry) {
        return entry_covers(entry, kind, compared, literal_leading_dot);
    };
    // The leading-dot rule narrows what an allow entry covers; a deny entry
    // covers hidden names all the same ("/home/u/**" denies "/home/u/.ssh").
    const auto denies = [&](const json::Value& entry) {
        return entry_covers(entry, kind, compared, false);
    };
    // Comes before any allow entry, so the order of the two lists' entries cannot lift a denial. A
    // deny entry's "with" is not looked at: it refuses the target for all programs.
    if (std::ranges::any_of(scope.deny, denies)) return ScopeVerdict::refused;
    bool allowed = false;
    for (const json::Value& entry : scope.allow) {
        if (!covers(entry)) continue;
        allowed = true;
        // A covering entry that lacks the program does not end the search. If the first allows "a"
        // and the second "b", asking for "b" passes at the second, while "c" ends as
        // program_refused. With no program asked for, the first covering entry is enough.
        if (!program || entry_names_program(entry, *program)) return ScopeVerdict::allowed;
    }
    return allowed ? ScopeVerdict::program_refused : ScopeVerdict::refused;
}

}  // namespace tavrino::shell
