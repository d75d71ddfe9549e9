// lobby.cpp -- the screens of a game on two machines around its round: the wait, the
// call, the story with the link kept alive, and the notice
#include "screens/lobby.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "display/lines.h"
#include "media/picture.h"
#include "screens/netplay.h"
#include "screens/starfield.h"
#include "screens/story.h"
#include "shell/globals.h"

enum { SCREEN_CENTRE = 160, TEXT_STEP = 12, TEXT_LINES_MOST = 4 };

// --- what is shown -----------------------------------------------------------------------

int lobby_pick_addresses(const struct ifaddrs *list, in_addr *out, int most) {
    int found = 0, loopback = 0;
    in_addr loopbacks[LOBBY_ADDRESSES_SHOWN];
    for (const ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !(a->ifa_flags & IFF_UP)) continue;
        in_addr address = reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr;
        bool is_loopback = (ntohl(address.s_addr) >> 24) == 127;
        if (!is_loopback && found < most) out[found++] = address;
        if (is_loopback && loopback < LOBBY_ADDRESSES_SHOWN) loopbacks[loopback++] = address;
    }
    // A machine with no other network can still be joined from itself.
    for (int i = 0; found == 0 && i < loopback && i < most; i++) out[i] = loopbacks[i];
    return found ? found : (loopback < most ? loopback : most);
}

int lobby_wrap(const char *text, char (*lines)[LOBBY_LINE_SIZE], int most) {
    int count = 0;
    const char *p = text;
    while (count < most) {
        while (*p == ' ') p++;
        if (!*p) break;
        size_t take = strlen(p);
        if (take > LOBBY_LINE_WIDTH) {
            // Up to the last space that fits; a word longer than a line is cut.
            take = LOBBY_LINE_WIDTH;
            for (size_t i = LOBBY_LINE_WIDTH; i > 0; i--)
                if (p[i] == ' ') {
                    take = i;
                    break;
                }
        }
        size_t kept = take;
        while (kept > 0 && p[kept - 1] == ' ') kept--;
        for (size_t i = 0; i < kept; i++)
            lines[count][i] = static_cast<char>(toupper(static_cast<unsigned char>(p[i])));
        lines[count][kept] = '\0';
        count++;
        p += take;
    }
    return count;
}

// The texts of the screen, wrapped and centred from `y` down, in `colour`.
static void draw_text(BITMAP *frame, const char *text, int y, PaletteColour colour) {
    char lines[TEXT_LINES_MOST][LOBBY_LINE_SIZE];
    int n = lobby_wrap(text, lines, TEXT_LINES_MOST);
    for (int i = 0; i < n; i++)
        textout_centre_ex(frame, game_font, lines[i], SCREEN_CENTRE, y + i * TEXT_STEP,
                          palette_colour(colour), 0);
}

static const ScreenLine give_up_line[] = {
    {LINE_CENTRE, SCREEN_CENTRE, 176, "PRESS ESC TO GIVE UP", PALETTE_WHITE},
};

static void compose_host(BITMAP *frame) {
    draw_text(frame, "Waiting for the second player", 32, PALETTE_YELLOW);
    char text[40];
    snprintf(text, sizeof text, "PORT %d", netplay_port());
    draw_text(frame, text, 56, PALETTE_WHITE);
    draw_text(frame, "This machine:", 80, PALETTE_MAGENTA);
    in_addr shown[LOBBY_ADDRESSES_SHOWN];
    int count = 0;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) == 0) {
        count = lobby_pick_addresses(list, shown, LOBBY_ADDRESSES_SHOWN);
        freeifaddrs(list);
    }
    for (int i = 0; i < count; i++) {
        char address[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &shown[i], address, sizeof address);
        draw_text(frame, address, 96 + i * TEXT_STEP, PALETTE_PLAYER_ONE_GREEN);
    }
    lines_draw(frame, game_font, give_up_line, 1, 0);
}

static void compose_join(BITMAP *frame) {
    draw_text(frame, "Connecting to", 56, PALETTE_YELLOW);
    draw_text(frame, netplay_target(), 80, PALETTE_PLAYER_TWO_CYAN);
    lines_draw(frame, game_font, give_up_line, 1, 0);
}

