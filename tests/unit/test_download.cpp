// test_download.cpp -- fetching missing sound files from real servers on loopback
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <glob.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <curl/curl.h>

#include "game/commands.h"
#include "media/download.h"
#include "screens/download_screen.h"
#include "screens/screen.h"
#include "shell/ending.h"
#include "shell/settings.h"
#include "test_support.h"

extern char **environ;

namespace {

const int SCREEN_MARK = rgb(1, 2, 3); // what the pass must not draw over when idle

// How long a helper server may take to come up: on a loaded machine that can be long,
// so it gets all of the test's own time but the margin the report needs.
enum { SERVER_MARGIN_S = 10, SERVER_START_MS = (PLUFFET_UNIT_TIMEOUT_S - SERVER_MARGIN_S) * 1000 };

// tests/servers/media_server.py run as a child on 127.0.0.1, with its event log
// ("CONNECT", "GET <target>") read back from its standard output. A server that does
// not come up ends the test with that reason, not with what a pass without it does.
struct MediaServer {
    pid_t pid = -1;
    int out = -1;
    int port = 0;
    std::string pending;
    bool closed = false; // the server closed its output: it has ended

    MediaServer(const std::string &root, const char *mode, int rate = 20000) {
        int fds[2];
        if (pipe(fds) != 0) stop_test("no pipe for the media server");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string script = source_path("tests/servers/media_server.py");
        std::string rate_text = std::to_string(rate);
        std::string lifetime = std::to_string(PLUFFET_UNIT_TIMEOUT_S);
        const char *argv[] = {
            "python3", script.c_str(),    "--root",     root.c_str(),     "--mode", mode,
            "--rate",  rate_text.c_str(), "--lifetime", lifetime.c_str(), nullptr};
        int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, (char **)argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
        if (spawned != 0) {
            pid = -1;
            close(out);
            stop_test("could not start python3 for the media server");
        }
        std::string first = read_line(SERVER_START_MS);
        if (sscanf(first.c_str(), "PORT %d", &port) != 1 || port <= 0) {
            bool ended = closed;
            stop();
            stop_test(
                std::string("the media server (mode ") + mode + ") " +
                (ended ? "ended"
                       : "said nothing for " + std::to_string(SERVER_START_MS / 1000) + " s") +
                " before giving its port" + (first.empty() ? "" : "; it said \"" + first + "\""));
        }
    }

    ~MediaServer() { stop(); }

    std::string read_line(int timeout_ms) {
        for (;;) {
            size_t end = pending.find('\n');
            if (end != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                return line;
            }
            pollfd p = {out, POLLIN, 0};
            if (poll(&p, 1, timeout_ms) <= 0) return "";
            char buf[512];
            ssize_t n = read(out, buf, sizeof buf);
            closed = n <= 0;
            if (closed) return "";
            pending.append(buf, n);
        }
    }

    // The events logged since the last look, for a server that goes on serving. A pass
    // that reached the server has had its connection logged before the pass returns.
    std::vector<std::string> take_events() {
        if (pid <= 0 || waitpid(pid, nullptr, WNOHANG) != 0) stop_test("the media server has gone");
        std::vector<std::string> events;
        for (std::string line; !(line = read_line(200)).empty();) events.push_back(line);
        return events;
    }

