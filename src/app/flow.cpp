// flow.cpp -- the screens in the order the game goes through them
#include "app/flow.h"

#include "app/shell.h"
#include "media/download.h"
#include "screens/front.h"
#include "screens/round_screen.h"
#include "screens/story.h"

// Whatever the download fetched is loaded with the rest of the media.
static void load_media(int) {
    shell_load_media();
}

static void new_game(int players) {
    round_screen_new_game(players);
}

// clang-format off
static const FlowStep flow_steps[] = {
    {SCREEN_DOWNLOAD, FLOW_ANY_OUTCOME, SCREEN_SPLASH, load_media},
    {SCREEN_SPLASH,  FLOW_ANY_OUTCOME, SCREEN_TITLE,   nullptr},
    {SCREEN_TITLE,   TITLE_LEAVE,      SCREEN_END,     nullptr},
    {SCREEN_TITLE,   TITLE_GO_ON,      SCREEN_CREDITS, nullptr},
    {SCREEN_CREDITS, CREDITS_BACK,     SCREEN_TITLE,   nullptr},
    {SCREEN_CREDITS, FLOW_ANY_OUTCOME, SCREEN_STORY,   new_game}, // 1 or 2 players
    {SCREEN_STORY,   FLOW_ANY_OUTCOME, SCREEN_ROUND,   nullptr},
    {SCREEN_ROUND,   FLOW_ANY_OUTCOME, SCREEN_TITLE,   nullptr},
};
// clang-format on

// Indexed by ScreenId.
static const ScreenRow *const screens[] = {&download_screen, &splash_screen, &title_screen,
                                           &credits_screen,  &story_screen,  &round_screen};
static_assert(sizeof screens / sizeof screens[0] == SCREEN_COUNT, "a screen for every id");

const FlowStep &flow_next(ScreenId from, int outcome) {
    static const FlowStep end = {from, outcome, SCREEN_END, nullptr};
    for (const FlowStep &step : flow_steps)
        if (step.from == from && (step.outcome == outcome || step.outcome == FLOW_ANY_OUTCOME))
            return step;
    return end; // no row: a screen the flow does not know ends the game rather than stalls
}

const ScreenRow &flow_screen(ScreenId id) {
    return *screens[id];
}
