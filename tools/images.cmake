# Pictures, font and level of the game.
add_custom_target(media_images)
