# The plain C++ layers, none of them with JUCE in it, so their tests,
# benchmarks, fuzzers and the ThreadSanitizer build compile in seconds.

# tavro_plain_library(name folder LINK libs...): every *.cpp of one folder.
function(tavro_plain_library name folder)
    cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE tavro_warnings)
endfunction()

# The sound engine: voices, effects, master section, block renderer. Its
# block math gets AVX2 and AVX-512 clones beside the baseline code where the
# compiler can build them (engine/MathBlocks.cpp).
tavro_plain_library(tavro_engine engine)
target_compile_definitions(tavro_engine PRIVATE TAVRO_MATH_CLONES)
# The block math's AVX2 and AVX-512 clones must round exactly as its baseline
# code: no multiply and add may become one fused operation where the
# instruction set has them (GCC fuses them by default, even in ISO mode).
set_source_files_properties(${PROJECT_SOURCE_DIR}/engine/MathBlocks.cpp PROPERTIES COMPILE_OPTIONS -ffp-contract=off)

# The instrument and parameter catalogue, note maps and parameter defaults
# (read from a fresh engine).
tavro_plain_library(tavro_catalogue catalogue LINK tavro_engine)

# The step sequencer core (pattern, clocks, lock-free hand-over), driving the
# engine; tested under ThreadSanitizer.
tavro_plain_library(tavro_sequencer sequencer LINK tavro_engine)
