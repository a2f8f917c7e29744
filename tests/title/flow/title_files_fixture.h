#pragma once
// Fixture of the title's file-function, whole-file and pack tests: the real task list and fibers
// (FlowTaskTest), the file loader's blocking front doors faked over a temporary folder (a guest
// name "a\b" is the host file <folder>/a/b), its asynchronous read answered only when the test
// turns a frame, a counting title heap, state object B's words and block, the name builders
// faked as "name.pak", and the title's fix-up rules and mode strings in place. The console's
// own string routines run.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/title/flow/flow_task_fixture.h"

// One entry of a pack the test writes. The stored checksum is the payload's unless one is given.
struct PackEntrySpec {
    std::string name;
    std::vector<uint8_t> payload;
    uint32_t padding = 0;
    bool bad_checksum = false;
};

class TitleFilesTest : public FlowTaskTest {
protected:
    // State object B's words: the lent flag, its mode word, and its block pointer.
    static constexpr GuestVa kStateBWord0 = 0x3B35F0, kStateBMode = 0x3B35FC, kStateBBlock = 0x3B3CA0;
    static constexpr GuestVa kLentBlock = 0x02000000;
    static constexpr uint32_t kLentBytes = 4284640;

    struct OpenFile {
        std::vector<uint8_t> bytes;
        uint32_t position = 0;
    };
    struct PendingRead {
        GuestVa buffer;
        uint32_t size, count, handle;
        GuestVa callback;
    };

    const TempFolder root_folder_{"title_files_"};
    std::string root;
    std::map<uint32_t, OpenFile> files;       // open loader handles
    std::vector<PendingRead> pending;          // asynchronous reads not yet answered
    unsigned requests = 0;                     // front-door calls and queued reads
    unsigned releases = 0;                     // requests handed back
    bool no_request = false;                   // every front door answers "no request"
    std::map<GuestVa, uint32_t> live;          // the file routines' title-heap blocks and sizes
    uint32_t refuse_size = 0xFFFFFFFFu;        // an allocation of this size answers 0
    unsigned state_b_resets = 0;

    void SetUp() override;
    void TearDown() override;

    // A host file of the folder, for the guest name.
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes);
    // A pack file of the entries, payloads in order behind the directory, each followed by its
    // padding; payload offsets 0 when zero_offsets.
    static std::vector<uint8_t> pack_bytes(const std::vector<PackEntrySpec>& entries, bool zero_offsets = false);
    static uint32_t checksum(const std::vector<uint8_t>& bytes);
    static std::vector<uint8_t> pattern(uint32_t n, uint32_t seed = 0);

    // Gives state object B its block (zero-filled), free.
    void give_state_b_block();
    // Answers every pending asynchronous read (the loader's completion runs), then one frame.
    void turn();
    // Runs body as a task and turns frames until it has returned (at most max_frames).
    void run_task(std::function<void()> body, int max_frames = 20);
    // A text in the scratch area for an argument; each call takes a fresh slot.
    GuestVa text(const std::string& s);
    // The guest bytes at va.
    static std::vector<uint8_t> bytes_at(GuestVa va, uint32_t n);

private:
    std::map<GuestVa, uint32_t> others_;  // blocks of other callers (the task list)
    GuestVa heap_next_ = 0x03000000;
    GuestVa text_next_ = 0;
    uint32_t next_handle_ = 0x100;
};
