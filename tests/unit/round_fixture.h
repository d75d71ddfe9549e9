// round_fixture.h -- a small in-memory world for driving rounds tick by tick in tests
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/loop.h"
#include "game/bubbles.h"
#include "game/level.h"
#include "game/player.h"
#include "game/round.h"
#include "game/session.h"
#include "media/sound.h"
#include "screens/round_screen.h"
#include "app/lifetime.h"
#include "display/display.h"
#include "media/picture.h"
#include "game/commands.h"
#include "shell/globals.h"
#include "shell/ending.h"
#include "shell/hooks.h"
#include "shell/ticks.h"
#include "sprite/sheets.h"
#include "sprite/sprite.h"
#include "test_support.h"

// --- the font: every glyph spells out its own code --------------------------------
// Row 0 of a glyph is solid (a marker), row 1 holds the code's bits from the left, the
// rest is empty; so a test can read which glyph was drawn where, and in which colour.
enum { FIRST_GLYPH = 32, LAST_GLYPH = 154, GLYPH = 8 };

inline FONT *fixture_font() {
    const int count = LAST_GLYPH - FIRST_GLYPH + 1, per_row = 16;
    const int rows = (count + per_row - 1) / per_row, pitch = GLYPH + 1;
    BITMAP *sheet = create_bitmap_ex(8, 1 + per_row * pitch, 1 + rows * pitch);
    clear_to_color(sheet, 255); // the border, which also fills the unused cells
    for (int i = 0; i < count; i++) {
        int x0 = 1 + (i % per_row) * pitch, y0 = 1 + (i / per_row) * pitch;
        rectfill(sheet, x0, y0, x0 + GLYPH - 1, y0 + GLYPH - 1, 0);
        hline(sheet, x0, y0, x0 + GLYPH - 1, 1);
        for (int bit = 0; bit < 8; bit++)
            if ((FIRST_GLYPH + i) & (1 << bit)) putpixel(sheet, x0 + bit, y0 + 1, 1);
    }
    FONT *f = grab_font_from_bitmap(sheet);
    destroy_bitmap(sheet);
    return f;
}

// The code of the glyph whose cell starts at (x, y) drawn in `rgb`, or -1 for none.
inline int glyph_at(BITMAP *bmp, int x, int y, int rgb) {
    for (int i = 0; i < GLYPH; i++)
        if (rgb_at(bmp, x + i, y) != rgb) return -1;
    int code = 0;
    for (int bit = 0; bit < 8; bit++)
        if (rgb_at(bmp, x + bit, y + 1) == rgb) code |= 1 << bit;
    return code;
}

// The codes of `count` cells from (x, y) as text.
inline std::string text_at(BITMAP *bmp, int x, int y, int rgb, int count) {
    std::string s;
    for (int i = 0; i < count; i++) {
        int c = glyph_at(bmp, x + GLYPH * i, y, rgb);
        s += c < 0 ? '?' : (char)c;
    }
    return s;
}

// --- levels ------------------------------------------------------------------------
// '#' is solid (code 1), anything else open (code 0). Missing rows and columns are open.
inline Level *fixture_level(const std::vector<std::string> &rows, int number = 1) {
    Level *level = new Level{};
    level->number = number;
    for (int r = 0; r < LEVEL_ROWS && r < (int)rows.size(); r++)
        for (int c = 0; c < LEVEL_COLUMNS && c < (int)rows[r].size(); c++)
            level->tiles[r * LEVEL_COLUMNS + c] = rows[r][c] == '#' ? TILE_SOLID : 0;
    BITMAP *tiles = create_bitmap(2 * TILE_SIZE, TILE_SIZE);
    rectfill(tiles, 0, 0, 7, 7, makecol(0, 0, 40));
    rectfill(tiles, 8, 0, 15, 7, makecol(120, 80, 40));
    level->tile_sheet = new TileSheet{tiles};
    return level;
}

