# The Windows build as clang 16 reads it, for the mingw-w64 target: only the
# compile database clang-tidy lints the Windows sources with (tools/lint);
# nothing is built with it.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)

set(CMAKE_C_COMPILER clang-16)
set(CMAKE_CXX_COMPILER clang++-16)
set(CMAKE_C_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
set(CMAKE_CXX_COMPILER_TARGET ${TOOLCHAIN_PREFIX})
# Nothing is linked: the compiler checks stop at a static library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

# Debian's mingw-w64 GCC keeps its C++ library under a folder named for its
# version and threads model ("12-posix"), which clang's search for GCC
# installations does not take for a version: named here.
execute_process(COMMAND ${TOOLCHAIN_PREFIX}-g++-posix -dumpversion
                OUTPUT_VARIABLE TAVRINO_MINGW_GCC_VERSION OUTPUT_STRIP_TRAILING_WHITESPACE)
set(TAVRINO_MINGW_CXX_DIR /usr/lib/gcc/${TOOLCHAIN_PREFIX}/${TAVRINO_MINGW_GCC_VERSION}/include/c++)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES
    ${TAVRINO_MINGW_CXX_DIR} ${TAVRINO_MINGW_CXX_DIR}/${TOOLCHAIN_PREFIX}
    ${TAVRINO_MINGW_CXX_DIR}/backward)
# libstdc++ 12 offers std::expected only to a compiler that announces C++20
# concepts in full, which clang 16 does not (as in the fuzz build).
string(APPEND CMAKE_CXX_FLAGS_INIT
       " -nostdinc++ -Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L")
