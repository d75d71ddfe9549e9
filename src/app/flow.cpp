// flow.cpp -- the screens in the order the game goes through them
#include "app/flow.h"

#include "app/lifetime.h"
#include "screens/download_screen.h"
#include "screens/front.h"
#include "screens/lobby.h"
#include "screens/menu.h"
#include "screens/netplay.h"
#include "screens/round_screen.h"
#include "screens/story.h"

// Whatever the download fetched is loaded with the rest of the media.
static void load_media(int) {
    lifetime_load_media();
}

static void new_game(int players) {
    round_screen_new_game(players);
}

// A game on two machines chosen in the menu: the lobby gives up back into the menu.
static void host_from_menu(int) {
    netplay_choose(NETPLAY_HOST, nullptr, 0);
    netplay_from_menu(true);
}

static void join_from_menu(int) {
    netplay_choose(NETPLAY_JOIN, menu_join_host(), menu_join_port());
    netplay_from_menu(true);
}

static void watch_from_menu(int) {
    netplay_choose(NETPLAY_WATCH, menu_join_host(), menu_join_port());
    netplay_from_menu(true);
}

static void back_into_menu(int) {
    menu_come_back();
}

// A kept round watched from the menu's list, with the viewer's controls, and back.
static void watch_kept_round(int) {
    round_screen_play(menu_watching(), false);
}

static void back_from_watching(int) {
    round_screen_play(nullptr, false);
    menu_watched();
}

// One round screen plays every round: the flow chooses where its ticks come from.
static void at_the_keys(int) {
    round_screen_use(&keys_source);
}

static void on_two_machines(int) {
    round_screen_use(&netplay_source);
}

// A round on two machines watched from this third one.
static void watching_two_machines(int) {
    round_screen_use(&watch_source);
}

// clang-format off
static const FlowStep flow_steps[] = {
    // A game on two machines waits for, or calls, the other machine once the media is
    // in; without one the lobby is left at once for the splash pictures.
    {SCREEN_DOWNLOAD, FLOW_ANY_OUTCOME, SCREEN_LOBBY,  load_media},
    {SCREEN_LOBBY,   LOBBY_LOCAL,      SCREEN_SPLASH,  nullptr},
    {SCREEN_LOBBY,   LOBBY_READY,      SCREEN_NET_STORY, nullptr},
    {SCREEN_LOBBY,   LOBBY_GIVE_UP,    SCREEN_END,     nullptr},
    {SCREEN_LOBBY,   LOBBY_BACK,       SCREEN_MENU,    back_into_menu},
    {SCREEN_LOBBY,   LOBBY_FAILED,     SCREEN_NOTICE,  nullptr},
    {SCREEN_LOBBY,   LOBBY_WATCH,      SCREEN_ROUND,   watching_two_machines},
    {SCREEN_NET_STORY, NET_STORY_OVER, SCREEN_ROUND,  on_two_machines},
    {SCREEN_NET_STORY, NET_STORY_LEFT, SCREEN_TITLE,   nullptr},
    {SCREEN_NET_STORY, NET_STORY_LOST, SCREEN_NOTICE,  nullptr},
    {SCREEN_NOTICE,  FLOW_ANY_OUTCOME, SCREEN_TITLE,   nullptr},
    {SCREEN_SPLASH,  FLOW_ANY_OUTCOME, SCREEN_TITLE,   nullptr},
    {SCREEN_TITLE,   TITLE_LEAVE,      SCREEN_END,     nullptr},
    {SCREEN_TITLE,   TITLE_GO_ON,      SCREEN_CREDITS, nullptr},
    {SCREEN_TITLE,   TITLE_MENU,       SCREEN_MENU,    nullptr},
    {SCREEN_MENU,    MENU_TO_CREDITS,  SCREEN_CREDITS, nullptr},
    {SCREEN_MENU,    MENU_TO_TITLE,    SCREEN_TITLE,   nullptr},
    {SCREEN_MENU,    MENU_TO_QUIT,     SCREEN_END,     nullptr},
    {SCREEN_MENU,    MENU_TO_HOST,     SCREEN_LOBBY,   host_from_menu},
    {SCREEN_MENU,    MENU_TO_JOIN,     SCREEN_LOBBY,   join_from_menu},
    {SCREEN_MENU,    MENU_TO_WATCH,    SCREEN_ROUND,   watch_kept_round},
    {SCREEN_MENU,    MENU_TO_WATCH_GAME, SCREEN_LOBBY, watch_from_menu},
    {SCREEN_CREDITS, CREDITS_BACK,     SCREEN_TITLE,   nullptr},
    {SCREEN_CREDITS, FLOW_ANY_OUTCOME, SCREEN_STORY,   new_game}, // 1 or 2 players
    {SCREEN_STORY,   FLOW_ANY_OUTCOME, SCREEN_ROUND,   at_the_keys},
    {SCREEN_ROUND,   ROUND_STOPPED,    SCREEN_NOTICE,  nullptr},
    {SCREEN_ROUND,   ROUND_PLAYED_BACK, SCREEN_MENU,   back_from_watching},
    {SCREEN_ROUND,   FLOW_ANY_OUTCOME, SCREEN_TITLE,   nullptr},
};
// clang-format on

// Indexed by ScreenId.
static const ScreenRow *const screens[] = {
    &download_screen, &splash_screen, &title_screen,     &credits_screen, &story_screen,
    &round_screen,    &lobby_screen,  &net_story_screen, &notice_screen,  &menu_screen};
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
