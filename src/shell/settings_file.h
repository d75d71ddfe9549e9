// settings_file.h -- entries written back into settings.ini: only those changed, every
// other byte kept, the file replaced whole or not at all
#pragma once

#include <string>
#include <vector>

// One entry to write: [section] key = value.
struct SettingsEdit {
    std::string section;
    std::string key;
    std::string value;
};

// `text` (a settings file in the library's format) with each edit made and every other
// byte as it was. An entry is the first line that the library reads for the section and
// key (names in any case, the section met once or several times): its value is
// replaced and the rest of the line (the name, the spaces, the '=', the line's end)
// kept. An entry the file lacks goes after the last entry of its section's first
// heading, or with a new heading at the end; a new line ends as the file's lines do
// (CRLF or LF), and a file without a final line end keeps none.
std::string settings_file_edit(const std::string &text, const std::vector<SettingsEdit> &edits);

// Writes the edits into the file at `path`, which need not exist yet. A link is followed:
// the file it leads to is the one rewritten, and the link stays. The new text is written
// to a temporary file beside that file, flushed to the disk and renamed over it, so a
// game killed meanwhile, or a full disk, leaves the old file whole. False, with the
// reason in `why`, when the file cannot be read or written; nothing has changed then.
bool settings_file_write(const char *path, const std::vector<SettingsEdit> &edits,
                         std::string *why);

// Replaces the file at `path` (a link followed, as above) with `text`, through a
// temporary file beside it; false, with the reason, when it cannot.
bool settings_file_replace(const char *path, const std::string &text, std::string *why);
