# The thread tests named by orva_tsan_test, once more under ThreadSanitizer (ORVA_TSAN_TREE, the ci
# and debug presets): since AddressSanitizer cannot be combined with it, the build configures and
# builds a ThreadSanitizer tree of its own that makes only the programs of those cases' files
# (ORVA_TSAN_THREAD_TESTS) and the libraries they link, as the fuzz test does for clang.
get_property(tsan_tests GLOBAL PROPERTY ORVA_TSAN_TESTS)
if(NOT tsan_tests)
  return()
endif()
include(ExternalProject)
set(tsan_dir ${PROJECT_BINARY_DIR}/tsan)
set(tsan_targets)
foreach(entry IN LISTS tsan_tests)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 folder)
  list(GET parts 1 filter)
  string(REPLACE "/" "_" tname "tsan_${folder}")
  list(APPEND tsan_targets ${tname})
  add_test(NAME ${tname} COMMAND ${tsan_dir}/tests/${folder}/${tname} --gtest_filter=${filter})
  set_tests_properties(${tname} PROPERTIES LABELS tsan TIMEOUT 600
    ENVIRONMENT "TSAN_OPTIONS=halt_on_error=1 second_deadlock_stack=1;${ORVA_TEST_PROFILE_ENV}")
  orva_test_cost(${tname})
endforeach()
ExternalProject_Add(orva_tsan
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${tsan_dir}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG"
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" -DORVA_TSAN=ON -DORVA_CI_BUILD=${ORVA_CI_BUILD}
    -DORVA_PCH=${ORVA_PCH} -DORVA_UNITY=${ORVA_UNITY} -DORVA_LLD=${ORVA_LLD} -DORVA_TSAN_THREAD_TESTS=ON
    -DORVA_BUILD_UI=OFF -DORVA_BUILD_TESTS=ON -DORVA_BUILD_BENCH=ON
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${tsan_dir} --target ${tsan_targets}
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