// --- the lobby -----------------------------------------------------------------------------

static BITMAP *lobby_frame = nullptr;
static int lobby_outcome = 0;
// Ticks since the other machine connected, -1 before: a game that connects but never
// says who it is (not this game, or one that hangs) is not waited for forever.
static int lobby_connected_ticks = -1;
enum { LOBBY_ANSWER_TICKS = 5 * 60 };

// Ends the lobby: the notice is set by whoever failed; the link goes, the other machine
// told.
static int lobby_fail() {
    netplay_close(true);
    return LOBBY_FAILED;
}

// The handshake's answer to the other game's HELLO or WELCOME: both must be the same
// game on the same level with the same jingles.
static int lobby_compare(const NetHello &theirs) {
    const NetHello mine = netplay_hello();
    int reason = net_hello_compare(mine, theirs);
    if (reason == 0 && netplay_role() == NETPLAY_JOIN) return LOBBY_READY;
    NetMessage answer = {};
    if (reason == 0) {
        net_link_keep(netplay_link()); // the second player: any other joiner is turned away
        answer.type = NET_MSG_WELCOME;
        answer.hello = mine;
        netplay_send(answer, true);
        return LOBBY_READY;
    }
    if (netplay_role() == NETPLAY_HOST) {
        answer.type = NET_MSG_REFUSE;
        answer.reason = reason;
        netplay_send(answer, true);
    }
    netplay_notice(net_refuse_text(reason), true);
    return lobby_fail();
}

// The host waits for a game that says who it is. One that leaves, falls silent, sends
// what no game sends or never says HELLO (a stranger's probe, say) is let go, and the
// wait goes on for the real second player.
static int lobby_wait_on() {
    net_link_drop(netplay_link());
    lobby_connected_ticks = -1;
    return 0;
}

int lobby_handle(const NetLinkEvent &event) {
    bool host = netplay_role() == NETPLAY_HOST;
    if (event.kind == NET_LINK_CONNECTED) lobby_connected_ticks = 0;
    if (event.kind == NET_LINK_CONNECTED && !host) {
        NetMessage hello = {};
        hello.type = NET_MSG_HELLO;
        hello.hello = netplay_hello();
        netplay_send(hello, true);
        return 0;
    }
    if (host && (event.kind == NET_LINK_DISCONNECTED || event.kind == NET_LINK_TIMED_OUT))
        return lobby_wait_on();
    if (event.kind != NET_LINK_RECEIVED) return netplay_notice_for(event) ? lobby_fail() : 0;
    NetMessage message;
    if (!netplay_decode(event, &message)) return host ? lobby_wait_on() : lobby_fail();
    if (message.type == (host ? NET_MSG_HELLO : NET_MSG_WELCOME))
        return lobby_compare(message.hello);
    if (message.type == NET_MSG_REFUSE && !host) {
        netplay_notice(net_refuse_text(message.reason), true);
        return lobby_fail();
    }
    return 0; // nothing else belongs before the game
}

static void lobby_enter() {
    lobby_outcome = 0;
    lobby_connected_ticks = -1;
    if (netplay_role() == NETPLAY_NONE) {
        lobby_outcome = LOBBY_LOCAL;
        return;
    }
    if (!netplay_open()) {
        lobby_outcome = LOBBY_FAILED;
        return;
    }
    lobby_frame = picture_create(LOGICAL_W, LOGICAL_H);
    clear_bitmap(lobby_frame);
    draw_starfield(lobby_frame);
    if (netplay_role() == NETPLAY_HOST)
        compose_host(lobby_frame);
    else
        compose_join(lobby_frame);
}

