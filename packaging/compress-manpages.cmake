# Run by CPack on the staged files before the package is made: manual pages
# are shipped compressed, as Debian expects, also those that a program's own
# install rules put there uncompressed. gzip -n keeps no name or time stamp.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
    message(FATAL_ERROR "no staged files at '${CPACK_TEMPORARY_INSTALL_DIRECTORY}'")
endif()
file(GLOB_RECURSE files "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(page IN LISTS files)
    if(NOT page MATCHES "/share/man/([a-z_A-Z@.]+/)?man[1-9]/[^/]+\\.[1-9][a-z]*$")
        continue()
    endif()
    if(IS_SYMLINK "${page}")
        # A link to another page follows it to its compressed name.
        file(READ_SYMLINK "${page}" target)
        file(REMOVE "${page}")
        file(CREATE_LINK "${target}.gz" "${page}.gz" SYMBOLIC)
    else()
        execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot compress ${page}")
        endif()
    endif()
    message(STATUS "compressed ${page}")
endforeach()
