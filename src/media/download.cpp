// download.cpp -- fetches missing or empty sound files from the download server at start-up,
// one step at a time: each step moves the transfer on without waiting for it
#include "media/download.h"

#include <allegro.h>
#include <curl/curl.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "media/download_part.h"
#include "media/media_file.h"
#include "media/sound.h"
#include "shell/address.h"
#include "shell/ending.h"
#include "shell/settings.h"

static const char *const URL_PATH = "/games/pluffet/";

enum {
    CONNECT_TIMEOUT_SECONDS = 3,
    // A server that sends less than this on average over STALL_SECONDS has stalled,
    // or drips so slowly it might as well have: the pass ends as it does when no
    // connection can be made, instead of waiting for a key for hours.
    STALL_SECONDS = 10,
    LOWEST_BYTES_PER_SECOND = 1024,
    HTTP_OK = 200,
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

// The pass between download_enter and download_leave: one transfer at most under way.
struct DownloadPass {
    bool curl_started; // curl_global_init was called, and needs its cleanup
    CURLM *multi;
    CURL *curl; // one handle for every file, so a kept-alive connection serves the next
    std::vector<const char *> list;
    size_t next;       // the list's next file to look at
    const char *name;  // the file under way or last tried; null: nothing to show
    bool transferring; // curl is in multi and `target.file` open
    char part[FILENAME_MAX];
    DownloadTarget target;
    bool over;
    // Written by the progress callback during curl_multi_perform.
    curl_off_t total, arrived;
};
static DownloadPass pass = {};

std::vector<const char *> download_list() {
    std::vector<const char *> list;
    for (int order = 1; order <= SOUND_COUNT; order++)
        for (const SoundFile &f : sound_files)
            if (f.fetch_order == order) list.push_back(f.file);
    return list;
}

bool download_format_url(char *url, size_t size, const char *host, const char *file) {
    if (!host || !*host) return false;
    for (const char *c = host; *c; c++)
        if (!address_server_char(*c)) return false;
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

static int download_progress(void *, curl_off_t total, curl_off_t arrived, curl_off_t, curl_off_t) {
    pass.total = total;
    pass.arrived = arrived;
    return 0; // a key ends the transfer from the tick, never from here
}

int download_per_cent() {
    if (pass.total <= 0) return DOWNLOAD_NO_PER_CENT;
    return pass.arrived >= pass.total ? 100 : (int)(pass.arrived * 100 / pass.total);
}

const char *download_file_name() {
    return pass.name;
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
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, (long)CONNECT_TIMEOUT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_PROXY, settings_text(SETTING_CURL_PROXY));
    curl_easy_setopt(curl, CURLOPT_PROXYPORT, (long)settings_number(SETTING_CURL_PROXYPORT));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, download_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &pass.target);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, download_progress);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    // Names are looked up on a thread of libcurl's own, so no tick waits for one; a
    // transfer ended during a lookup (a key, a time-out, leaving) lets that thread
    // finish alone instead of waiting for it.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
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

// Takes the transfer out of libcurl and closes its file; true when the file closed well.
static bool download_stop_transfer() {
    curl_multi_remove_handle(pass.multi, pass.curl);
    pass.transferring = false;
    return fclose(pass.target.file) == 0;
}

// Starts the list's next missing file, or ends the pass when none is left.
static void download_start_next() {
    const char *host = settings_text(SETTING_CURL_HOST);
    while (pass.next < pass.list.size() && !ending_requested()) {
        const char *name = pass.list[pass.next++];
        if (!file_is_missing(name)) continue;
        char url[DOWNLOAD_URL_SIZE];
        if (!download_format_url(url, sizeof url, host, name)) continue;
        FILE *file = download_part_open(name, pass.part, sizeof pass.part);
        if (!file) {
            // A folder the game cannot write (or none at all): no sound can be fetched
            // into it, which one line says, and the pass ends.
            media_file_say("%s cannot be fetched: its folder cannot be written (%s)", name,
                           strerror(errno));
            break;
        }
        pass.target = {file, 0};
        pass.total = pass.arrived = 0;
        pass.name = name;
        curl_easy_setopt(pass.curl, CURLOPT_URL, url);
        pass.transferring = curl_multi_add_handle(pass.multi, pass.curl) == CURLM_OK;
        if (pass.transferring) return;
        fclose(file);
        remove(pass.part);
        download_part_forget();
        break;
    }
    pass.over = true;
}

// The transfer's result as the pass judges it: libcurl's, with a transfer that brought
// no usable file (not a whole 200 answer, nothing received, a failed write) turned into
// a failure that lets the pass go on.
static CURLcode download_judge(CURLcode result, long status, bool closed) {
    if (result != CURLE_OK) return result;
    // Only the whole file: a 206 brings a piece of it, other successes something else.
    if (status != HTTP_OK) return CURLE_HTTP_RETURNED_ERROR;
    if (!closed || pass.target.written == 0) return CURLE_WRITE_ERROR;
    return CURLE_OK;
}

// A transfer ended: its file is kept whole or dropped, then the next one starts,
// unless the server could not be reached (or stalled) in time, which ends the pass.
static void download_file_ended(CURLcode result) {
    bool closed = download_stop_transfer();
    long status = 0; // known also when the transfer failed, so a 404 is reported as one
    curl_easy_getinfo(pass.curl, CURLINFO_RESPONSE_CODE, &status);
    result = download_judge(result, status, closed);
    if (result != CURLE_OK || !download_part_keep(pass.part, pass.name, status)) remove(pass.part);
    download_part_forget();
    if (result != CURLE_OK) download_report(pass.name, result, status);
    if (result == CURLE_OPERATION_TIMEDOUT)
        pass.over = true;
    else
        download_start_next();
}

// Drops a transfer under way with its temporary file; nothing is said.
static void download_drop_transfer() {
    if (!pass.transferring) return;
    download_stop_transfer();
    remove(pass.part);
    download_part_forget();
}

void download_enter() {
    download_leave(); // a pass left half-way is closed first
    pass = {};
    pass.over = true;
    pass.curl_started = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    if (!pass.curl_started) return;
    pass.multi = curl_multi_init();
    pass.curl = curl_easy_init();
    if (!pass.multi || !pass.curl) return;
    configure_handle(pass.curl);
    pass.list = download_list();
    for (const char *name : pass.list) download_part_remove_stale(name);
    pass.over = false;
    download_start_next();
}

void download_skip() {
    download_drop_transfer();
    pass.over = true;
}

void download_step() {
    if (pass.over) return;
    // Does what the sockets allow now and returns: never a wait for the server.
    int running = 0;
    curl_multi_perform(pass.multi, &running);
    int queued = 0;
    while (CURLMsg *message = curl_multi_info_read(pass.multi, &queued))
        if (message->msg == CURLMSG_DONE && pass.transferring)
            download_file_ended(message->data.result);
}

int download_done() {
    return pass.over ? 1 : 0;
}

void download_leave() {
    download_drop_transfer();
    pass.over = true;
    if (pass.curl) curl_easy_cleanup(pass.curl);
    if (pass.multi) curl_multi_cleanup(pass.multi);
    if (pass.curl_started) curl_global_cleanup();
    pass.curl = nullptr;
    pass.multi = nullptr;
    pass.curl_started = false;
}
