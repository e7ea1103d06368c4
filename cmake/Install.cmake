# What `cmake --install` puts under the prefix, and the Debian package CPack
# makes of it (`cpack -G DEB` in the build tree):
#   bin/tavro, bin/tavro-render                the program and the loop renderer
#   lib/lv2/Tavro.lv2, lib/vst3/Tavro.vst3     the plug-ins, each with its web view helper tavro-webview
#   share/applications, share/metainfo         desktop entry, AppStream data
#   share/icons/hicolor/<size>/apps            the icon, SVG and PNG
include(GNUInstallDirs)

set(TAVRO_ARTEFACTS ${CMAKE_BINARY_DIR}/Tavro_artefacts/$<CONFIG>)
set(TAVRO_APP_ID com.marrowworks.tavro)
set(TAVRO_PACKAGING ${PROJECT_SOURCE_DIR}/packaging)

install(PROGRAMS $<TARGET_FILE:Tavro_Standalone> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME tavro)
install(TARGETS tavro-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Plug-in folders go where hosts look on Debian: lib/lv2 and lib/vst3 (not
# the multiarch library folder).
install(DIRECTORY ${TAVRO_ARTEFACTS}/LV2/Tavro.lv2 DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install(DIRECTORY ${TAVRO_ARTEFACTS}/VST3/Tavro.vst3 DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)

install(FILES ${TAVRO_PACKAGING}/${TAVRO_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${TAVRO_PACKAGING}/${TAVRO_APP_ID}.metainfo.xml ${CMAKE_BINARY_DIR}/${TAVRO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${TAVRO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${TAVRO_PACKAGING}/icons/${TAVRO_APP_ID}.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size IN ITEMS 16 24 32 48 64 128 256)
    install(FILES ${TAVRO_PACKAGING}/icons/${TAVRO_APP_ID}-${size}.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${TAVRO_APP_ID}.png)
endforeach()

# The Debian package. dpkg-shlibdeps finds the libraries the binaries link;
# GTK and WebKitGTK are loaded at run time by the web view, and the JACK
# library may be PipeWire's, so those are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavro)
set(CPACK_PACKAGE_VENDOR "Marrow Works")
set(CPACK_PACKAGE_CONTACT "Marrow Works <tavro@marrowworks.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drum machine with a step sequencer, program and LV2/VST3 plug-in")
set(CPACK_PACKAGE_DESCRIPTION "Tavro plays eleven drum instruments (seven synthesized, four from recordings of
its own) from an 11-lane step sequencer and from MIDI notes. It runs as a
program on ALSA or JACK and as an LV2 or VST3 plug-in with one output per
instrument and the sequencer's notes as MIDI output.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://marrowworks.com/tavro)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgtk-3-0, libwebkit2gtk-4.0-37, libjack-jackd2-0 | libjack-0.125")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "jackd2 | pipewire-jack")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
