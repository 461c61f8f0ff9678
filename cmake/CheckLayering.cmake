# Fails when a folder of src/ includes a header of a folder that its target
# does not link. Run as a test:
#   cmake -DSOURCE_DIR=<src> -DFOLDER=<name> "-DALLOWED=<folder;...>" -P CheckLayering.cmake
# ALLOWED names the folders whose targets FOLDER's target links, directly or
# through them; a folder may always include its own headers.
cmake_minimum_required(VERSION 3.25)

foreach(required IN ITEMS SOURCE_DIR FOLDER)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "CheckLayering.cmake needs -D${required}=...")
    endif()
endforeach()

file(GLOB_RECURSE sources "${SOURCE_DIR}/${FOLDER}/*.h" "${SOURCE_DIR}/${FOLDER}/*.cpp")
file(GLOB folders LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(faults "")
foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" included "${line}")
        if(NOT IS_DIRECTORY "${SOURCE_DIR}/${included}" OR included STREQUAL FOLDER)
            continue()
        endif()
        if(NOT included IN_LIST ALLOWED)
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
            string(STRIP "${line}" line)
            list(APPEND faults "  ${shown}: ${line} (${FOLDER} does not link ${included})")
        endif()
    endforeach()
endforeach()

if(faults)
    list(JOIN faults "\n" text)
    message(FATAL_ERROR "src/${FOLDER} includes headers of folders it does not link:\n${text}")
endif()
message(STATUS "src/${FOLDER} includes only its own headers and those of: ${ALLOWED}")
