/*
 * Builds a small single-byte locale at run time and loads it. The constructor writes a charmap and
 * an LC_CTYPE source into its temporary folder, has localedef compile them there, and opens the
 * result with newlocale while LOCPATH points at that folder. A failure at any of these steps
 * leaves locale_ null and a reason in why_; the destructor frees the locale only if one was
 * loaded.
 */
#include "tests/support/dotted_i_locale.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>

extern char** environ;

namespace {

// One byte a character: ASCII, then the two Turkish i's at their places in ISO-8859-9.
std::string charmap() {
    std::string s =
        "<code_set_name> DOTTED_I\n<comment_char> %\n<escape_char> /\n<mb_cur_min> 1\n<mb_cur_max> 1\nCHARMAP\n";
    char line[32];
    for (int c = 0; c < 0x80; ++c) {
        std::snprintf(line, sizeof line, "<U%04X> /x%02x\n", c, c);
        s += line;
    }
    return s + "<U0130> /xdd\n<U0131> /xfd\nEND CHARMAP\n";
}

std::string ctype_source() {
    std::string upper, lower, toupper_pairs, tolower_pairs;
    char pair[40];
    for (char c = 'a'; c <= 'z'; ++c) {
        const char u = static_cast<char>(c - 32);
        const bool i = c == 'i';
        std::snprintf(pair, sizeof pair, "%s(<U%04X>,<U%04X>)", toupper_pairs.empty() ? "" : ";", c, i ? 0x130 : u);
        toupper_pairs += pair;
        std::snprintf(pair, sizeof pair, "%s(<U%04X>,<U%04X>)", tolower_pairs.empty() ? "" : ";", u, i ? 0x131 : c);
        tolower_pairs += pair;
    }
    return "comment_char %\nescape_char /\nLC_CTYPE\n"
           "upper <U0041>..<U005A>;<U0130>\n"
           "lower <U0061>..<U007A>;<U0131>\n"
           "alpha <U0041>..<U005A>;<U0061>..<U007A>;<U0130>;<U0131>\n"
           "digit <U0030>..<U0039>\n"
           "space <U0020>;<U0009>;<U000A>;<U000B>;<U000C>;<U000D>\n"
           "toupper " + toupper_pairs + ";(<U0131>,<U0049>)\n"
           "tolower " + tolower_pairs + ";(<U0130>,<U0069>)\n"
           "END LC_CTYPE\n";
}

bool write(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f.flush());
}

}  // namespace

DottedILocale::DottedILocale() {
    const std::string& dir = folder_.path();
    if (dir.empty() || !write(dir + "/charmap", charmap()) || !write(dir + "/source", ctype_source())) {
        why_ = "the locale's sources could not be written";
        return;
    }
    // The source defines LC_CTYPE alone: -c makes the locale despite the warnings about the others.
    const std::string charmap_path = dir + "/charmap", source_path = dir + "/source", out = dir + "/dotted_i";
    // The output name holds a slash, so localedef writes a directory there instead of adding to
    // the system's locale archive.
    const char* argv[] = {"localedef", "-c", "-f", charmap_path.c_str(), "-i", source_path.c_str(), out.c_str(),
                          nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "localedef", &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        why_ = std::string("localedef could not be started: ") + std::strerror(spawned);
        return;
    }
    int status = 0;
    // A signal can interrupt the wait, which then starts again. The status decides nothing by
    // itself: localedef may report warnings and still have made the locale, so newlocale is the
    // judge.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const char* before = getenv("LOCPATH");
    // Copied, since setenv may invalidate the string getenv returned.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    setenv("LOCPATH", dir.c_str(), 1);
    locale_ = newlocale(LC_CTYPE_MASK, "dotted_i", nullptr);
    // Kept before setenv or unsetenv can overwrite errno.
    const int e = errno;
    if (saved) setenv("LOCPATH", saved->c_str(), 1);
    else unsetenv("LOCPATH");
    if (!locale_) why_ = "localedef (status " + std::to_string(status) + ") made no locale: " + std::strerror(e);
}

DottedILocale::~DottedILocale() {
    if (locale_) freelocale(locale_);
}
