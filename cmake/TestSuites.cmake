# Registers a test program's cases with CTest a suite at a time: one process runs every case of a
# suite, in the order gtest runs them. Starting a sanitized test program costs about as much as an
# average case, so a test per case would spend nearly half the sanitizer tests' time starting
# processes. The suites named in PER_CASE still run each case in a process of its own: their cases
# change what a process reads only once (the brand's tables, the buses' addresses, a shared
# instance), so a later case would find what an earlier one left.
#   norvane_test_suites(<target> LABEL <label> [PER_CASE <suite>...])
# The cases are listed after the program's build, as gtest_discover_tests does, through the
# program's CROSSCOMPILING_EMULATOR.
function(norvane_test_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL" "PER_CASE")
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites")
    get_property(executor TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
    # Listed again when the program, this list or the script change.
    add_custom_command(OUTPUT "${base}_tests.cmake"
        COMMAND "${CMAKE_COMMAND}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${target}>"
            -D "TEST_EXECUTOR=${executor}"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_LABEL=${arg_LABEL}"
            -D "TEST_PER_CASE=${arg_PER_CASE}"
            -D "CTEST_FILE=${base}_tests.cmake"
            -P "${PROJECT_SOURCE_DIR}/cmake/TestSuitesAddTests.cmake"
        DEPENDS ${target} "${PROJECT_SOURCE_DIR}/cmake/TestSuitesAddTests.cmake"
        VERBATIM)
    add_custom_target(${target}_suites ALL DEPENDS "${base}_tests.cmake")
    file(WRITE "${base}_include.cmake"
        "if(EXISTS \"${base}_tests.cmake\")\n"
        "  include(\"${base}_tests.cmake\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "  set_tests_properties(${target}_NOT_BUILT PROPERTIES LABELS ${arg_LABEL})\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
