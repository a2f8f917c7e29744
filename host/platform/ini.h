#pragma once
// INI files with the semantics of the Windows private-profile functions, for every settings
// file of the host and of the settings application: section and key names compare without
// regard to ASCII case, the first of two equal keys wins, a value is the text after '=' with
// the surrounding blanks (and one pair of enclosing quotes) removed, and a write changes only
// its own line, keeping every other line, comment and blank line as it was.
//
// Writes go to a temporary file of their own beside the target that is synced and renamed into
// place, and the folder's list of names is synced before the write answers, so a crash or a
// power cut never leaves a user's file cut short, a reader always finds the old file or the new
// one whole, and a write that answered success is the file found after a power cut; the file
// keeps its mode. Every write holds the file's lock (an flock on
// "<file>.lock" beside the file written), under which a writer that reads the file afresh, makes
// its change and writes (update) keeps what another writer saved a moment before: the game's
// overlay and the settings application, or two settings applications, may save one file at once.
// A write never costs the user a file it could not keep: it fails, and leaves the file as it
// was, when the document's load failed for any cause but a missing file (no permission, a pipe
// or a device in its place, a read error), or when the file is read-only. Depends on nothing but
// the C++ library, POSIX and the files module beside it.
#include <cstddef>
#include <functional>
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

class IniDocument;

// A writer's change to a settings file as it stands: edits ini; false gives the save up, nothing
// written, with *why (when given) saying why.
using IniChange = std::function<bool(IniDocument& ini, std::string* why)>;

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
    // Writes the text to path, under the file's lock, through a temporary file of its own
    // ("<path>.tmp-" and 12 hexadecimal digits) and a rename that keeps the old file's mode, and
    // syncs the folder renamed in before it answers. False when it fails: the old file then stays
    // as it was (only where the folder's sync fails after the rename is the new file there, not
    // sure to last), and *why (when given) names the file or folder and the cause in the words
    // of platform::error_cause: "the folder <folder> cannot be written: Permission denied" where
    // the folder refuses the lock or the temporary file or fails its sync, "<path>: No space left
    // on device", "<path>: File too large (the file-size limit, ulimit -f, stopped it)", "<path>
    // is read-only", "<path> cannot be read: Permission denied". A symbolic link at path stays:
    // the file its chain of links leads to is written, through a temporary name in that file's
    // folder, under the lock beside that file, and that folder is the one synced. A link that
    // leads nowhere fails the save ("<path> is a link to <where>: No such file or directory")
    // and nothing is created through it. Temporary files of the file that a killed writer left
    // go at the next save; nothing else beside it is touched.
    bool save(const std::string& path, std::string* why = nullptr) const;

    // The save of every writer of a settings file: under the file's lock, loads the file afresh,
    // hands it to change, and saves what change made of it, so that another writer's save just
    // before is kept and only change's own lines differ. Fails as load and save do (a file that
    // cannot be read is never written), or when change gives up. Waits for another writer's save
    // of the same file, at most 10 s of the time this process runs ("<path>.lock: another
    // program has held the lock ...").
    static bool update(const std::string& path, const IniChange& change, std::string* why = nullptr);

private:
    // save, to a path that is no link, under its lock.
    bool save_to(const std::string& path, std::string* why) const;
    // Resolves the user's link at path, takes the lock of the file it leads to, clears what
    // killed writers left there and runs body on that file's name; the lock ends with it.
    static bool locked(const std::string& path, std::string* why,
                       const std::function<bool(const std::string& target, std::string* why)>& body);

    // Index of the section header line, or of the key line within a section; -1 when absent.
    long find_section(std::string_view section) const;
    long find_key(long section_line, std::string_view key) const;

    std::vector<std::string> lines_;
    // Why the last load failed, when it failed for another cause than a missing file; a save
    // then fails with it.
    std::string unreadable_;
};

// The host's settings folder: "TalveroCup" in the local application-data folder. Empty when
// that folder is unknown or refused as too long (usable_app_data_dir, with *why naming it), in
// which case the host keeps its built-in settings.
std::string settings_dir(std::string* why = nullptr);
