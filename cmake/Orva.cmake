# Shared build helpers: one library per source folder, one test executable per library.

# -Wshadow=local is GCC's own; clang (the fuzz build) would warn about an unknown option on every
# file. Unused parameters are left unnamed where they are meant to be unused.
set(ORVA_WARNINGS -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wnon-virtual-dtor)
# GCC 12 at -O2 and above reports overlapping copies inside std::string's operator+ ("literal" +
# string) that cannot happen (a known fault of that version's -Wrestrict); other compilers keep it.
list(APPEND ORVA_WARNINGS
  $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_GREATER_EQUAL:$<CXX_COMPILER_VERSION>,12>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict>)
# The ci preset makes every warning an error.
if(ORVA_WERROR)
  list(APPEND ORVA_WARNINGS -Werror)
endif()

# GCC's "undefined" leaves out float-cast-overflow (a double too large for the integer it is
# converted to), a fault that silently writes nonsense numbers.
set(ORVA_SANITIZERS -fsanitize=address,undefined,float-cast-overflow)
# The ci preset's tests stop at the first report (UBSAN_OPTIONS=halt_on_error=1), so its checks are
# compiled to stop there: without the code that resumes after a report an instrumented file compiles
# in about 60 % of the time into less than half the object code, and the same faults are caught with
# the same messages.
if(ORVA_CI_BUILD)
  list(APPEND ORVA_SANITIZERS -fno-sanitize-recover=all)
endif()
# Lean checks (ORVA_SANITIZE_LEAN, the ci preset): a check on every pointer use (null, alignment,
# non-null arguments and results), on every dynamic type (vptr) and on every local's lifetime
# (use-after-scope) nearly triples the compile time of a lightly optimised file; the checks of
# pointer arithmetic (pointer-overflow) and of accesses against known object sizes (object-size,
# which AddressSanitizer's bounds cover) cost a further fifth of a library's. Out of bounds,
# use after free, overflowing arithmetic, shifts, enum and bool values and float conversions stay
# checked; a null pointer still ends the run with AddressSanitizer's report of the fault. The debug
# preset keeps every check.
if(ORVA_SANITIZE_LEAN)
  list(APPEND ORVA_SANITIZERS
    -fno-sanitize=alignment,null,nonnull-attribute,returns-nonnull-attribute,vptr,pointer-overflow,object-size
    -fno-sanitize-address-use-after-scope)
endif()

# The ci preset runs no benchmark program (it makes one only by its own target, ORVA_BENCH_IN_ALL):
# their own code goes without the sanitizers' instrumentation (a quarter of their compile time),
# and they link the sanitizers' runtime for the instrumented libraries they call.
set(ORVA_UNCHECKED_PROGRAMS OFF)
if(ORVA_CI_BUILD AND (ORVA_SANITIZE OR ORVA_TSAN))
  set(ORVA_UNCHECKED_PROGRAMS ON)
endif()

# The ci preset's test programs check the libraries: their own code goes without AddressSanitizer's
# and UndefinedBehaviorSanitizer's instrumentation (a fifth of their compile time), and they link the
# runtime that checks every access and operation of the instrumented libraries they call. Under
# ThreadSanitizer their code stays instrumented: a race between a test and the threads it starts is
# a race of the library's interface.
set(ORVA_UNCHECKED_HARNESS OFF)
if(ORVA_CI_BUILD AND ORVA_SANITIZE)
  set(ORVA_UNCHECKED_HARNESS ON)
endif()

# orva_apply_common(<target> [UNCHECKED | HARNESS]): warnings and sanitizers. UNCHECKED: a program
# that CI never runs (see ORVA_UNCHECKED_PROGRAMS); HARNESS: a test program (ORVA_UNCHECKED_HARNESS).
function(orva_apply_common target)
  cmake_parse_arguments(ARG "UNCHECKED;HARNESS" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE ${ORVA_WARNINGS})
  set(instrument ON)
  if(ARG_UNCHECKED AND ORVA_UNCHECKED_PROGRAMS)
    set(instrument OFF)
  endif()
  set(instrument_asan ${instrument})
  if(ARG_HARNESS AND ORVA_UNCHECKED_HARNESS)
    set(instrument_asan OFF)
  endif()
  if(ORVA_SANITIZE)
    if(instrument_asan)
      target_compile_options(${target} PRIVATE ${ORVA_SANITIZERS} -fno-omit-frame-pointer)
    endif()
    target_link_options(${target} PRIVATE ${ORVA_SANITIZERS})
  endif()
  if(ORVA_TSAN)
    if(instrument)
      target_compile_options(${target} PRIVATE -fsanitize=thread)
    endif()
    target_link_options(${target} PRIVATE -fsanitize=thread)
  endif()
