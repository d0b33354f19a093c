# Fails when a source file includes a folder above its own or beside it, so
# that the layers hold by themselves:
#
#   platform ← register, results ← collections ← scraping ← session ← mainform, cli
#
# A folder includes its own files and those of folders further left; register
# and results, and mainform and cli, never include each other. The program
# entries at the top of src/ stand above every folder.
#
#   cmake -DSOURCE_DIR=<the src folder> -P CheckLayers.cmake
if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckLayers.cmake: SOURCE_DIR is not set")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

set(layer_platform 0)
set(layer_register 1)
set(layer_results 1)
set(layer_collections 2)
set(layer_scraping 3)
set(layer_session 4)
set(layer_mainform 5)
set(layer_cli 5)
set(layer_entry 6)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(faults "")
foreach(source IN LISTS sources)
    if(source MATCHES "^([^/]+)/")
        set(folder "${CMAKE_MATCH_1}")
    else()
        set(folder "entry")
    endif()
    if(NOT DEFINED layer_${folder})
        string(APPEND faults "\n  src/${source}: the folder ${folder}/ has no place among the layers")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(include IN LISTS includes)
        string(REGEX MATCH "\"([^\"/]+)/" ignored "${include}")
        set(target "${CMAKE_MATCH_1}")
        if(target STREQUAL folder)
            continue()
        endif()
        if(NOT DEFINED layer_${target})
            string(APPEND faults "\n  src/${source}: ${include} names no folder of src/")
        elseif(NOT layer_${target} LESS layer_${folder})
            string(APPEND faults "\n  src/${source}: ${include} points from ${folder}/ up or across to ${target}/")
        endif()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes against the layers (platform ← register, results ← collections ← scraping ← "
                        "session ← mainform, cli):${faults}")
endif()
list(LENGTH sources count)
message(STATUS "Includes of ${count} files keep to the layers")
