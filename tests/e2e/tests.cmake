# The real program on a JACK server of the test's own (jackd2's dummy back
# end) under a private Xvfb, driven with xdotool and heard through JACK
# clients of the test's own (Debian's python3-jack-client and numpy); and a
# short soak of random page actions while it plays (tools/soak runs it for
# longer).
if(NOT TAVRO_WITH_JUCE)
    return()
endif()

find_program(TAVRO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME e2e.evening
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/evening.py
            $<TARGET_FILE:Tavro_Standalone> ${CMAKE_BINARY_DIR}/test-output)
set_tests_properties(e2e.evening PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)

# The audio output's states: no device, the JACK server killed while it
# plays, and started again.
add_test(NAME e2e.devices
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/devices.py
            $<TARGET_FILE:Tavro_Standalone> ${CMAKE_BINARY_DIR}/test-output)
set_tests_properties(e2e.devices PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)

# Two minutes of it; tools/soak runs it for as long as wanted.
add_test(NAME e2e.soak-short
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/soak.py
            $<TARGET_FILE:Tavro_Standalone> ${CMAKE_BINARY_DIR}/test-output --seconds 120 --warm-up 40)
set_tests_properties(e2e.soak-short PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)

# A report, not a check: what the program and its web view processes cost
# playing a busy pattern and idle (processor time, resident memory), printed
# as a table. It fails only when the program does not start, show its page
# or sound; run alone so that other tests do not stretch its figures.
add_test(NAME report.playing-cost
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_SOURCE_DIR}/tools/playing_cost.py
            --output ${CMAKE_BINARY_DIR}/test-output/playing-cost $<TARGET_FILE:Tavro_Standalone>)
set_tests_properties(report.playing-cost PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)

# The Python tests' JACK servers against jackd2's machine-wide table of
# eight servers: servers killed the hard way leave no place taken for good.
add_test(NAME e2e.jack-pool
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/jack_pool_check.py ${CMAKE_BINARY_DIR}/test-output)
set_tests_properties(e2e.jack-pool PROPERTIES TIMEOUT 300)
