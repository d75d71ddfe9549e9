// test_media_sounds.cpp -- the generated music and laughs decode with sensible lengths and levels
#include <gtest/gtest.h>

#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "media/download.h"
#include "media/ogg.h"
#include "media/sound.h"
#include "shell/globals.h"
#include "shell/hooks.h"
#include "test_support.h"

namespace {

// A decoded sound: one vector of samples in -1..1 per channel.
struct Pcm {
    int rate = 0;
    std::vector<std::vector<double>> channels;
    double seconds() const { return channels.empty() ? 0.0 : double(channels[0].size()) / rate; }
};

const double FULL_SCALE = 32768.0;
const double CLIP_LEVEL = 32767.0 / FULL_SCALE; // a sample this loud was clipped
const double MIN_PEAK = 0.25;                   // quieter than this the sound is too faint
const double SILENCE_RMS = 0.01;                // about -40 dBFS

// Decodes an Ogg Vorbis file with libvorbisfile; false when it is not one.
bool decode_ogg(const std::string &path, Pcm &pcm) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) return false;
    vorbis_info *info = ov_info(&vf, -1);
    pcm.rate = int(info->rate);
    pcm.channels.assign(info->channels, {});
    const ogg_int64_t total = ov_pcm_total(&vf, -1);
    char buffer[4096];
    int section = 0;
    long got = 0;
    std::vector<short> words;
    while ((got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0) {
        const short *w = reinterpret_cast<const short *>(buffer);
        words.insert(words.end(), w, w + got / 2);
    }
    ov_clear(&vf);
    if (got < 0) return false;
    for (size_t i = 0; i < words.size(); i++)
        pcm.channels[i % pcm.channels.size()].push_back(words[i] / FULL_SCALE);
    return total == ogg_int64_t(pcm.channels[0].size());
}

// Loads a WAV with the library's own loader, as the game does.
bool load_wav_pcm(const std::string &path, Pcm &pcm, int *bits) {
    SAMPLE *sample = load_wav(path.c_str());
    if (!sample) return false;
    const int channel_count = sample->stereo ? 2 : 1;
    const unsigned long count = sample->len * channel_count;
    pcm.rate = sample->freq;
    pcm.channels.assign(channel_count, {});
    *bits = sample->bits;
    for (unsigned long i = 0; i < count; i++) {
        double v = sample->bits == 8
                       ? (static_cast<unsigned char *>(sample->data)[i] - 128) / 128.0
                       : (static_cast<unsigned short *>(sample->data)[i] - 32768) / FULL_SCALE;
        pcm.channels[i % channel_count].push_back(v);
    }
    destroy_sample(sample);
    return true;
}

double peak_of(const std::vector<double> &s) {
    double peak = 0.0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    return peak;
}

