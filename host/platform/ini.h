#pragma once
// INI files with the semantics of the Windows private-profile functions, for every settings
// file of the host and of the settings application: section and key names compare without
// regard to ASCII case, the first of two equal keys wins, a value is the text after '=' with
// the surrounding blanks (and one pair of enclosing quotes) removed, and a write changes only
// its own line, keeping every other line, comment and blank line as it was.
//
// Writes go to a temporary file beside the target that is renamed into place, so a crash never
// leaves a user's file cut short; the file keeps its mode. A write never costs the user a file it
// could not keep: it fails, and leaves the file as it was, when the document's load failed for
// any cause but a missing file (no permission, a pipe or a device in its place, a read error),
// or when the file is read-only. Depends on nothing but the C++ library, POSIX and the files
// module beside it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The most a settings or key file (settings.ini, keymap.ini, mkb.ini) may hold: far above any
// real one, which holds a few hundred bytes. A larger file is no settings file: it is read as one
// that cannot be read, and never replaced.
inline constexpr size_t kSettingsFileMax = size_t{1} << 20;

// Reads a settings or key file whole when it holds at most kSettingsFileMax bytes, never
// waiting on what is not a regular file; false with errno set otherwise. For a larger file
// (EFBIG, refused after a look at its size) *too_large says so: "<path> cannot be read: it holds
// N bytes, more than the 1048576 a settings file may hold".
bool settings_file_read(const std::string& path, std::string* text, std::string* too_large);

class IniDocument {
public:
    // Reads the file; false (and an empty document) when it cannot be opened or read, is no
    // regular file (a folder, a pipe or a device in its place is refused without waiting) or
    // holds more than kSettingsFileMax bytes (refused after a look at its size, errno EFBIG). Any
    // failure but a missing file also makes every later save of this document fail, until a
    // load succeeds or finds no file.
    bool load(const std::string& path);
    // Why the last load failed for another cause than a missing file ("<path> cannot be read:
    // ..."); empty after a load that read the file or found none.
    const std::string& load_error() const { return unreadable_; }
    // Takes the text of a file as it would be read from disk.
    void parse(std::string_view text);

    // The value of key in section; nothing when either is missing.
    std::optional<std::string> get(std::string_view section, std::string_view key) const;
    // The value read as a whole number (decimal, or hexadecimal after "0x", optionally signed;
    // anything after the digits is ignored); fallback when the key is missing or its value
    // starts with no digit.
    long get_int(std::string_view section, std::string_view key, long fallback) const;

    // Sets key in section: replaces the value of its line, or appends the key to the section,
    // or appends the section at the end of the text.
    void set(std::string_view section, std::string_view key, std::string_view value);

    // The whole text as it would be written.
    std::string text() const;
    // Writes the text to path through a temporary name and a rename that keeps the old file's
    // mode; false when it fails (the old file then stays as it was), with *why (when given)
    // naming the file and the cause ("<path>.tmp: Permission denied", "<path>: No space left on
    // device", "<path> is read-only", "<path> cannot be read: Permission denied"). A symbolic
    // link at path stays: the file its chain of links leads to is written, through a temporary
    // name in that file's folder. A link that leads nowhere fails the save ("<path> is a link to
    // <where>: No such file or directory") and nothing is created through it.
    bool save(const std::string& path, std::string* why = nullptr) const;

private:
    // save, to a path that is no link.
    bool save_to(const std::string& path, std::string* why) const;

    // Index of the section header line, or of the key line within a section; -1 when absent.
    long find_section(std::string_view section) const;
    long find_key(long section_line, std::string_view key) const;

    std::vector<std::string> lines_;
    // Why the last load failed, when it failed for another cause than a missing file; a save
    // then fails with it.
    std::string unreadable_;
};

// The host's settings folder: "TalveroCup" in the local application-data folder. Empty when
// that folder is unknown or its path is longer than 220 characters, in which case the host
// keeps its built-in settings.
std::string settings_dir();