inline void fixture_set_solid(Level *level, int row, int c0, int c1) {
    for (int c = c0; c <= c1; c++) level->tiles[row * LEVEL_COLUMNS + c] = TILE_SOLID;
}

// An empty field with a solid bottom row and solid side columns.
inline Level *fixture_box_level() {
    Level *level = fixture_level({});
    fixture_set_solid(level, LEVEL_ROWS - 1, 0, LEVEL_COLUMNS - 1);
    for (int r = 0; r < LEVEL_ROWS; r++) {
        fixture_set_solid(level, r, 0, 0);
        fixture_set_solid(level, r, LEVEL_COLUMNS - 1, LEVEL_COLUMNS - 1);
    }
    return level;
}

// --- sprites -----------------------------------------------------------------------
inline BITMAP *fixture_sheet(int w, int h, int colour) {
    BITMAP *b = create_bitmap(w, h);
    clear_to_color(b, colour);
    return b;
}

// A look cut by the game's sheet table for `owner`, from flat sheets of one colour at
// the table's sizes (the game loads these sheets from files).
inline Sprite *fixture_table_sprite(SheetOwner owner, int slots, int colour) {
    Sprite *s = sprite_create(slots);
    for (int i = 0; i < sheet_layout_count; i++) {
        const SheetLayout &l = sheet_layouts[i];
        if (l.owner != owner) continue;
        sprite_setup_animation(s, l.slot,
                               fixture_sheet(l.frame_count * l.frame_width, l.frame_height, colour),
                               l.frame_count, l.frame_width, l.frame_height, l.hot_x, l.hot_y);
    }
    return s;
}

// Both players' characters as the start-up builds them, through the game's own sheet
// table and PlayerSheets pairs held in memory: player one green, player two cyan.
inline void fixture_characters_make() {
    const int colours[2] = {makecol(68, 204, 68), makecol(0, 255, 204)};
    for (int i = 0; i < sheet_layout_count; i++) {
        const SheetLayout &l = sheet_layouts[i];
        if (l.owner != SHEET_PLAYER) continue;
        const int w = l.frame_count * l.frame_width, h = l.frame_height;
        *l.pair =
            new PlayerSheets{{fixture_sheet(w, h, colours[0]), fixture_sheet(w, h, colours[1])}};
    }
    for (int i = 0; i < 2; i++) players[i].sprite = sheets_build_character(i);
}

inline void fixture_characters_release() {
    for (Player &p : players) {
        sprite_destroy(p.sprite); // its mirrors; the sheets belong to the PlayerSheets
        p.sprite = nullptr;
    }
    sheets_release_characters();
}

// --- sounds: what the round plays, and the voices it gets -------------------------
struct PlayedSound {
    const SAMPLE *sample;
    int volume, pan, frequency, loop;
};

struct SoundLog {
    std::vector<PlayedSound> played;
    std::vector<const SAMPLE *> stopped;
    std::vector<int> positions_asked;         // voices handed to voice_get_position
    std::vector<int> held, went_on;           // voices held by a pause, and let go on
    std::vector<int> ended;                   // voices stopped one by one
    std::vector<std::pair<int, int>> volumes; // voice and volume set while it plays
    std::vector<std::pair<int, int>> places;  // voice and the frame it is to read next
    int mixer_holds = 0;                      // the mixer held and not let go, now
    int next_voice = 3;                       // what play_sample gives
    int position = -1;                        // what voice_get_position gives
};
inline SoundLog sound_log;

