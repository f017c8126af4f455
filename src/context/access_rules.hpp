#pragma once
// The access rules the application context carries: the permission catalog,
// the resolved capabilities that grant or refuse page commands, and whether
// the application defines permissions of its own.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/json.hpp"
#include "context/permission_records.hpp"

namespace tavrino::context {

// A grant that covers pages of the application itself.
struct ApplicationOrigin {
    friend bool operator==(const ApplicationOrigin&, const ApplicationOrigin&) = default;
};

// A grant that covers remote pages whose address matches the pattern.
struct AddressPattern {
    std::string source;
    friend bool operator==(const AddressPattern&, const AddressPattern&) = default;
};

using GrantOrigin = std::variant<ApplicationOrigin, AddressPattern>;

struct CommandGrant {
    std::optional<std::uint64_t> scope_key;  // the scope set the grant brings along
    std::vector<std::string> window_patterns;
    std::vector<std::string> webview_patterns;
    GrantOrigin grant_origin;
    friend bool operator==(const CommandGrant&, const CommandGrant&) = default;
};

// Keyed by the full command text, extension prefix included; compared byte by
// byte.
using CommandGrantMap = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

// Scope entries that come with a grant or with an extension as a whole.
struct ScopeEntries {
    std::vector<json::Value> allow;
    std::vector<json::Value> deny;
    friend bool operator==(const ScopeEntries&, const ScopeEntries&) = default;
};

using ScopeKey = std::uint64_t;

// Scope values per extension, behind a lock of its own. Moving takes the
// values over under the source's lock; the lock itself stays with each object.
class GlobalScopeCache {
public:
    using Values = std::map<std::string, ScopeEntries, std::less<>>;

    GlobalScopeCache() = default;
    GlobalScopeCache(GlobalScopeCache&& other) noexcept : values_(other.take()) {}
    GlobalScopeCache& operator=(GlobalScopeCache&& other) noexcept {
        if (this != &other) {
            Values taken = other.take();
            std::scoped_lock lock(mutex_);
            values_ = std::move(taken);
        }
        return *this;
    }
    GlobalScopeCache(const GlobalScopeCache&) = delete;
    GlobalScopeCache& operator=(const GlobalScopeCache&) = delete;
    ~GlobalScopeCache() = default;

    // Runs `use` on the values while holding the lock.
    template <class F>
    decltype(auto) with_values(F&& use) {
        std::scoped_lock lock(mutex_);
        return std::invoke(std::forward<F>(use), values_);
    }

private:
    Values take() noexcept {
        std::scoped_lock lock(mutex_);
        return std::exchange(values_, Values{});
    }

    std::mutex mutex_;
    Values values_;
};

struct CapabilityResolution {
    CommandGrantMap granted_commands;
    CommandGrantMap refused_commands;
    std::map<ScopeKey, ScopeEntries> command_scope_table;                 // per grant
    std::map<std::string, ScopeEntries, std::less<>> global_scope_table;  // per extension
    std::map<ScopeKey, ScopeEntries> scope_value_cache;                   // per grant
    GlobalScopeCache global_scope_cache;
};

struct AccessRules {
    PermissionCatalog catalog;
    CapabilityResolution resolution;
    bool app_manifest_present = false;
};

// The access rules of this program: the whole catalog, no capability at all,
// and no permission data of the application's own.
AccessRules make_access_rules();

}  // namespace tavrino::context
