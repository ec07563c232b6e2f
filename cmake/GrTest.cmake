# gr_add_test(<name> [OWN_MAIN] [WINDOWS] [TIMEOUT <seconds>] SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers its tests with CTest. Tests find
# their fixture files through GR_TEST_DATA_DIR. OWN_MAIN: the sources bring
# their own main (for instance one that creates a Qt application object), so
# GoogleTest's main is not linked. WINDOWS: the tests open windows; their main
# (tests/gui/guimain.cpp) runs each test process in an Xvfb of its own, and
# they carry the label "windows" (ctest -L windows). Every test registered
# here carries the label "quick" (ctest -L quick). TIMEOUT:
# each test fails after that many seconds, for tests whose fault would be a
# hang.
include(GoogleTest)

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
    # Every GoogleTest program is quick (ctest -L quick: a few minutes on two
    # cores); the sweeps and the scenario check are not.
    if(ARG_WINDOWS)
        list(APPEND properties LABELS "quick;windows")
    else()
        list(APPEND properties LABELS quick)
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
