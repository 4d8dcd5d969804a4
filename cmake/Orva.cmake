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

function(orva_apply_common target)
  target_compile_options(${target} PRIVATE ${ORVA_WARNINGS})
  if(ORVA_SANITIZE)
    target_compile_options(${target} PRIVATE ${ORVA_SANITIZERS} -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE ${ORVA_SANITIZERS})
  endif()
  if(ORVA_TSAN)
    target_compile_options(${target} PRIVATE -fsanitize=thread)
    target_link_options(${target} PRIVATE -fsanitize=thread)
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
endfunction()

# Tests never touch the user's own private folder: the configuration and cache folders point into
# the build tree (tests that need a fresh profile make their own, see tests/core/ScopedTempProfile.h).
set(ORVA_TEST_PROFILE_ENV
  "XDG_CONFIG_HOME=${PROJECT_BINARY_DIR}/test-profile/config;XDG_CACHE_HOME=${PROJECT_BINARY_DIR}/test-profile/cache")

# orva_test(<folder> SOURCES ... [DEPS ...] [LABELS ...])
# Makes the test executable test_<folder with / as _> and registers its tests with CTest.
function(orva_test folder)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;DEPS;LABELS" ${ARGN})
  string(REPLACE "/" "_" name "test_${folder}")
  set(compiled ${ARG_SOURCES})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ORVA_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    ORVA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  orva_apply_common(${name})
  if(ARG_QT)
    orva_apply_harness(${name} QT)
  else()
    orva_apply_harness(${name})
  endif()
  # One CTest test per executable: starting a sanitized executable per test case costs more
  # than the cases themselves.
  set(labels unit ${ARG_LABELS})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu;${ORVA_TEST_PROFILE_ENV}")
endfunction()

# orva_tsan_test(<folder> <gtest filter>): the named cases of the folder's test program once more
# under ThreadSanitizer, in the ThreadSanitizer build tree that a sanitizer build makes of its own
# (cmake/OrvaTsanTree.cmake).
function(orva_tsan_test folder filter)
  set_property(GLOBAL APPEND PROPERTY ORVA_TSAN_TESTS "${folder}|${filter}")
endfunction()

# orva_peer_test(<name> COMMAND ...): a comparison against an independent program.
function(orva_peer_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND" ${ARGN})
  add_test(NAME peer_${name} COMMAND ${ARG_COMMAND})
  set_tests_properties(peer_${name} PROPERTIES LABELS peers
    ENVIRONMENT "ORVA_RUN=$<TARGET_FILE:orva_run>;ORVA_SOURCE_DIR=${PROJECT_SOURCE_DIR};${ORVA_TEST_PROFILE_ENV}")
endfunction()

# orva_embed_resources(<target> BASE <dir> FILES ...)
# Compiles the files into <target>'s table of embedded resources, keyed by their path below BASE
# written with "\" (the private relative name, such as "Private\Ini\MKeywords.ini").
function(orva_embed_resources target)
  cmake_parse_arguments(ARG "" "BASE" "FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_resources.cpp)
  set(abs_files)
  set(args)
  foreach(f IN LISTS ARG_FILES)
    set(abs ${ARG_BASE}/${f})
    list(APPEND abs_files ${abs})
    list(APPEND args ${f} ${abs})
  endforeach()
  add_custom_command(OUTPUT ${out}
    COMMAND orva_embed ${out} ${args}
    DEPENDS orva_embed ${abs_files}
    COMMENT "Embedding ${target} resources" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
