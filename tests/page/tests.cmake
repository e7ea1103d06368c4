# The page end to end: the real bridge with the real page, driven in headless
# Chromium (Debian's chromium, npm's playwright-core from web/node_modules).
if(NOT TAVRO_WITH_JUCE)
    return()
endif()

# tavro-bridge-host (tools/bridge_host.cpp) serves the page.
find_program(TAVRO_NODE node REQUIRED)
set(TAVRO_PAGE_ENVIRONMENT
    "TAVRO_BRIDGE_HOST=$<TARGET_FILE:tavro-bridge-host>;TAVRO_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
add_test(NAME page.bridge-e2e
    COMMAND ${TAVRO_NODE} --test e2e/bridge.test.mjs e2e/contract.test.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.bridge-e2e PROPERTIES ENVIRONMENT "${TAVRO_PAGE_ENVIRONMENT}" TIMEOUT 120)

# The whole page on a real processor: pattern, playing, knobs, kits, undo,
# presets through the file commands, the keyboard, every variant at zoom
# 0.5, 1 and 2 (screenshots in the test output).
add_test(NAME page.instrument-e2e
    COMMAND ${TAVRO_NODE} --test e2e/page.test.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.instrument-e2e PROPERTIES ENVIRONMENT "${TAVRO_PAGE_ENVIRONMENT}" TIMEOUT 400)

# Step details on a real processor: the step popover's tabs, the value
# lane's detail tabs, their keys, Humanize, sound locks recorded by holding a
# step and turning a knob, the corner marks in every look (screenshots in the
# test output).
add_test(NAME page.step-details-e2e
    COMMAND ${TAVRO_NODE} --test e2e/stepDetails.test.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.step-details-e2e PROPERTIES ENVIRONMENT "${TAVRO_PAGE_ENVIRONMENT}" TIMEOUT 300)

# The bank of patterns and the song on a real processor: two patterns, a
# switch queued while playing, slots copied by drag and menu, a chain built,
# reordered and played, undo of each; the strip and the chain editor in every
# look (screenshots in the test output).
add_test(NAME page.songs-e2e
    COMMAND ${TAVRO_NODE} --test e2e/songs.test.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.songs-e2e PROPERTIES ENVIRONMENT "${TAVRO_PAGE_ENVIRONMENT}" TIMEOUT 300)

# Main-thread time of the page under 60 status events a second, per variant
# (figures in the test output, page-perf.json). Alone, so that other tests do
# not load the machine meanwhile.
add_test(NAME page.performance
    COMMAND ${TAVRO_NODE} --test e2e/perf.test.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.performance PROPERTIES ENVIRONMENT "${TAVRO_PAGE_ENVIRONMENT}" TIMEOUT 400 RUN_SERIAL TRUE)

# The committed stored page (resources/webui.bin) must be what web/ builds.
add_test(NAME page.stored-form-current
    COMMAND ${TAVRO_NODE} scripts/check-stored.mjs
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.stored-form-current PROPERTIES TIMEOUT 120)

# docs/shortcuts.md must be what the page's keymap (web/src/model/keymap.ts)
# makes: "npm run build" writes it.
add_test(NAME page.shortcuts-doc-current
    COMMAND ${TAVRO_NODE} scripts/shortcuts-doc.mjs --check
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.shortcuts-doc-current PROPERTIES TIMEOUT 120)

# The page's package carries the program's version.
add_test(NAME page.version-matches
    COMMAND ${TAVRO_NODE} scripts/check-version.mjs ${PROJECT_VERSION}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)

# The page's store and pure helpers (pattern edits, undo history, value texts)
# under Vitest in Node.
add_test(NAME page.unit
    COMMAND ${TAVRO_NODE} node_modules/vitest/vitest.mjs run
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.unit PROPERTIES TIMEOUT 300)

# The page's sources pass ESLint and are laid out as Prettier lays them out
# ("npm run lint", "npm run format" in web/), as clang-format does for C++.
add_test(NAME page.lint
    COMMAND ${TAVRO_NODE} node_modules/eslint/bin/eslint.js .
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.lint PROPERTIES TIMEOUT 300)
add_test(NAME page.prettier
    COMMAND ${TAVRO_NODE} node_modules/prettier/bin/prettier.cjs --check .
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/web)
set_tests_properties(page.prettier PROPERTIES TIMEOUT 120)
