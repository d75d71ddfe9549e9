// settings_file.cpp -- entries written back into settings.ini, every other byte kept
#include "shell/settings_file.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/settings.h"

// One line of the file: its bytes without the line's end, and the end itself ("\n",
// "\r\n" or nothing, for a last line without one).
struct FileLine {
    std::string body;
    std::string end;
};

static std::vector<FileLine> split_lines(const std::string &text) {
    std::vector<FileLine> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        FileLine line;
        if (nl == std::string::npos) {
            line.body = text.substr(at);
            at = text.size();
        } else {
            line.body = text.substr(at, nl - at);
            line.end = "\n";
            at = nl + 1;
            if (!line.body.empty() && line.body.back() == '\r') {
                line.body.pop_back();
                line.end = "\r\n";
            }
        }
        lines.push_back(line);
    }
    return lines;
}

static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// A line as the library's reader sees it: the name starts after the leading spaces
// and runs to a space, '=' or '#'; a '#' first makes the line a comment. The value
// starts after the spaces and '=' that follow the name.
struct LineParts {
    std::string name; // empty for a comment or a blank line
    size_t value_at;  // where the value starts in the body
};

static LineParts parse_line(const std::string &body, bool first) {
    LineParts p = {"", body.size()};
    size_t at = 0;
    // A byte-order mark before the first line is no part of its name.
    if (first && body.compare(0, 3, "\xEF\xBB\xBF") == 0) at = 3;
    while (at < body.size() && is_space(body[at])) at++;
    size_t start = at;
    while (at < body.size() && !is_space(body[at]) && body[at] != '=' && body[at] != '#') at++;
    p.name = body.substr(start, at - start);
    while (at < body.size() && (is_space(body[at]) || body[at] == '=')) at++;
    p.value_at = at;
    return p;
}

static bool is_heading(const std::string &name) {
    return name.size() >= 2 && name.front() == '[' && name.back() == ']';
}

static bool same_name(const std::string &a, const std::string &b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The line's end new lines take: the first one the file has, LF for a file with none.
static std::string file_line_end(const std::vector<FileLine> &lines) {
    for (const FileLine &l : lines)
        if (!l.end.empty()) return l.end;
    return "\n";
}

// A new line after line `after` (-1: at the top), ending as the file's lines do; a
// last line without an end keeps the file without a final one.
static void insert_line(std::vector<FileLine> &lines, int after, const std::string &body) {
    std::string end = file_line_end(lines);
    FileLine line = {body, end};
    if (after >= 0 && lines[after].end.empty()) {
        lines[after].end = end;
        line.end = "";
    }
    lines.insert(lines.begin() + (after + 1), line);
}

static void apply_edit(std::vector<FileLine> &lines, const SettingsEdit &edit) {
    std::string heading = "[" + edit.section + "]";
    std::string entry = edit.key + " = " + edit.value;
    // The library reads the first line of the name within any heading of the section.
    bool in_section = edit.section.empty(); // the entries before any heading
    int first_heading = -1;
    std::vector<LineParts> parts;
    for (size_t i = 0; i < lines.size(); i++) {
        parts.push_back(parse_line(lines[i].body, i == 0));
        const LineParts &p = parts.back();
        if (p.name.empty()) continue;
        if (is_heading(p.name)) {
            in_section = same_name(p.name, heading);
            if (in_section && first_heading < 0) first_heading = static_cast<int>(i);
            continue;
        }
        if (!in_section || !same_name(p.name, edit.key)) continue;
        // The name and what stands between it and the value stay; a line with no '='
        // gets one.
        std::string kept = lines[i].body.substr(0, p.value_at);
        if (kept.find('=') == std::string::npos) kept = p.name + " = ";
        lines[i].body = kept + edit.value;
        return;
    }
    if (first_heading < 0 && !edit.section.empty()) {
        // A new heading at the end, a blank line before it when the file has lines.
        int last = static_cast<int>(lines.size()) - 1;
        if (last >= 0) insert_line(lines, last++, "");
        insert_line(lines, last, heading);
        insert_line(lines, last + 1, entry);
        return;
    }
    // After the last entry of the section's first heading (or the heading itself).
    int after = first_heading;
    for (int i = first_heading + 1; i < static_cast<int>(lines.size()); i++) {
        const LineParts &p = parts[i];
        if (is_heading(p.name)) break;
        if (!p.name.empty()) after = i;
    }
    insert_line(lines, after, entry);
}

std::string settings_file_edit(const std::string &text, const std::vector<SettingsEdit> &edits) {
    std::vector<FileLine> lines = split_lines(text);
    for (const SettingsEdit &edit : edits) apply_edit(lines, edit);
    std::string out;
    for (const FileLine &l : lines) out += l.body + l.end;
    return out;
}

// The whole file, or false with the reason; a missing file is an empty one.
static bool read_file(const std::string &path, std::string *text, std::string *why) {
    text->clear();
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) {
        if (errno == ENOENT) return true;
        *why = strerror(errno);
        return false;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        text->append(buf, n);
        if (text->size() > SETTINGS_MOST_BYTES) {
            fclose(f);
            *why = "it is larger than 1 MB";
            return false;
        }
    }
    bool failed = ferror(f);
    fclose(f);
    if (failed) *why = "it cannot be read";
    return !failed;
}

// The file a link leads to, through every link on the way; the path itself when it is
// no link or leads nowhere yet.
static std::string link_target(const char *path) {
    std::string at = path;
    for (int hops = 0; hops < 40; hops++) {
        char target[PATH_MAX];
        ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n < 0) return at;
        target[n] = 0;
        // A relative target is relative to the link's own folder.
        size_t slash = at.rfind('/');
        if (target[0] == '/' || slash == std::string::npos)
            at = target;
        else
            at = at.substr(0, slash + 1) + target;
    }
    return at;
}

static bool write_all(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool settings_file_replace(const char *path, const std::string &text, std::string *why) {
    std::string target = link_target(path);
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "." + name + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *why = strerror(errno);
        return false;
    }
    // The new file keeps the old one's permissions.
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    bool written = write_all(fd, text) && fsync(fd) == 0;
    int saved = errno;
    if (close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (written && rename(temp.c_str(), target.c_str()) != 0) {
        written = false;
        saved = errno;
    }
    if (!written) {
        unlink(temp.c_str());
        *why = strerror(saved ? saved : EIO);
        return false;
    }
    // The rename itself reaches the disk with the folder.
    int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

bool settings_file_write(const char *path, const std::vector<SettingsEdit> &edits,
                         std::string *why) {
    // Only a plain file is the settings' (a FIFO would hold the game until written to),
    // and one the reader turns down as no text stays as the player has it.
    std::string target = link_target(path);
    struct stat st;
    if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        *why = S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a plain file";
        return false;
    }
    std::string text;
    if (!read_file(target, &text, why)) return false;
    if (!text.empty() && text[0] == '\0') {
        *why = "it starts with a NUL byte, as no text does";
        return false;
    }
    return settings_file_replace(path, settings_file_edit(text, edits), why);
}
