# Language level, build type and warnings shared by every Tavro target.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# Plain -O2 for the x86-64 baseline: no fast-math (the readers rely on NaN and
# infinity checks, the engine on exact float arithmetic), no -march=native.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

# Warnings for Tavro's own sources (not for JUCE's module sources).
add_library(tavro_warnings INTERFACE)
# (-Wshadow=local is GCC's; clang, used for the fuzz targets, does not know it.)
target_compile_options(tavro_warnings INTERFACE
    -Wall -Wextra $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local> -Wimplicit-fallthrough -Wno-unused-parameter)

# Sanitizers: TAVRO_SANITIZER=address (ASan + UBSan) or thread (TSan).
set(TAVRO_SANITIZER "" CACHE STRING "address, thread or empty")
if(TAVRO_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
elseif(TAVRO_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT TAVRO_SANITIZER STREQUAL "")
    message(FATAL_ERROR "TAVRO_SANITIZER must be address, thread or empty")
endif()

# libFuzzer targets need clang; configure a separate tree with
#   CC=clang-14 CXX=clang++-14 cmake -B build-fuzz -DTAVRO_FUZZ=ON
option(TAVRO_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(TAVRO_FUZZ)
    # Coverage for every library the fuzz targets call into.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
