# Warnings for every target of the project; third-party code (GoogleTest built
# from source for the Windows build) is added before this applies to it.
add_library(tavrino_warnings INTERFACE)
target_compile_options(tavrino_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wcast-align -Wimplicit-fallthrough -Wmissing-declarations -Wundef
  # Designated initialisers leave the other members at their defaults on purpose.
  -Wno-missing-field-initializers)
if(TAVRINO_WERROR)
  target_compile_options(tavrino_warnings INTERFACE -Werror)
endif()

# Source positions (std::source_location, fatal-stop reports) relative to the
# project: "src/main/main.cpp", not the build machine's path.
target_compile_options(tavrino_warnings INTERFACE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")

# GCC 12 reports overlapping copies inside libstdc++'s std::string at -O3
# that cannot happen (GCC bug 105651); the warning is sound again in GCC 13.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(tavrino_warnings INTERFACE -Wno-restrict)
endif()
