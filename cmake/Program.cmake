# Tavro's JUCE-side sources go into the plug-in's shared code.
file(GLOB TAVRO_PROGRAM_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/processor/*.cpp
    ${PROJECT_SOURCE_DIR}/panel/*.cpp
    ${PROJECT_SOURCE_DIR}/library/*.cpp
    ${PROJECT_SOURCE_DIR}/app/*.cpp)
target_sources(Tavro PRIVATE ${TAVRO_PROGRAM_SOURCES})
target_include_directories(Tavro PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(Tavro PUBLIC tavro_engine tavro_sequencer tavro_resources PRIVATE tavro_warnings)

# The page bridge's loopback server: Boost.Beast (header-only) on its own thread.
find_package(Boost 1.74 REQUIRED)
find_package(Threads REQUIRED)
target_link_libraries(Tavro PUBLIC Boost::headers Threads::Threads)

# Kit files are read with nlohmann's JSON parser (header-only, Debian's
# nlohmann-json3-dev): strict, and free of recursion on deep input.
find_package(nlohmann_json 3.10 REQUIRED)
target_link_libraries(Tavro PUBLIC nlohmann_json::nlohmann_json)
