# How Orvane is versioned, installed and packaged. The one version number is
# project()'s: it names the packages and the CMake package version, gives
# libOrvane.so its version and soname, and fills Orvane.dll's version
# resource.
#
# cmake --install lays out, under the prefix:
#   include/orvane.h
#   Windows: bin/Orvane.dll, bin/orvane.exe, lib/libOrvane.dll.a (import
#            library for GNU linkers), lib/Orvane.lib (for Microsoft's linker)
#   Linux:   lib/libOrvane.so -> libOrvane.so.<major> -> libOrvane.so.<version>,
#            bin/orvane, lib/pkgconfig/orvane.pc
#   both:    lib/cmake/Orvane/ (find_package(Orvane CONFIG): Orvane::Orvane)
include(CMakePackageConfigHelpers)

set(ORVANE_FILE_DESCRIPTION "Orvane: reads device tuning files for host applications")
set(ORVANE_PACKAGE_DIR lib/cmake/Orvane)

if(WIN32)
    enable_language(RC)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/OrvaneVersion.rc.in ${CMAKE_BINARY_DIR}/OrvaneVersion.rc @ONLY)
    target_sources(Orvane PRIVATE ${CMAKE_BINARY_DIR}/OrvaneVersion.rc)

    # Microsoft's linker takes an import library made from the export list.
    set(ORVANE_MSVC_IMPORT_LIBRARY ${CMAKE_BINARY_DIR}/lib/Orvane.lib)
    find_program(ORVANE_DLLTOOL NAMES ${CMAKE_DLLTOOL} ${ORVANE_MINGW_TRIPLET}-dlltool x86_64-w64-mingw32-dlltool
                 REQUIRED)
    add_custom_command(OUTPUT ${ORVANE_MSVC_IMPORT_LIBRARY}
        COMMAND ${ORVANE_DLLTOOL} --machine i386:x86-64 --input-def ${ORVANE_EXPORT_LIST}
                --dllname Orvane.dll --output-lib ${ORVANE_MSVC_IMPORT_LIBRARY}
        DEPENDS ${ORVANE_EXPORT_LIST}
        COMMENT "Import library for Microsoft's linker: lib/Orvane.lib")
    add_custom_target(orvane_msvc_import_library ALL DEPENDS ${ORVANE_MSVC_IMPORT_LIBRARY})
else()
    set_target_properties(Orvane PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
endif()

install(TARGETS Orvane EXPORT OrvaneTargets
    RUNTIME DESTINATION bin
    LIBRARY DESTINATION lib
    ARCHIVE DESTINATION lib
    INCLUDES DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/include/orvane.h DESTINATION include)
install(TARGETS orvane RUNTIME DESTINATION bin)
if(WIN32)
    install(FILES ${ORVANE_MSVC_IMPORT_LIBRARY} DESTINATION lib)
else()
    configure_file(${CMAKE_SOURCE_DIR}/cmake/orvane.pc.in ${CMAKE_BINARY_DIR}/orvane.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/orvane.pc DESTINATION lib/pkgconfig)
endif()

install(EXPORT OrvaneTargets NAMESPACE Orvane:: DESTINATION ${ORVANE_PACKAGE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/OrvaneConfig.cmake.in
    ${CMAKE_BINARY_DIR}/OrvaneConfig.cmake INSTALL_DESTINATION ${ORVANE_PACKAGE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/OrvaneConfigVersion.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/OrvaneConfig.cmake ${CMAKE_BINARY_DIR}/OrvaneConfigVersion.cmake
    DESTINATION ${ORVANE_PACKAGE_DIR})

# cpack --config <build>/CPackConfig.cmake: Orvane-<version>-win64.zip or
# Orvane-<version>-Linux-<processor>.tar.gz, in <build>/packages.
set(CPACK_PACKAGE_NAME Orvane)
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${ORVANE_FILE_DESCRIPTION})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME Orvane-${PROJECT_VERSION}-win64)
else()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_PACKAGE_FILE_NAME Orvane-${PROJECT_VERSION}-Linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
include(CPack)

# --- Tests of the installed package (cmake/InstalledPackageTest.cmake) ---------

if(ORVANE_BUILD_TESTS)
    if(WIN32)
        set(ORVANE_PACKAGE_PLATFORM windows)
    else()
        set(ORVANE_PACKAGE_PLATFORM linux)
    endif()
    # add_test splits its arguments at ';', so the emulator's list travels
    # with '|' between its words.
    string(REPLACE ";" "|" ORVANE_PACKAGE_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}")
    set(ORVANE_PACKAGE_TEST_ARGS
        -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DBUILD_DIR=${CMAKE_BINARY_DIR}
        -DSCRATCH=${CMAKE_BINARY_DIR}/installed-package -DCONFIG=$<CONFIG> -DPLATFORM=${ORVANE_PACKAGE_PLATFORM}
        -DVERSION=${PROJECT_VERSION} -DFIXTURE=${CMAKE_SOURCE_DIR}/tests/fixtures/desk-speaker.xml
        -DOBJDUMP=${CMAKE_OBJDUMP} "-DEMULATOR=${ORVANE_PACKAGE_EMULATOR}")
    function(orvane_add_package_test name step)
        add_test(NAME ${name}
            COMMAND ${CMAKE_COMMAND} ${ORVANE_PACKAGE_TEST_ARGS} -DSTEP=${step} ${ARGN}
                    -P ${CMAKE_SOURCE_DIR}/cmake/InstalledPackageTest.cmake)
        set_tests_properties(${name} PROPERTIES TIMEOUT 300)
        if(NOT step STREQUAL "install" AND NOT step STREQUAL "package")
            set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED orvane_installed)
        endif()
    endfunction()

    orvane_add_package_test(orvane_install install)
    set_tests_properties(orvane_install PROPERTIES FIXTURES_SETUP orvane_installed)
    orvane_add_package_test(orvane_package package)

    # The consumer is built with this build's compiler and flags (the
    # sanitizers' too, so that their runtime comes first in its link).
    set(ORVANE_CONSUMER_ARGS -DC_COMPILER=${CMAKE_C_COMPILER} "-DC_FLAGS=${CMAKE_C_FLAGS}"
        "-DEXE_LINKER_FLAGS=${CMAKE_EXE_LINKER_FLAGS}")
    if(CMAKE_TOOLCHAIN_FILE)
        list(APPEND ORVANE_CONSUMER_ARGS -DTOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE})
    endif()
    orvane_add_package_test(orvane_consumer consumer ${ORVANE_CONSUMER_ARGS})

    if(WIN32)
        orvane_add_package_test(orvane_version_resource version-resource -DRC_COMPILER=${CMAKE_RC_COMPILER})
        # Microsoft's linker interface, as lld-link gives it (Debian: lld).
        find_program(ORVANE_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
        find_program(ORVANE_CLANG NAMES clang clang-14 REQUIRED)
        orvane_add_package_test(orvane_import_library import-library -DLLD_LINK=${ORVANE_LLD_LINK}
                                -DCLANG=${ORVANE_CLANG})
    endif()
endif()
