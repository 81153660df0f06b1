# add_project_test(NAME <exe> LABEL <subsystem> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable per subsystem, each test registered with CTest under its label.
find_package(GTest REQUIRED)
include(GoogleTest)

function(add_project_test)
    cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main)
    gtest_discover_tests(${T_NAME}
        PROPERTIES LABELS ${T_LABEL}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
endfunction()
