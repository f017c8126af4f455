#pragma once
// The one error type of the program: a text for people and the place in this
// project's source where the error arose.

#include <expected>
#include <source_location>
#include <string>
#include <utility>

namespace tavrino {

struct Error {
    std::string text;
    std::source_location where = std::source_location::current();
};

template <class T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string text,
                                   std::source_location where = std::source_location::current()) {
    return std::unexpected<Error>(Error{std::move(text), where});
}

}  // namespace tavrino
