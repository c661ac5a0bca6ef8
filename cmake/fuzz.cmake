# kx_fuzz_target(NAME SOURCES src... LIBS libs... CORPUS dir)
# The sources define LLVMFuzzerTestOneInput(const uint8_t*, size_t).
# With KX_BUILD_FUZZ (clang, sanitizers set by scripts/fuzz) this builds the
# libFuzzer binary NAME. Otherwise, with tests on, it builds NAME_replay, which
# feeds every file of the seed corpus through the same entry point, and
# registers it with CTest.
function(kx_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(KX_BUILD_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  elseif(KX_BUILD_TESTS)
    add_executable(${name}_replay ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
    target_link_libraries(${name}_replay PRIVATE ${F_LIBS})
    add_test(NAME ${name}_replay COMMAND ${name}_replay ${F_CORPUS})
  endif()
endfunction()
