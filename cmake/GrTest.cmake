# gr_add_test(<name> [OWN_MAIN] [WINDOWS] [TIMEOUT <seconds>] SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers its tests with CTest. Tests find
# their fixture files through GR_TEST_DATA_DIR. OWN_MAIN: the sources bring
# their own main (for instance one that creates a Qt application object), so
# GoogleTest's main is not linked. WINDOWS: the tests open windows and need an
# X server; they require the fixture "xvfb" (below) and find the display it
# started through GR_XVFB_DIR when the environment has no DISPLAY. TIMEOUT:
# each test fails after that many seconds, for tests whose fault would be a
# hang.
include(GoogleTest)

set(GR_XVFB_DIR ${PROJECT_BINARY_DIR}/xvfb)

function(gr_add_test name)
    cmake_parse_arguments(ARG "OWN_MAIN;WINDOWS" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${GR_WARNINGS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE GR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    if(ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    endif()
    set(properties)
    if(ARG_TIMEOUT)
        list(APPEND properties TIMEOUT ${ARG_TIMEOUT})
    endif()
    if(ARG_WINDOWS)
        # The display's folder is compiled in: the test environment holds the
        # sanitizer settings below, one variable per property.
        target_compile_definitions(${name} PRIVATE GR_XVFB_DIR="${GR_XVFB_DIR}")
        list(APPEND properties FIXTURES_REQUIRED xvfb)
    endif()
    if(GR_SANITIZE)
        # A sanitizer report ends a process (a test or the runner it starts)
        # with its own status, never with the 1 of a clean refusal. One
        # variable per property: a list would not survive test discovery.
        list(APPEND properties ENVIRONMENT "ASAN_OPTIONS=exitcode=86"
             ENVIRONMENT_MODIFICATION "UBSAN_OPTIONS=set:exitcode=87:print_stacktrace=1")
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# One virtual X server for all window tests of a ctest run, started only when
# no DISPLAY is set (CI, a terminal without X) and stopped after the last one.
function(gr_add_xvfb_fixture)
    add_test(NAME xvfb_start COMMAND ${PROJECT_SOURCE_DIR}/cmake/xvfb.sh start ${GR_XVFB_DIR})
    add_test(NAME xvfb_stop COMMAND ${PROJECT_SOURCE_DIR}/cmake/xvfb.sh stop ${GR_XVFB_DIR})
    set_tests_properties(xvfb_start PROPERTIES FIXTURES_SETUP xvfb)
    set_tests_properties(xvfb_stop PROPERTIES FIXTURES_CLEANUP xvfb)
endfunction()
