# Developer tools, built into <build>/tools and not part of the product.

# Renders a synthesized voice with chosen settings to a WAV file.
add_executable(tavro-render-voice ${PROJECT_SOURCE_DIR}/tools/render_voice.cpp)
target_link_libraries(tavro-render-voice PRIVATE tavro_engine tavro_warnings)
set_target_properties(tavro-render-voice PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)

# The page on a real processor without display or audio device: the page's
# browser tests run against it, and anyone can open the page in a browser.
if(TAVRO_WITH_JUCE)
    add_executable(tavro-bridge-host ${PROJECT_SOURCE_DIR}/tools/bridge_host.cpp)
    target_link_libraries(tavro-bridge-host PRIVATE tavro_warnings)
    tavro_link_program(tavro-bridge-host)
    set_target_properties(tavro-bridge-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endif()

# Prints the fingerprints of the engine scenarios the reference test checks.
add_executable(tavro-record-fingerprints ${PROJECT_SOURCE_DIR}/tools/record_engine_fingerprints.cpp
    ${PROJECT_SOURCE_DIR}/tests/engine/EngineScenarios.cpp)
target_include_directories(tavro-record-fingerprints PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tavro-record-fingerprints PRIVATE tavro_engine tavro_warnings)
set_target_properties(tavro-record-fingerprints PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
