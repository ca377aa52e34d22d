if(CMAKE_CROSSCOMPILING)
  # GoogleTest built from the distribution's sources with the same toolchain.
  set(GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest's sources for a cross build")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
  add_library(GTest::gmock ALIAS gmock)
else()
  find_package(GTest REQUIRED)
endif()
find_package(Threads REQUIRED)

# Each test executable gets a directory of its own: the library writes Api.log
# beside the executable, and test programs that run in parallel must not share it.
function(project_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${name} ${T_SOURCES})
  # Every test reaches the system through the programs' platform layer.
  target_link_libraries(${name} PRIVATE ${T_LIBS} vantor_programs_platform GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests/${name})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  if(WIN32)
    # Under Wine, a test beside none of the DLLs finds them on Windows' search path.
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "WINEPATH=${CMAKE_BINARY_DIR}/bin")
  endif()
endfunction()
