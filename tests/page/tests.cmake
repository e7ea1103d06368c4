# The page end to end: the real bridge with the real page, driven in headless
# Chromium (Debian's chromium, npm's playwright-core from web/node_modules).
if(NOT TAVRO_WITH_JUCE)
    return()
endif()

# tavro-bridge-host (tools/bridge_host.cpp) serves the page.
find_program(TAVRO_NODE node REQUIRED)
add_test(NAME page.bridge-e2e
    COMMAND ${TAVRO_NODE} --test e2e/
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.bridge-e2e PROPERTIES
    ENVIRONMENT "TAVRO_BRIDGE_HOST=$<TARGET_FILE:tavro-bridge-host>;TAVRO_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output"
    TIMEOUT 120)

# The committed stored page (resources/webui.bin) must be what web/ builds.
add_test(NAME page.stored-form-current
    COMMAND ${TAVRO_NODE} scripts/check-stored.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.stored-form-current PROPERTIES TIMEOUT 120)

# The page's package carries the program's version.
add_test(NAME page.version-matches
    COMMAND ${TAVRO_NODE} scripts/check-version.mjs ${PROJECT_VERSION}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
