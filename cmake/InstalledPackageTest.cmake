# What a host developer gets from `cmake --install` and CPack, checked on the
# installed files themselves. Run with cmake -P; CTest runs each step.
#
#   -DSTEP=install          install BUILD_DIR into SCRATCH/prefix and check its layout
#   -DSTEP=consumer         build the consumer project tests/consumer/CONSUMER and run it
#                           on FIXTURE: find-package (against SCRATCH/prefix),
#                           add-subdirectory or fetch-content (of SOURCE_DIR)
#   -DSTEP=package          cmake/make-packages.sh into SCRATCH/packages, then
#                           cmake/check-packages.sh on them
#   -DSTEP=version-resource the VERSIONINFO of the installed Orvane.dll (RC_COMPILER)
#   -DSTEP=import-library   link a C program with lld-link against lib/Orvane.lib
#                           (CLANG, LLD_LINK) and run it
#
# Always: -DSOURCE_DIR -DBUILD_DIR -DSCRATCH -DCONFIG -DPLATFORM=windows|linux
# -DVERSION -DFIXTURE, and for Linux -DOBJDUMP. For consumer: -DCONSUMER -DC_COMPILER -DC_FLAGS
# -DCXX_COMPILER -DCXX_FLAGS -DEXE_LINKER_FLAGS -DSHARED_LINKER_FLAGS [-DTOOLCHAIN_FILE]. EMULATOR runs Windows programs: its words with '|'
# between them.
cmake_minimum_required(VERSION 3.25)

foreach(variable IN ITEMS STEP SOURCE_DIR BUILD_DIR SCRATCH CONFIG PLATFORM VERSION FIXTURE)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "InstalledPackageTest: -D${variable}=... is required")
    endif()
endforeach()

set(prefix ${SCRATCH}/prefix)
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
string(REGEX MATCH "^[0-9]+" major "${VERSION}")

# The files every install holds, relative to the prefix.
set(expected_files include/orvane.h share/doc/Orvane/LICENSE lib/cmake/Orvane/OrvaneConfig.cmake lib/cmake/Orvane/OrvaneConfigVersion.cmake
    lib/cmake/Orvane/OrvaneTargets.cmake)
if(PLATFORM STREQUAL "windows")
    list(APPEND expected_files bin/Orvane.dll bin/orvane.exe lib/libOrvane.dll.a lib/Orvane.lib)
else()
    list(APPEND expected_files lib/libOrvane.so lib/libOrvane.so.${major} lib/libOrvane.so.${VERSION} bin/orvane
         lib/pkgconfig/orvane.pc)
endif()

# Runs a command; fails the step with its output unless it exits with 0.
function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT result EQUAL 0)
        string(REPLACE ";" " " command "${ARGN}")
        message(FATAL_ERROR "'${command}' failed (${result}):\n${output}")
    endif()
    set(run_output "${output}" PARENT_SCOPE)
endfunction()

function(require_text text expected what)
    string(FIND "${text}" "${expected}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${what} lacks '${expected}':\n${text}")
    endif()
endfunction()

if(STEP STREQUAL "install")
    file(REMOVE_RECURSE ${prefix})
    run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --config ${CONFIG})
    foreach(file IN LISTS expected_files)
        if(NOT EXISTS ${prefix}/${file})
            message(FATAL_ERROR "the install lacks ${file}")
        endif()
    endforeach()
    if(PLATFORM STREQUAL "linux")
        run(${OBJDUMP} -p ${prefix}/lib/libOrvane.so.${VERSION})
        require_text("${run_output}" "SONAME               libOrvane.so.${major}" "libOrvane.so's dynamic section")
        # The pkg-config file finds the prefix from its own place.
        set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
        run(pkg-config --cflags --libs orvane)
        require_text("${run_output}" "-lOrvane" "pkg-config --libs orvane")
        run(pkg-config --modversion orvane)
        require_text("${run_output}" "${VERSION}" "pkg-config --modversion orvane")
    endif()

