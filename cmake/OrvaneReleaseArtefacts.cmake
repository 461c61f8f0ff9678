# Release binaries that are the same bytes wherever and whenever they are
# built (ORVANE_RELEASE_ARTEFACTS, set by the release presets):
#   - the source and build folders are mapped out of file names and debug
#     information (-ffile-prefix-map), so no binary holds either path;
#   - Windows binaries carry no link timestamp, and Linux programs are linked
#     with their installed run path;
#   - after the link, the debug information moves into <binary>.debug beside
#     the binary, which is stripped and keeps only a link to that file's name.
# Off, these functions do nothing.

# The compile side, for every target whose objects end up in a shipped binary.
function(orvane_release_compile_options target)
    if(ORVANE_RELEASE_ARTEFACTS)
        # The build folder last: it lies inside the source folder in the
        # presets, and the last matching map wins.
        target_compile_options(${target} PRIVATE
            -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=
            -ffile-prefix-map=${PROJECT_BINARY_DIR}/=)
    endif()
endfunction()

# The link side, for each shipped binary (Orvane and orvane).
function(orvane_release_binary target)
    if(NOT ORVANE_RELEASE_ARTEFACTS)
        return()
    endif()
    orvane_release_compile_options(${target})
    if(WIN32)
        target_link_options(${target} PRIVATE -Wl,--no-insert-timestamp)
    else()
        # Linked with the run path it is installed with: rewriting the build
        # folder's path at install time would leave that path's length behind.
        set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE" OR WIN32)
        set(strip_mode --strip-all)
    else()
        # An ELF shared library keeps the symbols it exports; a DLL exports
        # through its export table, which --strip-all leaves alone.
        set(strip_mode --strip-unneeded)
    endif()
    # Run in the binary's folder: the debug link records the file name only.
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}> $<TARGET_FILE_NAME:${target}>.debug
        COMMAND ${CMAKE_STRIP} ${strip_mode} $<TARGET_FILE_NAME:${target}>
        COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug $<TARGET_FILE_NAME:${target}>
        WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
        COMMENT "Stripping ${target}, its debug information into a .debug file beside it"
        VERBATIM)
endfunction()