double rms_of(std::vector<double>::const_iterator from, std::vector<double>::const_iterator to) {
    double sum = 0.0;
    for (auto it = from; it != to; ++it) sum += *it * *it;
    return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

// The quietest half second, leaving out the last window of a piece that dies away.
double quietest_window_rms(const std::vector<double> &s, int rate, bool skip_last) {
    const size_t window = rate / 2;
    size_t windows = s.size() / window;
    if (skip_last && windows > 0) windows--;
    double quietest = 1.0;
    for (size_t w = 0; w < windows; w++)
        quietest = std::min(quietest, rms_of(s.begin() + w * window, s.begin() + (w + 1) * window));
    return quietest;
}

double rms_of_differences(const std::vector<double> &s, int order) {
    std::vector<double> d(s);
    for (int k = 0; k < order; k++) {
        std::adjacent_difference(d.begin(), d.end(), d.begin());
        d.erase(d.begin());
    }
    return rms_of(d.begin(), d.end());
}

// Played in a loop, the last sample runs into the first. The join clicks when the step
// there, or the bend on either side of it, is far beyond the music's usual ones.
bool loop_joins_smoothly(const std::vector<double> &s) {
    const size_t n = s.size();
    if (n < 3) return false;
    const double step = s[0] - s[n - 1];
    const double bend_before = step - (s[n - 1] - s[n - 2]);
    const double bend_after = (s[1] - s[0]) - step;
    const double usual_bend = 4.0 * rms_of_differences(s, 2);
    return std::fabs(step) <= 4.0 * rms_of_differences(s, 1) &&
           std::fabs(bend_before) <= usual_bend && std::fabs(bend_after) <= usual_bend;
}

// The voice pitch of the loudest 40 ms, by autocorrelation over 70 to 600 Hz.
double pitch_of(const std::vector<double> &s, int rate) {
    const size_t window = rate / 25, hop = window / 2;
    size_t best_start = 0;
    double best_rms = -1.0;
    for (size_t at = 0; at + window <= s.size(); at += hop) {
        double r = rms_of(s.begin() + at, s.begin() + at + window);
        if (r > best_rms) best_rms = r, best_start = at;
    }
    int best_lag = 0;
    double best = -1e9;
    for (int lag = rate / 600; lag <= rate / 70; lag++) {
        double sum = 0.0;
        for (size_t i = 0; i + lag < window; i++)
            sum += s[best_start + i] * s[best_start + i + lag];
        if (sum > best) best = sum, best_lag = lag;
    }
    return best_lag ? double(rate) / best_lag : 0.0;
}

std::string read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// ---------------------------------------------------------------- the loop check itself

std::vector<double> sine(size_t count, double period) {
    std::vector<double> s(count);
    for (size_t i = 0; i < count; i++) s[i] = 0.5 * std::sin(2.0 * M_PI * double(i) / period);
    return s;
}

TEST(LoopCheck, AcceptsWholeCyclesAndCatchesCuts) {
    EXPECT_TRUE(loop_joins_smoothly(sine(22050, 50.0)));  // 441 whole cycles
    EXPECT_FALSE(loop_joins_smoothly(sine(22063, 50.0))); // cut a quarter into a cycle
    EXPECT_FALSE(
        loop_joins_smoothly(sine(22075, 50.0))); // cut half-way: level right, slope flipped
}

// ---------------------------------------------------------------- the Ogg music

struct OggCase {
    const char *file;
    double min_seconds, max_seconds;
    bool loops; // played looping by the round, so it must not die away at the end
};

const OggCase ogg_cases[] = {
    {"intro.ogg", 15.0, 30.0, false},    {"theme.ogg", 10.0, 60.0, true},
    {"theme-fast.ogg", 8.0, 60.0, true}, {"start.ogg", 4.0, 5.5, false},
    {"hurry-up.ogg", 1.5, 3.0, false},   {"too-late.ogg", 1.5, 3.0, false},
};

void PrintTo(const OggCase &c, std::ostream *os) {
    *os << c.file;
}

class OggMusicFile : public testing::TestWithParam<OggCase> {};

TEST_P(OggMusicFile, DecodesWithPlausibleLengthRateAndLevel) {
    const OggCase &c = GetParam();
    Pcm pcm;
    ASSERT_TRUE(decode_ogg(run_path(std::string("media/") + c.file), pcm));
    EXPECT_TRUE(pcm.rate == 22050 || pcm.rate == 44100) << pcm.rate;
    ASSERT_GE(pcm.channels.size(), 1u);
    ASSERT_LE(pcm.channels.size(), 2u);
    EXPECT_GE(pcm.seconds(), c.min_seconds);
    EXPECT_LE(pcm.seconds(), c.max_seconds);
    for (const auto &channel : pcm.channels) {
        const double peak = peak_of(channel);
        EXPECT_LT(peak, CLIP_LEVEL) << "clipped";
        EXPECT_GT(peak, MIN_PEAK) << "too faint";
        EXPECT_GT(quietest_window_rms(channel, pcm.rate, !c.loops), SILENCE_RMS)
            << "a half second of silence";
        if (c.loops) {
            EXPECT_TRUE(loop_joins_smoothly(channel)) << "the loop point clicks";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Media, OggMusicFile, testing::ValuesIn(ogg_cases),
                         [](const testing::TestParamInfo<OggCase> &info) {
                             std::string name = info.param.file;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(OggMusic, FastThemeIsTheThemePlayedFaster) {
    Pcm theme, fast;
    ASSERT_TRUE(decode_ogg(run_path("media/theme.ogg"), theme));
    ASSERT_TRUE(decode_ogg(run_path("media/theme-fast.ogg"), fast));
    const double ratio = fast.seconds() / theme.seconds();
    EXPECT_GT(ratio, 0.5);
    EXPECT_LT(ratio, 0.9);
}

// ---------------------------------------------------------------- the laughs

TEST(Laughs, LoadAsShortAudibleSamples) {
    for (const char *file : {"media/laugh.wav", "media/laugh2.wav"}) {
        SCOPED_TRACE(file);
        Pcm pcm;
        int bits = 0;
        ASSERT_TRUE(load_wav_pcm(run_path(file), pcm, &bits));
        EXPECT_TRUE(bits == 8 || bits == 16);
        EXPECT_GT(pcm.seconds(), 0.3);
        EXPECT_LT(pcm.seconds(), 1.5);
        const double peak = peak_of(pcm.channels[0]);
        EXPECT_LT(peak, CLIP_LEVEL);
        EXPECT_GT(peak, MIN_PEAK);
    }
}

TEST(Laughs, PlayerTwoLaughsClearlyHigher) {
    Pcm one, two;
    int bits = 0;
    ASSERT_TRUE(load_wav_pcm(run_path("media/laugh.wav"), one, &bits));
    ASSERT_TRUE(load_wav_pcm(run_path("media/laugh2.wav"), two, &bits));
    const double pitch_one = pitch_of(one.channels[0], one.rate);
    const double pitch_two = pitch_of(two.channels[0], two.rate);
    EXPECT_GT(pitch_one, 80.0);
    EXPECT_GT(pitch_two, 1.3 * pitch_one) << pitch_one << " Hz against " << pitch_two << " Hz";
}

// ---------------------------------------------------------------- loudness in the mix

// What a command prints, or "" when it cannot be run.
std::string output_of(const std::string &command) {
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string text;
    char buffer[4096];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, got);
    pclose(pipe);
    return text;
}

// The file's integrated loudness in LUFS, measured by ffmpeg's EBU R128 meter (a tool of
// its own, not the generator's measure); NAN when ffmpeg gives none.
double measured_loudness(const std::string &path) {
    const std::string text = output_of("ffmpeg -nostdin -nostats -hide_banner -i '" + path +
                                       "' -af ebur128 -f null - 2>&1");
    // The summary at the end: "Integrated loudness:" then "    I:         -19.0 LUFS".
    const size_t summary = text.rfind("Integrated loudness:");
    const size_t at = summary == std::string::npos ? summary : text.find("I:", summary);
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + 2, nullptr);
}

// Levelled by loudness, not by peak: the two laughs sound equally loud, the looping
// round music sits about 6 dB under them, so a laugh reads over it, and each jingle and
// the title music about 3 LU over the round theme (all music plays at one volume).
TEST(Loudness, LaughsMatchTheRoundMusicSitsUnderThemAndTheRestOverIt) {
    const double one = measured_loudness(run_path("media/laugh.wav"));
    const double two = measured_loudness(run_path("media/laugh2.wav"));
    const double theme = measured_loudness(run_path("media/theme.ogg"));
    ASSERT_FALSE(std::isnan(one) || std::isnan(two) || std::isnan(theme))
        << "ffmpeg gave no loudness";
    EXPECT_LE(std::fabs(one - two), 1.0) << one << " LUFS against " << two;
    const double effects = std::min(one, two);
    const struct {
        const char *file;
        double over_theme_least, over_theme_most; // LU
    } music[] = {
        {"media/theme.ogg", 0.0, 0.0},    {"media/theme-fast.ogg", -1.0, 1.0},
        {"media/intro.ogg", 2.0, 4.0},    {"media/start.ogg", 2.0, 4.0},
        {"media/hurry-up.ogg", 2.0, 4.0}, {"media/too-late.ogg", 2.0, 4.0},
    };
    EXPECT_GE(effects - theme, 5.0) << theme << " LUFS";
    EXPECT_LE(effects - theme, 7.0) << theme << " LUFS";
    for (const auto &m : music) {
        SCOPED_TRACE(m.file);
        const double level = measured_loudness(run_path(m.file));
        ASSERT_FALSE(std::isnan(level));
        EXPECT_GE(level - theme, m.over_theme_least) << level << " LUFS";
        EXPECT_LE(level - theme, m.over_theme_most) << level << " LUFS";
    }
}

// ---------------------------------------------------------------- band limits

// The RMS level in dBFS that sox's stats give for the file through `effects`; NAN for none.
double rms_db(const std::string &path, const std::string &effects) {
    const std::string text = output_of("sox '" + path + "' -n " + effects + " stats 2>&1");
    const size_t at = text.find("RMS lev dB");
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + 10, nullptr);
}

// Band-limited voices: what sounds above 16 kHz (sox's steep high-pass, a filter of its
// own) is at least 30 dB under the whole, in every piece of music.
TEST(BandLimits, NextToNothingAbove16kHzInAnyMusic) {
    for (const OggCase &c : ogg_cases) {
        SCOPED_TRACE(c.file);
        const std::string path = run_path(std::string("media/") + c.file);
        const double whole = rms_db(path, ""), above = rms_db(path, "sinc -a 120 16k");
        ASSERT_FALSE(std::isnan(whole) || std::isnan(above)) << "sox gave no level";
        EXPECT_LE(above - whole, -30.0) << above << " dB above 16 kHz, " << whole << " in all";
    }
}

// The synthesizer's own measure of each wave's high notes: no line off the harmonics
// (what would fold back from above half the rate) within 60 dB of the fundamental.
TEST(BandLimits, NoAliasLineWithin60dBOfTheFundamental) {
    const std::string text = output_of(std::string(PLUFFET_SOUND_PYTHON) + " " +
                                       source_path("tools/scorecheck.py") + " aliases");
    ASSERT_FALSE(text.empty());
    EXPECT_LE(std::strtod(text.c_str(), nullptr), -60.0) << text;
}

// The too-late jingle sounds over the fast theme wherever that has got to: no two of
// their notes a semitone apart can sound together for longer than a sixteenth of it.
TEST(Harmony, TheTooLateJingleNeverRubsAgainstTheFastTheme) {
    const std::string text =
        output_of(std::string(PLUFFET_SOUND_PYTHON) + " " + source_path("tools/scorecheck.py") +
                  " clashes " + source_path("assets/music/too-late.txt") + " " +
                  source_path("assets/music/theme-fast.txt"));
    char *rest = nullptr;
    const double longest = std::strtod(text.c_str(), &rest);
    const double sixteenth = std::strtod(rest, nullptr);
    ASSERT_GT(sixteenth, 0.0) << text;
    EXPECT_LE(longest, sixteenth) << text;
}

// ---------------------------------------------------------------- the build

TEST(SoundBuild, SameSourcesGiveSameBytes) {
    ScratchDir dir;
    const std::string tool =
        std::string(PLUFFET_SOUND_PYTHON) + " " + source_path("tools/mksounds.py");
    const struct {
        const char *kind, *source, *output;
    } builds[] = {{"music", "assets/music/too-late.txt", "too-late.ogg"},
                  {"laugh", "assets/sfx/laugh2.txt", "laugh2.wav"}};
    for (const auto &b : builds) {
        SCOPED_TRACE(b.output);
        const std::string command =
            tool + " " + b.kind + " " + source_path(b.source) + " " + dir.file(b.output);
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string again = read_bytes(dir.file(b.output));
        EXPECT_FALSE(again.empty());
        EXPECT_TRUE(again == read_bytes(run_path(std::string("media/") + b.output)));
    }
}

TEST(SoundBuild, ScoreMistakesStopTheBuild) {
    ScratchDir dir;
    dir.write("late.txt", "tempo 120\nvoice v\nplay v c4/4 c4/4 c4/4 | c4/4\n");
    dir.write("nolength.txt", "voice v\nplay v c4 d4/4\n");
    // full-scale loudness cannot be reached without clipping
    dir.write("loud.txt", "loudness 0\nvoice v\nplay v c4/1 c4/1\n");
    for (const char *score : {"late.txt", "nolength.txt", "loud.txt"}) {
        SCOPED_TRACE(score);
        const std::string command = std::string(PLUFFET_SOUND_PYTHON) + " " +
                                    source_path("tools/mksounds.py") + " music " + dir.file(score) +
                                    " " + dir.file("out.ogg") + " 2>/dev/null";
        EXPECT_NE(std::system(command.c_str()), 0);
    }
}

} // namespace

// --- the catalogue ------------------------------------------------------------------------

namespace {

// The media build renders each file of the catalogue, music from a score and effects as
// laughs, and nothing else: the rows of tools/sounds.cmake read as "file|kind|...".
TEST(SoundCatalogue, IsWhatTheMediaBuildRenders) {
    std::ifstream f(source_path("tools/sounds.cmake"));
    ASSERT_TRUE(f.good());
    std::vector<std::string> built;
    for (std::string line; std::getline(f, line);) {
        size_t quote = line.find_first_not_of(' '), bar = line.find('|');
        if (quote == std::string::npos || line[quote] != '"' || bar == std::string::npos) continue;
        std::string file = line.substr(quote + 1, bar - quote - 1);
        std::string kind = line.substr(bar + 1, line.find('|', bar + 1) - bar - 1);
        built.push_back("media/" + file + " " + kind);
    }
    std::vector<std::string> catalogue;
    for (const SoundFile &s : sound_files)
        catalogue.push_back(std::string(s.file) + (s.kind == SOUND_MUSIC ? " music" : " laugh"));
    std::sort(built.begin(), built.end());
    std::sort(catalogue.begin(), catalogue.end());
    EXPECT_EQ(built, catalogue);
}

// The download's pass order.
TEST(SoundCatalogue, FetchesInThePassOrder) {
    const std::vector<std::string> pass = {
        "media/hurry-up.ogg", "media/intro.ogg", "media/laugh2.wav",     "media/laugh.wav",
        "media/start.ogg",    "media/theme.ogg", "media/theme-fast.ogg", "media/too-late.ogg"};
    std::vector<const char *> list = download_list();
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), pass);
}