inline int fake_play_sample(const SAMPLE *s, int vol, int pan, int freq, int loop) {
    sound_log.played.push_back({s, vol, pan, freq, loop});
    return sound_log.next_voice;
}
inline void fake_stop_sample(const SAMPLE *s) {
    sound_log.stopped.push_back(s);
}
// A voice held by the library's voice_stop reads -1, as a finished one does, until
// voice_start lets it go on (seen with the ALSA driver); so does one stopped alone.
inline bool fake_voice_held_now(int voice) {
    const auto times = [voice](const std::vector<int> &calls) {
        return std::count(calls.begin(), calls.end(), voice);
    };
    return times(sound_log.held) > times(sound_log.went_on);
}
inline int fake_voice_position(int voice) {
    sound_log.positions_asked.push_back(voice);
    return fake_voice_held_now(voice) ? -1 : sound_log.position;
}
inline void fake_voice_volume(int voice, int volume) {
    sound_log.volumes.push_back({voice, volume});
}
inline void fake_voice_hold(int voice) {
    sound_log.held.push_back(voice);
}
inline void fake_voice_go_on(int voice) {
    sound_log.went_on.push_back(voice);
}
inline void fake_voice_place(int voice, int frame) {
    sound_log.places.push_back({voice, frame});
}
inline void fake_voice_end(int voice) {
    sound_log.ended.push_back(voice);
}
inline void fake_mixer_hold(bool hold) {
    sound_log.mixer_holds += hold ? 1 : -1;
}

// Every sound call of the game goes to the log above, until hooks_restore.
inline void fake_sound_install() {
    sound_reset();
    sound_log = SoundLog{};
    hooks.play_sample = fake_play_sample;
    hooks.stop_sample = fake_stop_sample;
    hooks.voice_position = fake_voice_position;
    hooks.voice_volume = fake_voice_volume;
    hooks.voice_hold = fake_voice_hold;
    hooks.voice_go_on = fake_voice_go_on;
    hooks.voice_place = fake_voice_place;
    hooks.voice_end = fake_voice_end;
    hooks.mixer_hold = fake_mixer_hold;
}
inline void fake_sound_restore() {
    sound_reset();
    hooks_restore();
}

inline int times_played(const SAMPLE *s) {
    int n = 0;
    for (const PlayedSound &p : sound_log.played) n += p.sample == s;
    return n;
}

// --- the world ----------------------------------------------------------------------
enum { GREEN = 0x44cc44, CYAN = 0x00ffcc };

// Everything the shell builds at start-up, made in memory, plus one round's state on a
// level in hand, stepped as the game's loop steps it.
class RoundFixture : public ::testing::Test {
  protected:
    RoundState round = {};
    Level *level = nullptr;
    BITMAP *frame = nullptr;
    RoundEvents events = {}; // the last step's
    std::vector<SAMPLE *> samples;

    // Sixteen frames at 8 Hz: two seconds, so the round waits 120 ticks for a jingle.
    SAMPLE *fixture_sample() {
        SAMPLE *s = create_sample(16, 0, 8, 16);
        samples.push_back(s);
        return s;
    }

    void SetUp() override {
        release_all_keys();
        fake_sound_install();

        game_font = fixture_font();
        hurry_up_sprite = fixture_table_sprite(SHEET_HURRY_UP, 1, makecol(255, 0, 0));
        banana_sprite = fixture_table_sprite(SHEET_ITEM, 1, makecol(255, 255, 0));
        bubble_look = fixture_table_sprite(SHEET_BUBBLE, BUBBLE_SLOTS, makecol(200, 200, 255));
        fixture_characters_make();
        lifetime_set_player_keys();
        session_new_game(&round, 2);
        theme_sample = fixture_sample();
        theme_fast_sample = fixture_sample();
        hurry_up_sample = fixture_sample();
        too_late_sample = fixture_sample();
        laugh_samples[0] = fixture_sample();
        laugh_samples[1] = fixture_sample();
        frame = picture_create(LOGICAL_W, LOGICAL_H);
    }

    void TearDown() override {
        if (level) level_free(level);
        level = nullptr;
        destroy_bitmap(frame);
        fixture_characters_release();
        for (Sprite *look : {hurry_up_sprite, banana_sprite, bubble_look}) sprite_destroy(look);
        hurry_up_sprite = banana_sprite = bubble_look = nullptr;
        destroy_font(game_font);
        game_font = nullptr;
        sound_reset(); // the fades give back what they hold while the samples are there
        for (SAMPLE *s : samples) destroy_sample(s);
        theme_sample = theme_fast_sample = hurry_up_sample = too_late_sample = nullptr;
        laugh_samples[0] = laugh_samples[1] = nullptr;
        fake_sound_restore();
        release_all_keys();
    }

