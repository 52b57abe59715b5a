# The libFuzzer targets (fuzz/): built by clang in a project of their own under build/fuzz, since
# the main build uses g++, and run by CTest for 30 seconds each from the committed seed corpus.
option(TB_FUZZ "Build the libFuzzer targets (needs clang and libclang-rt-14-dev)" ON)
set(TB_FUZZ_SECONDS 30 CACHE STRING "Seconds each fuzz target runs under CTest")
# CTest's runs start from a fixed seed, so a failure in CI replays on any machine from the same
# commit (`make fuzz` explores with fresh seeds).
set(TB_FUZZ_SEED 1 CACHE STRING "libFuzzer seed of the CTest fuzz runs")
set(TB_FUZZ_JOBS 2 CACHE STRING "Parallel compile jobs of the fuzz build")

if(TB_FUZZ)
  include(ExternalProject)
  find_program(TB_CLANGXX clang++ REQUIRED)
  ExternalProject_Add(fuzz
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/fuzz
    BINARY_DIR ${PROJECT_BINARY_DIR}/fuzz
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${TB_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
    BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> -j ${TB_FUZZ_JOBS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    USES_TERMINAL_BUILD ON)

  # One CTest entry per target line of fuzz/targets.cmake.
  function(tb_fuzz name)
    add_test(NAME fuzz_${name}
      COMMAND bash ${PROJECT_SOURCE_DIR}/fuzz/run ${PROJECT_BINARY_DIR} ${name} ${TB_FUZZ_SECONDS} -seed=${TB_FUZZ_SEED})
    set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endfunction()
  include(${PROJECT_SOURCE_DIR}/fuzz/targets.cmake)
endif()
