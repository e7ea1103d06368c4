# Developer tools: small programs on the plain engine, built into
# <build>/tools and not part of the product.

# Renders a synthesized voice with chosen settings to a WAV file.
add_executable(tavro-render-voice ${PROJECT_SOURCE_DIR}/tools/render_voice.cpp)
target_link_libraries(tavro-render-voice PRIVATE tavro_engine tavro_warnings)
set_target_properties(tavro-render-voice PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