    // Stops the server and gives every event it logged.
    std::vector<std::string> stop() {
        std::vector<std::string> events;
        if (pid <= 0) return events;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
        for (std::string line; !(line = read_line(1000)).empty();) events.push_back(line);
        close(out);
        return events;
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
};

std::vector<std::string> requests(const std::vector<std::string> &events) {
    std::vector<std::string> gets;
    for (const std::string &e : events)
        if (e.rfind("GET ", 0) == 0) gets.push_back(e.substr(4));
    return gets;
}

std::string served_path(const char *name) {
    return std::string("/games/pluffet/") + name;
}

std::string file_bytes(const std::string &name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The game's own sound of that name: a whole sound of its kind, the only body the pass
// keeps, and different for each file, so a file fetched under the wrong name shows.
// With a size, that many distinct bytes of no sound, for transfers that never end.
std::string body_for(const char *name, size_t size = 0) {
    if (size == 0) return file_bytes(run_path(name));
    std::string body;
    while (body.size() < size) body += std::string(name) + '\0' + char(body.size() % 251);
    body.resize(size);
    return body;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The screen as the pass leaves it: black, the name centred, the per cent if any, and
// below them that a key skips the download.
bool screen_shows(const char *name, const char *per_cent) {
    BITMAP *want = create_bitmap_ex(32, screen->w, screen->h);
    clear_bitmap(want);
    textprintf_centre_ex(want, font, want->w / 2, want->h / 2, makecol(255, 255, 255), -1,
                         "DOWNLOADING %s", name);
    textout_centre_ex(want, font, "PRESS A KEY TO SKIP", want->w / 2, want->h / 2 + 32,
                      makecol(255, 255, 255), -1);
    if (per_cent)
        textout_centre_ex(want, font, per_cent, want->w / 2, want->h / 2 + 16,
                          makecol(255, 255, 255), 0);
    bool same = true;
    for (int y = 0; y < want->h && same; y++)
        for (int x = 0; x < want->w && same; x++) same = rgb_at(want, x, y) == rgb_at(screen, x, y);
    destroy_bitmap(want);
    return same;
}

bool screen_untouched() {
    for (int y = 0; y < screen->h; y++)
        for (int x = 0; x < screen->w; x++)
            if (rgb_at(screen, x, y) != SCREEN_MARK) return false;
    return true;
}

// The temporary files of a transfer: the sound's name, ".part-" and six characters.
std::vector<std::string> part_names(const char *name) {
    std::vector<std::string> names;
    glob_t found;
    if (glob((std::string(name) + ".part-??????").c_str(), 0, nullptr, &found) == 0)
        for (size_t i = 0; i < found.gl_pathc; i++) names.push_back(found.gl_pathv[i]);
    globfree(&found);
    return names;
}

int part_files(const char *name) {
    return static_cast<int>(part_names(name).size());
}

long part_bytes(const char *name) {
    long bytes = 0;
    for (const std::string &part : part_names(name)) bytes += file_size_ex(part.c_str());
    return bytes;
}

// The commands of a tick in which nothing is pressed.
TickCommands no_commands() {
    return {};
}

// What a pass driven as the loop drives the download screen did.
struct PassRun {
    int ticks;         // 0: the pass was over as soon as it was entered
    double longest_ms; // the longest tick, less the time the machine ran other programs
    double seconds;    // from enter to leave
};

// How long this thread has waited, ready to run, while the machine ran other programs:
// the kernel's count, in milliseconds (0 where the kernel keeps none). A tick that
// waits for the server sleeps, which this does not count; one that a busy machine
// holds back waits here.
double held_back_ms() {
    std::ifstream stats("/proc/thread-self/schedstat");
    unsigned long long on_cpu_ns = 0, waiting_ns = 0;
    stats >> on_cpu_ns >> waiting_ns;
    return waiting_ns / 1e6;
}

// Drives the download screen as the loop does: enter and a first picture, then one tick
// with `commands` every millisecond, the display drawn whenever the picture changed,
// until the pass is over or the game is asked to end; then leave.
PassRun run_pass(const std::function<TickCommands()> &commands = no_commands) {
    using clock = std::chrono::steady_clock;
    PassRun run = {0, 0, 0};
    const clock::time_point start = clock::now();
    download_screen.enter();
    download_screen.draw(screen);
    while (!download_screen.done() && !ending_requested()) {
        const TickCommands tick = commands();
        const clock::time_point before = clock::now();
        const double held_before = held_back_ms();
        bool changed = download_screen.tick(tick);
        const double took =
            std::chrono::duration<double, std::milli>(clock::now() - before).count();
        run.longest_ms = std::max(run.longest_ms, took - (held_back_ms() - held_before));
        run.ticks++;
        if (changed) download_screen.draw(screen);
        usleep(1000);
    }
    download_screen.leave();
    run.seconds = std::chrono::duration<double>(clock::now() - start).count();
    return run;
}

class Download : public testing::Test {
  protected:
    ScratchDir dir;
    FakeScreen fake{320, 200};

    void SetUp() override {
        // Only the proxies the settings name take part.
        for (const char *v : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy"})
            unsetenv(v);
        clear_to_color(screen, makecol(1, 2, 3));
        mkdir_media();
    }

    void mkdir_media() { dir.write("media/.keep", ""); }
    void settings(const std::string &curl_lines) {
        dir.write("settings.ini", "[curl]\n" + curl_lines);
        set_config_file("settings.ini");
        settings_read(); // as start-up does
    }
    void serve(const char *name, const std::string &bytes) {
        dir.write(std::string("server/") + name, bytes);
    }
    void serve_all() {
        for (const char *name : download_list()) serve(name, body_for(name));
    }
    std::string server_root() const { return dir.file("server"); }
    bool present(const std::string &name) const { return exists(name.c_str()) != 0; }
    std::string contents(const std::string &name) const {
        std::ifstream f(name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void expect_no_leftovers() const {
        for (const char *name : download_list()) EXPECT_EQ(part_files(name), 0) << name;
    }
};

TEST_F(Download, FetchesMissingAndEmptyFilesAndLeavesNonEmptyOnes) {
    serve_all();
    for (const char *name : download_list()) dir.write(name, "kept");
    remove("media/hurry-up.ogg");
    dir.write("media/hurry-up.ogg.part", "left by a run that was killed");
    dir.write("media/intro.ogg", "");
    dir.write("media/laugh2.wav", "damaged but not empty");
    MediaServer server(server_root(), "normal");
    settings("host = " + server.host() + "\n");

    run_pass();

    EXPECT_EQ(contents("media/hurry-up.ogg"), body_for("media/hurry-up.ogg"));
    EXPECT_EQ(contents("media/intro.ogg"), body_for("media/intro.ogg"));
    EXPECT_EQ(contents("media/laugh2.wav"), "damaged but not empty");
    EXPECT_EQ(contents("media/theme.ogg"), "kept");
    expect_no_leftovers();
    EXPECT_EQ(requests(server.stop()), (std::vector<std::string>{
                                           served_path("media/hurry-up.ogg"),
                                           served_path("media/intro.ogg"),
                                       }));
    EXPECT_TRUE(screen_shows("media/intro.ogg", "100%"));
}

TEST_F(Download, BodyWithoutLengthIsFetchedWithoutPerCent) {
    serve_all();
    MediaServer server(server_root(), "nolength");
    settings("host = " + server.host() + "\n");
    for (const char *name : download_list())
        if (std::string(name) != "media/too-late.ogg") dir.write(name, "kept");

    run_pass();

    EXPECT_EQ(contents("media/too-late.ogg"), body_for("media/too-late.ogg"));
    EXPECT_TRUE(screen_shows("media/too-late.ogg", nullptr));
}

TEST_F(Download, ProxyFromSettingsGetsTheAbsoluteAddressOfTheDefaultHost) {
    serve_all();
    for (const char *name : download_list())
        if (std::string(name) != "media/start.ogg") dir.write(name, "kept");
    MediaServer server(server_root(), "proxy");
    // No host in the settings: the built-in one, which only the proxy answers for here.
    settings("proxy = 127.0.0.1\nproxyport = " + std::to_string(server.port) + "\n");

    run_pass();

    EXPECT_EQ(contents("media/start.ogg"), body_for("media/start.ogg"));
    EXPECT_EQ(requests(server.stop()),
              std::vector<std::string>{std::string("http://") +
                                       settings_rows[SETTING_CURL_HOST].default_text +
                                       "/games/pluffet/media/start.ogg"});
}

// Passes that must neither draw, nor connect, nor ask for a key, nor write a file.
struct IdleCase {
    const char *name;
    bool all_present;
    bool media_dir;
    std::string host_suffix; // after 127.0.0.1:<port>
    std::string host_prefix;
};

const IdleCase idle_cases[] = {
    {"NothingMissing", true, true, "", ""},
    {"NoMediaDirectory", false, false, "", ""},
    {"HostWithPath", false, true, "/other/", ""},
    {"HostWithQuery", false, true, "?x=", ""},
    {"HostWithFragment", false, true, "#", ""},
    {"HostWithUser", false, true, "", "user@"},
    {"HostWithSpace", false, true, " x", ""},
    {"HostTooLong", false, true, "", std::string(480, 'h') + "."},
};

void PrintTo(const IdleCase &c, std::ostream *os) {
    *os << c.name;
}

// Every case shares one server, which none of them may reach.
class DownloadIdle : public Download, public testing::WithParamInterface<IdleCase> {
  protected:
    static ScratchDir *served;
    static MediaServer *server;
    static std::string failure;

    static void SetUpTestSuite() {
        served = new ScratchDir;
        for (const char *name : download_list()) served->write(name, body_for(name));
        try {
            server = new MediaServer(served->path, "normal");
        } catch (const std::exception &e) {
            failure = e.what(); // each case reports it
        }
    }
    static void TearDownTestSuite() {
        delete server;
        delete served;
        server = nullptr;
        served = nullptr;
    }
    void SetUp() override {
        Download::SetUp();
        if (!server) stop_test("no shared server: " + failure);
    }
};
ScratchDir *DownloadIdle::served = nullptr;
MediaServer *DownloadIdle::server = nullptr;
std::string DownloadIdle::failure;

TEST_P(DownloadIdle, OpensNoConnectionAndDrawsNothing) {
    const IdleCase &c = GetParam();
    if (c.all_present)
        for (const char *name : download_list()) dir.write(name, "kept");
    if (!c.media_dir) remove("media/.keep"), rmdir("media");
    settings("host = " + c.host_prefix + server->host() + c.host_suffix + "\n");

    testing::internal::CaptureStderr();
    const PassRun run = run_pass();
    const std::string said = testing::internal::GetCapturedStderr();

    // Only a folder that cannot be written is worth a word: the pass ends there.
    EXPECT_EQ(said.find("cannot be fetched: its folder cannot be written") != std::string::npos,
              !c.all_present && !c.media_dir)
        << said;
    EXPECT_EQ(server->take_events(), std::vector<std::string>{});
    EXPECT_TRUE(screen_untouched());
    // Over before its first tick, so the loop reads no key for it: a waiting key stays
    // for the splash screens.
    EXPECT_EQ(run.ticks, 0);
    for (const char *name : download_list()) EXPECT_EQ(present(name), c.all_present) << name;
    expect_no_leftovers();
}

INSTANTIATE_TEST_SUITE_P(Passes, DownloadIdle, testing::ValuesIn(idle_cases),
                         [](const testing::TestParamInfo<IdleCase> &info) {
                             return std::string(info.param.name);
                         });

// Servers whose answer is no sound file: nothing is kept and the pass goes on. Each
// file gets one line, with the server's answer.
struct FailureCase {
    const char *mode;
    const char *answer; // in each line
};

void PrintTo(const FailureCase &c, std::ostream *os) {
    *os << c.mode;
}

class DownloadFailure : public Download, public testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailure, KeepsNothingAndGoesOn) {
    serve_all();
    for (const char *name : download_list()) dir.write(name, "kept");
    remove("media/theme.ogg");
    dir.write("media/too-late.ogg", "");
    MediaServer server(server_root(), GetParam().mode);
    settings("host = " + server.host() + "\n");

    testing::internal::CaptureStderr();
    run_pass();
    const std::string said = testing::internal::GetCapturedStderr();
    for (const char *name : {"media/theme.ogg", "media/too-late.ogg"}) {
        const std::string line = said.substr(said.find(std::string("Pluffet: ") + name));
        EXPECT_NE(line.substr(0, line.find('\n')).find(GetParam().answer), std::string::npos)
            << said;
    }

    EXPECT_FALSE(present("media/theme.ogg"));
    EXPECT_EQ(contents("media/too-late.ogg"), "");
    expect_no_leftovers();
    EXPECT_EQ(requests(server.stop()), (std::vector<std::string>{
                                           served_path("media/theme.ogg"),
                                           served_path("media/too-late.ogg"),
                                       }));
}

INSTANTIATE_TEST_SUITE_P(Servers, DownloadFailure,
                         testing::Values(FailureCase{"error", "the server answered 404"},
                                         FailureCase{"redirect", "the server answered 302"},
                                         FailureCase{"close", "(answer 200)"},
                                         FailureCase{"endless", "(answer 200)"}),
                         [](const testing::TestParamInfo<FailureCase> &info) {
                             return std::string(info.param.mode);
                         });

// Answers that go through but bring no whole sound: each is removed with one line on
// stderr, the pass goes on, and the next start asks again. A body the server chose to
// compress is decoded and kept, since what arrives is the whole sound. Some answers
// spoil only one kind of sound, and the other is kept.
struct AnswerCase {
    const char *mode;
    bool kept;
    const char *spoils = ".ogg .wav"; // the kinds a refused answer spoils
};
const AnswerCase answer_cases[] = {
    {"gzip", true},
    {"partial", false},
    {"html", false},
    {"random", false},
    // Cut sounds, some of which a decoder takes: only the framing check refuses all three.
    {"cutnolength", false},
    {"twolengths", false},
    {"shortlength", false},
    {"wholerange", false}, // whole but for its 206: the status rule alone refuses it
    {"hollow", false},     // framing whole, no sound in it: the decoders alone refuse it
    // Whole files the game must not keep: audio that decodes to nothing, longer than
    // the catalogue's row allows (a laugh of eight seconds), 0 or 1 Hz, the format
    // after the sound data, two chunks of sound data.
    {"junkaudio", false, ".ogg"},
    {"toolong", false},
    {"rate0", false, ".wav"},
    {"rate1", false, ".wav"},
    {"formatlast", false, ".wav"},
    {"twodata", false, ".wav"},
};

bool spoiled(const AnswerCase &c, const std::string &name) {
    return !c.kept && std::string(c.spoils).find(name.substr(name.size() - 4)) != std::string::npos;
}

void PrintTo(const AnswerCase &c, std::ostream *os) {
    *os << c.mode;
}

class DownloadAnswer : public Download, public testing::WithParamInterface<AnswerCase> {};

TEST_P(DownloadAnswer, KeepsOnlyAWholeSoundOfItsKind) {
    const AnswerCase &c = GetParam();
    serve_all();
    for (const char *name : download_list()) dir.write(name, "kept");
    const char *const missing[] = {"media/laugh.wav", "media/theme.ogg"};
    for (const char *name : missing) remove(name);
    MediaServer server(server_root(), c.mode);
    settings("host = " + server.host() + "\n");

    testing::internal::CaptureStderr();
    run_pass();
    std::string said = testing::internal::GetCapturedStderr();

    long refused = 0;
    for (const char *name : missing) {
        if (!spoiled(c, name)) {
            EXPECT_EQ(contents(name), body_for(name)) << name;
        } else {
            refused++;
            EXPECT_FALSE(present(name)) << name;
            EXPECT_NE(said.find(std::string("Pluffet: ") + name), std::string::npos)
                << name << " not named in: " << said;
        }
    }
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), refused) << said;
    expect_no_leftovers();
    EXPECT_EQ(requests(server.stop()), (std::vector<std::string>{
                                           served_path("media/laugh.wav"),
                                           served_path("media/theme.ogg"),
                                       }));
}

INSTANTIATE_TEST_SUITE_P(Servers, DownloadAnswer, testing::ValuesIn(answer_cases),
                         [](const testing::TestParamInfo<AnswerCase> &info) {
                             return std::string(info.param.mode);
                         });

// A server that stops sending ends the pass, as a time-out does. So does one that sends
// two bytes a second: it never stalls outright, but would keep the download screen up
// for hours, so below the lowest speed the pass ends as on a stall.
struct SlowCase {
    const char *mode;
    int rate; // bytes a second, for the dripping server
};
void PrintTo(const SlowCase &c, std::ostream *os) {
    *os << c.mode;
}
class DownloadSlow : public Download, public testing::WithParamInterface<SlowCase> {};

TEST_P(DownloadSlow, EndsThePass) {
    serve_all();
    MediaServer server(server_root(), GetParam().mode, GetParam().rate);
    settings("host = " + server.host() + "\n");

    auto start = std::chrono::steady_clock::now();
    run_pass();
    double took = seconds_since(start);

    EXPECT_GT(took, 8.0);
    EXPECT_LT(took, 30.0);
    for (const char *name : download_list()) EXPECT_FALSE(present(name)) << name;
    expect_no_leftovers();
    EXPECT_EQ(requests(server.stop()), std::vector<std::string>{served_path("media/hurry-up.ogg")});
}

INSTANTIATE_TEST_SUITE_P(Servers, DownloadSlow,
                         testing::Values(SlowCase{"stall", 20000}, SlowCase{"slow", 2}),
                         [](const testing::TestParamInfo<SlowCase> &info) {
                             return std::string(info.param.mode);
                         });

// A server that drips steadily above the lowest speed never stalls; each file still
// ends after the longest a file may take (shortened here), and the pass with it.
TEST_F(Download, SteadyDripEndsAfterTheLongestAFileMayTake) {
    serve("media/hurry-up.ogg", body_for("media/hurry-up.ogg", 400000));
    MediaServer server(server_root(), "slow", 8000); // fifty seconds for the file
    settings("host = " + server.host() + "\n");
    const int saved = download_most_seconds_per_file;
    download_most_seconds_per_file = 3;

    auto start = std::chrono::steady_clock::now();
    run_pass();
    double took = seconds_since(start);
    download_most_seconds_per_file = saved;

    EXPECT_GT(took, 2.5);
    EXPECT_LT(took, 15.0);
    EXPECT_FALSE(present("media/hurry-up.ogg"));
    expect_no_leftovers();
    EXPECT_EQ(requests(server.stop()), std::vector<std::string>{served_path("media/hurry-up.ogg")});
}

// A temporary file that a killed game left is removed by the next start; one that a
// running game holds (its lock) is left to it, even when nothing is missing.
TEST_F(Download, StalePartFilesGoAndHeldOnesStay) {
    for (const char *name : download_list()) dir.write(name, "kept");
    dir.write("media/theme.ogg.part-Ab3xYz", "left by a killed game");
    dir.write("media/laugh.wav.part-Qw9eRt", "a running game's");
    int held = open("media/laugh.wav.part-Qw9eRt", O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    settings("host = 127.0.0.1:9\n");

    run_pass();

    EXPECT_EQ(part_files("media/theme.ogg"), 0);
    EXPECT_EQ(part_names("media/laugh.wav"),
              std::vector<std::string>{"media/laugh.wav.part-Qw9eRt"});
    close(held);
    EXPECT_EQ(contents("media/theme.ogg"), "kept");
}

// Two games started in one folder fetch the same file at once. Each writes its own
// temporary file, so whichever finishes first finds the whole sound under its name,
// and so does the other.
TEST_F(Download, TwoGamesInOneFolderEachKeepAWholeFile) {
    serve_all();
    for (const char *name : download_list()) dir.write(name, "kept");
    remove("media/theme.ogg");
    const std::string theme = body_for("media/theme.ogg");
    MediaServer server(server_root(), "slow", 100000); // about three seconds for the theme
    settings("host = " + server.host() + "\n");

    // Each game checks the file the moment its pass is over; 0 when it is whole.
    auto start_game = [&]() {
        pid_t pid = fork();
        if (pid == 0) {
            run_pass();
            _exit(contents("media/theme.ogg") == theme ? 0 : 1);
        }
        return pid;
    };
    pid_t first = start_game();
    ASSERT_GT(first, 0);
    auto start = std::chrono::steady_clock::now();
    // The second starts when the first has most of the file: had they shared one
    // temporary file, the first would finish while the second was still writing its
    // start, over a stretch the second had emptied.
    const long most = static_cast<long>(theme.size()) * 2 / 3;
    while (part_bytes("media/theme.ogg") < most && seconds_since(start) < 20) usleep(5000);
    ASSERT_GE(part_bytes("media/theme.ogg"), most) << "the first game's transfer never came";
    pid_t second = start_game();
    ASSERT_GT(second, 0);

    int first_status = -1, second_status = -1;
    waitpid(first, &first_status, 0);
    waitpid(second, &second_status, 0);
    EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0)
        << "the first game found a damaged theme";
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0)
        << "the second game found a damaged theme";
    EXPECT_EQ(contents("media/theme.ogg"), theme);
    expect_no_leftovers();
}

TEST_F(Download, FailedWriteIsNotKept) {
    serve_all();
    serve("media/theme.ogg", body_for("media/theme.ogg", 200000));
    for (const char *name : download_list()) dir.write(name, "kept");
    remove("media/theme.ogg");
    remove("media/too-late.ogg");
    MediaServer server(server_root(), "normal");
    settings("host = " + server.host() + "\n");

    // A disk that fills up at 100000 bytes a file: the theme does not fit, the
    // too-late jingle does.
    ASSERT_LT(body_for("media/too-late.ogg").size(), 100000u);
    rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit full = saved;
    full.rlim_cur = 100000;
    setrlimit(RLIMIT_FSIZE, &full);
    sighandler_t was = signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
    run_pass();
    signal(SIGXFSZ, was);
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_FALSE(present("media/theme.ogg"));
    EXPECT_EQ(contents("media/too-late.ogg"), body_for("media/too-late.ogg"));
    expect_no_leftovers();
}

// A TCP socket bound to a free loopback port, its address in `addr`; -1 on failure.
int bind_loopback(sockaddr_in *addr) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    *addr = {};
    addr->sin_family = AF_INET;
    addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof *addr;
    if (s < 0 || bind(s, (sockaddr *)addr, len) != 0 ||
        getsockname(s, (sockaddr *)addr, &len) != 0) {
        if (s >= 0) close(s);
        return -1;
    }
    return s;
}

TEST_F(Download, RefusedConnectionTriesEveryFileQuickly) {
    sockaddr_in addr = {};
    int s = bind_loopback(&addr);
    ASSERT_GE(s, 0);
    close(s); // nothing listens there now
    settings("host = 127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "\n");

    auto start = std::chrono::steady_clock::now();
    run_pass();

    EXPECT_LT(seconds_since(start), 2.5);
    for (const char *name : download_list()) EXPECT_FALSE(present(name)) << name;
    expect_no_leftovers();
    EXPECT_TRUE(screen_shows("media/too-late.ogg", nullptr)); // the last file was tried
}

TEST_F(Download, ServerThatNeverAcceptsEndsThePassAfterThreeSeconds) {
    // A listening socket whose accept queue is full: the kernel drops further
    // connection attempts, as a server behind a dead route would.
    sockaddr_in addr = {};
    int listener = bind_loopback(&addr);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 0), 0);
    socklen_t len = sizeof addr;
    std::vector<int> fillers;
    for (int i = 0; i < 3; i++) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(c, (sockaddr *)&addr, len);
        fillers.push_back(c);
    }
    // The first filler's handshake completes and fills the queue; the others, and the
    // game's, are dropped from then on.
    pollfd first = {fillers[0], POLLOUT, 0};
    ASSERT_EQ(poll(&first, 1, 5000), 1) << "the first filler never connected";
    int error = 0;
    socklen_t error_len = sizeof error;
    getsockopt(fillers[0], SOL_SOCKET, SO_ERROR, &error, &error_len);
    ASSERT_EQ(error, 0) << strerror(error);
    settings("host = 127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "\n");

    const PassRun run = run_pass();

    EXPECT_GT(run.seconds, 2.5);
    EXPECT_LT(run.seconds, 6.0);
    EXPECT_LT(run.longest_ms, 50.0); // the connection is waited for a tick at a time
    EXPECT_TRUE(screen_shows("media/hurry-up.ogg", nullptr)); // no file after the first
    for (const char *name : download_list()) EXPECT_FALSE(present(name)) << name;
    expect_no_leftovers();
    for (int c : fillers) close(c);
    close(listener);
}

// A key in the tick's commands once the theme has started to arrive: any key that goes
// on, or Esc.
TickCommands go_on_during_theme() {
    TickCommands c = {};
    if (part_bytes("media/theme.ogg") > 0) c.menu = MENU_GO_ON;
    return c;
}
TickCommands esc_during_theme() {
    TickCommands c = {};
    if (part_bytes("media/theme.ogg") > 0) c.pressed = c.held = COMMAND_LEAVE;
    return c;
}

// Or the window's close button is pressed then: no key, only the request.
TickCommands close_during_theme() {
    if (part_bytes("media/theme.ogg") > 0) ending_request_close();
    return {};
}

struct CutCase {
    const char *name;
    TickCommands (*commands)();
};
void PrintTo(const CutCase &c, std::ostream *os) {
    *os << c.name;
}
const CutCase cut_cases[] = {
    {"key", go_on_during_theme}, {"esc", esc_during_theme}, {"close_request", close_during_theme}};

// Three missing files: the intro, quick to come; the theme, slow enough to be cut; and
// the too-late jingle after it.
class DownloadTheme : public Download {
  protected:
    void SetUp() override {
        Download::SetUp();
        ending_clear();
        serve_all();
        serve("media/theme.ogg", body_for("media/theme.ogg", 800000)); // 8 s at the rate below
        for (const char *name : download_list()) dir.write(name, "kept");
        for (const char *name : {"media/intro.ogg", "media/theme.ogg", "media/too-late.ogg"})
            remove(name);
    }
    void TearDown() override { ending_clear(); }
    // The files before the theme came whole, the theme and the files after it did not,
    // and nothing was asked for after it.
    void expect_cut_at_theme(MediaServer &server) {
        EXPECT_EQ(contents("media/intro.ogg"), body_for("media/intro.ogg"));
        EXPECT_FALSE(present("media/theme.ogg"));
        EXPECT_FALSE(present("media/too-late.ogg"));
        expect_no_leftovers();
        EXPECT_EQ(requests(server.stop()), (std::vector<std::string>{
                                               served_path("media/intro.ogg"),
                                               served_path("media/theme.ogg"),
                                           }));
    }
};

class DownloadCut : public DownloadTheme, public testing::WithParamInterface<CutCase> {};

TEST_P(DownloadCut, DuringATransferEndsThePass) {
    MediaServer server(server_root(), "slow", 100000); // the title music in about 3 s
    settings("host = " + server.host() + "\n");

    const PassRun run = run_pass(GetParam().commands);

    EXPECT_LT(run.seconds, 5.0);
    expect_cut_at_theme(server);
}
INSTANTIATE_TEST_SUITE_P(Cuts, DownloadCut, testing::ValuesIn(cut_cases),
                         [](const testing::TestParamInfo<CutCase> &i) { return i.param.name; });

// Leaving in the middle of a transfer, as the loop does when the game is asked to end,
// drops it with its temporary file; a second leave finds nothing left to do.
TEST_F(DownloadTheme, LeaveDuringATransferRemovesItsFile) {
    MediaServer server(server_root(), "slow", 100000);
    settings("host = " + server.host() + "\n");

    download_screen.enter();
    const auto start = std::chrono::steady_clock::now();
    while (part_bytes("media/theme.ogg") == 0 && !download_screen.done() &&
           seconds_since(start) < 20) {
        download_screen.tick(no_commands());
        usleep(1000);
    }
    ASSERT_GT(part_bytes("media/theme.ogg"), 0) << "the theme never started to arrive";
    download_screen.leave();

    EXPECT_NE(download_screen.done(), 0);
    download_screen.leave();
    expect_cut_at_theme(server);
}

// A server that takes the connection and never answers: each tick does what the socket
// allows and returns, so the loop goes on drawing and reading keys meanwhile. The
// longest tick is far below a second even on a loaded machine; a tick that waited for
// the server would take the whole stall.
TEST_F(Download, NoTickWaitsForASilentServer) {
    sockaddr_in addr = {};
    int listener = bind_loopback(&addr);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(listen(listener, 8), 0); // the kernel completes the handshake; nobody reads
    settings("host = 127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "\n");

    const auto start = std::chrono::steady_clock::now();
    PassRun run = run_pass([&]() {
        TickCommands c = {};
        if (seconds_since(start) > 1.5) c.menu = MENU_GO_ON;
        return c;
    });

    EXPECT_LT(run.longest_ms, 50.0);
    EXPECT_GT(run.ticks, 100); // the silent second and a half was ticked through
    EXPECT_LT(run.seconds, 5.0);
    expect_no_leftovers();
    close(listener);
}

// Names are looked up on a thread of libcurl's own, so a slow name server never holds
// a tick, and a key during a lookup ends the pass at once instead of waiting for it.
// The name server here answers this one name only after two seconds, and then that it
// knows no such name; every other name goes to the system's.
const char SLOW_NAME[] = "slow-name-server.invalid";
enum { SLOW_NAME_MS = 2000 };

} // namespace

// Stands in for the C library's lookup in this test program, which libcurl calls.
extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **res) {
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const Lookup system_lookup = (Lookup)dlsym(RTLD_NEXT, "getaddrinfo");
    if (node && strcmp(node, SLOW_NAME) == 0) {
        usleep(SLOW_NAME_MS * 1000);
        return EAI_NONAME;
    }
    return system_lookup(node, service, hints, res);
}

