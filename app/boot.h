#pragma once
// Program entry and the boot order: working folder, log, run-time switches, title image,
// guest memory window, kernel replacement, save root, kernel imports, then the title's entry
// routine on this thread. Returns the process exit code.
#include <cstdint>
#include <vector>

#include "app/host_config.h"

int boot_main(int argc, char** argv);

// Hands the configuration to the subsystems, registers the GPU back end (unless the software
// renderer is chosen) and hands the title's description to the host.
void host_configure(const HostConfig& config);

// Reads and checks game_files/default.xbe; null when it is missing, unreadable or damaged,
// after the line that says why (on the terminal and in the log) and a message box.
std::vector<uint8_t>* boot_read_image();
