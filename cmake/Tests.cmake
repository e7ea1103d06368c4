# GoogleTest suites, found by test discovery and run through CTest.
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

# tavro_add_suite(name folder... LINK libs... [LOCK resource]): one executable
# per group of test folders; every *.cpp in the folders is part of it. With
# LOCK, no two tests holding the same resource run at once.
function(tavro_add_suite name)
    cmake_parse_arguments(ARG "" "LOCK" "FOLDERS;LINK" ${ARGN})
    set(sources)
    foreach(folder IN LISTS ARG_FOLDERS)
        file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*.cpp)
        if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/tests/${folder})
            message(FATAL_ERROR "tavro_add_suite(${name}): no folder tests/${folder}")
        endif()
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock tavro_warnings tavro_version)
    if(Tavro IN_LIST ARG_LINK)
        tavro_link_program(${name})
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    set(lock)
    if(ARG_LOCK)
        set(lock RESOURCE_LOCK ${ARG_LOCK})
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "TAVRO_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output" ${lock})
endfunction()

# The engine once more, computing tanh and pow with the C library instead of
# its own block routines (engine/MathBlocks.h, for the reference build in
# tests/engine/reference), together with the scenarios
# its reference tests render, all in namespace marrowReference so that it
# links beside the real engine. Its output must match the fingerprints
# recorded from the engine that computed everything frame by frame, bit for
# bit; the real engine's must stay close to it.
file(GLOB TAVRO_ENGINE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/*.cpp)
list(REMOVE_ITEM TAVRO_ENGINE_SOURCES ${PROJECT_SOURCE_DIR}/engine/MathBlocks.cpp)
add_library(tavro_engine_reference STATIC ${TAVRO_ENGINE_SOURCES}
    ${PROJECT_SOURCE_DIR}/tests/engine/reference/LibraryMathBlocks.cpp
    ${PROJECT_SOURCE_DIR}/tests/engine/EngineScenarios.cpp)
target_include_directories(tavro_engine_reference PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/engine)
target_compile_definitions(tavro_engine_reference PRIVATE marrow=marrowReference)
target_link_libraries(tavro_engine_reference PRIVATE tavro_warnings)

# The engine's block math routines once more, built without the clones for
# the x86-64 baseline alone (no TAVRO_MATH_CLONES), in namespace
# marrowBaseline: the tests compare them with the routines the engine picks
# when it loads (the AVX2 clones on a processor that has AVX2).
add_library(tavro_math_baseline STATIC ${PROJECT_SOURCE_DIR}/engine/MathBlocks.cpp)
target_include_directories(tavro_math_baseline PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(tavro_math_baseline PRIVATE marrow=marrowBaseline)
target_link_libraries(tavro_math_baseline PRIVATE tavro_warnings)

# Plain C++ suites: the engine and the sequencer core.
tavro_add_suite(tavro-engine-tests FOLDERS engine LINK tavro_engine tavro_engine_reference tavro_math_baseline
    GTest::gtest_main)
tavro_add_suite(tavro-catalogue-tests FOLDERS catalogue LINK tavro_catalogue GTest::gtest_main)
tavro_add_suite(tavro-sequencer-tests FOLDERS sequencer LINK tavro_sequencer tavro_catalogue GTest::gtest_main)

# Real-time safety: counts heap allocations around the audio callback, so it
# replaces the global allocator and lives in an executable of its own.
if(TAVRO_WITH_JUCE)
    tavro_add_suite(tavro-realtime-tests FOLDERS realtime LINK Tavro)
    # Everything built on JUCE: processor, panel, library and application code.
    # tests/support holds the main() that starts JUCE's message manager.
    tavro_add_suite(tavro-tests FOLDERS support common processor panel library app LINK Tavro)
    # The application tests start JUCE's standalone holder, which creates the
    # program's processor; that lives outside the shared code.
    target_sources(tavro-tests PRIVATE ${PROJECT_SOURCE_DIR}/app/StandaloneFilter.cpp)
    # The MIDI import is also checked on files another program writes:
    # Python's mido (Debian's python3-mido) on Debian's own Python.
    find_program(TAVRO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
    target_compile_definitions(tavro-tests PRIVATE
        TAVRO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAVRO_SYSTEM_PYTHON="${TAVRO_SYSTEM_PYTHON}")
    # Tests with real windows: a private Xvfb comes up before JUCE opens its
    # display (tests/screen has its own main()); the drop target of the drag
    # test runs on Debian's Python with python3-xlib.
    tavro_add_suite(tavro-screen-tests FOLDERS screen LINK Tavro)
    target_compile_definitions(tavro-screen-tests PRIVATE
        TAVRO_SOURCE_DIR="${PROJECT_SOURCE_DIR}" TAVRO_SYSTEM_PYTHON="${TAVRO_SYSTEM_PYTHON}")
    # tavro-render run as a user runs it (a process without a display), and
    # its own parts.
    tavro_add_suite(tavro-render-tests FOLDERS support render LINK Tavro tavro_render_core)
    target_compile_definitions(tavro-render-tests PRIVATE TAVRO_RENDER_PROGRAM="$<TARGET_FILE:tavro-render>")
    add_dependencies(tavro-render-tests tavro-render)
    # The processor as any host may drive it (rates, block sizes, state,
    # random parameters, another thread), with the real-time suite's
    # allocation and lock counter around every processBlock.
    tavro_add_suite(tavro-conformance-tests FOLDERS conformance LINK Tavro)
    target_sources(tavro-conformance-tests PRIVATE
        ${PROJECT_SOURCE_DIR}/tests/realtime/AudioThreadProbe.cpp
        ${PROJECT_SOURCE_DIR}/tests/realtime/RealtimeMain.cpp)
    # Tavro's JACK device with MIDI, against a JACK dummy server each test
    # starts for itself (Debian's jackd2); counts allocations on the JACK
    # thread with the real-time suite's probe. JACK serves at most eight
    # servers of one user at a time (a ninth takes no clients), so tests that
    # start one take turns (the end-to-end tests run alone anyway).
    tavro_add_suite(tavro-jack-tests FOLDERS jack LINK Tavro LOCK jack-server)
    target_sources(tavro-jack-tests PRIVATE
        ${PROJECT_SOURCE_DIR}/tests/realtime/AudioThreadProbe.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/JuceTestMain.cpp)
endif()

# Whole-program checks (the page in headless Chromium, the program under Xvfb)
# register themselves from their own folders.
file(GLOB TAVRO_EXTRA_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/tests.cmake)
foreach(extra IN LISTS TAVRO_EXTRA_TESTS)
    include(${extra})
endforeach()
