# The comparisons with independent programs run the runner as users' programs are built: with the
# release preset's optimisation and without the sanitizers (ORVA_PEER_RUNNER_TREE, the ci preset).
# An optimiser can change a result that the instrumented build gets right (a floating comparison
# reordered, a read it may assume away), and only the numbers of the optimised code are the ones
# users see. The tree makes only the runner's programs and the libraries they link; the unit tests
# stay in this tree, under the sanitizers. Warnings are not errors there: GCC 12 at -O3 reports
# overflows inside std::string's inlined code that cannot happen (-Wstringop-overflow), and this
# tree's own -O1 build makes every warning an error.
include(ExternalProject)
ExternalProject_Add(orva_peer_runner
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${ORVA_PEER_RUNNER_DIR}
  CMAKE_GENERATOR Ninja
  CMAKE_ARGS -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
    -DCMAKE_BUILD_TYPE=Release -DORVA_PCH=${ORVA_PCH} -DORVA_UNITY=${ORVA_UNITY} -DORVA_LLD=${ORVA_LLD}
    -DORVA_WERROR=OFF -DORVA_BUILD_UI=${ORVA_BUILD_UI} -DORVA_BUILD_TESTS=OFF
    -DORVA_BUILD_BENCH=ON -DORVA_BENCH_IN_ALL=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${ORVA_PEER_RUNNER_DIR} --target orva_run
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON)
