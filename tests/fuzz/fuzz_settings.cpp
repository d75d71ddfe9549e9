// fuzz_settings.cpp -- any bytes as settings.ini: every setting of the table, the display
// mode and presentation rectangle they lead to, and the players' controls
#include <cstdint>
#include <cstring>
#include <string>

#include "display/display.h"
#include "fuzz_support.h"
#include "media/sound.h"
#include "shell/settings.h"

enum { LARGEST_FAKE_SCREEN = 1024 };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz_allegro_start();
    std::string text(reinterpret_cast<const char *>(data), size);
    set_config_data(text.data(), static_cast<int>(text.size()));

    settings_read();
    GfxSettings gfx = settings_gfx();
    FUZZ_EXPECT((gfx.flags & ~(FLAG_WINDOW | FLAG_STRETCH | FLAG_2XSAI)) == 0);
    FUZZ_EXPECT(gfx.frame_cap == 0 || gfx.frame_cap == 1);
    // A text came from the file or is the row's default.
    for (int id = 0; id < SETTING_COUNT; id++) {
        const char *text = settings_text((SettingId)id);
        const char *fallback = settings_rows[id].default_text;
        if (text && (!fallback || strcmp(text, fallback) != 0)) FUZZ_EXPECT(strlen(text) <= size);
    }

    // Whatever [keys] holds, every player keeps a key the library has (never Esc) for
    // each action and a button a pad can have.
    for (int player = 0; player < 2; player++) {
        PlayerControls c = settings_controls(player);
        for (int code : {c.left, c.right, c.jump, c.laugh, c.blow})
            FUZZ_EXPECT(code > 0 && code < KEY_MAX && code != KEY_ESC);
        for (int button : {c.pad_blow, c.pad_jump})
            FUZZ_EXPECT(button >= 0 && button < MAX_JOYSTICK_BUTTONS);
    }

    // The game's own keys likewise, and the volumes stay within the library's range.
    for (SettingId id : {SETTING_PAUSE, SETTING_MUTE, SETTING_FULLSCREEN}) {
        int code = settings_number(id);
        FUZZ_EXPECT(code > 0 && code < KEY_MAX && code != KEY_ESC);
    }
    int pad_pause = settings_number(SETTING_PAD_PAUSE);
    FUZZ_EXPECT(pad_pause >= 0 && pad_pause < MAX_JOYSTICK_BUTTONS);
    for (SettingId id : {SETTING_MUSIC_VOLUME, SETTING_EFFECTS_VOLUME}) {
        int volume = settings_number(id);
        FUZZ_EXPECT(volume >= 0 && volume <= SOUND_FULL_VOLUME);
    }

    // The window the library would open has the requested size; the frame goes on it.
    bool opens = gfx.width > 0 && gfx.height > 0 && gfx.width <= LARGEST_FAKE_SCREEN &&
                 gfx.height <= LARGEST_FAKE_SCREEN;
    int screen_w = opens ? gfx.width : 0, screen_h = opens ? gfx.height : 0;
    display_configure(gfx.width, gfx.height, gfx.flags, screen_w, screen_h);
    FUZZ_EXPECT(display_mode >= DISPLAY_PLAIN && display_mode <= DISPLAY_2XSAI_STRETCHED);
    FUZZ_EXPECT((display_mode & DISPLAY_2XSAI) ? xsai_buffer != nullptr : xsai_buffer == nullptr);
    if (opens) {
        FUZZ_EXPECT(present_w > 0 && present_h > 0);
        BITMAP *fake = create_bitmap(screen_w, screen_h);
        BITMAP *frame = create_bitmap(LOGICAL_W, LOGICAL_H);
        FUZZ_EXPECT(fake && frame);
        clear_to_color(frame, makecol(255, 255, 0));
        BITMAP *saved = screen;
        screen = fake;
        present(frame);
        screen = saved;
        destroy_bitmap(frame);
        destroy_bitmap(fake);
    }
    display_release();
    return 0;
}
