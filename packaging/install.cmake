# The installed game: an FHS tree that works from any prefix, and its Debian package.
#   share/pluffet        media/ and the default settings.ini
#   lib/pluffet/pluffet  the game itself, started by bin/pluffet in the player's folder
set(PLUFFET_INSTALL_DATADIR share/pluffet)
set(PLUFFET_INSTALL_GAMEDIR lib/pluffet)
set(PLUFFET_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR})
set(PLUFFET_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)

# The version is the project's; the changelog's first line, "pluffet (1.2.3) ...", must
# name the same one, so a release never ships with its notes missing or stale.
set(PLUFFET_VERSION ${PROJECT_VERSION})
file(STRINGS ${PLUFFET_PACKAGING_DIR}/changelog PLUFFET_CHANGELOG_TOP LIMIT_COUNT 1)
string(REGEX MATCH "\\(([^)]+)\\)" _ "${PLUFFET_CHANGELOG_TOP}")
if(NOT CMAKE_MATCH_1 STREQUAL PLUFFET_VERSION)
    message(FATAL_ERROR "packaging/changelog's top entry is version '${CMAKE_MATCH_1}', "
                        "the project (CMakeLists.txt) is ${PLUFFET_VERSION}")
endif()

# The icon, drawn by mkimages: PNGs for the hicolor theme, each drawn for its size (16,
# 32 and 48 pixels from pixel maps of their own, the large ones from shapes), and XPM
# source that main.cpp gives the window.
target_sources(mkimages PRIVATE ${CMAKE_SOURCE_DIR}/tools/mkimages/icon.cpp
                                ${CMAKE_SOURCE_DIR}/tools/mkimages/drawn_icon.cpp)
set(PLUFFET_ICON_SIZES 16 32 48 64 128 256)
set(PLUFFET_ICON_OUTPUTS)
foreach(size ${PLUFFET_ICON_SIZES})
    set(draw icon ${CMAKE_SOURCE_DIR}/assets/images/icon.map ${size})
    set(source ${CMAKE_SOURCE_DIR}/assets/images/icon.map)
    if(size EQUAL 16)
        set(source ${CMAKE_SOURCE_DIR}/assets/images/icon-small.map)
        set(draw icon ${source} ${size})
    elseif(size EQUAL 48)
        set(source ${CMAKE_SOURCE_DIR}/assets/images/icon-48.map)
        set(draw icon ${source} ${size})
    elseif(size GREATER 48)
        set(source ${CMAKE_SOURCE_DIR}/tools/mkimages/drawn_icon.cpp)
        set(draw drawn-icon ${size})
    endif()
    set(dir ${PLUFFET_PACKAGING_OUT}/icons/${size}x${size}/apps)
    add_custom_command(OUTPUT ${dir}/pluffet.png
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND mkimages ${draw} ${dir}/pluffet.pam
        COMMAND sh -c "pamtopng \"$0\" > \"$1\"" ${dir}/pluffet.pam ${dir}/pluffet.png
        DEPENDS mkimages ${source}
        COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
    list(APPEND PLUFFET_ICON_OUTPUTS ${dir}/pluffet.png)
endforeach()
add_custom_target(icons ALL DEPENDS ${PLUFFET_ICON_OUTPUTS})
# The window's icon is all the game itself needs of them.
set(PLUFFET_ICON_XPM ${PLUFFET_PACKAGING_OUT}/include/pluffet_icon.xpm)
add_custom_command(OUTPUT ${PLUFFET_ICON_XPM}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PLUFFET_PACKAGING_OUT}/include
    COMMAND mkimages xpm ${CMAKE_SOURCE_DIR}/assets/images/icon.map pluffet_icon ${PLUFFET_ICON_XPM}
    DEPENDS mkimages ${CMAKE_SOURCE_DIR}/assets/images/icon.map
    COMMENT "Drawing the window icon" VERBATIM)
