// test_settings.cpp -- the settings table: the display keys, the players' controls, and
// every setting in the game's documentation
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "display/display.h"
#include "shell/keynames.h"
#include "shell/settings.h"
#include "test_support.h"

namespace {

// What the settings printed, a line each.
std::vector<std::string> stderr_lines(const std::string &err) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(err.substr(at, end - at));
    return lines;
}

// One line for each complaint, in order, each holding its piece.
void expect_complaints(const std::string &err, const std::vector<std::string> &complaints) {
    std::vector<std::string> lines = stderr_lines(err);
    ASSERT_EQ(lines.size(), complaints.size()) << err;
    for (size_t i = 0; i < lines.size(); i++)
        EXPECT_NE(lines[i].find(complaints[i]), std::string::npos) << lines[i];
}

// The path with every link resolved, as the system gives it.
std::string real_path(const std::string &path) {
    char buf[PATH_MAX];
    return realpath(path.c_str(), buf) ? buf : path;
}

struct SettingsCase {
    const char *name;
    const char *text; // null: no settings.ini at all
    int width, height, flags;
    int frame_cap = 0;
    std::vector<std::string> refused = {}; // the entries named on stderr
};

const std::vector<std::string> BOTH = {"[gfx] width = ", "[gfx] height = "};

const SettingsCase settings_cases[] = {
    {"NoFile", nullptr, 768, 544, FLAG_WINDOW},
    {"NoGfxSection", "[sound]\ndigi_card = 0\n", 768, 544, FLAG_WINDOW},
    {"EmptyFile", "", 768, 544, FLAG_WINDOW},
    {"AllSet",
     "[gfx]\nwidth = 1280\nheight = 1024\nwindow = 0\nstretch = 1\n2xSAI = 1\nframe_cap = 1\n",
     1280, 1024, FLAG_STRETCH | FLAG_2XSAI, 1},
    {"NegativeFlagsCountAsOn", "[gfx]\nwindow = -1\nstretch = -5\n2xSAI = -2\nframe_cap = -3\n",
     768, 544, FLAG_WINDOW | FLAG_STRETCH | FLAG_2XSAI, 1},
    // A size that is no number, or one no screen shows, keeps the default with a line.
    {"NonNumbersKeepTheDefaultSize",
     "[gfx]\nwidth = wide\nheight = tall\nwindow = yes\nframe_cap = on\n", 768, 544, 0, 0, BOTH},
    {"NegativeSizesKeepTheDefault", "[gfx]\nwidth = -320\nheight = -200\n", 768, 544, FLAG_WINDOW,
     0, BOTH},
    {"SmallestWidthLargestHeight", "[gfx]\nwidth = 320\nheight = 4096\n", 320, 4096, FLAG_WINDOW},
    {"LargestWidthSmallestHeight", "[gfx]\nwidth = 4096\nheight = 200\n", 4096, 200, FLAG_WINDOW},
    {"OnePastTheSmallest", "[gfx]\nwidth = 319\nheight = 199\n", 768, 544, FLAG_WINDOW, 0, BOTH},
    {"OnePastTheLargest", "[gfx]\nwidth = 4097\nheight = 4097\n", 768, 544, FLAG_WINDOW, 0, BOTH},
    {"OneByOne", "[gfx]\nwidth = 1\nheight = 1\n", 768, 544, FLAG_WINDOW, 0, BOTH},
    {"JunkAfterTheNumber", "[gfx]\nwidth = 640 400\nheight = 400x\n", 768, 544, FLAG_WINDOW, 0,
     BOTH},
    {"CNotation", "[gfx]\nwidth = 0x280\nheight = 0620\n", 640, 400, FLAG_WINDOW},
    {"KeysOutsideGfxIgnored", "width = 100\n[other]\nheight = 50\n", 768, 544, FLAG_WINDOW},
};

void PrintTo(const SettingsCase &c, std::ostream *os) {
    *os << c.name;
}

