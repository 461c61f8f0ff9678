# How Orvane is versioned, installed and packaged. The one version number is
# project()'s: it names the packages and the CMake package version, gives
# libOrvane.so its version and soname, and fills Orvane.dll's version
# resource.
#
# cmake --install lays out, under the prefix (GNUInstallDirs' folders):
#   include/orvane.h, share/doc/Orvane/LICENSE
#   Windows: bin/Orvane.dll, bin/orvane.exe, lib/libOrvane.dll.a (import
#            library for GNU linkers), lib/Orvane.lib (for Microsoft's linker)
#   Linux:   lib/libOrvane.so -> libOrvane.so.<major> -> libOrvane.so.<version>,
#            bin/orvane, lib/pkgconfig/orvane.pc
#   both:    lib/cmake/Orvane/ (find_package(Orvane CONFIG): Orvane::Orvane)
# The tool is installed when it is built (ORVANE_BUILD_TOOL).
#
# cmake/make-packages.sh makes the archives (and the .deb) from an install;
# orvane-package.env, written here, tells it what this build is.
include(CMakePackageConfigHelpers)

set(ORVANE_FILE_DESCRIPTION "Orvane: reads device tuning files for host applications")
set(ORVANE_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Orvane)

if(WIN32)
    enable_language(RC)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/OrvaneVersion.rc.in ${PROJECT_BINARY_DIR}/OrvaneVersion.rc @ONLY)
    target_sources(Orvane PRIVATE ${PROJECT_BINARY_DIR}/OrvaneVersion.rc)

    # Microsoft's linker takes an import library made from the export list.
    set(ORVANE_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/lib/Orvane.lib)
    find_program(ORVANE_DLLTOOL NAMES ${CMAKE_DLLTOOL} ${ORVANE_MINGW_TRIPLET}-dlltool x86_64-w64-mingw32-dlltool
                 REQUIRED)
    # dlltool names its members after the output's path: run in the output's
    # folder with a fixed prefix, so that no build folder's path gets in.
    get_filename_component(import_library_dir ${ORVANE_MSVC_IMPORT_LIBRARY} DIRECTORY)
    file(MAKE_DIRECTORY ${import_library_dir})
    add_custom_command(OUTPUT ${ORVANE_MSVC_IMPORT_LIBRARY}
        COMMAND ${ORVANE_DLLTOOL} --machine i386:x86-64 --input-def ${ORVANE_EXPORT_LIST}
                --dllname Orvane.dll --output-lib Orvane.lib --temp-prefix Orvane --deterministic-libraries
        WORKING_DIRECTORY ${import_library_dir}
        DEPENDS ${ORVANE_EXPORT_LIST}
        COMMENT "Import library for Microsoft's linker: lib/Orvane.lib")
    add_custom_target(orvane_msvc_import_library ALL DEPENDS ${ORVANE_MSVC_IMPORT_LIBRARY})
