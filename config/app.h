#pragma once
// The settings application's start: reads keymap.ini, the video options and the texture
// switches, shows the settings window and runs Qt's event loop until it closes. Needs the
// QApplication to exist; returns the exit code.
int config_main();
