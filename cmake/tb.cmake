# Helpers shared by every folder: one static library per folder under src/,
# one GoogleTest binary per folder, and files carried inside the executable.

# tb_library(name SOURCES a.cpp ... DEPS lib ...)
function(tb_library name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(tb_${name} STATIC ${A_SOURCES})
  target_include_directories(tb_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(tb_${name} PUBLIC ${A_DEPS})
endfunction()

# tb_tests(name SOURCES a_test.cpp ... DEPS lib ...): one test binary, one CTest entry.
function(tb_tests name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name}_test ${A_SOURCES})
  target_link_libraries(${name}_test PRIVATE ${A_DEPS} GTest::gmock GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name}_test --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600
    ENVIRONMENT "TB_SOURCE_DIR=${PROJECT_SOURCE_DIR};TB_BUILD_DIR=${PROJECT_BINARY_DIR}")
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