add_custom_target(window_icon DEPENDS ${PLUFFET_ICON_XPM})
add_dependencies(pluffet window_icon)
target_include_directories(pluffet PRIVATE ${PLUFFET_PACKAGING_OUT}/include)
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/app/main.cpp PROPERTIES
    OBJECT_DEPENDS ${PLUFFET_ICON_XPM})

# The release date, for the metainfo and for every time stamp in the package: the top
# entry of the changelog, so the same sources give the same package.
execute_process(COMMAND dpkg-parsechangelog -l ${PLUFFET_PACKAGING_DIR}/changelog -S Timestamp
                OUTPUT_VARIABLE PLUFFET_RELEASE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE failed)
if(failed OR NOT PLUFFET_RELEASE_EPOCH MATCHES "^[0-9]+$")
    message(FATAL_ERROR "cannot read the date of packaging/changelog (dpkg-parsechangelog, "
                        "from dpkg-dev): ${PLUFFET_RELEASE_EPOCH}")
endif()
set(saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} ${PLUFFET_RELEASE_EPOCH})
string(TIMESTAMP PLUFFET_RELEASE_DATE "%Y-%m-%d" UTC)
set(ENV{SOURCE_DATE_EPOCH} "${saved_epoch}")

# The release notes of the metainfo: the changelog's top entry, each "  * " item (with
# its indented continuation lines) one list item.
function(pluffet_add_note notes item)
    string(REPLACE "&" "&amp;" item "${item}")
    string(REPLACE "<" "&lt;" item "${item}")
    string(REPLACE ">" "&gt;" item "${item}")
    set(${notes} "${${notes}}\n          <li>${item}</li>" PARENT_SCOPE)
endfunction()
file(STRINGS ${PLUFFET_PACKAGING_DIR}/changelog changelog_lines)
set(PLUFFET_RELEASE_NOTES "")
set(item "")
foreach(line IN LISTS changelog_lines)
    if(line MATCHES "^ -- ")
        break()
    elseif(line MATCHES "^  \\* (.*)$")
        set(text "${CMAKE_MATCH_1}")
        if(NOT item STREQUAL "")
            pluffet_add_note(PLUFFET_RELEASE_NOTES "${item}")
        endif()
        set(item "${text}")
    elseif(NOT item STREQUAL "" AND line MATCHES "^    (.*)$")
        string(APPEND item " ${CMAKE_MATCH_1}")
    endif()
endforeach()
if(item STREQUAL "")
    message(FATAL_ERROR "packaging/changelog's top entry has no \"  * \" items for the release notes")
endif()
pluffet_add_note(PLUFFET_RELEASE_NOTES "${item}")

# The launcher and the manual page carry the layout and the version; Debian wants
# manual pages and changelogs compressed, without time stamps (gzip -n).
configure_file(${PLUFFET_PACKAGING_DIR}/pluffet.in ${PLUFFET_PACKAGING_OUT}/pluffet @ONLY)
configure_file(${PLUFFET_PACKAGING_DIR}/pluffet.6 ${PLUFFET_PACKAGING_OUT}/pluffet.6 @ONLY)
# Software centres know the game by this id; the file carries its name.
set(PLUFFET_APPSTREAM_ID example.pluffet.pluffet)
configure_file(${PLUFFET_PACKAGING_DIR}/pluffet.metainfo.xml
               ${PLUFFET_PACKAGING_OUT}/${PLUFFET_APPSTREAM_ID}.metainfo.xml @ONLY)
foreach(file pluffet.6 changelog)
    add_custom_command(OUTPUT ${PLUFFET_PACKAGING_OUT}/${file}.gz
        COMMAND sh -c "gzip -9n < \"$0\" > \"$1\"" ${PLUFFET_PACKAGING_OUT}/${file} ${PLUFFET_PACKAGING_OUT}/${file}.gz
        DEPENDS ${PLUFFET_PACKAGING_OUT}/${file}
        COMMENT "Compressing ${file}" VERBATIM)