endfunction()

# orva_apply_unity(<target>): unity batches under ORVA_UNITY. The files of one target then share a
# translation unit, so the names private to a file (anonymous namespaces, static functions) differ
# between the files of a target, and a file that defines a macro undefines it. Files with compile
# options of their own (such as the likelihood kernels in CI) are compiled alone by CMake.
# HARNESS: a test program or the runner, in batches of ORVA_UNITY_HARNESS_BATCH.
function(orva_apply_unity target)
  cmake_parse_arguments(ARG "HARNESS" "" "" ${ARGN})
  set(batch ${ORVA_UNITY_BATCH})
  if(ARG_HARNESS)
    set(batch ${ORVA_UNITY_HARNESS_BATCH})
  endif()
  if(ORVA_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
  endif()
endfunction()

# orva_apply_harness(<target> [QT]): what test and benchmark programs get beyond the common flags.
# - In the ci preset their own code (not the libraries they call) is compiled without optimisation:
#   it is half of what a cold CI build compiles and takes twice as long at -O1, while the tests
#   spend their time in the libraries.
# - Under AddressSanitizer and UndefinedBehaviorSanitizer a position-independent program carries
#   millions of sanitizer records to relocate at every start (over a second for the runner, which
#   the comparisons start thousands of times), so programs without Qt (which needs PIE) are linked
#   at a fixed address.
function(orva_apply_harness target)
  cmake_parse_arguments(ARG "QT" "" "" ${ARGN})
  if(ORVA_CI_BUILD)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(ORVA_SANITIZE AND NOT ARG_QT)
    target_link_options(${target} PRIVATE -no-pie)
  endif()
endfunction()

# Precompiled headers (ORVA_PCH): the standard headers most files include, parsed once per kind of
# target instead of once per file. GCC uses a precompiled header only in a compilation with the same
# code-generation flags and macros as the one that made it (-fPIC for libraries, -fPIE and -O0 for
# test and benchmark programs under ORVA_CI_BUILD, the sanitizers, GoogleTest's definitions), so each
# kind has a host target of its own made the same way as its users, and the users take the host's
# header (REUSE_FROM). -Winvalid-pch, which CMake adds, with -Werror makes any mismatch an error.
# Libraries go without: compiled at -O1 with the sanitizers their files spend their time generating
# code, and loading the header cost them more than it saved. Kinds: test (test programs without Qt,
# with GoogleTest), bench (Google Benchmark programs, with its header; built UNCHECKED) and tool (the
# other programs of bench/, instrumented: the benchmark header starts up its library in every file
# that includes it, so programs that do not link it cannot take that header), qtlib (the libraries
# of ui/, whose files parse far more Qt headers than they generate code) and qttest (their test
# programs, with GoogleTest), both with the Qt widget headers. Files compiled with flags of their own
# (SKIP_PRECOMPILE_HEADERS) go without.
# Only headers that most files include anyway: every file pays for the whole precompiled header
# (loading it, finishing its pending template instantiations), so a header that only some files
# include costs the others more than it saves them. GoogleTest brings most of the rest itself;
# GoogleMock, which no test includes, stays out.
set(ORVA_PCH_STD
  <algorithm> <array> <cmath> <cstdint> <cstdio> <cstdlib> <functional> <limits> <memory>
  <optional> <span> <string> <string_view> <unordered_map> <utility> <vector>)

# The Qt headers that nearly every window and its test include (through one another).
set(ORVA_PCH_QT <QApplication> <QDialog> <QLabel> <QPushButton> <QBoxLayout> <QString> <QTimer>)

function(orva_use_pch target kind)
  if(NOT ORVA_PCH)
    return()
  endif()
  set(host orva_pch_${kind})
  if(NOT TARGET ${host})
    set(stub ${PROJECT_BINARY_DIR}/generated/pch_host.cpp)
    if(NOT EXISTS ${stub})
      file(WRITE ${stub} "// Compiles nothing: its target only makes a precompiled header.\nint main() { return 0; }\n")
    endif()
    set(headers ${ORVA_PCH_STD})
    if(kind STREQUAL "test")
      add_executable(${host} EXCLUDE_FROM_ALL ${stub})
      target_link_libraries(${host} PRIVATE GTest::gtest)
      orva_test_definitions(${host})
      orva_apply_common(${host} HARNESS)
      orva_apply_harness(${host})
      list(APPEND headers <gtest/gtest.h>)
    elseif(kind STREQUAL "bench")
      add_executable(${host} EXCLUDE_FROM_ALL ${stub})
      orva_apply_common(${host} UNCHECKED)
      orva_apply_harness(${host})
      target_link_libraries(${host} PRIVATE benchmark::benchmark)
      list(APPEND headers <benchmark/benchmark.h>)
    elseif(kind STREQUAL "tool")
      add_executable(${host} EXCLUDE_FROM_ALL ${stub})
      orva_apply_common(${host})
      orva_apply_harness(${host})
    elseif(kind STREQUAL "qtlib")
      add_library(${host} STATIC EXCLUDE_FROM_ALL ${stub})
      target_link_libraries(${host} PRIVATE Qt6::Widgets)
      orva_apply_common(${host})
      list(APPEND headers ${ORVA_PCH_QT})
    elseif(kind STREQUAL "qttest")
      add_executable(${host} EXCLUDE_FROM_ALL ${stub})
      target_link_libraries(${host} PRIVATE Qt6::Widgets GTest::gtest)
      orva_test_definitions(${host})
      orva_apply_common(${host} HARNESS)
      orva_apply_harness(${host} QT)
      list(APPEND headers <gtest/gtest.h> ${ORVA_PCH_QT})
    else()
      message(FATAL_ERROR "orva_use_pch: unknown kind '${kind}' (test, bench, tool, qtlib or qttest)")
    endif()
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# orva_library(<folder> SOURCES ... [DEPS ...] [QT])
# Makes the static library orva_<folder with / as _>; the project root is the include root,
# so headers are included as "core/MStringUtils.h". Only ui/ folders pass QT.
function(orva_library folder)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS" ${ARGN})
  string(REPLACE "/" "_" name "orva_${folder}")
  list(FILTER ARG_SOURCES EXCLUDE REGEX "^$")
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # A folder with headers only (or none yet) is an interface library.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  endif()
  orva_apply_common(${name})
  orva_apply_unity(${name})
  if(ARG_QT)
    orva_use_pch(${name} qtlib)
  endif()
endfunction()

# orva_breeze_icon_files(<variable> <theme path> ...)
# The files of breeze-icon-theme SVGs (paths below /usr/share/icons/breeze without ".svg", for
# example actions/22/document-save) in <variable>, each aliased breeze/<icon name>.svg for
# qt_add_resources.
function(orva_breeze_icon_files variable)
  set(files)
  foreach(icon IN LISTS ARGN)
    set(file /usr/share/icons/breeze/${icon}.svg)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "${file} is missing: scripts/install-deps.sh installs breeze-icon-theme")
    endif()
    get_filename_component(name ${icon} NAME)
    set_source_files_properties(${file} PROPERTIES QT_RESOURCE_ALIAS breeze/${name}.svg)
    list(APPEND files ${file})
  endforeach()
  set(${variable} ${files} PARENT_SCOPE)
