# The sound engine: one static library of plain C++ with no JUCE in it.
file(GLOB TAVRO_ENGINE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/engine/*.cpp)
add_library(tavro_engine STATIC ${TAVRO_ENGINE_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(tavro_engine PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavro_engine PRIVATE tavro_warnings)

# The step sequencer core (pattern, clocks, lock-free hand-over): plain C++ on
# top of the engine, used by the processor and tested under ThreadSanitizer.
file(GLOB TAVRO_SEQUENCER_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/processor/sequencer/*.cpp)
add_library(tavro_sequencer STATIC ${TAVRO_SEQUENCER_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
target_include_directories(tavro_sequencer PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tavro_sequencer PUBLIC tavro_engine PRIVATE tavro_warnings)
