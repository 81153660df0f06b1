# add_project_test(NAME <exe> LABEL <subsystem> SOURCES <files...> LIBS <targets...> [OWN_MAIN])
# OWN_MAIN: the sources bring their own main() (for example one that creates a QApplication).
# Tests find their fixtures under QINGHE_TEST_DATA_DIR (tests/data).
# One GoogleTest executable per subsystem, each test registered with CTest under its label.
if(CMAKE_CROSSCOMPILING)
    # No GoogleTest for the target system is packaged: built from its sources (Debian's package
    # googletest puts them in /usr/src).
    set(QINGHE_GOOGLETEST_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${QINGHE_GOOGLETEST_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
else()
    find_package(GTest REQUIRED)
endif()
include(GoogleTest)

function(add_project_test)
    cmake_parse_arguments(T "OWN_MAIN" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support GTest::gtest)
    target_compile_definitions(${T_NAME} PRIVATE QINGHE_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    if(NOT T_OWN_MAIN)
        target_link_libraries(${T_NAME} PRIVATE GTest::gtest_main)
    endif()
    if(WIN32)
        target_link_options(${T_NAME} PRIVATE -static)
    endif()
    gtest_discover_tests(${T_NAME}
        PROPERTIES LABELS ${T_LABEL}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60)
endfunction()
