#pragma once
// The main log: standard output and standard error of one run go to one file, the ten newest
// of which are kept. Newest means the runs that started last, whatever the clock said at each
// start: every log carries the number of its run, one above the highest in the folder when it
// was made, and the rotation goes by that number, not by the time in the names. A log whose run
// still goes on is never removed: each run holds a lock on its own log.
#include <cstdint>
#include <ctime>
#include <string>

struct AppConfig;

// Redirects standard output and error into a new log file, hands the log its sinks (the file,
// and the terminal the program was started from for warnings, errors and the summary) and
// writes the banner. Does nothing when the log is switched off (ZUZAZE_LOG beginning with '0')
// or standard error is already a file (the launcher's choice stands): every line then goes to
// standard error. When no log file can be written, the terminal gets one line saying why and
// then what it gets with a log. Called by the program before anything else is printed.
void init_logging(const AppConfig& config);

// Full path of this run's log file; empty when output was not redirected.
const std::string& main_log_path();

// The same for another thread (the run's ending): waits while the log is being set up, so that
// what that thread writes goes to the log it names.
std::string main_log_path_once_set_up();

// The program's version, as the banner and the summary give it.
const char* main_log_version();

// The log folder: "logs" beside the program when "portable.txt" is there, else "logs" under
// the save root of app_data. Folders are created, app_data itself among them when it is
// missing. Empty when there is to be no log (no application-data folder, one refused as too
// long by user_data_folder_usable, or a folder that cannot be made), with *why (when given)
// saying which.
std::string log_folder_choose(const std::string& program, const std::string& app_data, std::string* why = nullptr);

// Deletes all but the nine newest "talvero_*.log" files of the folder (at most 64, with names
// shorter than 64 characters): the nine with the highest run numbers, then the logs of older
// versions (which carry none) by the time stamp in their names. Only regular files that hold
// something are counted, and one that another open holds a lock on (a running host's) is never
// deleted. Returns the highest run number found (0: none).
uint64_t log_rotate(const std::string& folder);

// "<folder>/talvero_YYYYMMDD_hhmmss.log" for the given local time.
std::string log_file_name(const std::string& folder, const std::tm& local);

// Creates this run's log file, which no other run writes: log_file_name, or when another run
// started in the same second has that, "..._02.log" up to "..._99.log" (which sort after it).
// The descriptor (write-only) and *path; -1 when none could be created or something other than
// a log file stands at a name.
int log_file_create(const std::string& folder, const std::tm& local, std::string* path);

// This run's log: rotates the folder, creates the file named after the wall clock's local time
// (log_file_create), locks it for as long as it stays open (its descriptor, and the streams
// redirected onto it) and writes its first lines: the banner and the run's number. The
// descriptor and *path; -1 when no file could be created.
int log_start(const std::string& folder, std::string* path);
