# Debian's JUCE 7.0.5 (juce-modules-source), with the mends in patches/juce/ applied to a copy of its modules
# in the build folder; the system's files are never touched. Defines the juce:: module targets from the copy,
# as the package's JUCEConfig.cmake does from its own folder (whose juceaide and CMake helpers are used as
# they are), and sets JUCE_MODULES_DIR to the copy, so every target that links a JUCE module, the plug-in's
# wrappers and the VST3 SDK headers included, compiles the mended sources.
#
# The copy keeps the files' times: configuring again after a patch changes rewrites the copy, but only the
# files whose text differs from what the build last saw make their objects compile again. It lives inside
# the build folder, below the source root, so ccache (CCACHE_BASEDIR = source root) hits across clones.

set(KV_JUCE_VERSION 7.0.5)
set(KV_JUCE_SYSTEM_MODULES "/usr/share/juce/modules" CACHE PATH "JUCE's modules as the system installs them")
set(KV_JUCE_CMAKE_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/cmake/JUCE-${KV_JUCE_VERSION}"
    CACHE PATH "JUCE's CMake helpers as the system installs them")
set(KV_JUCE_PATCH_DIR "${CMAKE_CURRENT_LIST_DIR}/../patches/juce")
get_filename_component(KV_JUCE_PATCH_DIR "${KV_JUCE_PATCH_DIR}" ABSOLUTE)
set(KV_JUCE_COPY "${CMAKE_BINARY_DIR}/juce")

foreach(required "${KV_JUCE_SYSTEM_MODULES}/juce_core/juce_core.h" "${KV_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
    if(NOT EXISTS "${required}")
        message(FATAL_ERROR "JUCE ${KV_JUCE_VERSION} not found (${required}): install Debian's juce-modules-source")
    endif()
endforeach()
file(STRINGS "${KV_JUCE_SYSTEM_MODULES}/juce_core/juce_core.h" kv_juce_version_line REGEX "^[ \t]*version:")
if(NOT kv_juce_version_line MATCHES "version:[ \t]+${KV_JUCE_VERSION}$")
    message(FATAL_ERROR "The patches in patches/juce/ are made for JUCE ${KV_JUCE_VERSION}; found ${kv_juce_version_line}")
endif()
find_program(KV_PATCH_PROGRAM patch REQUIRED)

# The copy is made again when the system's modules or a patch change: the stamp names what it was made from.
file(GLOB kv_juce_patches LIST_DIRECTORIES FALSE "${KV_JUCE_PATCH_DIR}/*.patch")
list(SORT kv_juce_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KV_JUCE_PATCH_DIR}" ${kv_juce_patches})
file(TIMESTAMP "${KV_JUCE_SYSTEM_MODULES}/juce_core/juce_core.h" kv_juce_system_time UTC)
set(kv_juce_stamp_text "${KV_JUCE_SYSTEM_MODULES} ${kv_juce_system_time}\n")
foreach(patch_file IN LISTS kv_juce_patches)
    file(SHA256 "${patch_file}" patch_hash)
    get_filename_component(patch_name "${patch_file}" NAME)
    string(APPEND kv_juce_stamp_text "${patch_name} ${patch_hash}\n")
endforeach()

set(kv_juce_stamp "${KV_JUCE_COPY}/applied.txt")
set(kv_juce_old_stamp_text "")
if(EXISTS "${kv_juce_stamp}")
    file(READ "${kv_juce_stamp}" kv_juce_old_stamp_text)
endif()

if(NOT kv_juce_old_stamp_text STREQUAL kv_juce_stamp_text OR NOT EXISTS "${KV_JUCE_COPY}/modules/juce_core/juce_core.h")
    message(STATUS "JUCE ${KV_JUCE_VERSION}: copying the modules and applying ${KV_JUCE_PATCH_DIR}")
    # Made beside the old copy and moved over it once every patch applied, so a failed patch leaves no
    # half-patched modules behind and the next configure tries again.
    set(fresh "${KV_JUCE_COPY}/modules.new")
    file(REMOVE_RECURSE "${fresh}")
    file(COPY "${KV_JUCE_SYSTEM_MODULES}/" DESTINATION "${fresh}")
    foreach(patch_file IN LISTS kv_juce_patches)
        execute_process(
            COMMAND "${KV_PATCH_PROGRAM}" -p1 --forward --batch --no-backup-if-mismatch --reject-file=- -i "${patch_file}"
            WORKING_DIRECTORY "${fresh}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            file(REMOVE_RECURSE "${fresh}")
            message(FATAL_ERROR "JUCE patch ${patch_file} does not apply to ${KV_JUCE_SYSTEM_MODULES}:\n${patch_output}")
        endif()
    endforeach()

    # Files whose text is unchanged keep the times the build saw, so their objects stay as they are; a file
    # whose text changed is newer than every object, even one a patch no longer touches (which the copy
    # gave the system file's old time).
    set(old "${KV_JUCE_COPY}/modules")
    if(EXISTS "${old}")
        file(GLOB_RECURSE fresh_files LIST_DIRECTORIES FALSE RELATIVE "${fresh}" "${fresh}/*")
        foreach(relative IN LISTS fresh_files)
            if(EXISTS "${old}/${relative}")
                file(SHA256 "${old}/${relative}" old_hash)
                file(SHA256 "${fresh}/${relative}" new_hash)
                if(old_hash STREQUAL new_hash)
                    file(RENAME "${old}/${relative}" "${fresh}/${relative}")
                else()
                    file(TOUCH_NOCREATE "${fresh}/${relative}")
                endif()
            endif()
        endforeach()
        file(REMOVE_RECURSE "${old}")
    endif()
    file(RENAME "${fresh}" "${old}")
    file(WRITE "${kv_juce_stamp}" "${kv_juce_stamp_text}")
endif()

set(JUCE_MODULES_DIR "${KV_JUCE_COPY}/modules" CACHE INTERNAL "The path to JUCE modules" FORCE)

# What the package's JUCEConfig.cmake does, with the module targets made from the copy.
include("${KV_JUCE_CMAKE_DIR}/LV2_HELPER.cmake")
if(NOT TARGET juce::juceaide)
    find_program(KV_JUCEAIDE juceaide PATHS "${KV_JUCE_CMAKE_DIR}/../../juce" NO_DEFAULT_PATH REQUIRED)
    add_executable(juce::juceaide IMPORTED)
    set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${KV_JUCEAIDE}")
endif()
include("${KV_JUCE_CMAKE_DIR}/JUCEModuleSupport.cmake")
include("${KV_JUCE_CMAKE_DIR}/JUCEUtils.cmake")

file(GLOB kv_juce_module_dirs LIST_DIRECTORIES TRUE RELATIVE "${JUCE_MODULES_DIR}" "${JUCE_MODULES_DIR}/juce_*")
foreach(module IN LISTS kv_juce_module_dirs)
    if(IS_DIRECTORY "${JUCE_MODULES_DIR}/${module}")
        juce_add_module("${JUCE_MODULES_DIR}/${module}" ALIAS_NAMESPACE juce)
    endif()
endforeach()
set(JUCE_VERSION ${KV_JUCE_VERSION})
