# Sources are gathered per folder so that adding a file to a module needs no
# edit here; CONFIGURE_DEPENDS re-globs on every build.
function(drift_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# One GoogleTest executable per folder under tests/, named after its path.
function(drift_test_folder dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name "test_${dir}")
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "DRIFT_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp")
endfunction()

# Gives the discovered tests of `target` the LeakSanitizer suppressions in
# `supp` (tests/lsan*.supp says what each covers). gtest_discover_tests defines
# the tests only when CTest runs, so an include file of the tests folder sets
# the property then, after them; it sets the whole ENVIRONMENT, so it repeats
# DRIFT_TEST_TMP.
function(drift_test_leak_suppressions target supp)
  set(env "${CMAKE_CURRENT_BINARY_DIR}/${target}_lsan.cmake")
  file(WRITE "${env}"
    "if(${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT\n"
    "    \"DRIFT_TEST_TMP=${CMAKE_BINARY_DIR}/test-tmp;LSAN_OPTIONS=suppressions=${supp}\")\n"
    "endif()\n")
  set_property(DIRECTORY "${CMAKE_SOURCE_DIR}/tests" APPEND PROPERTY TEST_INCLUDE_FILES "${env}")
endfunction()

# drift_library(name DIRS dir... [DEPS lib...] [PRIVATE_DEPS lib...])
# A static library over the globbed folders; an interface library while the
# folders are still empty, so dependants link either way.
function(drift_library name)
  cmake_parse_arguments(L "" "" "DIRS;DEPS;PRIVATE_DEPS" ${ARGN})
  drift_sources(srcs ${L_DIRS})
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${L_DEPS})
  endif()
endfunction()
