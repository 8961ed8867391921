# Run after a test program's build (cmake/TestSuites.cmake): lists its cases and writes the CTest
# file that runs each suite in one process, or each case of the suites in TEST_PER_CASE alone.
cmake_minimum_required(VERSION 3.25)

execute_process(
    COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${TEST_WORKING_DIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the cases of ${TEST_EXECUTABLE} failed (${result}):\n${listing}")
endif()

# A parameterised case's line ends with its value ("  # GetParam() = ..."), which may hold any
# character; the name before it is enough.
string(REGEX REPLACE " *#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(script "")
# Bracket arguments keep a name's slashes and brackets as they are.
function(add_one name filter properties)
    string(APPEND script "add_test([==[${name}]==]")
    foreach(word IN LISTS TEST_EXECUTOR)
        string(APPEND script " [==[${word}]==]")
    endforeach()
    string(APPEND script " [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES LABELS [==[${TEST_LABEL}]==] "
        "WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==] ${properties})\n")
    set(script "${script}" PARENT_SCOPE)
endfunction()

# A case that skips shows as skipped; a suite passes when none of its cases failed, whatever some
# skipped, as a pattern on the output would skip the whole suite.
set(suite "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ].*)\\.$")
        set(suite "${CMAKE_MATCH_1}")
        if(NOT suite IN_LIST TEST_PER_CASE)
            add_one("${suite}" "${suite}.*" "")
        endif()
    elseif(line MATCHES "^  +([^ ]+)$" AND suite IN_LIST TEST_PER_CASE)
        add_one("${suite}.${CMAKE_MATCH_1}" "${suite}.${CMAKE_MATCH_1}"
            "SKIP_REGULAR_EXPRESSION [==[\\[  SKIPPED \\]]==]")
    endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
