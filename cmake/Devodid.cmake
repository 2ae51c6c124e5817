# devodid_add_test(NAME <name> SOURCES <files...> LIBS <libs...> [GUI | OWN_MAIN])
# GUI: a window test program, with the window tests' main (tests/gui_main.cpp).
# Each test program runs once per test case and once more, whole, under a locale that writes a
# decimal comma, so that no text/number conversion may depend on the user's locale.
function(devodid_add_test)
  cmake_parse_arguments(T "GUI;OWN_MAIN" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE devodid_gui_test_main)
  elseif(NOT T_OWN_MAIN)
    target_link_libraries(${T_NAME} PRIVATE devodid_test_main)
  endif()
  # GUI test programs choose Qt's offscreen platform themselves: discovery runs them without
  # any test environment.
  gtest_discover_tests(${T_NAME} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8" DISCOVERY_TIMEOUT 60)
  add_test(NAME ${T_NAME}.de_DE COMMAND ${T_NAME})
  set_tests_properties(${T_NAME}.de_DE PROPERTIES ENVIRONMENT "LC_ALL=de_DE.UTF-8")
endfunction()

# devodid_add_screenshot_driver(NAME <name> SOURCES <files...>)
# Not a test: a program that sets up the real windows for a screenshot script. Help is looked
# for beside the executable, and without it start-up would stop at a box.
function(devodid_add_screenshot_driver)
  cmake_parse_arguments(S "" "NAME" "SOURCES" ${ARGN})
  add_executable(${S_NAME} ${S_SOURCES})
  target_link_libraries(${S_NAME} PRIVATE devodid_app devodid_platform_testing)
  add_custom_command(TARGET ${S_NAME} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PROJECT_SOURCE_DIR}/resources/DEVODID.HLP
            $<TARGET_FILE_DIR:${S_NAME}>/DEVODID.HLP)
endfunction()

# devodid_add_fuzzer(NAME <name> SOURCES <files...> LIBS <libs...>)
# Seeds live in fuzz/corpus/<name>/.
function(devodid_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzers)
endfunction()

# devodid_add_bench(NAME <name> SOURCES <files...> LIBS <libs...>)
function(devodid_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# Adds every immediate sub-folder of the current folder that has a CMakeLists.txt.
macro(devodid_add_subfolders)
  file(GLOB _subs CONFIGURE_DEPENDS LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _subs)
  foreach(_sub ${_subs})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_sub}/CMakeLists.txt)
      add_subdirectory(${_sub})
    endif()
  endforeach()
endmacro()