static bool lobby_tick(const TickCommands &c) {
    if (c.pressed & COMMAND_LEAVE) {
        lobby_outcome = netplay_chosen_in_menu() ? LOBBY_BACK : LOBBY_GIVE_UP;
        return false;
    }
    int open = netplay_open_step();
    if (open < 0) lobby_outcome = lobby_fail();
    if (open <= 0) return false;
    NetLink *link = netplay_link();
    net_link_service(link);
    NetLinkEvent event;
    while (!lobby_outcome && net_link_event(link, &event)) lobby_outcome = lobby_handle(event);
    if (!lobby_outcome && lobby_connected_ticks >= 0 &&
        ++lobby_connected_ticks >= LOBBY_ANSWER_TICKS) {
        if (netplay_role() == NETPLAY_HOST) {
            fprintf(stderr, "pluffet: a game connected and said nothing for five seconds; "
                            "still waiting for the second player\n");
            lobby_outcome = lobby_wait_on();
        } else {
            netplay_notice("The other game does not answer", true);
            lobby_outcome = lobby_fail();
        }
    }
    return false;
}

static void lobby_draw(BITMAP *frame) {
    if (lobby_frame) blit(lobby_frame, frame, 0, 0, 0, 0, LOGICAL_W, LOGICAL_H);
}

static int lobby_done() {
    return lobby_outcome;
}

static void lobby_leave() {
    // Given up, or the window closed: the other machine, if any, is told.
    if (lobby_outcome != LOBBY_READY) netplay_close(true);
    if (lobby_frame) destroy_bitmap(lobby_frame);
    lobby_frame = nullptr;
}

const ScreenRow lobby_screen = {"lobby", lobby_enter, lobby_tick, lobby_draw,
                                false,   lobby_done,  lobby_leave};

// --- the story on two machines -------------------------------------------------------

static int net_story_outcome = 0;

static void net_story_enter() {
    net_story_outcome = 0;
    story_screen.enter();
}

// The link is served every tick, so the other machine keeps hearing from this one. Its
// round's commands may come while this story still plays: they are dropped, as each of
// its messages repeats every command not yet acknowledged.
static bool net_story_tick(const TickCommands &c) {
    if (c.pressed & COMMAND_LEAVE) {
        net_story_outcome = NET_STORY_LEFT;
        return false;
    }
    NetLink *link = netplay_link();
    net_link_service(link);
    NetLinkEvent event;
    NetMessage message;
    while (!net_story_outcome && net_link_event(link, &event)) {
        if (event.kind == NET_LINK_RECEIVED && !netplay_decode(event, &message))
            net_story_outcome = NET_STORY_LOST;
        else if (netplay_notice_for(event))
            net_story_outcome = NET_STORY_LOST;
    }
    if (net_story_outcome) return false;
    // Skipping is off: only the story's own ticks bring the round.
    TickCommands story_commands = c;
    story_commands.pressed = story_commands.menu = 0;
    bool changed = story_screen.tick(story_commands);
    if (story_screen.done()) net_story_outcome = NET_STORY_OVER;
    return changed;
}

static void net_story_draw(BITMAP *frame) {
    story_screen.draw(frame);
}

static int net_story_done() {
    return net_story_outcome;
}

static void net_story_leave() {
    story_screen.leave();
    if (net_story_outcome != NET_STORY_OVER) netplay_close(true);
}

const ScreenRow net_story_screen = {"net story", net_story_enter, net_story_tick, net_story_draw,
                                    false,       net_story_done,  net_story_leave};

// --- the notice ------------------------------------------------------------------------

static int notice_ticks = 0;
static bool notice_left = false;

static void notice_enter() {
    notice_ticks = 0;
    notice_left = false;
}

static bool notice_tick(const TickCommands &c) {
    notice_left = notice_left || (c.pressed & COMMAND_LEAVE);
    notice_ticks++;
    return false;
}

static void notice_draw(BITMAP *frame) {
    clear_bitmap(frame);
    draw_text(frame, netplay_notice_text(), 88, PALETTE_YELLOW);
}

static int notice_done() {
    return notice_left || notice_ticks >= NOTICE_TICKS ? NOTICE_OVER : 0;
}

static void notice_leave() {}

const ScreenRow notice_screen = {"notice", notice_enter, notice_tick, notice_draw,
                                 false,    notice_done,  notice_leave};