endforeach()
configure_file(${PLUFFET_PACKAGING_DIR}/changelog ${PLUFFET_PACKAGING_OUT}/changelog COPYONLY)
add_custom_target(packaging_docs ALL
    DEPENDS ${PLUFFET_PACKAGING_OUT}/pluffet.6.gz ${PLUFFET_PACKAGING_OUT}/changelog.gz)

# The installed program gets Debian's usual hardening (the sanitizer and fuzzing
# builds have their own flags).
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT PLUFFET_SANITIZE)
    target_compile_options(pluffet_core PRIVATE -fstack-protector-strong -D_FORTIFY_SOURCE=2)
    target_compile_options(pluffet PRIVATE -fstack-protector-strong -D_FORTIFY_SOURCE=2)
    target_link_options(pluffet PRIVATE -Wl,-z,relro -Wl,-z,now)
endif()

# Folders made by the install are 0755 whatever the umask of the one who installs (or
# packages): with 077 the game would be unreadable for every other user.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS pluffet RUNTIME DESTINATION ${PLUFFET_INSTALL_GAMEDIR})
install(PROGRAMS ${PLUFFET_PACKAGING_OUT}/pluffet DESTINATION bin)
# The default settings come from the sources, not build/run, where a developer's edits live.
install(FILES ${CMAKE_SOURCE_DIR}/settings.ini DESTINATION ${PLUFFET_INSTALL_DATADIR})
install(DIRECTORY ${PLUFFET_RUN_DIR}/media DESTINATION ${PLUFFET_INSTALL_DATADIR})
install(FILES ${PLUFFET_PACKAGING_DIR}/pluffet.desktop DESTINATION share/applications)
foreach(size ${PLUFFET_ICON_SIZES})
    install(FILES ${PLUFFET_PACKAGING_OUT}/icons/${size}x${size}/apps/pluffet.png
            DESTINATION share/icons/hicolor/${size}x${size}/apps)
endforeach()
install(FILES ${PLUFFET_PACKAGING_OUT}/pluffet.6.gz DESTINATION share/man/man6)
install(FILES ${PLUFFET_PACKAGING_OUT}/${PLUFFET_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)
# The players' README (the developers' one stays with the sources) and the licence.
install(FILES ${PLUFFET_PACKAGING_DIR}/README ${CMAKE_SOURCE_DIR}/LICENSE
              ${PLUFFET_PACKAGING_DIR}/copyright ${PLUFFET_PACKAGING_OUT}/changelog.gz
        DESTINATION share/doc/pluffet)

# The Debian package: make package gives pluffet_<version>_<arch>.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pluffet)
set(CPACK_PACKAGE_VERSION ${PLUFFET_VERSION})
set(CPACK_PACKAGE_CONTACT "Pluffet developers <developers@pluffet.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-player arcade platform game with bubbles")
# The synopsis above, then this text; CPack indents it and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Two little bubble-blowers walk, jump and blow bubbles through a single-screen
cave, on one keyboard or two gamepads. Bubbles shoot sideways, drift up to the
ceiling, blink and pop; after a minute a hurry-up banner rises and the music
speeds up.

Each player's settings live in their own folder, made on the first start.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# xmessage shows the game's fatal messages in a window; without it they go to stderr.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS x11-utils)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${PLUFFET_PACKAGING_DIR}/debian-stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PLUFFET_PACKAGING_DIR}/debian-modes.cmake)
# Read by cpack when it runs: the changelog's date for every time stamp in the package.
set(PLUFFET_CPACK_OPTIONS ${PLUFFET_PACKAGING_OUT}/cpack-options.cmake)
file(WRITE ${PLUFFET_CPACK_OPTIONS} "set(ENV{SOURCE_DATE_EPOCH} ${PLUFFET_RELEASE_EPOCH})\n")
set(CPACK_PROJECT_CONFIG_FILE ${PLUFFET_CPACK_OPTIONS})
include(CPack)
