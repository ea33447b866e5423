# Helpers shared by every module.

set(OSTREL_WARNINGS -Wall -Wextra -Werror)
if(OSTREL_FUZZ)
  set(OSTREL_WARNINGS -Wall -Wextra)  # clang warns of other things than the compiler of the build
endif()

# Test fixtures live in the repository (tests/fixtures, described in its README). The files the
# tests open by name are listed here, so a checkout that lacks one fails at configure time
# rather than in a test.
set(OSTREL_FIXTURES_DIR "${PROJECT_SOURCE_DIR}/tests/fixtures")
set(OSTREL_FIXTURES
  ads/ads-local.xml ads/ads-server.xml
  psd/gimp-groups.psd psd/imagemagick-16bit.psd psd/imagemagick-8bit.psd
  gif/huge-screen.gif gif/many-frames.gif
  plist/far-dates.plist plist/nul-in-ascii-string.bplist plist/nul-in-utf16-key.bplist
  plist/nul-in-utf16-string.bplist plist/nul-in-xml-string.plist)
foreach(f IN LISTS OSTREL_FIXTURES)
  if(NOT EXISTS "${OSTREL_FIXTURES_DIR}/${f}")
    message(FATAL_ERROR "Test fixture missing: tests/fixtures/${f} (see tests/fixtures/README.md)")
  endif()
endforeach()

# ostrel_module(<target> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library with the project's warnings; its include root is the source tree.
function(ostrel_module target)
  cmake_parse_arguments(M "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${target} STATIC ${M_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${OSTREL_WARNINGS})
  target_link_libraries(${target} PUBLIC ${M_PUBLIC_LIBS} PRIVATE ${M_PRIVATE_LIBS})
endfunction()

# ostrel_test(<name> SOURCES ... LIBS ... [ASAN] [TSAN] [LABELS ...])
# One GoogleTest binary registered with CTest. ASAN marks tests of parsers of outside
# input (run again in the ASan+UBSan build), TSAN marks threaded code (run in the TSan build).
function(ostrel_test name)
  cmake_parse_arguments(T "ASAN;TSAN" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(labels ${T_LABELS})
  if(T_ASAN)
    list(APPEND labels asan)
  endif()
  if(T_TSAN)
    list(APPEND labels tsan)
  endif()
  if(OSTREL_SANITIZE STREQUAL "address" AND NOT T_ASAN)
    return()
  endif()
  if(OSTREL_SANITIZE STREQUAL "thread" AND NOT T_TSAN)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${OSTREL_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    OSTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    OSTREL_FIXTURES_DIR="${OSTREL_FIXTURES_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    LABELS "${labels}"
    ENVIRONMENT "OSTREL_RESOURCES=${PROJECT_SOURCE_DIR}/resources;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/tsan.supp"
    TIMEOUT 600)
  set_property(GLOBAL APPEND PROPERTY OSTREL_TEST_TARGETS ${name})
endfunction()

# A target that builds just the test binaries of the current configuration.
function(ostrel_finish_sanitize_targets)
  get_property(targets GLOBAL PROPERTY OSTREL_TEST_TARGETS)
  add_custom_target(ostrel_tests)
  if(targets)
    add_dependencies(ostrel_tests ${targets})
  endif()
endfunction()