    // The round as the game starts it, on a level in hand (the fixture frees it): the
    // characters placed by the session, the jingle waits from the loaded samples.
    void begin(Level *in_hand, int count = 2, int number = 1) {
        if (level) level_free(level);
        level = in_hand;
        round.player_count = count;
        session_setup_round(&round, number, round_jingle_waits(hurry_up_sample, too_late_sample));
    }

    // Straight into play with the characters placed; the input delay is used up unless
    // `fresh` asks for a new game's.
    void play_from(Level *in_hand, int x0, int y0, int x1 = 200, int y1 = 191, int count = 2,
                   bool fresh = false) {
        begin(in_hand, count);
        round.state = ROUND_PLAY;
        round.play_ticks = 1;
        const int x[2] = {x0, x1}, y[2] = {y0, y1};
        for (int i = 0; i < 2; i++) {
            if (!fresh) round.players[i].delay = 0;
            round.players[i].pose.x = x[i];
            round.players[i].pose.y = y[i];
            pose_set_slot(&round.players[i].pose, SLOT_WALK);
        }
    }

    // One tick as the game's loop runs it: the keys and pads read and applied, the
    // step, and the sounds it asks for played.
    void step() {
        TickCommands c = commands_read();
        commands_apply(c);
        round_step(&round, level, c, &events);
        round_events_play(&events);
    }

    void steps(int n) {
        for (int i = 0; i < n; i++) step();
    }

    // Player one laughs on this tick, with no input delay left to hold it back; the
    // laugh's play gets `voice` from the fake sound.
    void laugh_now(int voice) {
        round.players[0].delay = 0;
        sound_log.next_voice = voice;
        key[KEY_DOWN] = 1;
        step();
        key[KEY_DOWN] = 0;
    }

    // The fixture's round handed to the round screen and run by the game's loop, pass by
    // pass; the state taken back after. A round the loop saw to its end was left as the
    // game leaves it (round_end): its level is gone. The loop's own record (whether the
    // picture moves) lasts from pass to pass, as in the game.
    Loop screen_loop = {SCREEN_ROUND, SCREEN_ROUND, true, false, nullptr};
    Loop *loop_on_round() {
        if (screen_loop.on == SCREEN_END)
            screen_loop = Loop{SCREEN_ROUND, SCREEN_ROUND, true, false, frame};
        *round_screen_round() = Round{round, level, nullptr};
        return &screen_loop;
    }
    void take_back() {
        round = round_screen_round()->state;
        if (screen_loop.on == SCREEN_END) level = nullptr;
    }
    // One pass of the loop without its rest: the pending ticks, then the picture.
    void pass() {
        loop_catch_up(loop_on_round(), frame);
        take_back();
    }
    // The loop from the round's first pass, as it runs one the flow enters.
    void run_round() {
        screen_loop = Loop{SCREEN_ROUND, SCREEN_ROUND, true, false, frame};
        Loop *l = loop_on_round();
        while (l->on != SCREEN_END && !ending_requested()) loop_pass(l, frame);
        take_back();
    }
    // round_end frees the level and the buffer: the fixture makes itself a new buffer.
    void end_round() {
        Round r = Round{round, level, frame};
        round_end(&r);
        round = r.state;
        level = nullptr;
        frame = picture_create(LOGICAL_W, LOGICAL_H);
    }

    // The round's frame, composed on `frame`.
    void compose() { round_draw(&round, level, frame); }

    Pose *sprite(int i) { return &round.players[i].pose; }
    PlayerState &player(int i) { return round.players[i]; }

    int bubble_count() const { return round.bubble_count; }
    // The newest bubble, or null for none.
    Bubble *newest_bubble() {
        return round.bubble_count ? &round.bubbles[round.bubble_count - 1] : nullptr;
    }
};
