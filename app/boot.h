#pragma once
// Program entry and the boot order: working folder, log, run-time switches, title image,
// guest memory window, kernel replacement, save root, kernel imports, then the title's entry
// routine on this thread. Returns the process exit code.
#include <cstdint>
#include <vector>

#include "app/host_config.h"

int boot_main(int argc, char** argv);

// The game host's main. The process's limits become errors first (a write past the file-size
// limit fails with EFBIG, which the writer answers, instead of the system killing the process),
// then body runs (boot_main). What the C++ library throws when memory or threads run out
// (std::bad_alloc, std::system_error) ends the run with exit code 1 and a line naming it, on the
// terminal and in the log, in place of "terminate called" and SIGABRT.
int host_main(int (*body)(int, char**), int argc, char** argv);

// Hands the configuration to the subsystems, registers the GPU back end (unless the software
// renderer is chosen) and hands the title's description to the host.
void host_configure(const HostConfig& config);

// Reads and checks game_files/default.xbe; null when it is missing, unreadable or damaged,
// after the line that says why (on the terminal and in the log) and a message box.
std::vector<uint8_t>* boot_read_image();