// What play_sample was asked to loop.
int played_loop = -1;
int note_loop(const SAMPLE *, int, int, int, int loop) {
    played_loop = loop;
    return 0;
}

// Start-up fills each sound's global from its own file and leaves the title music to
// its screen; played, the two themes loop and everything else sounds once.
TEST(SoundCatalogue, StartUpLoadsEachGlobalFromItsFileAndOnlyTheThemesLoop) {
    const struct {
        SoundId id;
        SAMPLE **global;
        const char *file;
        bool loops;
    } sounds[] = {
        {SOUND_START, &start_sample, "media/start.ogg", false},
        {SOUND_THEME, &theme_sample, "media/theme.ogg", true},
        {SOUND_THEME_FAST, &theme_fast_sample, "media/theme-fast.ogg", true},
        {SOUND_HURRY_UP, &hurry_up_sample, "media/hurry-up.ogg", false},
        {SOUND_TOO_LATE, &too_late_sample, "media/too-late.ogg", false},
        {SOUND_LAUGH, &laugh_samples[0], "media/laugh.wav", false},
        {SOUND_LAUGH2, &laugh_samples[1], "media/laugh2.wav", false},
    };
    ScratchDir dir; // the run directory's media, read from here as the game reads them
    ASSERT_EQ(symlink(run_path("media").c_str(), dir.file("media").c_str()), 0);
    sound_load_kept();
    sound_kept_ready(); // the music, decoded on a thread meanwhile, in its globals
    EXPECT_EQ(intro_sample, nullptr) << "the title music is loaded by its screen";
    hooks.play_sample = note_loop;
    for (const auto &s : sounds) {
        SCOPED_TRACE(s.file);
        ASSERT_NE(*s.global, nullptr);
        const std::string name = s.file;
        SAMPLE *own =
            name.substr(name.size() - 4) == ".ogg" ? load_ogg_sample(s.file) : load_wav(s.file);
        ASSERT_NE(own, nullptr);
        const SAMPLE *kept = *s.global;
        const size_t bytes = (size_t)own->len * (own->stereo ? 2 : 1) * (own->bits / 8);
        EXPECT_TRUE(kept->len == own->len && kept->bits == own->bits &&
                    kept->stereo == own->stereo && kept->freq == own->freq &&
                    memcmp(kept->data, own->data, bytes) == 0)
            << "not loaded from its own file";
        destroy_sample(own);
        played_loop = -1;
        sound_play(s.id, SOUND_PAN_CENTRE);
        EXPECT_EQ(played_loop, s.loops ? 1 : 0);
    }
    hooks_restore();
    sound_release_kept();
    for (const auto &s : sounds) EXPECT_EQ(*s.global, nullptr) << s.file << " kept after release";
}

} // namespace

