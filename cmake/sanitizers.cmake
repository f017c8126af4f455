if(TAVRINO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TAVRINO_FUZZ)
  # Every library is instrumented for coverage; the fuzz targets link the
  # fuzzer's main (tests/fuzz).
  # UBSan halts as in the sanitizer build, so its report is a finding.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Built with clang 16 (the fuzz preset): clang 14 has no
  # __builtin_source_location. libstdc++ 12 offers std::expected only to a
  # compiler that announces C++20 concepts in full (__cpp_concepts 202002);
  # clang 16 implements what <expected> needs but does not announce it.
  add_compile_options(-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
endif()
