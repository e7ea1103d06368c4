# Debian's JUCE with Tavro's fixes. For each module named by a patch file
# patches/<module>-<what>.patch, the module is copied into the build tree,
# the patches are applied to the copy with `patch -p1`, and the module's
# target compiles the copy instead of the installed sources. Every other
# module, and every header other code includes, stays Debian's; the installed
# files are never changed. The copy is made again only when a patch changes.
find_program(TAVRO_PATCH_PROGRAM patch REQUIRED)

file(GLOB TAVRO_JUCE_PATCHES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/patches/juce_*-*.patch)
# An edited patch configures again, which makes the copy again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TAVRO_JUCE_PATCHES})
set(TAVRO_PATCHED_MODULES)
foreach(patch IN LISTS TAVRO_JUCE_PATCHES)
    get_filename_component(name ${patch} NAME)
    string(REGEX REPLACE "-.*$" "" module ${name})
    list(APPEND TAVRO_PATCHED_MODULES ${module})
endforeach()
list(REMOVE_DUPLICATES TAVRO_PATCHED_MODULES)

foreach(module IN LISTS TAVRO_PATCHED_MODULES)
    set(installed ${JUCE_MODULES_DIR}/${module})
    set(copy ${CMAKE_BINARY_DIR}/juce-patched/${module})
    set(patches ${TAVRO_JUCE_PATCHES})
    list(FILTER patches INCLUDE REGEX "/${module}-[^/]*\\.patch$")
    list(SORT patches)

    # What the copy was made from: the module's installed version and the patches.
    file(READ ${installed}/${module}.h header)
    string(SHA256 fingerprint "${header}")
    foreach(patch IN LISTS patches)
        file(SHA256 ${patch} hash)
        string(APPEND fingerprint " ${hash}")
    endforeach()
    set(stamp ${copy}/.tavro-patched)
    set(made "")
    if(EXISTS ${stamp})
        file(READ ${stamp} made)
    endif()

    if(NOT made STREQUAL fingerprint)
        file(REMOVE_RECURSE ${copy})
        file(COPY ${installed} DESTINATION ${CMAKE_BINARY_DIR}/juce-patched)
        foreach(patch IN LISTS patches)
            execute_process(COMMAND ${TAVRO_PATCH_PROGRAM} -p1 --forward --batch --quiet -i ${patch}
                WORKING_DIRECTORY ${copy} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
            if(failed)
                file(REMOVE_RECURSE ${copy})
                message(FATAL_ERROR "${patch} does not apply to ${installed}:\n${out}")
            endif()
        endforeach()
        # file(COPY) keeps the installed files' old times, which would leave
        # objects built from a since-removed patch looking up to date.
        file(GLOB_RECURSE copied ${copy}/*)
        file(TOUCH_NOCREATE ${copied})
        file(WRITE ${stamp} "${fingerprint}")
        message(STATUS "JUCE module ${module}: patched copy in ${copy}")
    endif()

    # The module's targets compile the copy: the module's own, and for the
    # plug-in client the target JUCE makes for each plug-in format whose
    # folder a patch changes (only that one: the copy's headers beside the
    # installed ones would be read twice).
    set(targets ${module})
    foreach(format IN ITEMS LV2 VST3 Standalone)
        foreach(patch IN LISTS patches)
            file(STRINGS ${patch} touched REGEX "^\\+\\+\\+ b/${format}/")
            if(touched)
                list(APPEND targets ${module}_${format})
                break()
            endif()
        endforeach()
    endforeach()
    foreach(target IN LISTS targets)
        if(NOT TARGET ${target})
            continue()
        endif()
        get_target_property(sources ${target} INTERFACE_SOURCES)
        if(NOT sources)
            continue()
        endif()
        list(TRANSFORM sources REPLACE "^${installed}/" "${copy}/")
        set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${sources}")
    endforeach()
endforeach()
