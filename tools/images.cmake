# Pictures, font and level of the game, built from the editable sources in assets/.
# mkimages (Allegro's own PCX writer) turns text pixel maps, the glyph file and the
# letter blocks into PCX files; the output depends only on the sources, byte for byte.
set(PLUFFET_IMAGES_SRC ${CMAKE_SOURCE_DIR}/assets/images)
set(PLUFFET_LEVELS_SRC ${CMAKE_SOURCE_DIR}/assets/levels)

set(MKIMAGES_SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/mkimages/main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/mkimages/pixmap.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/mkimages/font.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/mkimages/pictures.cpp)
add_executable(mkimages ${MKIMAGES_SOURCES})
target_link_libraries(mkimages PRIVATE PkgConfig::ALLEGRO m)

set(PLUFFET_IMAGE_OUTPUTS)

# mkimages_output(<output relative to media> <command> <source files...>)
function(mkimages_output out command)
    set(sources)
    foreach(src ${ARGN})
        list(APPEND sources ${PLUFFET_IMAGES_SRC}/${src})
    endforeach()
    get_filename_component(dir ${PLUFFET_MEDIA_DIR}/${out} DIRECTORY)
    pluffet_reuse(reuse ${out} ${sources} ${MKIMAGES_SOURCES}
                  ${CMAKE_CURRENT_SOURCE_DIR}/mkimages/mkimages.h
                  ${CMAKE_CURRENT_SOURCE_DIR}/mkimages/pixmap.h)
    add_custom_command(OUTPUT ${PLUFFET_MEDIA_DIR}/${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${reuse} $<TARGET_FILE:mkimages> ${command} ${sources} ${PLUFFET_MEDIA_DIR}/${out}
        DEPENDS mkimages ${sources}
        COMMENT "Drawing media/${out}")
    set(PLUFFET_IMAGE_OUTPUTS ${PLUFFET_IMAGE_OUTPUTS} ${PLUFFET_MEDIA_DIR}/${out} PARENT_SCOPE)
endfunction()

# Sprite sheets and tiles, straight from their pixel maps.
foreach(name pib-walk pib-blow pib-jump hurry-up bubbles-grow bubbles-pop tiles01)
    mkimages_output(${name}.pcx sheet ${name}.map)
endforeach()
mkimages_output(item/banana.pcx sheet banana.map)
# Drawn by code from the maps and letter blocks.
mkimages_output(pib-bubble.pcx in-bubble pib-walk.map)
mkimages_output(pffont.pcx font pffont.txt)
mkimages_output(pluffet.pcx logo letters.txt)
mkimages_output(hastemoot.pcx studio letters.txt)
mkimages_output(title.pcx title letters.txt pib-walk.map tiles01.map)

# Levels are plain text, copied as they are.
file(GLOB PLUFFET_LEVEL_FILES CONFIGURE_DEPENDS ${PLUFFET_LEVELS_SRC}/level*.txt)
foreach(level ${PLUFFET_LEVEL_FILES})
    get_filename_component(name ${level} NAME)
    add_custom_command(OUTPUT ${PLUFFET_MEDIA_DIR}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy ${level} ${PLUFFET_MEDIA_DIR}/${name}
        DEPENDS ${level}
        COMMENT "Copying media/${name}")
    list(APPEND PLUFFET_IMAGE_OUTPUTS ${PLUFFET_MEDIA_DIR}/${name})
endforeach()

add_custom_target(media_images DEPENDS ${PLUFFET_IMAGE_OUTPUTS})
