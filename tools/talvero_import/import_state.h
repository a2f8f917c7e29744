#pragma once
// The state one run of talvero_import shares between the copy, the image walk, the import
// run and the prepared install. One run per process in the program; tests make their own.
#include <cstdint>
#include <exception>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/talvero_import/manifest.h"
#include "tools/talvero_import/write_back.h"

namespace talvero_import {

// Why a walk of the disc image stopped.
enum WalkError : int {
    kWalkNone = 0,
    kWalkDamaged = 3,     // a directory that cannot be read, or a tree that is not a tree
    kWalkWrongSize = 5,   // a file whose size differs from the manifest
    kWalkCopyFailed = 6,  // writing into the install folder failed
    kWalkDataCut = 8,     // a file whose data the image does not hold whole (cut short, unreadable)
};

enum class XbeCheck { supported, differs, unreadable };

constexpr size_t kCopyBlock = 1u << 20;
// Paths are kept to what the installer's 260-character buffers can hold.
constexpr size_t kMaxPathChars = 259;
// The most of a path an ERROR line shows.
constexpr size_t kMaxPrintedPath = 4096;

struct ImportState {
    const Manifest* manifest = nullptr;
    int out_fd = 1;  // every line of the run; nothing is written to standard error

    std::string install_root;  // without trailing separators
    uint64_t copied_bytes = 0;
    uint32_t copied_files = 0;
    std::vector<uint8_t> found_flags;
    bool fraction_progress = false;
    // What this run added to the destination, removed again when the run fails: files that
    // did not exist before, and folders it made (in the order made).
    std::vector<std::string> created_files, created_dirs;
    // A copy is synced before its rename, as its name is a game file of the user's. A prepared
    // install clears this: its stage folder is its own and goes in place only after every copy in
    // it was synced at the end of the import (staged lists them), so the system writes them out
    // together. Either way the bytes of the copies not yet on the medium stay under a bound while
    // they are written (write_back).
    bool sync_each_copy = true;
    std::vector<StagedCopy> staged;
    WriteBack write_back;
    // Folders whose list of names a copy changed (it renamed a file into them): synced, with the
    // folders that hold the folders the run made, before the run says it is done.
    std::set<std::string> renamed_into;
    // What the failing call was working on and the system's error number for it, for the words
    // of the ERROR line. A copy fills in its target for a failed write and leaves the path empty
    // for a failed read (the caller knows its source); error 0: the source ended early.
    struct Failure {
        std::string path;
        int error = 0;
    } failure;

    // Disc image.
    int image_fd = -1;
    uint64_t image_base = 0;
    uint64_t image_size = 0;
    int walk_error = kWalkNone;
    bool xbe_only_pass = false;
    XbeCheck xbe_check = XbeCheck::differs;  // the first pass's verdict on the image's default.xbe
    std::unordered_set<uint32_t> walked;      // directory extents already walked (first sectors)
    // Directory bytes the walk holds at once (each level keeps its extent while the levels
    // below it are walked), the most it held in this pass, and what it has read in all.
    uint64_t directory_bytes_held = 0, directory_bytes_peak = 0, directory_bytes_read = 0;

    std::vector<uint8_t> copy_buffer = std::vector<uint8_t>(kCopyBlock);
    std::vector<uint8_t> digest_buffer = std::vector<uint8_t>(kCopyBlock);

    explicit ImportState(const Manifest& m, int out = 1) : manifest(&m), out_fd(out), found_flags(m.count) {}
    ~ImportState();
    ImportState(const ImportState&) = delete;
    ImportState& operator=(const ImportState&) = delete;

    int xbe_row() const { return static_cast<int>(manifest->count) - 1; }
};

// Prints the line "ERROR <message>" and returns code.
int fail(ImportState& s, int code, const std::string& message);
// Prints "ERROR <sentence> <path>: <the system's words for error>." and returns code, or 6 when
// the error is a limit of the machine's (open files, memory) rather than the source's fault.
int fail_naming(ImportState& s, int code, const char* sentence, const std::string& path, int error);
// The write failure that s.failure holds: "Could not write to the install folder." with its
// path and cause; returns 6.
int fail_writing(ImportState& s);
// What the C++ library throws when memory or threads run out (std::bad_alloc,
// std::system_error), as the run's ERROR line on out_fd; returns 6.
int fail_out_of_resources(int out_fd, const std::exception& e);

// Without the default.xbe digest and every file size this build can prove nothing: the run
// says so and stops before it writes anything. 0 when the manifest is whole, else the exit
// code after the ERROR line.
int refuse_unverifiable(ImportState& s);

// A source that does not exist: "ERROR The disc image or folder was not found." and exit code
// 2, before anything else is looked at. 0 when it exists.
int refuse_missing_source(ImportState& s, const std::string& source);

}  // namespace talvero_import
