# The committed stored recordings (resources/hihat.bin, ride.bin, crash.bin)
# must be exactly what tools/make_recordings.py makes. It runs on Debian's own
# Python, which has numpy from python3-numpy.
find_program(TAVRO_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME recordings.stored-form-current
    COMMAND ${TAVRO_SYSTEM_PYTHON} ${PROJECT_SOURCE_DIR}/tools/make_recordings.py --check)
set_tests_properties(recordings.stored-form-current PROPERTIES TIMEOUT 120)
