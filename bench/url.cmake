# The URL parser on the real URL list of the shared test data, and the
# reference JavaScript parser run by Node on the same list
# (bench/url: `npm install` first).
get_filename_component(TAVRINO_URL_BENCH_SHARED "${PROJECT_SOURCE_DIR}/../shared" ABSOLUTE)
add_executable(bench_url ${CMAKE_CURRENT_LIST_DIR}/url/url_bench.cpp)
target_compile_definitions(bench_url PRIVATE
  TAVRINO_URL_BENCH_DEFAULT_FILE="${TAVRINO_URL_BENCH_SHARED}/testdata/url/bench/kasztp.txt"
  TAVRINO_URL_BENCH_SCRIPT_DIR="${CMAKE_CURRENT_LIST_DIR}/url")
target_link_libraries(bench_url PRIVATE tavrino_url benchmark::benchmark tavrino_warnings)
