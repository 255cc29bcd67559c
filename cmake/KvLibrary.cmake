# kv_library(name dep...): one static library from src/<name>/*.cpp.
# Files named qt_*.cpp belong to the native window backend and are left out;
# main.cpp is the program's entry and is left out too.
function(kv_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "/qt_[^/]*\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/src/app/main\\.cpp$")
  set(deps)
  foreach(dep ${ARGN})
    list(APPEND deps kv_${dep})
  endforeach()
  if(sources)
    add_library(kv_${name} STATIC ${sources})
    target_include_directories(kv_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kv_${name} PUBLIC ${deps})
  else()
    add_library(kv_${name} INTERFACE)
    target_include_directories(kv_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kv_${name} INTERFACE ${deps})
  endif()
endfunction()

# kv_test(name lib...): one test program from tests/<name>/*.cpp, run by CTest
# from the test folder so fixtures are found by relative path.
function(kv_test name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(libs)
  foreach(lib ${ARGN})
    list(APPEND libs kv_${lib})
  endforeach()
  add_executable(test_${name} ${sources})
  target_link_libraries(test_${name} PRIVATE ${libs} GTest::gtest GTest::gmock kv_test_main)
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(test_${name} PRIVATE
    KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KV_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${name}/data")
  # Each suite runs twice: under "C" and under a comma-decimal locale, in
  # which every number the program reads or writes must still use a point.
  # The two runs may run at once: every test writes only into folders of
  # its own (temporary program folders, files made exclusively).
  # A long suite may be cut into parts that run side by side: the list
  # `${name}_PARTS` holds entries "part=gtest-filter", and the tests no
  # filter names run in the entry of the suite's own name.
  set(tests ${name})
  set(filters "")
  set(rest "")
  foreach(entry ${${name}_PARTS})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} part)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 filter)
    list(APPEND tests ${name}.${part})
    list(APPEND filters "--gtest_filter=${filter}")
    string(APPEND rest ":${filter}")
  endforeach()
  if(rest)
    string(SUBSTRING "${rest}" 1 -1 rest)
    list(PREPEND filters "--gtest_filter=-${rest}")
  else()
    set(filters "--gtest_filter=*")
  endif()
  foreach(test filter IN ZIP_LISTS tests filters)
    add_test(NAME ${test} COMMAND test_${name} ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C;${KV_TEST_ENVIRONMENT}")
    add_test(NAME ${test}.de_DE COMMAND test_${name} ${filter} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    set_tests_properties(${test}.de_DE PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=de_DE.UTF-8;${KV_TEST_ENVIRONMENT}")
  endforeach()
endfunction()
