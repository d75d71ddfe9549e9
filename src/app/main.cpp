// main.cpp -- the program's entry: start-up, the one loop through the screens, shutdown
#include <allegro.h>

#include <chrono>
#include <cstdio>

#include "display/desktop.h"
#include "game/commands.h"
#include "game/controls.h"
#include "game/level.h"
#include "game/record.h"
#include "game/session.h"
#include "media/sound.h"
#include "shell/ending.h"
#include "app/loop.h"
#include "app/options.h"
#include "shell/settings.h"
#include "app/lifetime.h"
#include "screens/netplay.h"
#include "screens/round_screen.h"
#include "shell/why.h"

// The window's icon, drawn at build time from assets/images/icon.map.
#include "pluffet_icon.xpm"

// Plays a recording back in the window, at 60 ticks a second or as fast as the machine
// allows; the exit code: 0, or 1 when its state went apart from the one recorded. Fast,
// the figures of the run are printed at the end.
static int play_back(const Recording &recording, bool fast) {
    round_screen_play(&recording, fast);
    auto start = std::chrono::steady_clock::now();
    if (fast)
        loop_run_fast(SCREEN_ROUND, SCREEN_ROUND);
    else
        loop_run(SCREEN_ROUND, SCREEN_ROUND);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PlaybackReport report = round_screen_playback_report();
    if (fast) {
        printf("ticks: %ld\nseconds: %.3f\nticks per second: %.0f\nchecksum: %016llx\n",
               report.ticks, seconds, seconds > 0 ? report.ticks / seconds : 0.0,
               static_cast<unsigned long long>(report.checksum));
        fflush(stdout);
    }
    if (report.left_at) {
        fprintf(stderr,
                "pluffet: %s leaves its round at tick %ld of %zu: a recording ends on the "
                "tick that leaves, so the file is damaged\n",
                recording.name.c_str(), report.left_at, recording.ticks.size());
        return 1;
    }
    if (!report.apart_at) return 0;
    fprintf(stderr,
            "pluffet: %s went apart from this game after tick %ld: its state differs "
            "from the one recorded\n",
            recording.name.c_str(), report.apart_at);
    return 1;
}

int main(int argc, char **argv) {
    ending_hold_signals(); // SIGTERM ends the game with 128 + 15 from the first instant
    // --version, --help and mistakes answer before anything starts.
    Options options;
    if (int code = options_read(argc, argv, stdout, stderr, &options); code != OPTIONS_PLAY)
        return code;
    // A recording to play back is checked whole before the window opens.
    static Recording playback;
    if (options.play_path) {
        char why[512];
        // The level of one of the game's own rounds that cannot be read here stops the
        // game later, with its own message; a round the game has no level for at all is
        // the recording's fault.
        Level level{};
        bool whole = record_load(options.play_path, &playback, why, sizeof why);
        const int round = playback.header.round;
        if (whole && level_read_tiles(round, &level))
            whole = record_check_level(&playback, &level, why, sizeof why);
        else if (whole && !session_round_listed(round))
            whole = why_say(why, sizeof why,
                            "%s is a recording of round %d, which this game has "
                            "no level for",
                            playback.name.c_str(), round);
        if (!whole) {
            fprintf(stderr, "pluffet: %s\n", why);
            return OPTIONS_MISUSE;
        }
    }
    // The window's class and icon, which the library takes when it makes the window.
    desktop_prepare_window(pluffet_icon);
    // Every byte of a string is its own glyph code, so the font's counter digits,
    // banner digits and ready mark (codes 128 and up) can be written.
    set_uformat(U_ASCII);
    // settings.ini is also the library's own configuration file.
    settings_use_file("settings.ini");
    // Without the library (no X display to connect to, say) nothing else can work;
    // the timer would crash on a missing system driver, so stop here with the reason.
    if (allegro_init() != 0) {
        fprintf(stderr, "Pluffet cannot start the Allegro library%s%s\n",
                allegro_error[0] ? ": " : " (is DISPLAY set?)", allegro_error);
        return 1;
    }
    ending_library_started();
    settings_read(); // every setting, once, before anything uses one
    install_timer();
    install_keyboard();
    commands_install(); // every key press counts, even one let go before the next tick
    controls_install(); // the gamepads, if any
    sound_install();

    lifetime_startup();
    int code = 0;
    if (!ending_requested() && options.play_path) {
        // A playback shows the recording and nothing else: nothing is fetched for it.
        lifetime_load_media();
        sound_kept_ready(); // no splash to decode the music behind: the round starts now
        code = play_back(playback, options.fast);
    } else if (!ending_requested()) {
        // On two machines --record writes this machine's view of the network round.
        static const NetplayRole roles[] = {NETPLAY_NONE, NETPLAY_HOST, NETPLAY_JOIN,
                                            NETPLAY_WATCH};
        netplay_choose(roles[options.net], options.join_host, options.port);
        if (options.record_path) round_screen_record_first(options.record_path);
        loop_run(SCREEN_DOWNLOAD);
    }
    lifetime_shutdown();
    return code ? code : ending_exit_code();
}
END_OF_MAIN()
