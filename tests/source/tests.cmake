# Source checks: every C++ file is laid out by .clang-format, and no folder
# includes a folder above it.
find_program(TAVRO_CLANG_FORMAT NAMES clang-format clang-format-14 REQUIRED)
add_test(NAME source.format
    COMMAND ${CMAKE_COMMAND} -E env TAVRO_CLANG_FORMAT=${TAVRO_CLANG_FORMAT}
        ${PROJECT_SOURCE_DIR}/tools/check_format.sh
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME source.layers-check-works COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_layers.py --self-test)
add_test(NAME source.layers COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/check_layers.py ${PROJECT_SOURCE_DIR})