elseif(STEP STREQUAL "consumer")
    set(consumer_build ${SCRATCH}/consumer-${CONSUMER})
    file(REMOVE_RECURSE ${consumer_build})
    set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/consumer/${CONSUMER} -B ${consumer_build}
        -DOrvane_DIR=${prefix}/lib/cmake/Orvane -DORVANE_SOURCE_DIR=${SOURCE_DIR} -DCMAKE_BUILD_TYPE=${CONFIG}
        -DCMAKE_C_COMPILER=${C_COMPILER} "-DCMAKE_C_FLAGS=${C_FLAGS}" -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
        "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
        "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINKER_FLAGS}")
    if(TOOLCHAIN_FILE)
        list(APPEND configure -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE})
    endif()
    run(${configure})
    # Built as part of a host, the library asks for none of what only its own
    # tests, benchmarks and tool use.
    file(STRINGS ${consumer_build}/CMakeCache.txt cache)
    foreach(package IN ITEMS GTest benchmark pugixml tinyxml2)
        if(cache MATCHES "(^|;)${package}_DIR:")
            message(FATAL_ERROR "configuring the ${CONSUMER} consumer looked for ${package}")
        endif()
    endforeach()
    run(${CMAKE_COMMAND} --build ${consumer_build})
    set(program ${consumer_build}/orvane_consumer)
    if(PLATFORM STREQUAL "windows")
        set(program ${program}.exe)
    endif()
    # To a file: execute_process would turn the text's CR LF into LF.
    execute_process(COMMAND ${EMULATOR} ${program} ${FIXTURE} speaker music
        RESULT_VARIABLE result OUTPUT_FILE ${consumer_build}/stdout.txt ERROR_VARIABLE errors)
    file(READ ${consumer_build}/stdout.txt output HEX)
    set(expected "frequency=48000\r\n\r\n[tuning-cp] :\r\nlevel=5\r\neq=1,2,3\r\n\r\n[tuning-vlldp] :\r\nbands=[lo:-2][hi:3]")
    string(HEX "${expected}" expected)
    if(NOT result EQUAL 0 OR NOT output STREQUAL expected)
        file(READ ${consumer_build}/stdout.txt shown)
        message(FATAL_ERROR "orvane_consumer exited with ${result}, printed (hex ${output}):\n${shown}\nstderr:\n${errors}")
    endif()
    message(STATUS "orvane_consumer (${CONSUMER}) printed the tuning text of ${FIXTURE}")

elseif(STEP STREQUAL "package")
    run(${SOURCE_DIR}/cmake/make-packages.sh ${BUILD_DIR} ${SCRATCH}/packages)
    run(${SOURCE_DIR}/cmake/check-packages.sh ${BUILD_DIR} ${SCRATCH}/packages)
    message(STATUS "${run_output}")

elseif(STEP STREQUAL "version-resource")
    run(${RC_COMPILER} --input ${prefix}/bin/Orvane.dll --output-format rc)
    string(REPLACE "." ", " numeric "${VERSION}")
    foreach(line IN ITEMS "FILEVERSION ${numeric}, 0" "PRODUCTVERSION ${numeric}, 0" "VALUE \"ProductName\", \"Orvane\""
                          "VALUE \"FileVersion\", \"${VERSION}\"" "VALUE \"ProductVersion\", \"${VERSION}\""
                          "VALUE \"OriginalFilename\", \"Orvane.dll\"" "VALUE \"FileDescription\", \"Orvane: ")
        require_text("${run_output}" "${line}" "Orvane.dll's version resource")
    endforeach()

elseif(STEP STREQUAL "import-library")
    set(probe_dir ${SCRATCH}/import-library)
    file(REMOVE_RECURSE ${probe_dir})
    file(MAKE_DIRECTORY ${probe_dir})
    run(${CLANG} --target=x86_64-pc-windows-msvc -ffreestanding -Wall -Werror -I${prefix}/include
        "-DORVANE_PROBE_FILE=\"${FIXTURE}\"" -c ${SOURCE_DIR}/tests/consumer/import_library_probe.c
        -o ${probe_dir}/probe.obj)
    run(${LLD_LINK} /nologo /nodefaultlib /entry:ProbeEntry /subsystem:console /out:${probe_dir}/probe.exe
        ${probe_dir}/probe.obj ${prefix}/lib/Orvane.lib)
    file(COPY ${prefix}/bin/Orvane.dll DESTINATION ${probe_dir})
    run(${EMULATOR} ${probe_dir}/probe.exe)
    message(STATUS "lld-link took lib/Orvane.lib; the program ran against Orvane.dll")

else()
    message(FATAL_ERROR "InstalledPackageTest: unknown STEP '${STEP}'")
endif()
