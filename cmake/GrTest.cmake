# gr_add_test(<name> [OWN_MAIN] SOURCES <files...> LIBS <targets...>)
# Builds one GoogleTest program and registers its tests with CTest. Tests find
# their fixture files through GR_TEST_DATA_DIR. OWN_MAIN: the sources bring
# their own main (for instance one that creates a Qt application object), so
# GoogleTest's main is not linked.
include(GoogleTest)

function(gr_add_test name)
    cmake_parse_arguments(ARG "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${GR_WARNINGS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(${name} PRIVATE GR_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    if(ARG_OWN_MAIN)
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    else()
        target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()
