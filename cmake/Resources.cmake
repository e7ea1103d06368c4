# Embedded data: the stored (scrambled, gzipped) recordings and page become
# constant data of the program through JUCE's binary-data generator, so no
# generated source is committed.
file(GLOB TAVRO_RESOURCE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.bin)
if(TAVRO_RESOURCE_FILES)
    juce_add_binary_data(tavro_resources NAMESPACE TavroData HEADER_NAME TavroData.h
        SOURCES ${TAVRO_RESOURCE_FILES})
    # JUCE 7's generator depends only on its list of input names, so a changed
    # page or recording would not be embedded again: make its first output
    # depend on the files themselves.
    add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_tavro_resources/JuceLibraryCode/BinaryData1.cpp
        APPEND DEPENDS ${TAVRO_RESOURCE_FILES})
else()
    add_library(tavro_resources INTERFACE)
endif()