endfunction()

# The order in which ctest starts the tests in a fresh build tree, which holds no timings of an
# earlier run yet: the longest first, so that no long test starts near the end while the other
# cores have nothing left to run. cmake/OrvaTestCosts.txt gives the seconds the longer tests took in
# a CI run on two cores; the tests it does not name start after them, in the order they were added.
# Once ctest has run in a tree, its own timings of that tree order the tests it does not find here.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/OrvaTestCosts.txt ORVA_TEST_COST_LINES REGEX "^[A-Za-z]")
foreach(line IN LISTS ORVA_TEST_COST_LINES)
  if(NOT line MATCHES "^([A-Za-z0-9_]+) +([0-9]+)$")
    message(FATAL_ERROR "cmake/OrvaTestCosts.txt: '${line}' is not a test name and whole seconds")
  endif()
  set(ORVA_TEST_COST_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
endforeach()

# orva_test_cost(<test>): the test's COST from cmake/OrvaTestCosts.txt, when listed there.
function(orva_test_cost test)
  if(DEFINED ORVA_TEST_COST_${test})
    set_tests_properties(${test} PROPERTIES COST ${ORVA_TEST_COST_${test}})
  endif()
endfunction()

# Tests never touch the user's own private folder: the configuration and cache folders point into
# the build tree (tests that need a fresh profile make their own, see tests/core/ScopedTempProfile.h).
set(ORVA_TEST_PROFILE_ENV
  "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-profile/config;XDG_CACHE_HOME=${PROJECT_BINARY_DIR}/test-profile/cache")

# The definitions every test program is compiled with.
function(orva_test_definitions target)
  target_compile_definitions(${target} PRIVATE ORVA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    ORVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
endfunction()

# orva_test(<folder> SOURCES ... [DEPS ...] [LABELS ...] [PEERS])
# Makes the test executable test_<folder with / as _> and registers its tests with CTest, labelled
# unit. PEERS: the folder's cases that start external programs, the executable
# peers_<folder with / as _> labelled peers instead, so that the unit tests start none.
function(orva_test folder)
  cmake_parse_arguments(ARG "QT;PEERS" "" "SOURCES;DEPS;LABELS" ${ARGN})
  string(REPLACE "/" "_" name "test_${folder}")
  set(kind unit)
  if(ARG_PEERS)
    string(REPLACE "/" "_" name "peers_${folder}")
    set(kind peers)
  endif()
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  orva_test_definitions(${name})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    # Test files include their own moc output ("X.moc"), so the target's collection of moc files
    # stays empty: compiled without the precompiled header it takes no time, with it over a second.
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/mocs_compilation.cpp
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  orva_apply_common(${name} HARNESS)
  orva_apply_unity(${name} HARNESS)
  if(ARG_QT)
    orva_apply_harness(${name} QT)
    orva_use_pch(${name} qttest)
  else()
    orva_apply_harness(${name})
    orva_use_pch(${name} test)
  endif()
  # One CTest test per executable: starting a sanitized executable per test case costs more
  # than the cases themselves.
  # The help test walks every topic by its address: without the flooding guard off, a busy
  # machine lets Chromium throttle those quick navigations and drop some.
  set(labels ${kind} ${ARG_LABELS})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-ipc-flooding-protection;${ORVA_TEST_PROFILE_ENV}")
  orva_test_cost(${name})
endfunction()

# orva_peer_rerun(<folder> <gtest filter>): the named cases of the folder's unit test program once
# more, labelled peers, with the checks that ask an independent program for its verdict switched on
# (tests/core/PeerChecks.h); the unit run leaves those checks out.
function(orva_peer_rerun folder filter)
  string(REPLACE "/" "_" test "test_${folder}")
  string(REPLACE "/" "_" name "peers_${folder}_checks")
  add_test(NAME ${name} COMMAND ${test} --gtest_brief=1 --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES LABELS peers
    ENVIRONMENT "ORVA_PEER_CHECKS=1;QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu --disable-ipc-flooding-protection;${ORVA_TEST_PROFILE_ENV}")
  orva_test_cost(${name})
endfunction()

# orva_tsan_test(<folder> <gtest filter> SOURCES ...): the named cases of the folder's test program
# once more under ThreadSanitizer, in the ThreadSanitizer build tree that a sanitizer build makes of
# its own (cmake/OrvaTsanTree.cmake). SOURCES are the files of the folder's test program that hold
# those cases: that tree compiles only them, into the program tsan_<folder with / as _>, linked to
# what the folder's program links.
function(orva_tsan_test folder filter)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    message(FATAL_ERROR "orva_tsan_test(${folder}): SOURCES names the files that hold the cases")
  endif()
  string(REPLACE "/" "_" name "tsan_${folder}")
  set_property(GLOBAL PROPERTY ORVA_TSAN_SOURCES_${name} ${ARG_SOURCES})
  if(ORVA_TSAN_THREAD_TESTS)
    string(REPLACE "/" "_" test "test_${folder}")
    get_target_property(libraries ${test} LINK_LIBRARIES)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${libraries})
    orva_test_definitions(${name})
    orva_apply_common(${name} HARNESS)
    orva_apply_unity(${name} HARNESS)
    orva_apply_harness(${name})
    orva_use_pch(${name} test)
  endif()
  set_property(GLOBAL APPEND PROPERTY ORVA_TSAN_TESTS "${folder}|${filter}")
endfunction()

# orva_peer_test(<name> COMMAND ...): a comparison against an independent program.
# In the ci preset the comparisons' runs of the runner leave globals unregistered with
# AddressSanitizer: GCC registers each of the undefined-behaviour checks' records (some 800,000 in
# the runner) as a global of its own, which costs 0.3 to 0.8 s of every start, and the comparisons
# start the runner over a thousand times. Overflows of globals stay checked in the unit tests, which
# run the same libraries; heap, stack and undefined-behaviour checks stay on in the runner.
set(ORVA_PEER_SANITIZER_ENV)
if(ORVA_SANITIZE AND ORVA_CI_BUILD)
  set(ORVA_PEER_SANITIZER_ENV "ASAN_OPTIONS=detect_leaks=0:report_globals=0;")
endif()

# ORVA_PEER_RUN: the runner the comparisons start (ORVA_RUN): the optimised one of the peer runner
# tree where there is one (ORVA_PEER_RUNNER_TREE), else this tree's.
if(ORVA_PEER_RUNNER_TREE AND ORVA_BUILD_BENCH AND ORVA_BUILD_TESTS)
  set(ORVA_PEER_RUNNER_DIR ${PROJECT_BINARY_DIR}/peer-runner)
  set(ORVA_PEER_RUN ${ORVA_PEER_RUNNER_DIR}/bench/orva_run)
else()
  set(ORVA_PEER_RUN $<TARGET_FILE:orva_run>)
endif()

function(orva_peer_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  add_test(NAME peer_${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(peer_${name} PROPERTIES LABELS peers
    ENVIRONMENT "${ORVA_PEER_SANITIZER_ENV}ORVA_RUN=${ORVA_PEER_RUN};ORVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};${ORVA_TEST_PROFILE_ENV}")
  orva_test_cost(peer_${name})
endfunction()

# orva_split_pairs(<list> <firsts> <seconds>): a list of pairs "a1;b1;a2;b2..." as two lists.
function(orva_split_pairs list firsts seconds)
  set(a)
  set(b)
  set(first ON)
  foreach(item IN LISTS list)
    if(first)
      list(APPEND a ${item})
      set(first OFF)
    else()
      list(APPEND b ${item})
      set(first ON)
    endif()
  endforeach()
  set(${firsts} ${a} PARENT_SCOPE)
  set(${seconds} ${b} PARENT_SCOPE)
endfunction()

# orva_embed_resources(<target> BASE <dir> FILES ... [GENERATED <name> <file> ...])
# Compiles the files into <target>'s table of embedded resources, keyed by their path below BASE
# written with "\" (the private relative name, such as "Private\Ini\MKeywords.ini"). GENERATED
# pairs a private relative name with a file the build makes.
function(orva_embed_resources target)
  cmake_parse_arguments(ARG "" "BASE" "FILES;GENERATED" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_resources.cpp)
  set(abs_files)
  set(args)
  foreach(f IN LISTS ARG_FILES)
    set(abs ${ARG_BASE}/${f})
    list(APPEND abs_files ${abs})
    list(APPEND args ${f} ${abs})
  endforeach()
  orva_split_pairs("${ARG_GENERATED}" names files)
  foreach(name file IN ZIP_LISTS names files)
    list(APPEND abs_files ${file})
    list(APPEND args ${name} ${file})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND orva_embed ${out} ${args}
    DEPENDS orva_embed ${abs_files}
    COMMENT "Embedding ${target} resources" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# orva_zip_folder(<zip> SOURCE <folder> [EXTRA <dest> <file> ...]): the build zips the folder (and
# the extra files under their names) into <zip>, again whenever one of them changes.
function(orva_zip_folder zip)
  cmake_parse_arguments(ARG "" "SOURCE" "EXTRA" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_SOURCE}/*)
  set(extra)
  set(extra_files)
  orva_split_pairs("${ARG_EXTRA}" dests extra_files)
  foreach(dest file IN ZIP_LISTS dests extra_files)
    list(APPEND extra "${dest}=${file}")
  endforeach()
  list(JOIN extra "," extra)
  add_custom_command(OUTPUT ${zip}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${ARG_SOURCE} -DOUT=${zip} -DEXTRA=${extra} -P ${PROJECT_SOURCE_DIR}/cmake/OrvaZipFolder.cmake
    DEPENDS ${sources} ${extra_files} ${PROJECT_SOURCE_DIR}/cmake/OrvaZipFolder.cmake
    COMMENT "Zipping ${ARG_SOURCE}" VERBATIM)
endfunction()
