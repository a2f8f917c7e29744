#pragma once
// Folders of the user's data. Host paths use '/'.
#include <cstddef>
#include <cstdint>
#include <string>

// Where the user's data lives, as the program's start read it (LOCALAPPDATA, XDG_DATA_HOME and
// HOME of its environment; empty when unset). Nothing here reads the environment: each program
// hands its folders in before anything names them.
struct UserFolders {
    std::string local_app_data;  // LOCALAPPDATA
    std::string xdg_data_home;   // XDG_DATA_HOME
    std::string home;            // HOME
};

// Hands in the folders the functions below build on. Until a program does, all are unset.
void user_folders_configure(const UserFolders& folders);
const UserFolders& user_folders();
// Counts the hand-ins, so that what is read once from the user's folders is read again after a
// new hand-in.
uint32_t user_folders_generation();

// The user's local application-data folder: the LOCALAPPDATA folder when set, else
// XDG_DATA_HOME, else ~/.local/share (the home folder from the user database when HOME is
// unset). Empty when none of them can be found. Never ends in '/'.
std::string local_app_data_dir();

// The longest user's data folder the programs keep their files in, in bytes of its path: the
// settings, the texture pack, the saves and the logs below it then stay within 260 bytes. The
// game host, its overlay and the settings application all refuse a longer one here.
inline constexpr size_t kUserDataFolderMax = 220;

// local_app_data_dir() when the programs can keep their files there; empty when it is unknown or
// its path is longer than kUserDataFolderMax, and then *why (when given) says which, naming the
// folder and the bound. Nothing is made in a folder refused here.
std::string usable_app_data_dir(std::string* why = nullptr);
// The same test of a folder given: true when it is usable, else false with *why.
bool user_data_folder_usable(const std::string& folder, std::string* why = nullptr);

// The save root: the folder "Talvero Cup" in the local application-data folder (not created
// here). Empty when that folder is unknown or refused (usable_app_data_dir).
std::string save_root_dir();

// The running program's path (from /proc/self/exe); empty when it cannot be read.
std::string program_path();
// The folder of program_path(); empty when that is unknown.
std::string program_folder();

// Creates the folder, and every missing folder above it, when it is missing; true when it exists
// as a folder afterwards. Folders made at or above the local application-data folder get mode
// 0700 (what the XDG base-directory rules ask of a data folder made for the user), the
// program's own folders below it 0755. The folder each one is made in is synced after it, so a
// folder made here, and what is then saved in it, survives a power cut. On failure *why (when
// given) names the folder that could not be made and the system's cause, and errno holds it.
bool ensure_dir(const std::string& path, std::string* why = nullptr);
