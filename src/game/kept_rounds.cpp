// kept_rounds.cpp -- every round played kept in the folder for them, the oldest going first
#include "game/kept_rounds.h"

#include "game/tick_word.h"

#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

// Writes a played round to a recording file, then trims the folder. The file name is the only
// index: parse reads back what kept_rounds_name builds, both to tell the folder's own recordings
// from other files and to put them in order, so the two must change together. A file whose name
// parse refuses is neither counted nor removed.
const char *const KEPT_ROUNDS_FOLDER = "rounds";

enum { STAMP_SIZE = 15, MOST_OF_A_MINUTE = 99 }; // "YYYY-MM-DD-HHMM"

// A `how` missing from this list still gets a file, but parse refuses its name, so trimming passes
// it over.
static const char *const hows[] = {"one-keyboard", "two-machines"};

std::string kept_rounds_name(time_t when, const char *how, int n) {
    struct tm local = {};
    localtime_r(&when, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M", &local);
    std::string name = std::string(stamp) + "-" + how;
    // The first of a minute carries no number, and parse reads such a name back as 1.
    if (n > 1) name += "-" + std::to_string(n);
    return name + ".rec";
}

// The name's stamp, and its number in the minute; false for another file.
static bool parse(const std::string &name, std::string *stamp, int *n) {
    static const char pattern[] = "dddd-dd-dd-dddd-";
    if (name.size() < STAMP_SIZE + 1) return false;
    // The cast matters because isdigit is undefined for negative char values.
    for (size_t i = 0; i <= STAMP_SIZE; i++)
        if (pattern[i] == 'd' ? !isdigit(static_cast<unsigned char>(name[i])) : name[i] != '-')
            return false;
    for (const char *how : hows) {
        const std::string rest = name.substr(STAMP_SIZE + 1);
        const size_t size = strlen(how);
        if (rest.compare(0, size, how) != 0) continue;
        std::string tail = rest.substr(size);
        int number = 1;
        // The shortest numbered tail, "-2.rec", has six characters. For "-12.rec" digits stops at
        // 3, number becomes 12 and ".rec" is left; a third digit is refused, in step with
        // MOST_OF_A_MINUTE.
        if (tail.size() > 5 && tail[0] == '-') {
            size_t digits = 1;
            while (digits < tail.size() && isdigit(static_cast<unsigned char>(tail[digits])))
                digits++;
            if (digits == 1 || digits > 3) return false;
            number = std::stoi(tail.substr(1, digits - 1));
            tail = tail.substr(digits);
        }
        if (tail != ".rec") return false;
        *stamp = name.substr(0, STAMP_SIZE);
        *n = number;
        return true;
    }
    return false;
}

bool kept_rounds_is_ours(const std::string &name) {
    std::string stamp;
    int n;
    return parse(name, &stamp, &n);
}

struct Kept {
    std::string stamp;
    int n;
    std::string name;
};

// Oldest first: by the minute, then the number within it.
static std::vector<Kept> list_kept() {
    std::vector<Kept> kept;
    DIR *dir = opendir(KEPT_ROUNDS_FOLDER);
    if (!dir) return kept;
    while (struct dirent *e = readdir(dir)) {
        Kept k;
        k.name = e->d_name;
        if (parse(k.name, &k.stamp, &k.n)) kept.push_back(k);
    }
    closedir(dir);
    std::sort(kept.begin(), kept.end(), [](const Kept &a, const Kept &b) {
        // Stamps are zero-padded to a fixed width, so text order is time order; n is compared as a
        // number, which puts 10 after 2.
        if (a.stamp != b.stamp) return a.stamp < b.stamp;
        if (a.n != b.n) return a.n < b.n;
        // Both kinds of round can hold the same number in one minute, so the name settles the tie.
        return a.name < b.name;
    });
    return kept;
}

static std::string path_of(const std::string &name) {
    return std::string(KEPT_ROUNDS_FOLDER) + "/" + name;
}

std::string kept_rounds_keep(const RecordHeader &header, const std::vector<uint16_t> &words,
                             const std::vector<uint64_t> &sums, uint64_t final_checksum,
                             const char *how, time_t when, int keep) {
    if (keep <= 0 || words.empty()) return "";
    if (mkdir(KEPT_ROUNDS_FOLDER, 0777) != 0 && errno != EEXIST) {
        fprintf(stderr, "pluffet: cannot keep the round in %s/: %s; the game plays on\n",
                KEPT_ROUNDS_FOLDER, strerror(errno));
        return "";
    }
    std::string name;
    struct stat st;
    for (int n = 1; n <= MOST_OF_A_MINUTE; n++) {
        name = kept_rounds_name(when, how, n);
        if (lstat(path_of(name).c_str(), &st) != 0) break;
    }
    RecordWriter *w = record_begin(path_of(name).c_str(), header);
    // sums is read by the same index, so it needs an entry for each word.
    for (size_t i = 0; i < words.size(); i++) record_tick(w, tick_word_commands(words[i]), sums[i]);
    if (!w || !record_finish(w, final_checksum)) return "";
    // Trimming comes after a successful finish, so a failed write costs no older round.
    std::vector<Kept> kept = list_kept();
    // Adding keep to i avoids an unsigned wrap when fewer are kept: 12 files with keep 10 remove
    // indexes 0 and 1, 3 files remove none.
    for (size_t i = 0; i + static_cast<size_t>(keep) < kept.size(); i++)
        unlink(path_of(kept[i].name).c_str());
    return name;
}
