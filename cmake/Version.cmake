# The program's version comes from project(... VERSION ...) alone: this makes
# it a header (generated/TavroVersion.h) for the program, tools and tests.
configure_file(${PROJECT_SOURCE_DIR}/cmake/TavroVersion.h.in ${CMAKE_BINARY_DIR}/generated/TavroVersion.h @ONLY)
add_library(tavro_version INTERFACE)
target_include_directories(tavro_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
