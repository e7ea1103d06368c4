# Debian's JUCE 7.0.5 (packages juce-modules-source and juce-tools).
find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(ZLIB REQUIRED)

# Tavro's fixes of JUCE itself (patches/), applied to a copy of the module
# in the build tree.
include(${CMAKE_CURRENT_LIST_DIR}/JucePatches.cmake)

# The plug-in target: JUCE builds the shared code into the static library
# "Tavro", the standalone program into "Tavro_Standalone" and the plug-ins
# into "Tavro_LV2" (Tavro.lv2, its metadata written by Debian's
# juce_lv2_helper) and "Tavro_VST3" (Tavro.vst3). Tests link the shared code,
# so nothing is compiled twice.
juce_add_plugin(Tavro
    COMPANY_NAME "Marrow Works"
    PRODUCT_NAME "Tavro"
    VERSION ${PROJECT_VERSION}
    BUNDLE_ID "com.marrowworks.tavro"
    PLUGIN_MANUFACTURER_CODE Mawo
    PLUGIN_CODE Tvro
    FORMATS Standalone LV2 VST3
    LV2URI "https://marrowworks.com/plugins/tavro"
    VST3_CATEGORIES Instrument Drum
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT TRUE
    NEEDS_WEB_BROWSER TRUE
    NEEDS_CURL TRUE
    COPY_PLUGIN_AFTER_BUILD FALSE)

# Compile definitions Debian's JUCE needs (see the platform notes). JUCE's
# own JACK device is left out: Tavro brings a JACK device type of its own
# (app/JackDeviceType), with MIDI ports, under the same name "JACK".
target_compile_definitions(Tavro PUBLIC
    JUCE_WEB_BROWSER=1
    JUCE_USE_CURL=1
    JUCE_JACK=0
    JUCE_ALSA=1
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    DONT_SET_USING_JUCE_NAMESPACE=1)

# Tavro never fetches through JUCE's web streams (its own downloads use
# libcurl directly, panel/BoundedGet), so JUCE's core opens libcurl only if
# one is ever made. Otherwise every process that links the shared code, even
# tavro-render rendering a file, would load libcurl and the thirty libraries
# behind it (TLS, Kerberos, LDAP) at start-up.
foreach(core IN ITEMS ${JUCE_MODULES_DIR}/juce_core/juce_core.cpp ${CMAKE_BINARY_DIR}/juce-patched/juce_core/juce_core.cpp)
    set_source_files_properties(${core} TARGET_DIRECTORY Tavro PROPERTIES COMPILE_DEFINITIONS JUCE_LOAD_CURL_SYMBOLS_LAZILY=1)
endforeach()

target_link_libraries(Tavro
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_gui_extra
        juce::juce_cryptography
    PUBLIC
        juce::juce_recommended_config_flags
        ZLIB::ZLIB)

# tavro_link_program(target): lets a test, benchmark or tool use the shared
# code. Like JUCE's own wrappers it takes the shared code's include folders
# instead of linking the modules publicly, so JUCE is compiled only once.
function(tavro_link_program target)
    target_link_libraries(${target} PRIVATE Tavro)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Tavro,INCLUDE_DIRECTORIES>)
endfunction()
