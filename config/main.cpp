#include <QApplication>

#include <cstdlib>
#include <string>

#include "config/app.h"
#include "host/platform/paths.h"

namespace {

std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The settings folder and the texture pack the game reads are in the user's folders.
    user_folders_configure({env_text("LOCALAPPDATA"), env_text("XDG_DATA_HOME"), env_text("HOME")});
    return config_main();
}
