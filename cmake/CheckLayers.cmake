# The product's folders are layers: a file includes only its own layer or lower ones, and a page never
# includes another page. Run as a test:  cmake -DROOT=<checkout> -P cmake/CheckLayers.cmake
# Lists every include that breaks the rule and fails if there is one.

cmake_minimum_required(VERSION 3.22)

# Bottom-up; folders in one entry share a layer (separated by commas).
set(layers
    framework
    devices
    engine
    presets
    plugin
    widgets
    "hexagon,panels,presetui,tutorial,eye"
    editor)
# Folders of one layer that must not include each other.
set(pages hexagon panels presetui tutorial eye)

if(NOT ROOT)
    message(FATAL_ERROR "Pass -DROOT=<checkout>")
endif()

set(rank 0)
set(folders)
foreach(layer IN LISTS layers)
    string(REPLACE "," ";" members "${layer}")
    foreach(folder IN LISTS members)
        set(rank_${folder} ${rank})
        list(APPEND folders ${folder})
    endforeach()
    math(EXPR rank "${rank} + 1")
endforeach()

set(broken 0)
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
            if(NOT DEFINED rank_${target} OR target STREQUAL folder)
                continue()
            endif()
            set(upward FALSE)
            if(rank_${target} GREATER rank_${folder})
                set(upward TRUE)
            elseif(rank_${target} EQUAL rank_${folder} AND folder IN_LIST pages)
                set(upward TRUE)
            endif()
            if(upward)
                file(RELATIVE_PATH shown "${ROOT}" "${source}")
                string(STRIP "${line}" line)
                message("${shown}: ${line}")
                math(EXPR broken "${broken} + 1")
            endif()
        endforeach()
    endforeach()
endforeach()

if(broken GREATER 0)
    message(FATAL_ERROR "${broken} include(s) reach a higher layer or another page")
endif()
message("Every include stays in its layer or below")