else()
    set_target_properties(Orvane PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

install(TARGETS Orvane EXPORT OrvaneTargets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(TARGET orvane)
    install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/Orvane)
if(WIN32)
    install(FILES ${ORVANE_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
else()
    # orvane.pc finds the prefix from its own folder.
    file(RELATIVE_PATH ORVANE_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
    string(REGEX REPLACE "/$" "" ORVANE_PC_PREFIX "${ORVANE_PC_PREFIX}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/orvane.pc.in ${PROJECT_BINARY_DIR}/orvane.pc @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/orvane.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

install(EXPORT OrvaneTargets NAMESPACE Orvane:: DESTINATION ${ORVANE_PACKAGE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OrvaneConfig.cmake.in
    ${PROJECT_BINARY_DIR}/OrvaneConfig.cmake INSTALL_DESTINATION ${ORVANE_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OrvaneConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/OrvaneConfig.cmake ${PROJECT_BINARY_DIR}/OrvaneConfigVersion.cmake
    DESTINATION ${ORVANE_PACKAGE_DIR})

# Everything the packages hold: `cmake --build ... --target orvane_shipped`.
add_custom_target(orvane_shipped)
add_dependencies(orvane_shipped Orvane)
if(TARGET orvane)
    add_dependencies(orvane_shipped orvane)
endif()
if(WIN32)
    add_dependencies(orvane_shipped orvane_msvc_import_library)
endif()

# What cmake/make-packages.sh needs to know of this build.
if(WIN32)
    set(ORVANE_PACKAGE_PLATFORM windows)
    set(ORVANE_ARCHIVE_NAME Orvane-${PROJECT_VERSION}-win64)
else()
    set(ORVANE_PACKAGE_PLATFORM linux)
    set(ORVANE_ARCHIVE_NAME Orvane-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/orvane-package.env CONTENT [[
# Written by CMake for cmake/make-packages.sh and cmake/check-packages.sh.
ORVANE_VERSION='${PROJECT_VERSION}'
ORVANE_PLATFORM='${ORVANE_PACKAGE_PLATFORM}'
ORVANE_ARCHIVE_NAME='${ORVANE_ARCHIVE_NAME}'
ORVANE_DESCRIPTION='${ORVANE_FILE_DESCRIPTION}'
ORVANE_SOURCE_DIR='${PROJECT_SOURCE_DIR}'
ORVANE_CONFIG='${CMAKE_BUILD_TYPE}'
ORVANE_BINDIR='${CMAKE_INSTALL_BINDIR}'
ORVANE_LIBDIR='${CMAKE_INSTALL_LIBDIR}'
ORVANE_INCLUDEDIR='${CMAKE_INSTALL_INCLUDEDIR}'
ORVANE_DOCDIR='${CMAKE_INSTALL_DATAROOTDIR}/doc/Orvane'
ORVANE_NM='${CMAKE_NM}'
ORVANE_OBJDUMP='${CMAKE_OBJDUMP}'
]])

# --- Tests of the installed package (cmake/InstalledPackageTest.cmake) ---------

if(ORVANE_BUILD_TESTS)
    # add_test splits its arguments at ';', so the emulator's list travels
    # with '|' between its words.
    string(REPLACE ";" "|" ORVANE_PACKAGE_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
    set(ORVANE_PACKAGE_TEST_ARGS
        -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBUILD_DIR=${PROJECT_BINARY_DIR}
        -DSCRATCH=${PROJECT_BINARY_DIR}/installed-package -DCONFIG=$<CONFIG> -DPLATFORM=${ORVANE_PACKAGE_PLATFORM}
        -DVERSION=${PROJECT_VERSION} -DFIXTURE=${PROJECT_SOURCE_DIR}/tests/fixtures/desk-speaker.xml
        -DOBJDUMP=${CMAKE_OBJDUMP} "-DEMULATOR=${ORVANE_PACKAGE_EMULATOR}")
    function(orvane_add_package_test name step)
        add_test(NAME ${name}
            COMMAND ${CMAKE_COMMAND} ${ORVANE_PACKAGE_TEST_ARGS} -DSTEP=${step} ${ARGN}
                    -P ${PROJECT_SOURCE_DIR}/cmake/InstalledPackageTest.cmake)
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
    endfunction()

    orvane_add_package_test(orvane_install install)
    set_tests_properties(orvane_install PROPERTIES FIXTURES_SETUP orvane_installed)
    orvane_add_package_test(orvane_package package)

    # The consumers are built with this build's compilers and flags (the
    # sanitizers' too, so that their runtime comes first in the link): one
    # against the install, two that build the library from this source tree.
    set(ORVANE_CONSUMER_ARGS -DC_COMPILER=${CMAKE_C_COMPILER} "-DC_FLAGS=${CMAKE_C_FLAGS}"
        -DCXX_COMPILER=${CMAKE_CXX_COMPILER} "-DCXX_FLAGS=${CMAKE_CXX_FLAGS}"
        "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}" "-DSHARED_LINKER_FLAGS=${CMAKE_SHARED_LINKER_FLAGS}")
    if(CMAKE_TOOLCHAIN_FILE)
        list(APPEND ORVANE_CONSUMER_ARGS -DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
    endif()
    foreach(consumer IN ITEMS find-package add-subdirectory fetch-content)
        string(REPLACE "-" "_" name ${consumer})
        orvane_add_package_test(orvane_consumer_${name} consumer -DCONSUMER=${consumer} ${ORVANE_CONSUMER_ARGS})
    endforeach()
    set_tests_properties(orvane_consumer_find_package PROPERTIES FIXTURES_REQUIRED orvane_installed)

    if(WIN32)
        orvane_add_package_test(orvane_version_resource version-resource -DRC_COMPILER=${CMAKE_RC_COMPILER})
        # Microsoft's linker interface, as lld-link gives it (Debian: lld).
        find_program(ORVANE_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
        find_program(ORVANE_CLANG NAMES clang clang-14 REQUIRED)
        orvane_add_package_test(orvane_import_library import-library -DLLD_LINK=${ORVANE_LLD_LINK}
                                -DCLANG=${ORVANE_CLANG})
        set_tests_properties(orvane_version_resource orvane_import_library PROPERTIES FIXTURES_REQUIRED orvane_installed)
    endif()
endif()
