// download.cpp -- fetches missing or empty sound files from the download server at start-up
#include "media/download.h"

// The progress callback takes its figures as doubles, the older of libcurl's two forms.
#define CURL_DISABLE_DEPRECATION
#include <allegro.h>
#include <curl/curl.h>

#include <fcntl.h>
#include <glob.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/desktop.h"
#include "display/display.h"
#include "display/lines.h"
#include "game/commands.h"
#include "media/fetched.h"
#include "media/media_file.h"
#include "media/sound.h"
#include "shell/ending.h"
#include "shell/hooks.h"
#include "shell/settings.h"

static const char *const URL_PATH = "/games/pluffet/";
// A transfer lands in a file of its own process first, named after the sound with this
// and six random characters, and becomes the real file only once it is whole: a run
// killed mid-transfer never leaves a piece that would later pass for the file, and two
// games started in one folder never write into each other's.
static const char *const PART_SUFFIX = ".part-XXXXXX";

enum {
    CONNECT_TIMEOUT_SECONDS = 3,
    PER_CENT_LINE_GAP = 16, // the per cent sits this far below the file's name
    // A server that sends less than this on average over STALL_SECONDS has stalled,
    // or drips so slowly it might as well have: the pass ends as it does when no
    // connection can be made, instead of waiting for a key for hours.
    STALL_SECONDS = 10,
    LOWEST_BYTES_PER_SECOND = 1024,
    HTTP_OK = 200,
    SKIP_LINE_GAP = 32, // the hint that a key skips, below the per cent
};

// The longest one file may take, however steadily it drips: the largest sound of the
// game at the lowest speed is well inside it.
int download_most_seconds_per_file = 120;
// No sound of the game comes near this; a body that runs past it is not one of ours.
static const long MAX_FILE_BYTES = 32L * 1024 * 1024;

struct DownloadTarget {
    FILE *file;
    long written;
};

std::vector<const char *> download_list() {
    std::vector<const char *> list;
    for (int order = 1; order <= SOUND_COUNT; order++)
        for (const SoundFile &f : sound_files)
            if (f.fetch_order == order) list.push_back(f.file);
    return list;
}

static bool host_char_is_safe(unsigned char c) {
    return isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
}

bool download_format_url(char *url, size_t size, const char *host, const char *file) {
    if (!host || !*host) return false;
    for (const char *c = host; *c; c++)
        if (!host_char_is_safe(*c)) return false;
    int length = snprintf(url, size, "http://%s%s%s", host, URL_PATH, file);
    return length >= 0 && (size_t)length < size;
}

static bool file_is_missing(const char *name) {
    return !exists(name) || file_size_ex(name) == 0;
}

static size_t download_write(char *data, size_t size, size_t count, void *userp) {
    DownloadTarget *target = (DownloadTarget *)userp;
    size_t bytes = size * count;
    if ((long)bytes > MAX_FILE_BYTES - target->written) return 0; // ends the transfer
    size_t taken = fwrite(data, 1, bytes, target->file);
    target->written += (long)taken;
    return taken; // short on a full disk, which fails the transfer
}

// The download's screen: the file's name and, below it, the per cent, centred on the
// screen's own size (the library's SCREEN_W and SCREEN_H whenever a display is open) in
// the library's font, since game_font is loaded after the download.
static void draw_centred(const char *text, int below_centre, int background) {
    const ScreenLine line = {LINE_CENTRE, screen->w / 2, screen->h / 2 + below_centre, text,
                             PALETTE_WHITE};
    lines_draw(screen, font, &line, 1, background);
}

// The file being fetched, drawn again after a switch to or from full screen.
static const char *fetching = nullptr;
static unsigned switches_seen = 0;
static void draw_file_name(const char *name);

static int download_progress(void *, double total, double done, double, double) {
    // Mute and full screen work here too; a switch leaves a fresh, empty screen.
    commands_apply(commands_read());
    desktop_check_window();
    if (display_switch_count != switches_seen && fetching) draw_file_name(fetching);
    if (total != 0 && screen) {
        int per_cent = done >= total ? 100 : (int)(done / total * 100);
        char text[8];
        snprintf(text, sizeof text, "%d%%", per_cent);
        draw_centred(text, PER_CENT_LINE_GAP, 0); // black boxes cover the last figure
    }
    // A close request ends the transfer just as a key does, and with it the pass.
    return hooks.take_key() || ending_requested();
}

static void draw_file_name(const char *name) {
    fetching = name;
    switches_seen = display_switch_count;
    if (!screen) return;
    clear_bitmap(screen);
    char text[FILENAME_MAX + 16];
    snprintf(text, sizeof text, "DOWNLOADING %s", name);
    draw_centred(text, 0, -1);
    draw_centred("PRESS A KEY TO SKIP", SKIP_LINE_GAP, -1);
}

// Settings that stay the same for every file of the pass.
static void configure_handle(CURL *curl) {
    // Only plain HTTP, and no redirect is followed: the host is the user's, the paths ours.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // An error page is not a sound file.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Whatever content coding the server chooses, libcurl decodes it into the sound.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, (long)LOWEST_BYTES_PER_SECOND);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, (long)STALL_SECONDS);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, (long)download_most_seconds_per_file);
}