// --- a local sound the game will not play ---------------------------------------------

namespace {

// A RIFF WAVE file of silence, its format chunk as given; `claim` in place of the data
// chunk's true length when it is not 0.
std::string wav_file(int channels, int rate, int bits, long frames, uint32_t claim = 0) {
    auto word = [](uint32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
    auto half = [](uint16_t v) { return std::string(reinterpret_cast<const char *>(&v), 2); };
    const int block = channels * bits / 8;
    std::string data(size_t(frames) * block, bits == 8 ? '\x80' : '\0');
    std::string fmt = half(1) + half(uint16_t(channels)) + word(uint32_t(rate)) +
                      word(uint32_t(rate * block)) + half(uint16_t(block)) + half(uint16_t(bits));
    std::string body =
        "WAVEfmt " + word(16) + fmt + "data" + word(claim ? claim : uint32_t(data.size())) + data;
    return "RIFF" + word(uint32_t(body.size())) + body;
}

struct LocalWavCase {
    const char *name;
    std::string bytes;
    const char *said; // null: it loads and nothing is said
};

// A laugh lasts seconds: five at the most. A file past that, one the library would
// misread or one whose data chunk claims more than the file holds (the library would
// ask for that much memory first) is refused with one line naming it, and the game
// goes on without the sound.
TEST(SoundLoad, LocalWavIsRefusedWithOneLineNamingIt) {
    const LocalWavCase cases[] = {
        {"AtTheLongestOfALaugh", wav_file(1, 8000, 8, 5 * 8000), nullptr},
        {"PastTheLongestOfALaugh", wav_file(1, 8000, 8, 5 * 8000 + 1), "longer than 5 seconds"},
        {"ClaimsGigabytes", wav_file(1, 22050, 16, 100, 0x7ffffff0), "sound data cut short"},
        {"NoChannels", wav_file(0, 22050, 16, 100), "has 0 channels"},
        {"ThreeChannels", wav_file(3, 22050, 16, 100), "has 3 channels"},
        {"TwentyFourBits", wav_file(1, 22050, 24, 100), "24-bit"},
        {"ZeroHertz", wav_file(1, 0, 16, 100), "plays at 0 Hz"},
    };
    for (const LocalWavCase &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("media/laugh.wav", c.bytes);
        testing::internal::CaptureStderr();
        sound_load(SOUND_LAUGH);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(laugh_samples[0] != nullptr, c.said == nullptr);
        sound_release(SOUND_LAUGH);
        if (!c.said) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_EQ(said.rfind("Pluffet: media/laugh.wav ", 0), 0u) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// Player two's laugh has the same longest length as player one's.
TEST(SoundLoad, SecondLaughAtItsLongestAndOneFramePast) {
    ScratchDir dir;
    for (long frames : {5L * 8000, 5L * 8000 + 1}) {
        dir.write("media/laugh2.wav", wav_file(1, 8000, 8, frames));
        testing::internal::CaptureStderr();
        sound_load(SOUND_LAUGH2);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(laugh_samples[1] != nullptr, frames == 5 * 8000) << said;
        sound_release(SOUND_LAUGH2);
    }
}

// A missing sound was reported by the download, or silence chosen: nothing more.
TEST(SoundLoad, MissingSoundSaysNothing) {
    ScratchDir dir;
    testing::internal::CaptureStderr();
    sound_load(SOUND_THEME);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(theme_sample, nullptr);
}

// Asked for by default, the ALSA driver's queue holds at most 25 ms at 44.1 kHz (what a
// sound server such as PulseAudio adds to every sound), in whole fragments of at least
// 2; a fragment size or count the player gives is left as written, the other one to
// the library.
TEST(SoundQueue, ShortByDefaultThePlayersOwnKept) {
    const struct {
        const char *settings;
        int fragsize, numfrags; // -1: left to the library
    } cases[] = {
        {"[sound]\nalsa_fragsize = 441\n", 441, -1},
        {"[sound]\nalsa_numfrags = 8\n", -1, 8},
        {"[sound]\nalsa_fragsize = 2048\nalsa_numfrags = 3\n", 2048, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.settings);
        use_settings(c.settings);
        sound_choose_queue();
        EXPECT_EQ(get_config_int("sound", "alsa_fragsize", -1), c.fragsize);
        EXPECT_EQ(get_config_int("sound", "alsa_numfrags", -1), c.numfrags);
        override_config_data(nullptr, 0);
    }
    use_settings("[sound]\ndigi_card = ALSA\n");
    sound_choose_queue();
    const int fragsize = get_config_int("sound", "alsa_fragsize", -1);
    const int numfrags = get_config_int("sound", "alsa_numfrags", -1);
    override_config_data(nullptr, 0);
    EXPECT_GE(numfrags, 2);
    EXPECT_GT(fragsize, 0);
    EXPECT_LE(fragsize * numfrags, 44100 * 25 / 1000) << fragsize << " x " << numfrags;
    use_settings("");
}

} // namespace
