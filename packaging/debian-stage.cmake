# Run by CPack on the staged package, the last touches Debian's own tools would make.
set(stage "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

# Debian keeps games' programs in /usr/games, so the launcher moves there; it finds the
# game from its own place, one level below the prefix, either way.
if(NOT EXISTS "${stage}/bin/pluffet")
    message(FATAL_ERROR "no launcher at ${stage}/bin/pluffet to move to games/")
endif()
file(MAKE_DIRECTORY "${stage}/games")
file(RENAME "${stage}/bin/pluffet" "${stage}/games/pluffet")
file(GLOB left "${stage}/bin/*")
if(NOT left)
    file(REMOVE_RECURSE "${stage}/bin")
endif()

# CPack strips only the symbols; the compiler's notes go as well, as dh_strip does.
execute_process(COMMAND strip --remove-section=.comment --remove-section=.note
                        "${stage}/lib/pluffet/pluffet" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "cannot strip ${stage}/lib/pluffet/pluffet")
endif()

# The desktop entry names the launcher by its full path: root's PATH, for one, has no
# /usr/games.
set(entry "${stage}/share/applications/pluffet.desktop")
file(READ "${entry}" text)
string(REPLACE "\nExec=pluffet\n" "\nExec=${CPACK_PACKAGING_INSTALL_PREFIX}/games/pluffet\n"
       changed "${text}")
# The desktop action's line too (hosting a game on two machines).
string(REPLACE "\nExec=pluffet --host\n"
       "\nExec=${CPACK_PACKAGING_INSTALL_PREFIX}/games/pluffet --host\n" changed "${changed}")
if(changed STREQUAL text)
    message(FATAL_ERROR "no Exec=pluffet line in ${entry}")
endif()
file(WRITE "${entry}" "${changed}")

# Debian keeps the licence in the copyright file alone.
file(REMOVE "${stage}/share/doc/pluffet/LICENSE")

# lintian's notes that do not apply, each with its reason.
file(MAKE_DIRECTORY "${stage}/share/lintian/overrides")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/lintian-overrides"
     "${stage}/share/lintian/overrides/pluffet")

# The package's modes are Debian's whatever the builder's umask: 0755 for folders and
# the two programs, 0644 for every other file (the copies and rewrites above, and
# files checked out under a strict umask, would otherwise carry it into the package).
set(top "${CPACK_TEMPORARY_DIRECTORY}")
foreach(step "-type;d;-exec;chmod;0755;{};+" "-type;f;-exec;chmod;0644;{};+")
    execute_process(COMMAND find "${top}" ${step} RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "cannot set the modes below ${top}")
    endif()
endforeach()
file(CHMOD "${stage}/games/pluffet" "${stage}/lib/pluffet/pluffet"
     PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
