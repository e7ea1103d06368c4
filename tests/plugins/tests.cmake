# The LV2 and VST3 plug-ins in real hosts: Debian's lilv tools and jalv on a
# JACK dummy server (lv2_hosts.py), and a small host of the test's own built
# with JUCE's plug-in hosting (PluginHostTest.cpp), which compares the
# plug-ins with the processor linked directly (reference_render.cpp).
if(NOT TAVRO_WITH_JUCE)
    return()
endif()

set(TAVRO_PLUGIN_ARTEFACTS ${CMAKE_BINARY_DIR}/Tavro_artefacts/$<CONFIG>)

add_executable(tavro-plugin-reference ${CMAKE_CURRENT_LIST_DIR}/reference_render.cpp)
target_include_directories(tavro-plugin-reference PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(tavro-plugin-reference PRIVATE tavro_warnings)
tavro_link_program(tavro-plugin-reference)
set_target_properties(tavro-plugin-reference PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The host compiles JUCE's audio processors module once more, with LV2 and
# VST3 hosting switched on; nothing of Tavro's own code is in it.
juce_add_console_app(tavro-plugin-host-tests PRODUCT_NAME "tavro-plugin-host-tests")
target_sources(tavro-plugin-host-tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/PluginHostTest.cpp)
target_compile_definitions(tavro-plugin-host-tests PRIVATE
    JUCE_PLUGINHOST_LV2=1
    JUCE_PLUGINHOST_VST3=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_MODAL_LOOPS_PERMITTED=0
    DONT_SET_USING_JUCE_NAMESPACE=1
    TAVRO_PLUGIN_REFERENCE="$<TARGET_FILE:tavro-plugin-reference>"
    TAVRO_LV2_FOLDER="${TAVRO_PLUGIN_ARTEFACTS}/LV2"
    TAVRO_VST3_BUNDLE="${TAVRO_PLUGIN_ARTEFACTS}/VST3/Tavro.vst3")
target_link_libraries(tavro-plugin-host-tests PRIVATE
    juce::juce_audio_processors
    juce::juce_recommended_config_flags
    ZLIB::ZLIB
    GTest::gtest)
target_include_directories(tavro-plugin-host-tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
set_target_properties(tavro-plugin-host-tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_dependencies(tavro-plugin-host-tests tavro-plugin-reference Tavro_LV2 Tavro_VST3)
add_test(NAME plugins.host
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY HOME=${CMAKE_BINARY_DIR}/test-output/plugin-host-home
            $<TARGET_FILE:tavro-plugin-host-tests>)
set_tests_properties(plugins.host PROPERTIES TIMEOUT 300)

find_program(TAVRO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME plugins.lv2-hosts
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/lv2_hosts.py
            ${TAVRO_PLUGIN_ARTEFACTS}/LV2 ${CMAKE_BINARY_DIR}/test-output)
set_tests_properties(plugins.lv2-hosts PROPERTIES TIMEOUT 300 RESOURCE_LOCK jack-server)

# A GTK 2 LV2 host of the test's own (lilv, suil's X11-in-GTK 2 wrapper):
# Debian's jalv has no GTK 2 build, and Ardour, a GTK 2 host, is where a web
# view forked from the host could not start.
pkg_check_modules(TAVRO_GTK2_LV2 REQUIRED IMPORTED_TARGET gtk+-2.0 lilv-0 suil-0)
add_executable(tavro-gtk2-lv2-host ${CMAKE_CURRENT_LIST_DIR}/Gtk2LV2Host.cpp)
target_link_libraries(tavro-gtk2-lv2-host PRIVATE PkgConfig::TAVRO_GTK2_LV2)
set_target_properties(tavro-gtk2-lv2-host PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The LV2 editor in GTK 2, GTK 3 and Qt hosts under a private Xvfb: the page
# is drawn, the host stays up, and quitting leaves no web view process.
add_test(NAME plugins.editor-hosts
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/editor_hosts.py
            ${TAVRO_PLUGIN_ARTEFACTS}/LV2 ${CMAKE_BINARY_DIR}/test-output $<TARGET_FILE:tavro-gtk2-lv2-host>)
set_tests_properties(plugins.editor-hosts PROPERTIES TIMEOUT 300 RESOURCE_LOCK jack-server)

# Tavro in Ardour 7 headless (ardour7-lua on its Dummy backend, the VST3
# bundle indexed by Ardour's scanner): a region played through the plug-in
# with every hit on its frame, the host's parameter values right, changes
# through the host reaching the plug-in, the session saved and reloaded.
add_test(NAME plugins.ardour
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/ardour_session.py
            ${TAVRO_PLUGIN_ARTEFACTS}/LV2 ${TAVRO_PLUGIN_ARTEFACTS}/VST3/Tavro.vst3 ${CMAKE_BINARY_DIR}/test-output)
set_tests_properties(plugins.ardour PROPERTIES TIMEOUT 600)
