# Run by CPack on the finished .deb: the ar members (debian-binary, control.tar.gz,
# data.tar.gz) get mode 0644 as dpkg-deb gives them; CPack copies the builder's umask
# into their headers, so the package's bytes would depend on it.
#
# An ar archive: "!<arch>\n", then for each member a 60-byte text header (name 16,
# date 12, owner 6, group 6, mode 8 in octal, size 10, "`\n") and its data, padded to
# an even length.
set(AR_MAGIC_SIZE 8)
set(AR_HEADER_SIZE 60)
set(AR_MODE_AT 40)
set(AR_SIZE_AT 48)
set(MEMBER_MODE "100644  ")

foreach(deb ${CPACK_PACKAGE_FILES})
    file(SIZE "${deb}" total)
    set(at ${AR_MAGIC_SIZE})
    while(at LESS total)
        file(READ "${deb}" header OFFSET ${at} LIMIT ${AR_HEADER_SIZE})
        string(SUBSTRING "${header}" ${AR_SIZE_AT} 10 size)
        string(STRIP "${size}" size)
        if(NOT size MATCHES "^[0-9]+$")
            message(FATAL_ERROR "${deb}: no ar member header at byte ${at}")
        endif()
        math(EXPR mode_at "${at} + ${AR_MODE_AT}")
        execute_process(
            COMMAND sh -c "printf '%s' \"$2\" | dd of=\"$0\" bs=1 seek=\"$1\" conv=notrunc status=none"
                    "${deb}" ${mode_at} "${MEMBER_MODE}"
            RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "cannot set the member modes of ${deb}")
        endif()
        math(EXPR at "${at} + ${AR_HEADER_SIZE} + ${size} + ${size} % 2")
    endwhile()
endforeach()