namespace {

TEST_F(Download, NoTickWaitsForASlowNameServer) {
    ASSERT_TRUE(curl_version_info(CURLVERSION_NOW)->features & CURL_VERSION_ASYNCHDNS);
    settings(std::string("host = ") + SLOW_NAME + "\n");

    const auto start = std::chrono::steady_clock::now();
    const PassRun run = run_pass([&]() {
        TickCommands c = {};
        if (seconds_since(start) > 0.3) c.menu = MENU_GO_ON;
        return c;
    });

    EXPECT_LT(run.longest_ms, 50.0);
    EXPECT_LT(run.seconds, 0.3 + SLOW_NAME_MS / 2000.0); // the key did not wait for the name
    expect_no_leftovers();
}

struct UrlCase {
    const char *name;
    std::string host;
    const char *file;
    const char *url; // null: refused
};

const UrlCase url_cases[] = {
    {"NameAndPort", "127.0.0.1:8080", "media/start.ogg",
     "http://127.0.0.1:8080/games/pluffet/media/start.ogg"},
    {"DefaultHost", "media.pluffet.example", "media/laugh2.wav",
     "http://media.pluffet.example/games/pluffet/media/laugh2.wav"},
    {"Ipv6", "[::1]:80", "media/intro.ogg", "http://[::1]:80/games/pluffet/media/intro.ogg"},
    {"Empty", "", "media/intro.ogg", nullptr},
    {"Slash", "a.example/x", "media/intro.ogg", nullptr},
    {"Backslash", "a.example\\x", "media/intro.ogg", nullptr},
    {"Query", "a.example?", "media/intro.ogg", nullptr},
    {"Fragment", "a.example#", "media/intro.ogg", nullptr},
    {"User", "me@a.example", "media/intro.ogg", nullptr},
    {"Escape", "a.example%2f", "media/intro.ogg", nullptr},
    {"Space", "a. example", "media/intro.ogg", nullptr},
    {"Control", "a.example\r\nX: y", "media/intro.ogg", nullptr},
    {"HighByte", "a.ex\xe4mple", "media/intro.ogg", nullptr},
    // "http://" + host + "/games/pluffet/" + 20 characters: 511 in all fits, 512 does not.
    {"LongestThatFits", std::string(469, 'h'), "media/theme-fast.ogg", ""},
    {"OneTooLong", std::string(470, 'h'), "media/theme-fast.ogg", nullptr},
};

void PrintTo(const UrlCase &c, std::ostream *os) {
    *os << c.name;
}

class DownloadUrl : public testing::TestWithParam<UrlCase> {};

TEST_P(DownloadUrl, IsFormattedOrRefused) {
    const UrlCase &c = GetParam();
    char url[DOWNLOAD_URL_SIZE];
    bool made = download_format_url(url, sizeof url, c.host.c_str(), c.file);
    ASSERT_EQ(made, c.url != nullptr);
    if (!made) return;
    if (*c.url)
        EXPECT_STREQ(url, c.url);
    else
        EXPECT_EQ(strlen(url), (size_t)DOWNLOAD_URL_SIZE - 1);
}

INSTANTIATE_TEST_SUITE_P(Hosts, DownloadUrl, testing::ValuesIn(url_cases),
                         [](const testing::TestParamInfo<UrlCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
