#pragma once
// Permission identifiers made at compile time from command names: for a
// command c, "allow-" and "deny-" followed by c with every "_" turned into "-".
// The texts live in one static character table per command list, so a
// permission refers to its identifier without copying it.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace tavrino::context {

inline constexpr std::string_view ALLOW_PREFIX = "allow-";
inline constexpr std::string_view DENY_PREFIX = "deny-";

namespace detail {

consteval std::size_t id_table_size(std::span<const std::string_view> commands) {
    std::size_t size = 0;
    for (std::string_view command : commands) {
        size += ALLOW_PREFIX.size() + DENY_PREFIX.size() + 2 * command.size();
    }
    return size;
}

// All allow identifiers one after the other, then all deny identifiers.
template <std::size_t N>
consteval std::array<char, N> make_id_table(std::span<const std::string_view> commands) {
    std::array<char, N> table{};
    std::size_t at = 0;
    for (std::string_view prefix : {ALLOW_PREFIX, DENY_PREFIX}) {
        for (std::string_view command : commands) {
            for (char c : prefix) table[at++] = c;
            for (char c : command) table[at++] = c == '_' ? '-' : c;
        }
    }
    return table;
}

template <std::size_t COUNT, std::size_t N>
consteval std::array<std::string_view, COUNT> id_views(const std::array<char, N>& table,
                                                       std::span<const std::string_view> commands,
                                                       std::string_view prefix) {
    std::array<std::string_view, COUNT> views{};
    std::size_t at = 0;
    if (prefix == DENY_PREFIX) {
        for (std::string_view command : commands) at += ALLOW_PREFIX.size() + command.size();
    }
    for (std::size_t i = 0; i < COUNT; ++i) {
        const std::size_t length = prefix.size() + commands[i].size();
        views[i] = std::string_view(table.data() + at, length);
        at += length;
    }
    return views;
}

}  // namespace detail

// The identifiers of the two permissions of each command in `COMMANDS`, in
// the order of the commands.
template <const auto& COMMANDS>
struct PermissionIds {
    static constexpr std::size_t COUNT = std::size(COMMANDS);
    static constexpr auto TABLE = detail::make_id_table<detail::id_table_size(COMMANDS)>(COMMANDS);
    static constexpr std::array<std::string_view, COUNT> ALLOW =
        detail::id_views<COUNT>(TABLE, COMMANDS, ALLOW_PREFIX);
    static constexpr std::array<std::string_view, COUNT> DENY =
        detail::id_views<COUNT>(TABLE, COMMANDS, DENY_PREFIX);
};

}  // namespace tavrino::context
