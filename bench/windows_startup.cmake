# Start-up benchmark of the Windows build: the product against a bare Win32
# program creating the test runtime's web view (the floor), both under Wine.
# Run by hand: bench/startup_windows/run_startup_bench.py (see its usage).
set(startup_windows_dir ${CMAKE_CURRENT_LIST_DIR}/startup_windows)
add_executable(bench_bare_webview ${startup_windows_dir}/bare_webview.cpp)
target_include_directories(bench_bare_webview PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(bench_bare_webview PRIVATE UNICODE _UNICODE NOMINMAX)
target_link_libraries(bench_bare_webview PRIVATE tavrino_warnings user32 ole32 shell32 uuid)
target_link_options(bench_bare_webview PRIVATE -municode -mwindows)

file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/run_startup_bench.sh CONTENT
"#!/bin/sh
exec python3 ${startup_windows_dir}/run_startup_bench.py \\
  --program \"$<TARGET_FILE:tavrino-kuv>\" --floor $<TARGET_FILE:bench_bare_webview> \\
  --probe $<TARGET_FILE:win-probe> --runtime $<TARGET_FILE:test-runtime-client> \\
  --prefix ${CMAKE_BINARY_DIR}/wine-integration \\
  --prepare-prefix ${PROJECT_SOURCE_DIR}/tools/wine/prepare-prefix.sh \"$@\"
" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
  WORLD_EXECUTE)
