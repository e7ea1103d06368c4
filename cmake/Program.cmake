# Tavro's JUCE-side sources go into the plug-in's shared code.
file(GLOB TAVRO_PROGRAM_SOURCES CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/common/*.cpp
    ${PROJECT_SOURCE_DIR}/processor/*.cpp
    ${PROJECT_SOURCE_DIR}/panel/*.cpp
    ${PROJECT_SOURCE_DIR}/library/*.cpp
    ${PROJECT_SOURCE_DIR}/app/*.cpp)
list(FILTER TAVRO_PROGRAM_SOURCES EXCLUDE REGEX "/app/(Main|StandaloneFilter|PluginFormatFilter|WebViewHelperMain)\\.cpp$")
target_sources(Tavro PRIVATE ${TAVRO_PROGRAM_SOURCES})

# Each format creates its processor in a file of its own, outside the shared
# code: the program's gets the standalone shell around it, the plug-ins' gets
# nothing of it, so no code of the shell is linked into a plug-in.
target_sources(Tavro_Standalone PRIVATE ${PROJECT_SOURCE_DIR}/app/StandaloneFilter.cpp)
foreach(format IN ITEMS LV2 VST3)
    target_sources(Tavro_${format} PRIVATE ${PROJECT_SOURCE_DIR}/app/PluginFormatFilter.cpp)
    target_link_libraries(Tavro_${format} PRIVATE tavro_warnings)
endforeach()
# Debian's JUCE defines the LV2 URI as the plug-in's name when its settings
# check runs before the generated JuceLV2Defines.h is read, which makes "Tavro"
# the URI; defined here, the URI given to juce_add_plugin holds.
target_compile_definitions(Tavro_LV2 PRIVATE "JucePlugin_LV2URI=\"https://marrowworks.com/plugins/tavro\"")

# The standalone program is Tavro's own application (app/TavroApp) with its
# own entry point, instead of JUCE's stock standalone application. Its main()
# stays out of the shared code, so tests and tools keep their own.
target_sources(Tavro_Standalone PRIVATE ${PROJECT_SOURCE_DIR}/app/Main.cpp)
target_compile_definitions(Tavro_Standalone PRIVATE
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1
    JUCE_USE_CUSTOM_PLUGIN_STANDALONE_ENTRYPOINT=1)
set_source_files_properties(${PROJECT_SOURCE_DIR}/app/Main.cpp PROPERTIES
    COMPILE_OPTIONS "-Wall;-Wextra;-Wimplicit-fallthrough")
target_include_directories(Tavro PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(Tavro PUBLIC tavro_version tavro_engine tavro_catalogue tavro_sequencer tavro_resources PRIVATE tavro_warnings)

# The page bridge's loopback server: Boost.Beast (header-only) on its own thread.
find_package(Boost 1.74 REQUIRED)
find_package(Threads REQUIRED)
target_link_libraries(Tavro PUBLIC Boost::headers Threads::Threads)

# Kit files are read with nlohmann's JSON parser (header-only, Debian's
# nlohmann-json3-dev): strict, and free of recursion on deep input.
find_package(nlohmann_json 3.10 REQUIRED)
target_link_libraries(Tavro PUBLIC nlohmann_json::nlohmann_json)

# Tavro's JACK device talks to libjack directly (Debian's libjack-jackd2-dev;
# PipeWire's JACK layer provides the same library).
find_package(PkgConfig REQUIRED)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
target_link_libraries(Tavro PUBLIC PkgConfig::JACK)

# Users' own sounds: files read by libsndfile (Debian's libsndfile1-dev, which
# decodes WAV, AIFF, FLAC, Ogg and MP3), converted once to the engine's rate by
# libsoxr (libsoxr-dev), identified by their SHA-256 (OpenSSL's libcrypto),
# and carried in kit bundles that libarchive (libarchive-dev) writes and reads.
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(SOXR REQUIRED IMPORTED_TARGET soxr)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
find_package(OpenSSL REQUIRED)
target_link_libraries(Tavro PUBLIC PkgConfig::SNDFILE PkgConfig::SOXR PkgConfig::LIBARCHIVE OpenSSL::Crypto)

# The plug-ins' web view runs in tavro-webview, a program of its own that each
# plug-in finds beside its shared object (patches/juce_gui_extra-plugin-webview-helper.patch):
# a fork of the host would carry the host's toolkit and X connections into
# WebKitGTK's process. A copy goes into each bundle, in the build tree as
# installed, so a bundle copied into ~/.lv2 or ~/.vst3 keeps its editor.
target_compile_definitions(Tavro PRIVATE JUCE_WEB_BROWSER_HELPER="tavro-webview")
add_executable(tavro-webview ${PROJECT_SOURCE_DIR}/app/WebViewHelperMain.cpp)
tavro_link_program(tavro-webview)
target_link_libraries(tavro-webview PRIVATE tavro_warnings)
set_target_properties(tavro-webview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
foreach(format IN ITEMS LV2 VST3)
    add_dependencies(Tavro_${format} tavro-webview)
    add_custom_command(TARGET Tavro_${format} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tavro-webview> $<TARGET_FILE_DIR:Tavro_${format}>/tavro-webview
        VERBATIM)
endforeach()
