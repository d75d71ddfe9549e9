// session.cpp -- the game's flow around its rounds: a new game's starting values, the
// rounds a game plays, and placing the characters before each
#include "game/session.h"

#include "game/level.h"
#include "game/player.h"
#include "media/sound.h"
#include "shell/globals.h"
#include "sprite/sheets.h"

// A new game's starting values. The first action of a game waits NEW_GAME_DELAY ticks:
// its key is kept as pending and acts on the eleventh tick. The delay changes nowhere
// else, so it runs out once per game and every later press acts at once. `status` is
// part of the record and written here; nothing reads it.
enum { NEW_GAME_LIVES = 4, NEW_GAME_SCORE = 0, NEW_GAME_STATUS = 1, NEW_GAME_DELAY = 10 };

// The rounds of a game. After the story the characters float in their bubbles from
// their places to where play begins.
// clang-format off
static const RoundPlan round_plans[] = {
    {.number = 1, .level = 1, .music = SOUND_THEME, .start = {
        {.x = 118, .y = 151, .walk_in_x = 34,  .walk_in_y = 191, .facing = DIR_RIGHT},
        {.x = 134, .y = 151, .walk_in_x = 224, .walk_in_y = 191, .facing = DIR_LEFT},
    }},
};
// clang-format on

RoundPlan session_round_plan(int round_number) {
    for (const RoundPlan &plan : round_plans)
        if (plan.number == round_number) return plan;
    RoundPlan unlisted = round_plans[0];
    unlisted.number = unlisted.level = round_number;
    unlisted.music = ROUND_NO_MUSIC;
    return unlisted;
}

bool session_round_listed(int round_number) {
    for (const RoundPlan &plan : round_plans)
        if (plan.number == round_number) return true;
    return false;
}

void session_new_game(RoundState *game, int count) {
    *game = RoundState{};
    game->player_count = count;
    for (int i = 0; i < 2; i++) {
        PlayerState &p = game->players[i];
        p.number = i;
        p.lives = NEW_GAME_LIVES;
        p.score = NEW_GAME_SCORE;
        p.status = NEW_GAME_STATUS;
        p.delay = NEW_GAME_DELAY;
        p.pending = ACTION_NONE;
        p.facing = round_plans[0].start[i].facing; // as the first round faces them
        p.jump = 0;
        p.falling = 0;
    }
}

// The characters float in on the frames the story leaves them with: in their bubbles,
// the two bubbles on opposite frames.
static const int walk_in_frame[2] = {0, 1};

void session_place_characters(RoundState *round, const RoundPlan *plan) {
    for (int i = 0; i < 2; i++) {
        Pose &pose = round->players[i].pose;
        pose = Pose{};
        pose.x = plan->start[i].x;
        pose.y = plan->start[i].y;
        pose.current = SLOT_IN_BUBBLE;
        pose.frame = walk_in_frame[i];
        pose.visible = i == 0 ? -1 : round->player_count == 2 ? 1 : 0;
    }
}

void session_setup_round(RoundState *round, int round_number, RoundWaits waits) {
    RoundPlan plan = session_round_plan(round_number);
    session_place_characters(round, &plan);
    round_setup(round, &plan, round->player_count, waits);
}
