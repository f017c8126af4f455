# The URL parser: parse, re-parse the serialisation, compare.
tavrino_fuzz_target(url_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/url_fuzz.cpp LIBS tavrino_url)
