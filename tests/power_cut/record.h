#pragma once
// A recorder of what a writer asks of the file system below one folder: every sync (fsync,
// fdatasync, syncfs, sync), every wait for a range written back (sync_file_range with
// SYNC_FILE_RANGE_WAIT_AFTER, a "range" event: no sync to the power-cut model, since neither the
// file's size nor the medium's cache is written) and every change of a name (rename, link,
// unlink, rmdir, mkdir, symlink), each with what the folder holds right after the call. From such
// a record crash_states.h builds what a power cut after any call could leave on the disk, and
// what the writer left unsynced at any moment.
//
// It can also stand for a slow medium: each byte a sync or a range wait brings to the medium
// for the first time then costs the writer a fixed time, during which, as in a real sync, the
// signals that stop a program wait (they act when the call returns).
//
// The recorder stands in front of the C library's functions of those names, so it is linked as
// objects into the program that writes (the target power_cut_record), and it records nothing
// until it is armed: in the test's own process by power_cut_record_start, in a program the test
// starts by the environment that power_cut_record_env gives (armed before main, lines written to
// standard output recorded too). Creations of files need no call of their own: the next
// recorded call finds the new name in what the folder holds. Calls made inside the C library
// (remove_all's removals, fopen's creation) are found the same way.
//
// A record is a folder: "events" (one record an event, each with the folder's listing) and
// "content/<id>" (the bytes of each file seen, stored once). A regular file larger than 64 MB
// is recorded by its size alone and comes back as a sparse file of that size.
#include <cstdint>
#include <string>
#include <vector>

namespace power_cut {

// Starts recording the folder root into the folder record (made if missing). The first event is
// what root holds now, taken to be on the disk. With said_fd >= 0, what the program writes to
// that descriptor (write(2) calls) is recorded as "said" events, which tell when it told its
// user something. False when root cannot be read or record cannot be written.
bool record_start(const std::string& root, const std::string& record, int said_fd = -1);
// An event of the test's own, named label: a test marks the moment its writer answered.
void record_mark(const std::string& label);
// From now on each byte that a sync brings to the medium costs ns_per_byte nanoseconds (0: none).
void record_slow_medium(uint64_t ns_per_byte);
// Stops recording; the record is complete.
void record_stop();

// "POWER_CUT_ROOT=root" and "POWER_CUT_RECORD=record": a program linked with the recorder and
// started with them records from before its main, what it says on standard output included.
// With ns_per_byte, "POWER_CUT_NS_PER_BYTE=n" too: the program's syncs cost as record_slow_medium says.
inline std::vector<std::string> record_env(const std::string& root, const std::string& record,
                                           uint64_t ns_per_byte = 0) {
    std::vector<std::string> env{"POWER_CUT_ROOT=" + root, "POWER_CUT_RECORD=" + record};
    if (ns_per_byte != 0) env.push_back("POWER_CUT_NS_PER_BYTE=" + std::to_string(ns_per_byte));
    return env;
}

}  // namespace power_cut
