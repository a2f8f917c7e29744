#pragma once
// Failed opens and attribute probes of the title's files: each distinct console path is
// named once on standard error, repeats of known missing game files are kept quiet, and one
// summary line (and, on request, a list file) comes at the end of the run.
// ZUZAZE_MISSING_FILES: unset or any other value 1 (on), "0" off, "all" 2 (every failure,
// and successful opens are logged too), read again after each hand-in of the kernel's
// switches. ZUZAZE_MISSING_FILES_LIST names the list file.
#include <cstdint>

int32_t missing_file_mode();
bool verbose_file_log();

// A failed open (probe false) or a failed attribute query (probe true) of a console path.
void missing_file_record(const char* path, uint32_t status, uint32_t desired_access, uint32_t disposition,
                         uint32_t options, bool probe);
// True (and one more repeat counted) when path is a game file already reported missing.
bool missing_file_known(const char* path);

// Prints the summary once per process (and writes the list once); returns 1 when it printed.
int missing_file_summary(const char* reason);
// The exit hook form of the summary.
void missing_file_exit_hook(const char* reason);
void missing_file_counts(uint32_t* missing, uint32_t* absent, uint32_t* failed_opens);

// Lower-cased key (at most 159 characters) and its FNV-1a hash.
uint32_t missing_file_hash(const char* path, char key[160]);
// True when the part of path before its last separator is an existing folder.
bool parent_is_directory(const char* path);

// Forgets every entry, counter and flag (tests).
void missing_files_reset_for_tests();
