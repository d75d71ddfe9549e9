// settings.cpp -- every setting of settings.ini in one table, read once at start-up
#include "shell/settings.h"

#include <allegro.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/address.h"
#include "shell/keynames.h"
#include "shell/why.h"

#ifndef PLUFFET_MEDIA_HOST
#error "PLUFFET_MEDIA_HOST, the download server asked by default, comes from the build"
#endif

const SettingRow settings_rows[SETTING_COUNT] = {
#define SETTING_ROW(id, section, key, kind, default_text) {section, key, kind, default_text},
    SETTINGS_TABLE(SETTING_ROW)
#undef SETTING_ROW
};

enum { SHOWN_VALUE_BYTES = 60 }; // a longer value is cut short in a message

// What a kind makes of a value's text: true with the value, or false when the text is
// no value of that kind. Flags are read by the library itself and take anything.
struct SettingKindRule {
    bool (*parse)(const char *text, int *number); // null: any text
    bool keeps_text;                              // the value is the text as written
    const char *refusal;                          // the words after the value, for a refused one
    // What a refused value gives instead of the default, when the default would be
    // wrong: the download server the player did not ask for, say. Null: the default.
    const char *none_instead;
};

// A whole number as C writes it (12, -5, 0x280), with nothing after it: "6 40" is no
// number, where the library's reader would take 6.
static bool parse_number(const char *text, int *number) {
    char *end = nullptr;
    errno = 0;
    long value = strtol(text, &end, 0);
    if (end == text || *end || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    *number = static_cast<int>(value);
    return true;
}

// A size a screen can show: below the 320x200 frame the picture is cut, and a side
// beyond 4096 only makes buffers of hundreds of megabytes.
static bool parse_width(const char *text, int *number) {
    return parse_number(text, number) && *number >= 320 && *number <= 4096;
}

static bool parse_height(const char *text, int *number) {
    return parse_number(text, number) && *number >= 200 && *number <= 4096;
}

// A host name or address with its port; anything else could change the path asked for.
static bool parse_host(const char *text, int *) {
    if (!*text) return false;
    for (const unsigned char *c = (const unsigned char *)text; *c; c++)
        if (!address_server_char(*c)) return false;
    return true;
}

// A key of a player, by name; Esc belongs to no player.
static bool parse_key(const char *text, int *number) {
    *number = keyname_code(text);
    return *number > 0;
}

static_assert(MAX_JOYSTICK_BUTTONS == 32, "the refusal below names the buttons 0 to 31");

// A button number: decimal digits only, within the library's buttons of a pad.
static bool parse_button(const char *text, int *number) {
    size_t digits = strspn(text, "0123456789");
    if (digits == 0 || digits > 2 || text[digits]) return false;
    *number = atoi(text);
    return *number < MAX_JOYSTICK_BUTTONS;
}

// A volume: decimal digits only, 0 to 255, the library's range.
static bool parse_volume(const char *text, int *number) {
    size_t digits = strspn(text, "0123456789");
    if (digits == 0 || digits > 3 || text[digits]) return false;
    *number = atoi(text);
    return *number <= 255;
}

// A UDP port a game is hosted on.
static bool parse_port(const char *text, int *number) {
    return address_port(text, number);
}

// How a game on two machines waits for the other's commands: by name, as the
// network core numbers the modes.
static bool parse_net_mode(const char *text, int *number) {
    static const char *const modes[] = {"rollback", "lockstep"};
    for (int i = 0; i < 2; i++)
        if (strcasecmp(text, modes[i]) == 0) {
            *number = i;
            return true;
        }
    return false;
}

// Ticks the lockstep mode holds this machine's commands back: at least one, at most a
// quarter of a second; "auto" (0) has the round trip the link measures choose them.
static bool parse_delay(const char *text, int *number) {
    if (strcasecmp(text, "auto") == 0) {
        *number = SETTINGS_DELAY_AUTO;
        return true;
    }
    size_t digits = strspn(text, "0123456789");
    if (digits == 0 || digits > 2 || text[digits]) return false;
    *number = atoi(text);
    return *number >= 1 && *number <= 15;
}

// Indexed by SettingKind.
static const SettingKindRule setting_kinds[] = {
    {parse_number, false, "is no whole number", nullptr},                   // SETTING_NUMBER
    {nullptr, false, nullptr, nullptr},                                     // SETTING_FLAG
    {nullptr, true, nullptr, nullptr},                                      // SETTING_TEXT
    {parse_host, true, "is no host name (letters, digits and . - _ : [ ])", // SETTING_HOST
     "nothing is fetched"},
    {parse_width, false, "is no width a screen shows (320 to 4096)", nullptr},   // SETTING_WIDTH
    {parse_height, false, "is no height a screen shows (200 to 4096)", nullptr}, // SETTING_HEIGHT
    {parse_key, false, "names no key a player can have", nullptr},               // SETTING_KEY
    {parse_button, false, "is no pad button (0 to 31)", nullptr},                // SETTING_BUTTON
    {parse_volume, false, "is no volume (0 to 255)", nullptr},                   // SETTING_VOLUME
    {parse_port, false, "is no port (1 to 65535)", nullptr},                     // SETTING_PORT
    {parse_net_mode, false, "is no mode (rollback or lockstep)", nullptr},       // SETTING_MODE
    {parse_delay, false, "is no input delay (auto, or 1 to 15 ticks)", nullptr}, // SETTING_DELAY
};
static_assert(sizeof setting_kinds / sizeof setting_kinds[0] == SETTING_KIND_COUNT,
              "every kind of setting has its rule");

struct SettingValue {
    int number;
    bool has_text;
    std::string text;
};

// Each row's default, as the game has it before settings.ini is read.
static SettingValue default_value(const SettingRow &row) {
    SettingValue v = {0, row.default_text != nullptr, row.default_text ? row.default_text : ""};
    const SettingKindRule &rule = setting_kinds[row.kind];
    if (rule.parse && row.default_text)
        rule.parse(row.default_text, &v.number);
    else if (row.default_text)
        v.number = atoi(row.default_text);
    return v;
}

static SettingValue *default_values() {
    static SettingValue values[SETTING_COUNT];
    for (int i = 0; i < SETTING_COUNT; i++) values[i] = default_value(settings_rows[i]);
    return values;
}
static SettingValue *const setting_values = default_values();

// The value as it can be shown on one line of a terminal, cut short when long.
static std::string shown(const char *value) {
    return why_shown(value, SHOWN_VALUE_BYTES);
}

std::string settings_path() {
    char *real = realpath("settings.ini", nullptr);
    if (!real) return "settings.ini";
    std::string path = why_shown(real); // a folder's name may hold a newline
    free(real);
    return path;
}

static void complain(const SettingRow &row, const char *value) {
    const SettingKindRule &rule = setting_kinds[row.kind];
    std::string instead = rule.none_instead ? rule.none_instead : "keeping ";
    if (!rule.none_instead) instead += row.default_text;
    fprintf(stderr, "%s: [%s] %s = \"%s\" %s; %s\n", settings_path().c_str(), row.section, row.key,
            shown(value).c_str(), rule.refusal, instead.c_str());
}

// The value of one row; *given is set when the file gives one the kind takes.
static SettingValue read_value(const SettingRow &row, bool *given) {
    SettingValue v = default_value(row);
    const SettingKindRule &rule = setting_kinds[row.kind];
    *given = false;
    if (row.kind == SETTING_FLAG) {
        v.number = get_config_int(row.section, row.key, v.number) != 0;
        return v;
    }
    const char *text = get_config_string(row.section, row.key, nullptr);
    if (!text) return v; // missing, or written without a value
    if (rule.parse && !rule.parse(text, &v.number)) {
        complain(row, text);
        v = default_value(row);
        if (rule.none_instead) v = SettingValue{0, false, ""};
        return v;
    }
    if (rule.keeps_text) {
        v.has_text = true;
        v.text = text;
    }
    *given = true;
    return v;
}

// Whose command a key or button row is: a player's ("p1_", "p2_") or the game's.
enum { OWNER_GAME = 2 };
static int setting_owner(const SettingRow &row) {
    if (strncmp(row.key, "p1_", 3) == 0) return 0;
    if (strncmp(row.key, "p2_", 3) == 0) return 1;
    return OWNER_GAME;
}

static bool is_control(const SettingRow &row) {
    return row.kind == SETTING_KEY || row.kind == SETTING_BUTTON;
}

// The first row of those `counted` whose key or button `id` would share if it had
// `value`: the same value of the same kind, for the same player or with the game. The
// two players may share.
static int setting_clash(int id, int value, const bool counted[]) {
    const SettingRow &row = settings_rows[id];
    for (int other = 0; other < SETTING_COUNT; other++) {
        const SettingRow &o = settings_rows[other];
        if (other == id || !counted[other] || o.kind != row.kind) continue;
        if (setting_values[other].number != value) continue;
        int a = setting_owner(row), b = setting_owner(o);
        if (a == b || a == OWNER_GAME || b == OWNER_GAME) return other;
    }
    return -1;
}

// Keys the screens take for themselves. Any key goes on from the title (Enter the one
// players use), 1 and 2 choose the players, and the menu moves and chooses with its
// own: the mute and full-screen keys never reach the screens, so they may not be
// these. The menu's key opens the menu and nothing else, so it is nobody's.
static const struct {
    int code;
    const char *what;
    bool every_key; // refused for every key entry, not only mute and full screen
} screen_keys[] = {{KEY_ENTER, "the key that starts a game", false},
                   {KEY_1, "the key that chooses one player", false},
                   {KEY_2, "the key that chooses two players", false},
                   {KEY_UP, "the key that moves up the menu", false},
                   {KEY_DOWN, "the key that moves down the menu", false},
                   {KEY_SPACE, "a key that chooses in the menu", false},
                   {KEY_BACKSPACE, "the key that goes back in the menu", false},
                   {KEY_F1, "the key that opens the menu", true}};
// The entries of the loop's own commands (the command table's loop_only rows; a test
// holds the two together).
static const SettingId screen_filtered[] = {SETTING_MUTE, SETTING_FULLSCREEN};

// What a screen key the entry `id` would take from the screens with `value` is for;
// null for none.
static const char *setting_screen_clash(int id, int value) {
    if (settings_rows[id].kind != SETTING_KEY) return nullptr;
    bool filtered = false;
    for (SettingId f : screen_filtered) filtered = filtered || f == id;
    for (const auto &k : screen_keys)
        if (value == k.code && (filtered || k.every_key)) return k.what;
    return nullptr;
}

SettingsClash settings_clash(SettingId id, int value) {
    bool every[SETTING_COUNT];
    for (bool &b : every) b = true;
    SettingsClash clash = {-1, setting_screen_clash(id, value)};
    if (!clash.what) clash.other = setting_clash(id, value, every);
    return clash;
}

// Each key and button has one meaning. The entries left at their defaults, which never
// share, are placed first; then each one the file gives, in the table's order, unless
// another command already has its key. A refused entry keeps its default, or has no
// key at all when another entry the file gives has taken that too.
static void settings_one_meaning(const bool given[]) {
    bool accepted[SETTING_COUNT] = {};
    for (int pass = 0; pass < 2; pass++) {
        for (int id = 0; id < SETTING_COUNT; id++) {
            const SettingRow &row = settings_rows[id];
            if (!is_control(row) || given[id] != (pass == 1)) continue;
            if (const char *what = setting_screen_clash(id, setting_values[id].number)) {
                fprintf(stderr, "%s: [%s] %s = \"%s\" is %s on the screens; keeping %s\n",
                        settings_path().c_str(), row.section, row.key,
                        shown(get_config_string(row.section, row.key, "")).c_str(), what,
                        row.default_text);
                setting_values[id] = default_value(row);
            }
            int other = setting_clash(id, setting_values[id].number, accepted);
            if (other >= 0) {
                const char *text = get_config_string(row.section, row.key, "");
                setting_values[id] = default_value(row);
                bool taken = setting_clash(id, setting_values[id].number, accepted) >= 0 &&
                             row.kind == SETTING_KEY;
                if (taken) setting_values[id].number = 0;
                fprintf(stderr, "%s: [%s] %s = \"%s\" is [%s] %s's too; %s %s\n",
                        settings_path().c_str(), row.section, row.key, shown(text).c_str(),
                        settings_rows[other].section, settings_rows[other].key,
                        taken ? "no key, since another entry has" : "keeping", row.default_text);
            }
            accepted[id] = true;
        }
    }
}

// Each setting as the file holds it now, as the writer would write it: what was read (or
// its default), until the menu's options write the file.
static std::string saved_texts[SETTING_COUNT];

void settings_mark_saved() {
    for (int i = 0; i < SETTING_COUNT; i++) saved_texts[i] = settings_value_text(SettingId(i));
}

bool settings_changed(SettingId id) {
    return settings_value_text(id) != saved_texts[id];
}

void settings_read() {
    bool given[SETTING_COUNT];
    for (int i = 0; i < SETTING_COUNT; i++)
        setting_values[i] = read_value(settings_rows[i], &given[i]);
    settings_one_meaning(given);
    settings_mark_saved();
}

// What the library reads when settings.ini cannot be: always there, always empty, and
// anything written to it goes nowhere. An empty configuration given as data before the
// library starts has no file name, and allegro_init, which reads its file again, then
// crashes on that.
static const char NO_SETTINGS_FILE[] = "/dev/null";

// The UTF-8 byte-order mark some editors start a text file with: the library would take
// it for part of the first line, so the first section's name, and the section with it,
// would be lost.
static const char BYTE_ORDER_MARK[] = "\xef\xbb\xbf";
enum { BYTE_ORDER_MARK_BYTES = 3 };

// Reads a file of at most SETTINGS_MOST_BYTES that starts with the mark, and has the
// library take its text after the mark before the file's own. The file stays the
// library's file (allegro_init reads it again by its name).
static void settings_skip_mark(FILE *file, const char *path) {
    std::string text(SETTINGS_MOST_BYTES, '\0');
    text.resize(fread(&text[0], 1, text.size(), file));
    set_config_file(path);
    override_config_data(text.data() + BYTE_ORDER_MARK_BYTES,
                         static_cast<int>(text.size() - BYTE_ORDER_MARK_BYTES));
}

void settings_use_file(const char *path) {
    override_config_file(nullptr); // a file read before, with its mark
    struct stat st;
    const char *why = nullptr;
    FILE *file = nullptr;
    char start[BYTE_ORDER_MARK_BYTES] = {};
    size_t started = 0;
    if (stat(path, &st) != 0) {
        // Nothing there at all is no fault; a link that leads nowhere or round in a
        // loop is.
        if (errno != ENOENT || lstat(path, &st) == 0) why = strerror(errno);
    } else if (S_ISDIR(st.st_mode)) {
        why = "it is a folder";
    } else if (!S_ISREG(st.st_mode)) {
        why = "it is not a plain file"; // a FIFO would hold the game until it is written
    } else if (st.st_size > SETTINGS_MOST_BYTES) {
        why = "it is larger than 1 MB";
    } else if (!(file = fopen(path, "rb"))) {
        why = strerror(errno);
    } else if ((started = fread(start, 1, sizeof start, file)) > 0 && start[0] == '\0') {
        // A file the system filled with zeros after a crash, say: no text at all.
        why = "it starts with a NUL byte, as no text does";
    }
    const bool marked = started == BYTE_ORDER_MARK_BYTES &&
                        memcmp(start, BYTE_ORDER_MARK, BYTE_ORDER_MARK_BYTES) == 0;
    if (!why && marked) {
        rewind(file);
        settings_skip_mark(file, path);
    } else if (!why) {
        set_config_file(path);
    }
    if (file) fclose(file);
    if (!why) return;
    fprintf(stderr, "Pluffet: %s cannot be read (%s); playing with the default settings\n",
            settings_path().c_str(), why);
    set_config_file(NO_SETTINGS_FILE);
}

int settings_number(SettingId id) {
    return setting_values[id].number;
}

void settings_set_number(SettingId id, int value) {
    setting_values[id].number = value;
}

void settings_set_default(SettingId id) {
    setting_values[id] = default_value(settings_rows[id]);
}

std::string settings_value_text(SettingId id) {
    const SettingRow &row = settings_rows[id];
    const SettingValue &v = setting_values[id];
    static const char *const modes[] = {"rollback", "lockstep"};
    switch (row.kind) {
    case SETTING_TEXT:
    case SETTING_HOST:
        return v.text;
    case SETTING_KEY: {
        const char *name = keyname_of(v.number);
        return name ? name : "";
    }
    case SETTING_MODE:
        return modes[v.number ? 1 : 0];
    case SETTING_FLAG:
        return v.number ? "1" : "0";
    case SETTING_DELAY:
        return v.number == SETTINGS_DELAY_AUTO ? "auto" : std::to_string(v.number);
    default:
        return std::to_string(v.number);
    }
}

const char *settings_text(SettingId id) {
    return setting_values[id].has_text ? setting_values[id].text.c_str() : nullptr;
}

GfxSettings settings_gfx() {
    GfxSettings gfx;
    gfx.width = settings_number(SETTING_GFX_WIDTH);
    gfx.height = settings_number(SETTING_GFX_HEIGHT);
    gfx.flags = (settings_number(SETTING_GFX_2XSAI) ? FLAG_2XSAI : 0) |
                (settings_number(SETTING_GFX_STRETCH) ? FLAG_STRETCH : 0) |
                (settings_number(SETTING_GFX_WINDOW) ? FLAG_WINDOW : 0);
    gfx.frame_cap = settings_number(SETTING_GFX_FRAME_CAP);
    return gfx;
}

// Each control of a player, with the rows of player one and player two.
struct ControlSetting {
    int PlayerControls::*field;
    SettingId rows[2];
};
static const ControlSetting control_settings[] = {
    {&PlayerControls::left, {SETTING_P1_LEFT, SETTING_P2_LEFT}},
    {&PlayerControls::right, {SETTING_P1_RIGHT, SETTING_P2_RIGHT}},
    {&PlayerControls::jump, {SETTING_P1_JUMP, SETTING_P2_JUMP}},
    {&PlayerControls::laugh, {SETTING_P1_LAUGH, SETTING_P2_LAUGH}},
    {&PlayerControls::blow, {SETTING_P1_BLOW, SETTING_P2_BLOW}},
    {&PlayerControls::pad_blow, {SETTING_P1_PAD_BLOW, SETTING_P2_PAD_BLOW}},
    {&PlayerControls::pad_jump, {SETTING_P1_PAD_JUMP, SETTING_P2_PAD_JUMP}},
};

PlayerControls settings_controls(int player) {
    PlayerControls controls = {};
    for (const ControlSetting &c : control_settings)
        controls.*c.field = settings_number(c.rows[player]);
    return controls;
}
