// sheets.cpp -- PLACEHOLDER until the sheet preparation lands
#include "sprite/sheets.h"

#include "game/player.h"
#include "shell/globals.h"
#include "sprite/sprite.h"

PlayerSheets *player_sheets_load(const char *) { return nullptr; }
void player_sheets_free(PlayerSheets **) {}
void sheets_load_characters() {}
void sheets_build_banner_and_item() {
    hurry_up_sprite = sprite_create(1);
    banana_sprite = sprite_create(1);
}
void sheets_build_players() {
    for (int i = 0; i < 2; i++) players[i].sprite = sprite_create(PLAYER_SLOTS);
}
void sheets_release_characters() {}
