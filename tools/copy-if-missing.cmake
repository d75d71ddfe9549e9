# Copies SRC to DST unless DST exists, so a player's own settings survive a rebuild.
if(NOT EXISTS "${DST}")
    configure_file("${SRC}" "${DST}" COPYONLY)
endif()
