# Precompiled standard library. Most of a translation unit's compile time here is parsing the
# C++20 standard headers (about 65,000 of a handler's 90,000 lines); parsing them once per build
# instead of once per file takes about a third off a clean build.
#
# GCC uses a precompiled header only in a compile with the same macros and code-generation options
# as the one that made it, so every target is compiled with one set of definitions (those the
# libraries' usage requirements would add to most targets anyway) and there are two precompiled
# headers: one at the build type's optimisation, one for the test executables (-Og, tb_tests). A
# compile whose options still differ warns (-Winvalid-pch) and reads the headers as text, so a
# mismatch costs time, never correctness.
add_compile_options(-pthread)
add_compile_definitions(BOOST_ALL_NO_LIB FMT_SHARED GTEST_HAS_PTHREAD=1 HAS_STRING_VIEW=1
  ONLY_C_LOCALE=1 USE_OS_TZDB=1 UTF8PROC_EXPORTS)

file(WRITE ${CMAKE_BINARY_DIR}/tb_pch_anchor.cpp "// Compiled only to make the precompiled header.\n")
add_library(tb_pch OBJECT ${CMAKE_BINARY_DIR}/tb_pch_anchor.cpp)
target_precompile_headers(tb_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch_std.h)
add_library(tb_pch_tests OBJECT ${CMAKE_BINARY_DIR}/tb_pch_anchor.cpp)
target_precompile_headers(tb_pch_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch_std.h)
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release")
  target_compile_options(tb_pch_tests PRIVATE -Og)
endif()

# A feature's SQLite and PostgreSQL test files (x_test.cpp, x_pg_test.cpp) run the same cases from
# one header (x_cases.h) in two environments: compiled as one unit, the header and the cases'
# templates are read once for both. Only such pairs are joined; every other file stays a unit of
# its own, so a one-file edit rebuilds at most its pair. A pair whose two files each define a helper
# of the same name (a fixed clock, a fake store) cannot be one unit: it is listed here.
set(TB_UNPAIRED_TESTS address diary properties property_summary settings sh_link shares transfer_invite)
function(tb_pair_pg_tests t)
  get_target_property(rel ${t} SOURCES)
  get_target_property(dir ${t} SOURCE_DIR)
  set(srcs "")
  foreach(f IN LISTS rel)
    get_filename_component(abs "${f}" ABSOLUTE BASE_DIR "${dir}")
    list(APPEND srcs "${abs}")
  endforeach()
  set(paired OFF)
  foreach(f IN LISTS srcs)
    if(f MATCHES "^(.*)_pg_test\\.cpp$")
      set(base "${CMAKE_MATCH_1}")
      get_filename_component(group "${base}" NAME)
      if("${base}_test.cpp" IN_LIST srcs AND NOT group IN_LIST TB_UNPAIRED_TESTS)
        set_source_files_properties("${base}_test.cpp" "${f}" TARGET_DIRECTORY ${t}
          PROPERTIES UNITY_GROUP "${group}")
        set(paired ON)
      endif()
    endif()
  endforeach()
  if(paired)
    set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  endif()
endfunction()

# Called once all folders are read: every C++ target of the build takes one of the two.
function(tb_pch_apply dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    if(t STREQUAL "tb_pch" OR t STREQUAL "tb_pch_tests")
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE|OBJECT_LIBRARY|SHARED_LIBRARY)$")
      continue()
    endif()
    get_target_property(opts ${t} COMPILE_OPTIONS)
    get_target_property(defs ${t} COMPILE_DEFINITIONS)
    if(defs)
      # Definitions of its own (NDEBUG, paths): it could not use either header.
      continue()
    endif()
    if(opts AND "-Og" IN_LIST opts)
      target_precompile_headers(${t} REUSE_FROM tb_pch_tests)
      tb_pair_pg_tests(${t})
    else()
      target_precompile_headers(${t} REUSE_FROM tb_pch)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s IN LISTS subdirs)
    tb_pch_apply(${s})
  endforeach()
endfunction()
