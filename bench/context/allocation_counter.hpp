#pragma once
// Counts the heap allocations of this program: the global allocation
// functions are replaced in allocation_counter.cpp.

#include <cstddef>

namespace tavrino::bench {

std::size_t allocation_count() noexcept;

}  // namespace tavrino::bench
