# tarvex_cli_cases(<folder>): one CTest test per case folder below <folder>.
# A case folder holds `cmd` (a shell line run in a fresh temporary folder with
# the built programs first on PATH), optional `in/` (files copied in first),
# `setup` (shell run before `cmd`; its exit status 77 skips the case), `stdout`, `stderr`, `status` (missing means
# empty, empty and 0), `out/` (files that must exist afterwards, byte for byte),
# `may_appear` (shell patterns, one a line, of the other new files the run may
# leave; any other new or changed file fails) and `requires` (commands that
# must be on PATH, else the case is skipped).
# Both functions add nothing when BUILD_TESTING is off.
set(TARVEX_CLI_RUNNER ${CMAKE_CURRENT_LIST_DIR}/run_case.sh)

function(tarvex_cli_cases folder)
  if(NOT BUILD_TESTING)
    return()
  endif()
  get_filename_component(group ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB cases LIST_DIRECTORIES true CONFIGURE_DEPENDS ${folder}/*)
  foreach(case ${cases})
    if(IS_DIRECTORY ${case} AND EXISTS ${case}/cmd)
      get_filename_component(name ${case} NAME)
      add_test(NAME cli/${group}/${name}
               COMMAND bash ${TARVEX_CLI_RUNNER} ${case} ${CMAKE_BINARY_DIR}/bin)
      set_tests_properties(cli/${group}/${name} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    endif()
  endforeach()
endfunction()

# tarvex_unit_tests(<target> <sources...> LIBS <libraries...>): a GoogleTest
# executable linked with the libraries and gtest_main, its tests registered as
# unit/<folder>/<suite>.<test>.
function(tarvex_unit_tests target)
  if(NOT BUILD_TESTING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBS")
  get_filename_component(group ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  add_executable(${target} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${target} PRIVATE ${arg_LIBS} GTest::gtest_main)
  gtest_discover_tests(${target} TEST_PREFIX unit/${group}/)
endfunction()
