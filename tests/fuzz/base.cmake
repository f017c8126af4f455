# The JSON reader and writer.
tavrino_fuzz_target(json_fuzz SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/json_fuzz.cpp LIBS tavrino_base)
