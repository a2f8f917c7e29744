/*
 * The state is filled before the window gets its address, and, declared first, it outlives the
 * window.
 */
#include "config/app.h"

#include <QApplication>

#include "config/settings_store.h"
#include "config/settings_window.h"

int config_main() {
    ConfigState state;
    load_key_map(&state);
    load_video_options(&state);
    load_texture_settings(&state);
    SettingsWindow window(&state);
    window.show();
    return QApplication::exec();
}
