# Music, jingles and sound effects of the game, rendered from the scores in
# assets/music and the laugh settings in assets/sfx by tools/mksounds.py.
# The renderer works on whole arrays with numpy (Debian's python3-numpy): the first
# python3 on the path that has it, so a python of a developer's own without it is passed
# over for the system's.
function(pluffet_python_has_numpy ok candidate)
    execute_process(COMMAND ${candidate} -c "import numpy" RESULT_VARIABLE failed OUTPUT_QUIET
                    ERROR_QUIET)
    if(failed)
        set(${ok} FALSE PARENT_SCOPE)
    endif()
endfunction()
find_program(PLUFFET_SOUND_PYTHON NAMES python3 PATHS /usr/bin VALIDATOR pluffet_python_has_numpy
             REQUIRED)
find_program(PLUFFET_OGGENC oggenc REQUIRED)

set(SOUND_TOOLS ${CMAKE_CURRENT_SOURCE_DIR}/mksounds.py ${CMAKE_CURRENT_SOURCE_DIR}/chipsynth.py
                ${CMAKE_CURRENT_SOURCE_DIR}/laughsynth.py ${CMAKE_CURRENT_SOURCE_DIR}/loudness.py)
set(MUSIC_DIR ${CMAKE_SOURCE_DIR}/assets/music)
set(SFX_DIR ${CMAKE_SOURCE_DIR}/assets/sfx)

# output | kind | source | other sources it reads
set(SOUND_TABLE
    "intro.ogg|music|${MUSIC_DIR}/intro.txt|"
    "theme.ogg|music|${MUSIC_DIR}/theme.txt|"
    "theme-fast.ogg|music|${MUSIC_DIR}/theme-fast.txt|${MUSIC_DIR}/theme.txt"
    "start.ogg|music|${MUSIC_DIR}/start.txt|"
    "hurry-up.ogg|music|${MUSIC_DIR}/hurry-up.txt|"
    "too-late.ogg|music|${MUSIC_DIR}/too-late.txt|"
    "laugh.wav|laugh|${SFX_DIR}/laugh.txt|"
    "laugh2.wav|laugh|${SFX_DIR}/laugh2.txt|")

set(SOUND_OUTPUTS)
foreach(row ${SOUND_TABLE})
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 output)
    list(GET fields 1 kind)
    list(GET fields 2 source)
    list(GET fields 3 extra)
    pluffet_reuse(reuse ${output} ${source} ${extra} ${SOUND_TOOLS})
    add_custom_command(
        OUTPUT ${PLUFFET_MEDIA_DIR}/${output}
        COMMAND ${reuse} ${PLUFFET_SOUND_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/mksounds.py ${kind} ${source}
                ${PLUFFET_MEDIA_DIR}/${output} --oggenc ${PLUFFET_OGGENC}
        DEPENDS ${source} ${extra} ${SOUND_TOOLS}
        COMMENT "Rendering media/${output}"
        VERBATIM)
    list(APPEND SOUND_OUTPUTS ${PLUFFET_MEDIA_DIR}/${output})
endforeach()

add_custom_target(media_sounds DEPENDS ${SOUND_OUTPUTS})
