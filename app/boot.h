#pragma once
// Program entry and the boot order: working folder, log, run-time switches, title image,
// guest memory window, kernel replacement, save root, kernel imports, then the title's entry
// routine on this thread. Returns the process exit code.
#include <cstdint>
#include <vector>

int boot_main(int argc, char** argv);

// Turns settings.ini into run-time switches, puts the defaults of the switches that are unset
// and hands the title's description to the host.
void apply_env_defaults();

// Reads and checks game_files/default.xbe; null when it is missing, unreadable or damaged,
// after the line that says why (on the terminal and in the log) and a message box.
std::vector<uint8_t>* boot_read_image();
