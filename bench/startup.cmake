# Start-up benchmark: the program against a bare WebKitGTK program (the
# floor), each launched many times under Xvfb against a local HTTPS site.
# Run by hand: bench/startup/run_startup_bench.py (see its usage).
if(NOT TAVRINO_PLATFORM STREQUAL "linux")
  return()
endif()
find_package(PkgConfig REQUIRED)
pkg_check_modules(TAVRINO_BENCH_GTK REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)
pkg_check_modules(TAVRINO_BENCH_GNUTLS REQUIRED IMPORTED_TARGET gnutls)

set(startup_dir ${CMAKE_CURRENT_LIST_DIR}/startup)

add_executable(bench_bare_webview ${startup_dir}/bare_webview.cpp)
target_link_libraries(bench_bare_webview PRIVATE PkgConfig::TAVRINO_BENCH_GTK tavrino_warnings)

add_library(bench_load_trace MODULE ${startup_dir}/load_trace.c)
target_link_libraries(bench_load_trace PRIVATE PkgConfig::TAVRINO_BENCH_GTK)
set_target_properties(bench_load_trace PROPERTIES PREFIX "")

# The site's certificate authority, trusted as in the integration tests.
add_library(bench_trust_test_ca MODULE
  ${PROJECT_SOURCE_DIR}/tests/integration/linux/trust_test_ca.c)
target_link_libraries(bench_trust_test_ca PRIVATE PkgConfig::TAVRINO_BENCH_GNUTLS ${CMAKE_DL_LIBS})
set_target_properties(bench_trust_test_ca PROPERTIES PREFIX "")

tavrino_add_program(tavrino-kuv-bench ADDRESS "https://localhost:47443")

# Writes the command line that runs the benchmark.
file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/run_startup_bench.sh CONTENT
"#!/bin/sh
exec python3 ${startup_dir}/run_startup_bench.py \\
  --program $<TARGET_FILE:tavrino-kuv-bench> --floor $<TARGET_FILE:bench_bare_webview> \\
  --trace $<TARGET_FILE:bench_load_trace> --trust-module $<TARGET_FILE:bench_trust_test_ca> \"$@\"
")
