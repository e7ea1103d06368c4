# The real program under Xvfb: window, page, second start, close button and
# the settings it leaves (Debian's Xvfb, python3-xlib and ImageMagick).
if(NOT TAVRO_WITH_JUCE)
    return()
endif()

find_program(TAVRO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME smoke.program-window
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/smoke.py
            $<TARGET_FILE:Tavro_Standalone> ${CMAKE_BINARY_DIR}/test-output)
set_tests_properties(smoke.program-window PROPERTIES TIMEOUT 400 RUN_SERIAL TRUE)
