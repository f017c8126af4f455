# Cross-build for 64-bit Windows with mingw-w64 (posix threads model).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOOLCHAIN_PREFIX x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TOOLCHAIN_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLCHAIN_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLCHAIN_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# No mingw runtime DLL next to the executable: libgcc, libstdc++ and
# winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Each function and datum in a section of its own, and the unused ones left
# out: most of the static C++ run-time the program never calls.
set(CMAKE_C_FLAGS_INIT "-ffunction-sections -fdata-sections")
set(CMAKE_CXX_FLAGS_INIT "-ffunction-sections -fdata-sections")
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--gc-sections")
# The linker keeps every function that has unwind data, so what counts is
# which archive members come in. std::filesystem::path's own object needs
# std::wstring's members; the first member of libstdc++ found to define them
# is the string-stream one, which brings the whole stream library along.
# Ask for them up front, where the wide-string instantiation answers.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT
       " -Wl,-u,_ZNSt7__cxx1112basic_stringIwSt11char_traitsIwESaIwEE10_M_disposeEv")

# mingw-w64's GCC 12 in C++23 mode emits std::type_info::operator== in every
# object that compares type_info when it is not inlined (shared_ptr's
# make_shared, GoogleTest), while libstdc++.a defines it too: the same
# function twice, so either copy may be kept.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--allow-multiple-definition")

# Tests of the Windows build run under Wine.
find_program(TAVRINO_WINE NAMES wine wine64)
if(TAVRINO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TAVRINO_WINE})
endif()
