# The real program under Xvfb: window, page, second start, close button, the
# settings it leaves, SIGTERM, and the message it shows when it cannot start
# (Debian's Xvfb, python3-xlib and ImageMagick).
if(NOT TAVRO_WITH_JUCE)
    return()
endif()

# A zlib stand-in whose inflate always fails, preloaded for the last run.
add_library(tavro-failing-inflate MODULE ${CMAKE_CURRENT_LIST_DIR}/FailingInflate.c)
target_link_libraries(tavro-failing-inflate PRIVATE ZLIB::ZLIB)
set_target_properties(tavro-failing-inflate PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

find_program(TAVRO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME smoke.program-window
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/smoke.py
            $<TARGET_FILE:Tavro_Standalone> ${CMAKE_BINARY_DIR}/test-output
            $<TARGET_FILE:tavro-failing-inflate>)
set_tests_properties(smoke.program-window PROPERTIES TIMEOUT 400 RUN_SERIAL TRUE)