// Fetches one file into the open temporary file, which it closes. The result is libcurl's, with a
// transfer that brought no usable file (not a whole 200 answer, nothing received, a failed write)
// turned into a failure that lets the pass go on; `status` gets the HTTP status.
static CURLcode fetch_file(CURL *curl, const char *url, FILE *file, const char *name,
                           long *status) {
    draw_file_name(name);

    DownloadTarget target = {file, 0};
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, download_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(curl, CURLOPT_PROGRESSFUNCTION, download_progress);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, (long)CONNECT_TIMEOUT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_PROXY, settings_text(SETTING_CURL_PROXY));
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, (long)settings_number(SETTING_CURL_PROXYPORT));

    CURLcode result = curl_easy_perform(curl);
    bool closed = fclose(file) == 0;
    // Known also when the transfer failed, so a 404 is reported as one.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    if (result != CURLE_OK) return result;
    // Only the whole file: a 206 brings a piece of it, other successes something else.
    if (*status != HTTP_OK) return CURLE_HTTP_RETURNED_ERROR;
    if (!closed || target.written == 0) return CURLE_WRITE_ERROR;
    return CURLE_OK;
}

static bool ends_pass(CURLcode result) {
    // A key was pressed, or the server could not be reached (or stalled) in time.
    return result == CURLE_ABORTED_BY_CALLBACK || result == CURLE_OPERATION_TIMEDOUT;
}

// The lock this process holds on its temporary file from the moment it exists until
// the file has its name or is gone: a later start removes only a temporary file that
// no game holds, one a killed game left behind.
static int part_lock = -1;

static void download_release_part_lock() {
    if (part_lock >= 0) close(part_lock);
    part_lock = -1;
}

// Removes the temporary files of `name` that no running game holds.
static void download_remove_stale_parts(const char *name) {
    std::string pattern = std::string(name) + PART_SUFFIX;
    pattern.replace(pattern.size() - 6, 6, "??????");
    glob_t found;
    if (glob(pattern.c_str(), 0, nullptr, &found) != 0) return;
    for (size_t i = 0; i < found.gl_pathc; i++) {
        int fd = open(found.gl_pathv[i], O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) unlink(found.gl_pathv[i]);
        close(fd);
    }
    globfree(&found);
}

// Makes this process's own temporary file for `name` in the same folder, so renaming
// it into place is one step. The sudden ends of the process know its name from the
// moment it exists, and remove it.
static FILE *download_open_part(const char *name, char *part, size_t size) {
    int length = snprintf(part, size, "%s%s", name, PART_SUFFIX);
    if (length < 0 || (size_t)length >= size) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    int fd = mkstemp(part);
    if (fd < 0) return nullptr;
    ending_set_scratch_file(part);
    part_lock = dup(fd);
    if (part_lock >= 0) flock(part_lock, LOCK_EX);
    // mkstemp makes the file for its owner alone; the sound is everyone's, as any
    // file the game's user makes.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    FILE *file = fdopen(fd, "wb");
    if (!file) {
        int error = errno;
        close(fd);
        remove(part);
        ending_set_scratch_file(nullptr);
        download_release_part_lock();
        errno = error;
    }
    return file;
}

// A transfer that went through is kept only as a whole sound of its kind.
static bool download_part_whole(const char *part, const char *name, long status) {
    char why[160];
    if (fetched_sound_whole(part, name, why, sizeof why)) return true;
    media_file_say("%s from the server (answer %ld) %s; not kept, fetched again at the next start",
                   name, status, why);
    return false;
}

// Renames the whole file into place; a directory standing at the name stays.
static bool download_take_name(const char *part, const char *name) {
    if (rename(part, name) == 0) return true;
    media_file_say("%s cannot take its name (%s); not kept", name, strerror(errno));
    return false;
}

// One line on stderr for a file the transfer did not bring, with the server's answer
// when there was one; the screen says nothing.
static void download_report(const char *name, CURLcode result, long status) {
    if (result == CURLE_HTTP_RETURNED_ERROR && status > 0)
        media_file_say("%s: the server answered %ld; not kept", name, status);
    else if (status > 0)
        media_file_say("%s: %s (answer %ld); not kept", name, curl_easy_strerror(result), status);
    else
        media_file_say("%s: %s; not kept", name, curl_easy_strerror(result));
}

static void download_pass(CURL *curl) {
    configure_handle(curl);
    for (const char *name : download_list()) download_remove_stale_parts(name);
    for (const char *name : download_list()) {
        if (ending_requested()) return;
        if (!file_is_missing(name)) continue;
        char url[DOWNLOAD_URL_SIZE];
        const char *host = settings_text(SETTING_CURL_HOST);
        if (!download_format_url(url, sizeof url, host, name)) continue;
        char part[FILENAME_MAX];
        FILE *file = download_open_part(name, part, sizeof part);
        if (!file) {
            // A folder the game cannot write (or none at all): no sound can be fetched
            // into it, which one line says, and the pass ends.
            media_file_say("%s cannot be fetched: its folder cannot be written (%s)", name,
                           strerror(errno));
            return;
        }

        long status = 0;
        CURLcode result = fetch_file(curl, url, file, name, &status);
        bool kept = result == CURLE_OK && download_part_whole(part, name, status) &&
                    download_take_name(part, name);
        if (!kept) remove(part);
        ending_set_scratch_file(nullptr);
        download_release_part_lock();
        if (kept) continue;
        if (result != CURLE_OK && result != CURLE_ABORTED_BY_CALLBACK)
            download_report(name, result, status);
        if (ends_pass(result)) return;
    }
}

void download_missing_media() {
    curl_global_init(CURL_GLOBAL_ALL);
    CURL *curl = curl_easy_init();
    if (curl) {
        download_pass(curl);
        curl_easy_cleanup(curl);
    }
    curl_global_cleanup();
}
