# Tavro's JUCE-side sources go into the plug-in's shared code.
file(GLOB TAVRO_PROGRAM_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/processor/*.cpp
    ${PROJECT_SOURCE_DIR}/panel/*.cpp
    ${PROJECT_SOURCE_DIR}/library/*.cpp
    ${PROJECT_SOURCE_DIR}/app/*.cpp)
target_sources(Tavro PRIVATE ${TAVRO_PROGRAM_SOURCES})
target_include_directories(Tavro PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(Tavro PUBLIC tavro_engine tavro_sequencer tavro_resources PRIVATE tavro_warnings)
