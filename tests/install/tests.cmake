# The Debian package as a user gets it: CPack builds it from the install
# rules, the test unpacks it into a folder of its own and checks its
# control fields and files, the desktop entry and AppStream data with their
# validators, the plug-ins with lv2info, and starts the unpacked program
# under a private Xvfb until its page is up.
if(NOT TAVRO_WITH_JUCE)
    return()
endif()

find_program(TAVRO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME install.debian-package
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/install_check.py
            ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/test-output ${PROJECT_VERSION})
set_tests_properties(install.debian-package PROPERTIES TIMEOUT 600 RUN_SERIAL TRUE)
