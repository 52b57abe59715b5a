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
# _LARGEFILE64_SOURCE is GMime's (its pkg-config flags); POINTERHOLDER_TRANSITION=4 is how qpdf's
# headers ask to be told that the code uses std::shared_ptr and none of the old PointerHolder.
add_compile_definitions(BOOST_ALL_NO_LIB FMT_SHARED GTEST_HAS_PTHREAD=1 HAS_STRING_VIEW=1
  ONLY_C_LOCALE=1 USE_OS_TZDB=1 UTF8PROC_EXPORTS _LARGEFILE64_SOURCE POINTERHOLDER_TRANSITION=4)

file(WRITE ${CMAKE_BINARY_DIR}/tb_pch_anchor.cpp "// Compiled only to make the precompiled header.\n")
add_library(tb_pch OBJECT ${CMAKE_BINARY_DIR}/tb_pch_anchor.cpp)
target_precompile_headers(tb_pch PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch_std.h)
add_library(tb_pch_tests OBJECT ${CMAKE_BINARY_DIR}/tb_pch_anchor.cpp)
target_precompile_headers(tb_pch_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/pch_tests.h)
# The test executables' compile options (cmake/tb.cmake), which their header is made with too.
set(TB_TEST_COMPILE_OPTIONS -Og -g0)
if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release")
  target_compile_options(tb_pch_tests PRIVATE ${TB_TEST_COMPILE_OPTIONS})
endif()

# A feature's SQLite and PostgreSQL test files (x_test.cpp, x_pg_test.cpp) run the same cases from
# one header (x_cases.h) in two environments; a pair of them listed here each define a helper of
# the same name (a fixed clock, a fake store) and are never one unit (see tb_unity_by_folder).
set(TB_UNPAIRED_TESTS address diary properties property_summary settings sh_link shares transfer_invite)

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
      tb_unity_by_folder(${t} ${TB_UNITY_TEST_SIZE})
    else()
      target_precompile_headers(${t} REUSE_FROM tb_pch)
      if(type STREQUAL "STATIC_LIBRARY")
        tb_unity_by_folder(${t} ${TB_UNITY_SIZE})
      endif()
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s IN LISTS subdirs)
    tb_pch_apply(${s})
  endforeach()
endfunction()

# A target's files are compiled a few at a time as one unit (a unity build): most of a file's
# compile is reading the headers it shares with its neighbours and generating the same inline and
# template code again, so eight library files as one unit take about a quarter of their time apart.
# The files of one folder go together, in name order, `size` to a unit (TB_UNITY_SIZE for the
# libraries, TB_UNITY_TEST_SIZE for the test executables). Names a file keeps to itself (its
# anonymous namespace, static functions) must therefore differ from those of its neighbours: a file
# that defines such a name of a neighbour's ("redefinition of ...", "call ... is ambiguous") is
# renamed or listed in TB_UNITY_ALONE (CMakeLists.txt) and compiled on its own. A one-file edit
# recompiles its unit only.
function(tb_unity_by_folder t size)
  if(size LESS 2)
    return()
  endif()
  get_target_property(rel ${t} SOURCES)
  get_target_property(dir ${t} SOURCE_DIR)
  set(srcs "")
  foreach(f IN LISTS rel)
    get_filename_component(abs "${f}" ABSOLUTE BASE_DIR "${dir}")
    if(abs MATCHES "\\.cpp$")
      list(APPEND srcs "${abs}")
    endif()
  endforeach()
  list(SORT srcs)
  set(alone "")
  foreach(f IN LISTS TB_UNITY_ALONE)
    list(APPEND alone "${PROJECT_SOURCE_DIR}/${f}")
  endforeach()
  set(prev "")
  set(n 0)
  foreach(f IN LISTS srcs)
    if(f IN_LIST alone)
      # A feature's SQLite and PostgreSQL test files that cannot join their neighbours still go
      # together when they can (their shared cases header is then read once).
      set(partner "")
      if(f MATCHES "^(.*)_pg_test\\.cpp$")
        set(partner "${CMAKE_MATCH_1}_test.cpp")
        set(base "${CMAKE_MATCH_1}")
      elseif(f MATCHES "^(.*)_test\\.cpp$")
        set(partner "${CMAKE_MATCH_1}_pg_test.cpp")
        set(base "${CMAKE_MATCH_1}")
      endif()
      get_filename_component(pname "${base}" NAME)
      if(partner AND partner IN_LIST srcs AND partner IN_LIST alone AND NOT pname IN_LIST TB_UNPAIRED_TESTS)
        file(RELATIVE_PATH rbase "${PROJECT_SOURCE_DIR}" "${base}")
        string(REPLACE "/" "_" gname "${rbase}")
        set_source_files_properties("${f}" TARGET_DIRECTORY ${t} PROPERTIES UNITY_GROUP "pair_${gname}")
      else()
        set_source_files_properties("${f}" TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
      continue()
    endif()
    get_filename_component(folder "${f}" DIRECTORY)
    if(NOT folder STREQUAL prev)
      set(prev "${folder}")
      set(n 0)
    endif()
    file(RELATIVE_PATH rdir "${PROJECT_SOURCE_DIR}" "${folder}")
    string(REPLACE "/" "_" gname "${rdir}")
    math(EXPR chunk "${n} / ${size}")
    set_source_files_properties("${f}" TARGET_DIRECTORY ${t} PROPERTIES UNITY_GROUP "${gname}_${chunk}")
    math(EXPR n "${n} + 1")
  endforeach()
  set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
