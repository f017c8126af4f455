# The URL parser on a list of real URLs (tests/data/url/bench), and the
# reference JavaScript parser run by Node on the same list
# (bench/url: `npm install` first).
add_executable(bench_url ${CMAKE_CURRENT_LIST_DIR}/url/url_bench.cpp)
target_compile_definitions(bench_url PRIVATE
  TAVRINO_URL_BENCH_DEFAULT_FILE="${PROJECT_SOURCE_DIR}/tests/data/url/bench/kasztp.txt"
  TAVRINO_URL_BENCH_SCRIPT_DIR="${CMAKE_CURRENT_LIST_DIR}/url")
target_link_libraries(bench_url PRIVATE tavrino_url benchmark::benchmark tavrino_warnings)
