#pragma once
// Fixture of the storage manager's tests: the real task list and fibers (the flow fixture's test
// main loop), the title's case tables and texts placed, and the unit and save-file layer under
// the manager faked over host folders: each of the nine units is ready or not as the test says
// and holds save folders of named files; a folder look-up or creation selects the unit's folder
// for the file calls that follow, as the console's save calls do.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/flow/flow_task_fixture.h"

class StorageTest : public FlowTaskTest {
protected:
    using Folder = std::map<std::string, std::vector<uint8_t>>;
    struct Unit {
        bool ready = false;       // IsUnitReady
        uint32_t ready_code = 2;  // UnitReadyCode: 0 and 1 make the unit unusable
        bool changed = false;     // the change flag TakeUnitChangeFlag reads and clears
        uint32_t free_bytes = 8u << 20;
        std::map<std::string, Folder> folders;
        std::string selected;     // the folder the last look-up or creation selected
    };
    Unit units[9];
    bool write_fails = false;  // the save write ends with the I/O state 2
    bool fake_saves = true;    // false: the save folders and files are the title's own (set before SetUp)
    std::deque<uint32_t> rands;  // what the run-time's rand answers next (1 when empty)
    unsigned rand_calls = 0;

    void SetUp() override;
    void TearDown() override;

    // Turns frames until the worker is idle; false when it is not after max frames.
    bool run_until_idle(int max = 50);
    // Makes the header of a save in guest memory at va: name, unit.
    static void make_header(GuestVa va, const std::string& name, uint32_t unit);
    static std::vector<uint8_t> bytes_at(GuestVa va, uint32_t n);
    static void put_bytes(GuestVa va, const std::vector<uint8_t>& bytes);
    // The worker's task record, or 0.
    static GuestVa worker();
};
