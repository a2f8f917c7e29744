#include <QApplication>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "config/app.h"
#include "config/pack_search.h"
#include "config/prompts.h"
#include "host/platform/ini.h"
#include "host/platform/paths.h"
#include "host/platform/process_limits.h"

namespace {

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

void print_usage(FILE* out) {
    std::string why;
    const std::string dir = settings_dir(&why);
    const std::string where = dir.empty() ? "(no settings folder: " + why + ")" : dir;
    std::fprintf(out,
                 "usage: config [--help]\n"
                 "\n"
                 "Edits in a window what the game reads at its next start: the video options and\n"
                 "texture-pack switches of settings.ini and the keyboard keys of keymap.ini, in\n"
                 "  %s\n"
                 "\n"
                 "  -h, --help  show this text and exit\n"
                 "\n"
                 "The window needs a display (DISPLAY or WAYLAND_DISPLAY); Qt's own choices are\n"
                 "environment variables (QT_QPA_PLATFORM=offscreen draws it without one).\n",
                 where.c_str());
}

// Whether Qt has a display to open the window on: a platform that needs none, or the name of an
// X or Wayland display.
bool display_named() {
    const std::string platform = env_text("QT_QPA_PLATFORM");
    if (!platform.empty() && platform.rfind("xcb", 0) != 0 && platform.rfind("wayland", 0) != 0) return true;
    return !env_text("DISPLAY").empty() || !env_text("WAYLAND_DISPLAY").empty();
}

// While Qt starts, its messages wait here: a platform that cannot start ends the program with
// one line of its cause and exit code 1 (instead of Qt's abort and its advice to reinstall);
// on a good start they go on to Qt's own handler.
struct StartMessage {
    QtMsgType type;
    QString text;
};
std::vector<StartMessage> g_start_messages;

void start_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type != QtFatalMsg) {
        g_start_messages.push_back({type, text});
        return;
    }
    // The first thing Qt said names the cause ("could not connect to display :1").
    std::string cause = (g_start_messages.empty() ? text : g_start_messages.front().text).toStdString();
    if (const size_t nl = cause.find('\n'); nl != std::string::npos) cause.resize(nl);
    std::fprintf(stderr, "config: the settings window cannot be shown: no usable display (%s)\n", cause.c_str());
    std::fflush(stderr);
    ::_exit(1);
}

// Called in a handler of what the C++ library throws when memory or threads run out: names it in
// one line on standard error and, once the window could be shown, in a box; the exit code.
int stopped(bool window) {
    const char* what = "std::bad_alloc";
    try {
        std::string words;
        try {
            throw;
        } catch (const std::bad_alloc&) {
            words = platform::error_cause(ENOMEM);
        } catch (const std::system_error& e) {
            what = "std::system_error";
            const std::error_category& c = e.code().category();
            const bool an_errno = c == std::generic_category() || c == std::system_category();
            words = an_errno ? platform::thread_error_cause(e.code().value()) : e.what();
        }
        const std::string cause = std::string(what) + ": " + words;
        std::fprintf(stderr, "config: the settings application has to stop: %s\n", cause.c_str());
        std::fflush(stderr);
        if (window) config_prompts().cannot_go_on(QString::fromStdString(cause));
    } catch (const std::exception&) {  // too little memory left even for the words
        std::fprintf(stderr, "config: the settings application has to stop: %s\n", what);
    }
    std::fflush(nullptr);
    return 1;
}

// Qt lets no exception pass through its handling of events: what a handler throws when memory or
// threads run out is caught as it leaves the handler, and ends the program there.
class ConfigApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::bad_alloc&) {
            ::_exit(stopped(true));
        } catch (const std::system_error&) {
            ::_exit(stopped(true));
        }
    }
};

int run(int& argc, char** argv, std::optional<ConfigApplication>* qt) {
    // The settings folder and the texture pack the game reads are in the user's folders.
    user_folders_configure({env_text("LOCALAPPDATA"), env_text("XDG_DATA_HOME"), env_text("HOME")});
    pack_search_configure(env_text("ZUZAZE_TEXPACK"));

    // The command line before Qt: help and a refused argument need no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            print_usage(stdout);
            return 0;
        }
    }
    if (argc > 1) {
        std::fprintf(stderr, "config: unknown %s '%s'\n\n", argv[1][0] == '-' ? "option" : "argument", argv[1]);
        print_usage(stderr);
        return 2;
    }
    if (!display_named()) {
        std::fprintf(stderr, "config: the settings window cannot be shown: no display (DISPLAY and WAYLAND_DISPLAY "
                             "are not set)\n");
        return 1;
    }

    const QtMessageHandler qt_handler = qInstallMessageHandler(start_message);
    qt->emplace(argc, argv);
    qInstallMessageHandler(qt_handler);
    const QMessageLogContext context;
    if (qt_handler)
        for (const StartMessage& m : g_start_messages) qt_handler(m.type, context, m.text);
    g_start_messages.clear();
    return config_main();
}

}  // namespace

int main(int argc, char** argv) {
    // First of all: a write past the user's file-size limit then fails, and a Save says so,
    // instead of the system ending the program without a word.
    platform::process_limits_as_errors();
    // Outlives what threw outside the event loop (the start, the window's making), so that the
    // box can still be shown.
    std::optional<ConfigApplication> qt;
    try {
        return run(argc, argv, &qt);
    } catch (const std::bad_alloc&) {
        return stopped(qt.has_value());
    } catch (const std::system_error&) {
        return stopped(qt.has_value());
    }
}
