# Embedded data: the stored (scrambled, gzipped) recordings and page become
# constant data of the program through JUCE's binary-data generator, so no
# generated source is committed.
file(GLOB TAVRO_RESOURCE_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*.bin)
if(TAVRO_RESOURCE_FILES)
    juce_add_binary_data(tavro_resources NAMESPACE TavroData HEADER_NAME TavroData.h
        SOURCES ${TAVRO_RESOURCE_FILES})
else()
    add_library(tavro_resources INTERFACE)
endif()
