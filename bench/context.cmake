# Benchmarks of the application context: the whole record, the permission
# catalog and the access rules, with the number of heap allocations each
# build makes.
add_executable(bench_context
  ${CMAKE_CURRENT_LIST_DIR}/context/catalog_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context/allocation_counter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context/bench_app_address.cpp)
target_link_libraries(bench_context PRIVATE tavrino_context benchmark::benchmark tavrino_warnings)
