# tavro-render: the command-line loop renderer beside the application,
# built into <build>/tools. It renders through the program's own loop export,
# so it links the shared code. Its options and job are a library of their
# own, which its tests link too.
add_library(tavro_render_core STATIC
    ${PROJECT_SOURCE_DIR}/tools/render/RenderOptions.cpp
    ${PROJECT_SOURCE_DIR}/tools/render/RenderJob.cpp)
target_include_directories(tavro_render_core PUBLIC ${PROJECT_SOURCE_DIR}/tools)
target_link_libraries(tavro_render_core PRIVATE tavro_warnings)
tavro_link_program(tavro_render_core)

add_executable(tavro-render ${PROJECT_SOURCE_DIR}/tools/render/RenderMain.cpp)
target_link_libraries(tavro-render PRIVATE tavro_render_core tavro_warnings)
tavro_link_program(tavro-render)
set_target_properties(tavro-render PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
