# Music, jingles and sound effects of the game.
add_custom_target(media_sounds)
