# Helpers shared by every folder: one static library per folder under src/,
# one GoogleTest binary per folder, and files carried inside the executable.

# tb_library(name SOURCES a.cpp ... DEPS lib ...)
function(tb_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tb_${name} STATIC ${A_SOURCES})
  target_include_directories(tb_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tb_${name} PUBLIC ${A_DEPS})
endfunction()

# The main of the test executables (cmake/test_main.cpp): picks the tests of one CTest entry.
add_library(tb_testmain STATIC ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp)
target_link_libraries(tb_testmain PUBLIC GTest::gmock GTest::gtest)

# tb_tests(name SOURCES a_test.cpp ... DEPS lib ...): one CTest entry running the tests of these
# files in a process of its own. The test files of one folder are linked into ONE executable (that
# of the folder's first tb_tests, `<first name>_test`), since every link of the same static
# libraries costs CI time; later entries add their sources and libraries to it and select their own
# tests when run (--tb_only). The first entry runs every test no later entry claims, so files added
# to the executable with target_sources(<first>_test ...) run there too. `<name>_test` of a later
# entry is a utility target that builds the executable (add_dependencies on it keeps working).
function(tb_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  get_directory_property(exe TB_TESTS_EXECUTABLE)
  set(files "")
  foreach(f IN LISTS A_SOURCES)
    get_filename_component(abs "${f}" ABSOLUTE)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
    list(APPEND files "${rel}")
  endforeach()
  if(NOT exe)
    set(exe ${name}_test)
    add_executable(${exe} ${A_SOURCES})
    target_link_libraries(${exe} PRIVATE ${A_DEPS} tb_testmain)
    # The test files are compiled for debugging (-Og): half the compile time of -O2 for code
    # that is mostly GoogleTest macros and templates. The code under test lives in the
    # libraries and keeps the build type's optimisation and line tables. The test files carry
    # no debug information (-g0): a failing check reports its file and line through the
    # GoogleTest macros, so line tables there would only cost compile and link time.
    if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo" OR CMAKE_BUILD_TYPE STREQUAL "Release")
      target_compile_options(${exe} PRIVATE ${TB_TEST_COMPILE_OPTIONS})
    endif()
    set_directory_properties(PROPERTIES TB_TESTS_EXECUTABLE ${exe})
    set_target_properties(${exe} PROPERTIES TB_CLAIMED "")
    add_test(NAME ${name} COMMAND ${exe} --gtest_brief=1
      "--tb_skip=$<JOIN:$<TARGET_PROPERTY:${exe},TB_CLAIMED>,$<COMMA>>")
  else()
    target_sources(${exe} PRIVATE ${A_SOURCES})
    target_link_libraries(${exe} PRIVATE ${A_DEPS})
    set_property(TARGET ${exe} APPEND PROPERTY TB_CLAIMED ${files})
    add_custom_target(${name}_test)
    add_dependencies(${name}_test ${exe})
    set_property(GLOBAL APPEND PROPERTY TB_TESTS_UTILITY_TARGETS ${name}_test)
    list(JOIN files "," only)
    add_test(NAME ${name} COMMAND ${exe} --gtest_brief=1 "--tb_only=${only}")
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "TB_SOURCE_DIR=${PROJECT_SOURCE_DIR};TB_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# Called once all folders are read: sources given to a later entry's `<name>_test` (a utility
# target) would never be compiled, so such a test would silently not run.
function(tb_tests_check)
  get_property(targets GLOBAL PROPERTY TB_TESTS_UTILITY_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(srcs ${t} SOURCES)
    if(srcs)
      get_target_property(dir ${t} SOURCE_DIR)
      get_directory_property(exe DIRECTORY ${dir} TB_TESTS_EXECUTABLE)
      message(FATAL_ERROR "${t} only builds ${exe}, which holds the test files of ${dir}: "
        "add ${srcs} to ${exe} (target_sources) or list them in tb_tests(...)")
    endif()
  endforeach()
endfunction()

# tb_embed(target NAMESPACE ns BASE dir FILES f1 f2 ...)
# Carries the files inside the target. The generated source defines
#   const embed::File* ns::Find(std::string_view name);  and  ns::All()
# where name is the file's path relative to BASE.
function(tb_embed target)
  cmake_parse_arguments(A "" "NAMESPACE;BASE" "FILES" ${ARGN})
  set(asm "${CMAKE_CURRENT_BINARY_DIR}/${A_NAMESPACE}_embed.S")
  set(cpp "${CMAKE_CURRENT_BINARY_DIR}/${A_NAMESPACE}_embed.cpp")
  set(asm_text ".section .rodata\n")
  set(decls "")
  set(table "")
  set(i 0)
  foreach(f IN LISTS A_FILES)
    get_filename_component(abs "${f}" ABSOLUTE BASE_DIR "${A_BASE}")
    file(RELATIVE_PATH rel "${A_BASE}" "${abs}")
    string(APPEND asm_text ".balign 16\n.global tb_${A_NAMESPACE}_${i}_begin\ntb_${A_NAMESPACE}_${i}_begin:\n.incbin \"${abs}\"\n.global tb_${A_NAMESPACE}_${i}_end\ntb_${A_NAMESPACE}_${i}_end:\n.byte 0\n")
    string(APPEND decls "extern \"C\" const char tb_${A_NAMESPACE}_${i}_begin[];\nextern \"C\" const char tb_${A_NAMESPACE}_${i}_end[];\n")
    string(APPEND table "  {\"${rel}\", {tb_${A_NAMESPACE}_${i}_begin, static_cast<size_t>(tb_${A_NAMESPACE}_${i}_end - tb_${A_NAMESPACE}_${i}_begin)}},\n")
    list(APPEND deps "${abs}")
    math(EXPR i "${i} + 1")
  endforeach()
  string(APPEND asm_text ".section .note.GNU-stack,\"\",@progbits\n")
  file(GENERATE OUTPUT "${asm}" CONTENT "${asm_text}")
  file(GENERATE OUTPUT "${cpp}" CONTENT "// Generated: files carried in the executable.
#include \"runtime/embed.h\"
#include <algorithm>
${decls}
namespace ${A_NAMESPACE} {
namespace {
const embed::File kFiles[] = {
${table}  {\"\", {nullptr, 0}},
};
}  // namespace
std::span<const embed::File> All() { return {kFiles, sizeof(kFiles) / sizeof(kFiles[0]) - 1}; }
const embed::File* Find(std::string_view name) {
  for (const auto& f : All()) if (f.name == name) return &f;
  return nullptr;
}
}  // namespace ${A_NAMESPACE}
")
  set_source_files_properties("${asm}" PROPERTIES OBJECT_DEPENDS "${deps}")
  target_sources(${target} PRIVATE "${asm}" "${cpp}")
endfunction()