class SettingsRead : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsRead, GivesSizesAndFlags) {
    const SettingsCase &c = GetParam();
    ScratchDir dir;
    if (c.text) dir.write("settings.ini", c.text);
    set_config_file("settings.ini");
    testing::internal::CaptureStderr();
    settings_read();
    const std::string said = testing::internal::GetCapturedStderr();
    // Each size refused says so in a line of its own, naming its entry.
    for (const char *entry : {"[gfx] width = ", "[gfx] height = "})
        EXPECT_EQ(said.find(entry) != std::string::npos,
                  std::find(c.refused.begin(), c.refused.end(), std::string(entry)) !=
                      c.refused.end())
            << said;
    GfxSettings gfx = settings_gfx();
    EXPECT_EQ(gfx.width, c.width);
    EXPECT_EQ(gfx.height, c.height);
    EXPECT_EQ(gfx.flags, c.flags);
    EXPECT_EQ(gfx.frame_cap, c.frame_cap);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsRead, testing::ValuesIn(settings_cases),
                         [](const testing::TestParamInfo<SettingsCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

// --- the [keys] section ---------------------------------------------------------------

namespace {

// The game's default keys by name, with their scancodes as the library numbers them.
struct NamedKey {
    const char *name;
    int code;
};
const NamedKey default_key_names[] = {
    {"LEFT", 82}, {"RIGHT", 83}, {"UP", 84}, {"DOWN", 85}, {"RSHIFT", 116},
    {"A", 1},     {"D", 4},      {"W", 23},  {"S", 19},    {"LCONTROL", 117},
};

TEST(KeyNames, EveryDefaultKeyInAnyCase) {
    for (const NamedKey &k : default_key_names) {
        EXPECT_EQ(keyname_code(k.name), k.code) << k.name;
        std::string lower = k.name, mixed = k.name;
        for (char &c : lower) c = (char)tolower(c);
        mixed[0] = (char)tolower(mixed[0]);
        EXPECT_EQ(keyname_code(lower.c_str()), k.code) << lower;
        EXPECT_EQ(keyname_code(mixed.c_str()), k.code) << mixed;
    }
}

TEST(KeyNames, OtherNamesFromTheLibrary) {
    const NamedKey others[] = {{"space", KEY_SPACE}, {"ENTER", KEY_ENTER},
                               {"PgDn", KEY_PGDN},   {"0_pad", KEY_0_PAD},
                               {"1", KEY_1},         {"F12", KEY_F12},
                               {"altgr", KEY_ALTGR}, {"capslock", KEY_CAPSLOCK}};
    for (const NamedKey &k : others) EXPECT_EQ(keyname_code(k.name), k.code) << k.name;
}

// Every key the library has, but Esc, can be named, and by one name only.
TEST(KeyNames, EveryKeyButEscHasAName) {
    for (int code = 1; code < KEY_MAX; code++) {
        const char *name = keyname_of(code);
        if (code == KEY_ESC) {
            EXPECT_EQ(name, nullptr);
            continue;
        }
        ASSERT_NE(name, nullptr) << code;
        EXPECT_EQ(keyname_code(name), code) << name;
    }
}

TEST(KeyNames, UnknownNamesAndEscGiveNoKey) {
    std::string long_name(5000, 'A');
    const char *unknown[] = {"ESC",
                             "esc",
                             "Escape",
                             "",
                             " ",
                             "KEY_LEFT",
                             "LEFTX",
                             "LEF",
                             "MAX",
                             "MODIFIERS",
                             "82",
                             "-1",
                             "\xc3\xa9",
                             "L\xc3\xa9"
                             "FT",
                             "LEFT ",
                             " LEFT",
                             long_name.c_str()};
    for (const char *name : unknown) EXPECT_EQ(keyname_code(name), 0) << name;
}

struct KeysCase {
    const char *name;
    const char *text;
    PlayerControls one, two;
    std::vector<std::string> complaints; // pieces of the stderr lines, one line each
};

const PlayerControls first = {82, 83, 84, 85, 116, 0, 1};
const PlayerControls second = {1, 4, 23, 19, 117, 0, 1};

const KeysCase keys_cases[] = {
    {"NoSection", "[gfx]\nwidth = 640\n", first, second, {}},
    {"EveryEntry",
     "[keys]\np1_left = j\np1_right = L\np1_jump = I\np1_laugh = k\np1_blow = space\n"
     "p1_pad_blow = 2\np1_pad_jump = 3\np2_left = LEFT\np2_right = RIGHT\np2_jump = UP\n"
     "p2_laugh = DOWN\np2_blow = Enter\np2_pad_blow = 31\np2_pad_jump = 0\n",
     {KEY_J, KEY_L, KEY_I, KEY_K, KEY_SPACE, 2, 3},
     {KEY_LEFT, KEY_RIGHT, KEY_UP, KEY_DOWN, KEY_ENTER, 31, 0},
     {}},
    {"MissingEntriesKeepDefaults",
     "[keys]\np2_blow = RCONTROL\n",
     first,
     {1, 4, 23, 19, KEY_RCONTROL, 0, 1},
     {}},
    {"UnknownNameKeepsDefault",
     "[keys]\np2_left = NOSUCHKEY\np1_right = pgdn\n",
     {82, KEY_PGDN, 84, 85, 116, 0, 1},
     second,
     {"[keys] p2_left = \"NOSUCHKEY\""}},
    {"EscRefused", "[keys]\np1_blow = ESC\n", first, second, {"[keys] p1_blow = \"ESC\""}},
    // The library's reader takes an entry without a value for a missing one.
    {"EmptyValueIsMissing", "[keys]\np1_left =\n", first, second, {}},
    {"ButtonsOutOfRange",
     "[keys]\np1_pad_blow = 32\np1_pad_jump = -1\np2_pad_blow = 1x\np2_pad_jump = 100\n",
     first,
     second,
     {"[keys] p1_pad_blow = \"32\"", "[keys] p1_pad_jump = \"-1\"", "[keys] p2_pad_blow = \"1x\"",
      "[keys] p2_pad_jump = \"100\""}},
    {"ButtonNamedAsKey",
     "[keys]\np1_pad_jump = UP\np1_jump = 4\n",
     {82, 83, KEY_4, 85, 116, 0, 1},
     second,
     {"[keys] p1_pad_jump = \"UP\""}},
    {"OddBytesShownEscaped",
     "[keys]\np1_left = \xc3\xa9\x01\"\n",
     first,
     second,
     {"[keys] p1_left = \"\\xe9\\x01\\x22\""}}, // the reader's UTF-8 to one byte
    // One meaning per key: an entry that gives a command a key another command of
    // the same player, or of the game, already has keeps its default.
    {"TwoCommandsOfOnePlayer",
     "[keys]\np1_jump = LEFT\n",
     first,
     second,
     {"[keys] p1_jump = \"LEFT\" is [keys] p1_left's too; keeping UP"}},
    {"PlayerCommandOnAGameKey",
     "[keys]\np1_jump = P\n",
     first,
     second,
     {"[keys] p1_jump = \"P\" is [keys] pause's too; keeping UP"}},
    {"BothWrittenTheLaterKeepsItsDefault",
     "[keys]\np2_left = x\np2_right = X\n",
     first,
     {KEY_X, 4, 23, 19, 117, 0, 1},
     {"[keys] p2_right = \"X\" is [keys] p2_left's too; keeping D"}},
    {"PlayersShareKeysAndButtons",
     "[keys]\np2_left = LEFT\np2_jump = UP\np1_pad_blow = 5\np2_pad_blow = 5\n",
     {82, 83, 84, 85, 116, 5, 1},
     {KEY_LEFT, 4, KEY_UP, 19, 117, 5, 1},
     {}},
    {"ButtonOfTwoCommandsOfOnePlayer",
     "[keys]\np1_pad_jump = 0\n",
     first,
     second,
     {"[keys] p1_pad_jump = \"0\" is [keys] p1_pad_blow's too; keeping 1"}},
    // Its default taken by another entry the file gives, a refused entry has no key.
    {"DefaultTakenLeavesNoKey",
     "[keys]\np1_left = UP\np1_jump = P\n",
     {KEY_UP, 83, 0, 85, 116, 0, 1},
     second,
     {"[keys] p1_jump = \"P\" is [keys] pause's too; no key"}},
};

void PrintTo(const KeysCase &c, std::ostream *os) {
    *os << c.name;
}

class SettingsKeys : public testing::TestWithParam<KeysCase> {};

// Reads the whole file, as start-up does, and gives both players' controls.
void read_controls(PlayerControls controls[2]) {
    settings_read();
    for (int player = 0; player < 2; player++) controls[player] = settings_controls(player);
}

void expect_controls(const PlayerControls &got, const PlayerControls &want, int player) {
    const int g[] = {got.left, got.right,    got.jump,    got.laugh,
                     got.blow, got.pad_blow, got.pad_jump};
    const int w[] = {want.left, want.right,    want.jump,    want.laugh,
                     want.blow, want.pad_blow, want.pad_jump};
    for (int i = 0; i < 7; i++) EXPECT_EQ(g[i], w[i]) << "player " << player + 1 << " entry " << i;
}

TEST_P(SettingsKeys, ReadsNamesAndButtonsKeepsDefaultsOnBadValues) {
    const KeysCase &c = GetParam();
    ScratchDir dir;
    dir.write("settings.ini", c.text);
    set_config_file("settings.ini");
    PlayerControls controls[2];
    testing::internal::CaptureStderr();
    read_controls(controls);
    std::string err = testing::internal::GetCapturedStderr();
    expect_controls(controls[0], c.one, 0);
    expect_controls(controls[1], c.two, 1);

    std::vector<std::string> lines = stderr_lines(err);
    ASSERT_EQ(lines.size(), c.complaints.size()) << err;
    // Each line starts with the settings file's full path.
    std::string prefix = real_path(dir.file("settings.ini")) + ": ";
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_NE(lines[i].find(c.complaints[i]), std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].rfind(prefix, 0), 0u) << lines[i];
    }
}

// The installed game's launcher links settings.ini from the player's config folder:
// a message names the file the player edits, not the link.
TEST(SettingsKeysLinked, MessageNamesTheLinkedFile) {
    ScratchDir dir;
    dir.write("config/pluffet/settings.ini", "[keys]\np1_blow = NOSUCHKEY\n");
    ASSERT_EQ(
        symlink(dir.file("config/pluffet/settings.ini").c_str(), dir.file("settings.ini").c_str()),
        0);
    set_config_file("settings.ini");
    PlayerControls controls[2];
    testing::internal::CaptureStderr();
    read_controls(controls);
    std::string err = testing::internal::GetCapturedStderr();
    std::string prefix = real_path(dir.file("config/pluffet/settings.ini")) + ": [keys] p1_blow";
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsKeys, testing::ValuesIn(keys_cases),
                         [](const testing::TestParamInfo<KeysCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(SettingsKeysLong, LongValueMakesOneShortLine) {
    ScratchDir dir;
    dir.write("settings.ini", "[keys]\np1_jump = " + std::string(20000, 'Q') + "\n");
    set_config_file("settings.ini");
    PlayerControls controls[2];
    testing::internal::CaptureStderr();
    read_controls(controls);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(controls[0].jump, KEY_UP);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    // Short besides the file's path at its start.
    EXPECT_LT(err.size() - real_path(dir.file("settings.ini")).size(), 200u) << err;
}

} // namespace

// --- the other rows ---------------------------------------------------------------------

namespace {

TEST(SettingsTable, TextsAndNumbersOfTheDownloadAndThePads) {
    use_settings("[curl]\nhost = 127.0.0.1:8080\nproxy = proxy.example.net\nproxyport = 3128\n"
                 "[joystick]\njoystick_device_1 = /tmp/pad\n");
    EXPECT_STREQ(settings_text(SETTING_CURL_HOST), "127.0.0.1:8080");
    EXPECT_STREQ(settings_text(SETTING_CURL_PROXY), "proxy.example.net");
    EXPECT_EQ(settings_number(SETTING_CURL_PROXYPORT), 3128);
    EXPECT_EQ(settings_text(SETTING_JOYSTICK_DEVICE_0), nullptr);
    EXPECT_STREQ(settings_text(SETTING_JOYSTICK_DEVICE_1), "/tmp/pad");

    // Without them: the host the game was built with, no proxy, the usual port.
    use_settings("[curl]\nhost =\n");
    EXPECT_STREQ(settings_text(SETTING_CURL_HOST), settings_rows[SETTING_CURL_HOST].default_text);
    EXPECT_NE(settings_text(SETTING_CURL_HOST), nullptr);
    EXPECT_EQ(settings_text(SETTING_CURL_PROXY), nullptr);
    EXPECT_EQ(settings_number(SETTING_CURL_PROXYPORT), 0);
    EXPECT_EQ(settings_text(SETTING_JOYSTICK_DEVICE_1), nullptr);
}

// --- every row in the documentation -----------------------------------------------------

std::vector<std::string> file_lines(const std::string &relative) {
    std::ifstream f(source_path(relative));
    EXPECT_TRUE(f.good()) << relative;
    std::vector<std::string> lines;
    for (std::string line; std::getline(f, line);) lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string &s) {
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

std::string section_name(const SettingRow &row) {
    return std::string("[") + row.section + "]";
}

// The README's table of settings: a row that starts with the section names the key.
TEST(SettingsDocs, EveryRowIsInTheReadmeTable) {
    std::vector<std::string> lines = file_lines("README.md");
    for (const SettingRow &row : settings_rows) {
        std::string start = "| `" + section_name(row) + "` |",
                    key = std::string("`") + row.key + "`";
        bool found = false;
        for (const std::string &line : lines)
            found = found || (line.rfind(start, 0) == 0 && line.find(key) != std::string::npos);
        EXPECT_TRUE(found) << section_name(row) << " " << row.key;
    }
}

// Where the shipped settings.ini chooses other than the code's default, on purpose: the
// frame cap is on for players, whose machines then stay cool.
struct ShippedChoice {
    const char *key, *value;
};
const ShippedChoice shipped_choices[] = {{"frame_cap", "1"}};

const char *shipped_value(const SettingRow &row) {
    for (const ShippedChoice &c : shipped_choices)
        if (std::string(c.key) == row.key) return c.value;
    return row.default_text;
}

// The shipped settings.ini: each key in its own section, given or commented out, with its
// default where it has one the file can show (the host is the build's choice), or the
// value chosen above.
TEST(SettingsDocs, EveryRowIsInTheShippedSettingsWithItsDefault) {
    std::vector<std::string> lines = file_lines("settings.ini");
    for (const SettingRow &row : settings_rows) {
        std::string section, value;
        bool found = false;
        for (const std::string &raw : lines) {
            std::string line = trimmed(raw);
            if (!line.empty() && line[0] == '[') section = line;
            if (section != section_name(row) || line.empty()) continue;
            if (line[0] == '#') line = trimmed(line.substr(1));
            size_t equals = line.find('=');
            if (equals == std::string::npos || trimmed(line.substr(0, equals)) != row.key) continue;
            found = true;
            value = trimmed(line.substr(equals + 1));
        }
        EXPECT_TRUE(found) << section_name(row) << " " << row.key;
        if (found && row.kind != SETTING_TEXT) {
            EXPECT_EQ(value, shipped_value(row)) << row.key;
        }
    }
}

// The manual page names each setting in bold, with its section: ".B [gfx] width".
TEST(SettingsDocs, EveryRowIsInTheManualPage) {
    std::vector<std::string> lines = file_lines("packaging/pluffet.6");
    for (const SettingRow &row : settings_rows) {
        std::string named = ".B " + section_name(row) + " " + row.key;
        bool found = false;
        for (const std::string &line : lines) found = found || trimmed(line) == named;
        EXPECT_TRUE(found) << named;
    }
}

// The settings fuzzer's dictionary holds every section and key as a word.
TEST(SettingsDocs, EveryRowIsInTheFuzzerDictionary) {
    std::vector<std::string> lines = file_lines("tests/fuzz/settings.dict");
    auto listed = [&](const std::string &word) {
        return std::find(lines.begin(), lines.end(), "\"" + word + "\"") != lines.end();
    };
    for (const SettingRow &row : settings_rows) {
        EXPECT_TRUE(listed(section_name(row))) << section_name(row);
        EXPECT_TRUE(listed(row.key)) << row.key;
    }
}

} // namespace

// --- the game's keys and the volumes -----------------------------------------------------

namespace {

struct GameRowsCase {
    const char *name;
    const char *text;
    int pause, mute, fullscreen, pad_pause, music, effects;
    std::vector<std::string> complaints; // one line each, in the table's order
};

const GameRowsCase game_rows_cases[] = {
    {"Defaults", "", KEY_P, KEY_M, KEY_F11, 7, 255, 255, {}},
    {"Remapped",
     "[keys]\npause = space\nmute = F2\nfullscreen = f\npad_pause = 9\n"
     "[sound]\nmusic_volume = 0\neffects_volume = 128\n",
     KEY_SPACE,
     KEY_F2,
     KEY_F,
     9,
     0,
     128,
     {}},
    {"EscAndUnknownNamesKeepTheDefault",
     "[keys]\npause = ESC\nmute = esc\nfullscreen = ALT+ENTER\npad_pause = START\n",
     KEY_P,
     KEY_M,
     KEY_F11,
     7,
     255,
     255,
     {"[keys] pause = \"ESC\"", "[keys] mute = \"esc\"", "[keys] fullscreen = \"ALT+ENTER\"",
      "[keys] pad_pause = \"START\""}},
    {"VolumesOutOfRangeOrNotNumbersKeep255",
     "[sound]\nmusic_volume = 256\neffects_volume = -1\n",
     KEY_P,
     KEY_M,
     KEY_F11,
     7,
     255,
     255,
     {"[sound] music_volume = \"256\" is no volume (0 to 255); keeping 255",
      "[sound] effects_volume = \"-1\" is no volume (0 to 255); keeping 255"}},
    {"VolumesWithLettersKeep255",
     "[sound]\nmusic_volume = loud\neffects_volume = 12x\n",
     KEY_P,
     KEY_M,
     KEY_F11,
     7,
     255,
     255,
     {"[sound] music_volume = \"loud\"", "[sound] effects_volume = \"12x\""}},
    {"GameKeyOfAPlayer",
     "[keys]\nmute = LEFT\npause = ENTER\n",
     KEY_ENTER,
     KEY_M,
     KEY_F11,
     7,
     255,
     255,
     {"[keys] mute = \"LEFT\" is [keys] p1_left's too; keeping M"}},
    // The mute and full-screen keys never reach the screens, which go on with Enter
    // and choose the players with 1 and 2.
    {"ScreenKeysStayTheScreens",
     "[keys]\nmute = 1\nfullscreen = ENTER\n",
     KEY_P,
     KEY_M,
     KEY_F11,
     7,
     255,
     255,
     {"[keys] mute = \"1\" is the key that chooses one player on the screens; keeping M",
      "[keys] fullscreen = \"ENTER\" is the key that starts a game on the screens; keeping F11"}},
    {"TwoGameCommandsAndAPadButton",
     "[keys]\nfullscreen = P\npad_pause = 1\n",
     KEY_P,
     KEY_M,
     KEY_F11,
     7,
     255,
     255,
     {"[keys] fullscreen = \"P\" is [keys] pause's too; keeping F11",
      "[keys] pad_pause = \"1\" is [keys] p1_pad_jump's too; keeping 7"}},
};

void PrintTo(const GameRowsCase &c, std::ostream *os) {
    *os << c.name;
}

class SettingsGameRows : public testing::TestWithParam<GameRowsCase> {
  protected:
    void TearDown() override { use_settings(""); }
};

TEST_P(SettingsGameRows, ReadOrKeepTheDefaultWithOneLine) {
    const GameRowsCase &c = GetParam();
    testing::internal::CaptureStderr();
    use_settings(c.text);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings_number(SETTING_PAUSE), c.pause);
    EXPECT_EQ(settings_number(SETTING_MUTE), c.mute);
    EXPECT_EQ(settings_number(SETTING_FULLSCREEN), c.fullscreen);
    EXPECT_EQ(settings_number(SETTING_PAD_PAUSE), c.pad_pause);
    EXPECT_EQ(settings_number(SETTING_MUSIC_VOLUME), c.music);
    EXPECT_EQ(settings_number(SETTING_EFFECTS_VOLUME), c.effects);
    expect_complaints(err, c.complaints);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsGameRows, testing::ValuesIn(game_rows_cases),
                         [](const testing::TestParamInfo<GameRowsCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace

// --- the settings file itself ------------------------------------------------------------

namespace {

// A file of exactly `bytes` bytes that asks for a width of 640.
std::string settings_of_size(size_t bytes) {
    std::string text = "[gfx]\nwidth = 640\n";
    text += "#" + std::string(bytes - text.size() - 2, 'x') + "\n";
    return text;
}

struct FileCase {
    const char *name;
    void (*make)(const ScratchDir &dir);
    const char *said; // null: read, and nothing said
};

const FileCase file_cases[] = {
    {"AtTheLargest",
     [](const ScratchDir &d) { d.write("settings.ini", settings_of_size(1 << 20)); }, nullptr},
    {"OneBytePast",
     [](const ScratchDir &d) { d.write("settings.ini", settings_of_size((1 << 20) + 1)); },
     "larger than 1 MB"},
    {"Folder", [](const ScratchDir &d) { d.write("settings.ini/x", ""); }, "it is a folder"},
    {"LinkLoop", [](const ScratchDir &) { symlink("settings.ini", "settings.ini"); },
     "Too many levels of symbolic links"},
    {"LinkToNothing", [](const ScratchDir &) { symlink("gone.ini", "settings.ini"); },
     "No such file"},
    {"Fifo", [](const ScratchDir &) { mkfifo("settings.ini", 0600); }, "not a plain file"},
    // As some editors save a file: the mark is skipped and the first section is read.
    {"ByteOrderMark",
     [](const ScratchDir &d) { d.write("settings.ini", "\xef\xbb\xbf[gfx]\nwidth = 640\n"); },
     nullptr},
    {"NulFirst",
     [](const ScratchDir &d) {
         d.write("settings.ini", std::string("\0[gfx]\nwidth = 640\n", 19));
     },
     "starts with a NUL byte"},
    {"Missing", [](const ScratchDir &) {}, nullptr},
};

// A settings file the game cannot or will not read gets one line naming it, and the
// game plays with the defaults; a megabyte is read, one byte more is refused unread.
TEST(SettingsFile, UnreadableOrHugeFileIsNamedAndTheDefaultsPlay) {
    for (const FileCase &c : file_cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        c.make(dir);
        testing::internal::CaptureStderr();
        settings_use_file("settings.ini");
        settings_read();
        std::string said = testing::internal::GetCapturedStderr();
        const bool read = c.said == nullptr && std::string(c.name) != "Missing";
        EXPECT_EQ(settings_gfx().width, read ? 640 : 768);
        if (!c.said) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(said.rfind("Pluffet: ", 0), 0u) << said;
        EXPECT_NE(said.find("settings.ini cannot be read"), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
    use_settings("");
}

// A host with a scheme, a path or a space is no host: one line, and nothing is fetched
// (not the default server, which the player did not ask for).
TEST(SettingsFile, HostThatIsNoHostNameFetchesNothing) {
    for (const char *host : {"http://127.0.0.1:8000", "127.0.0.1/other", "my host", "a?b"}) {
        SCOPED_TRACE(host);
        testing::internal::CaptureStderr();
        use_settings(std::string("[curl]\nhost = ") + host + "\n");
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(settings_text(SETTING_CURL_HOST), nullptr);
        EXPECT_NE(said.find("[curl] host = "), std::string::npos) << said;
        EXPECT_NE(said.find("is no host name"), std::string::npos) << said;
        EXPECT_NE(said.find("; nothing is fetched"), std::string::npos) << said;
    }
    use_settings("[curl]\nhost = 127.0.0.1:8000\n");
    EXPECT_STREQ(settings_text(SETTING_CURL_HOST), "127.0.0.1:8000");
    use_settings("");
}

} // namespace

// --- a game on two machines ------------------------------------------------------------

namespace {

// The port, the mode (0 rollback, 1 lockstep) and the lockstep's input delay (0 for
// auto, the default): read, or the default kept with one line naming the value.
TEST(SettingsNet, ReadOrKeepTheDefaultWithOneLine) {
    struct Case {
        const char *text;
        int port, mode, delay;
        std::vector<std::string> complaints;
    };
    const Case cases[] = {
        {"", 24680, 0, 0, {}},
        {"[net]\nport = 1\nmode = LockStep\ninput_delay = 15\n", 1, 1, 15, {}},
        {"[net]\nmode = lockstep\ninput_delay = AUTO\n", 24680, 1, 0, {}},
        {"[net]\ninput_delay = 6\n", 24680, 0, 6, {}},
        {"[net]\nport = 65535\nmode = rollback\ninput_delay = 1\n", 65535, 0, 1, {}},
        {"[net]\nport = 0\nmode = fast\ninput_delay = 0\n",
         24680,
         0,
         0,
         {"[net] port = \"0\" is no port (1 to 65535)", "[net] mode = \"fast\" is no mode",
          "[net] input_delay = \"0\" is no input delay (auto, or 1 to 15 ticks)"}},
        {"[net]\nport = 65536\ninput_delay = 16\n",
         24680,
         0,
         0,
         {"[net] port = \"65536\"", "[net] input_delay = \"16\""}},
        {"[net]\nport = 0x50\nmode = rollback2\ninput_delay = -3\n",
         24680,
         0,
         0,
         {"[net] port = \"0x50\"", "[net] mode = \"rollback2\"", "[net] input_delay = \"-3\""}},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        use_settings(c.text);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(settings_number(SETTING_NET_PORT), c.port) << c.text;
        EXPECT_EQ(settings_number(SETTING_NET_MODE), c.mode) << c.text;
        EXPECT_EQ(settings_number(SETTING_NET_INPUT_DELAY), c.delay) << c.text;
        expect_complaints(err, c.complaints);
    }
    use_settings("");
}

// What OPTIONS writes back for the input delay is what the file takes again: "auto"
// for the automatic delay (a 0 would be refused at the next start), else the ticks.
TEST(SettingsNet, TheDelayIsWrittenAsTheFileTakesIt) {
    const struct {
        const char *text, *written;
    } cases[] = {
        {"", "auto"}, {"[net]\ninput_delay = AuTo\n", "auto"}, {"[net]\ninput_delay = 7\n", "7"}};
    for (const auto &c : cases) {
        use_settings(c.text);
        EXPECT_EQ(settings_value_text(SETTING_NET_INPUT_DELAY), c.written) << c.text;
        use_settings((std::string("[net]\ninput_delay = ") + c.written + "\n").c_str());
        EXPECT_EQ(settings_value_text(SETTING_NET_INPUT_DELAY), c.written) << "read again";
    }
    use_settings("");
}

} // namespace
