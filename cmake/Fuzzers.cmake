# libFuzzer targets: every tests/fuzz/*_fuzz.cpp becomes its own executable.
# Configure a separate tree with clang, for example
#   CC=clang-14 CXX=clang++-14 cmake -B build-fuzz -DTAVRO_FUZZ=ON
# then run ./build-fuzz/fuzz/<name> tests/fuzz/corpus/<name> -max_total_time=600
if(NOT TAVRO_FUZZ)
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAVRO_FUZZ needs clang (CXX=clang++-14)")
endif()
file(GLOB TAVRO_FUZZ_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
foreach(source IN LISTS TAVRO_FUZZ_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    if(TAVRO_WITH_JUCE)
        tavro_link_program(${name})
    else()
        target_link_libraries(${name} PRIVATE tavro_sequencer)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endforeach()
