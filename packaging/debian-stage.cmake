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
