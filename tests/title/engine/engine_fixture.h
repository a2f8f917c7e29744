#pragma once
// Fixture of the engine tests: a plain guest window, a guest stack, the engine's memory table
// served by a guest heap of the test, the error module opened on a part of its own, and a fake
// graphics driver behind the driver's device description at guest 0x334580.
//
// What it puts in the dispatch table for the whole test (and takes out again at the end):
// - the run-time's malloc, free and realloc over a GuestHeap in [kHeapStart, kHeapEnd), with
//   an optional failure of the n-th allocation (`fail_allocation`) and a log of the sizes asked
//   for (`allocations`); qsort as an insertion sort that calls the comparison through the table;
//   strcpy;
// - the driver's device-description routine (returns 0x334580) and its system function, which
//   logs "cmd:N" and answers through `driver_answer` (by default command 4 copies the
//   description into the record at a, 11 fills c slots of the table at a with fake entries,
//   everything else succeeds);
// - around the open and close routines of the thirteen core modules, fakes that log "open:ID" /
//   "close:ID" and then run the module's routine where one is built (the error module's is; the
//   default-pipelines module's never runs here),
//   or succeed; an open listed in `failing_opens` returns 0 instead; ReturnOne (logs
//   "ReturnOne") and the image module's gamma routine (logs "gamma").
//
// Later engine tests extend it: derive from EngineTest, put further fakes with ScopedFake, and
// read `events` for the order in which the engine called out.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"

GUEST_EXTERN(EngErrorModuleOpen, 0x1B5AF0)
GUEST_EXTERN(EngErrorGet, 0x1B5BAF)
GUEST_EXTERN(EngSetMemoryFuncs, 0x1B9F1F)
GUEST_EXTERN(EngRegistryEntriesCreate, 0x1B9FE0)
GUEST_EXTERN(EngDriverSystem, 0x1A86B0)
GUEST_EXTERN(EngDriverGetDeviceRecord, 0x1A94C0)

namespace engine_test {
inline constexpr GuestVa kGlobals = 0x3F3120;
inline constexpr GuestVa kStackTop = 0x00300000;
inline constexpr GuestVa kHeapStart = 0x00800000, kHeapEnd = 0x01800000;
// Scratch records of the tests.
inline constexpr GuestVa kScratch = 0x00400000;
// The error module's part offset in unit tests that do not open the engine.
inline constexpr uint32_t kErrorPartOffset = 0x1000;
// The base size the tests give the module registry (where the first part begins).
inline constexpr int32_t kModuleRegistryBase = 0x154;
inline constexpr GuestVa kModuleRegistry = 0x334318;
inline constexpr GuestVa kDriverDescription = 0x334580;
inline constexpr GuestVa kDefaultAdapterName = 0x334430;
inline constexpr GuestVa kOpenDeviceCount = 0x3BD774;
inline constexpr GuestVa kExtEntryList = 0x3BD8A4;
inline constexpr GuestVa kFreeListChain = 0x3BD89C;
inline constexpr GuestVa kState = kGlobals + 0x14C;
// Fake entries the driver writes into the function table: kDriverFuncBase + 4n for slot n.
inline constexpr GuestVa kDriverFuncBase = 0x1C8000;

struct EngError {
    uint32_t error_class, code;
    bool operator==(const EngError&) const = default;
};
std::ostream& operator<<(std::ostream& os, const EngError& e);
inline constexpr EngError kNoError{0, 0x80000000};

// The thirteen core modules in registration order.
struct CoreModule {
    uint32_t id, part_size;
    GuestVa open, close;
};
extern const CoreModule kCoreModules[13];
}  // namespace engine_test

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Error state: the record as it stands, and EngErrorGet (which empties it).
    static engine_test::EngError pending_error();
    static engine_test::EngError take_error();

    // Writes an extension registry record {size, base, limit, 0, no entries}.
    static void make_registry(GuestVa va, int32_t base_size, int32_t limit = 0);
    // Creates the extension-entry list (the registry's precondition).
    static void create_entry_list();

    // Memory served to the memory table.
    static void fail_allocation(unsigned nth_from_now);  // 1 = the next one
    static std::vector<uint32_t>& allocations();         // sizes asked of malloc, in order
    static uint32_t live_blocks();                       // malloc'd and not yet freed

    // The fake driver and the module fakes.
    static std::vector<std::string>& events();
    static std::function<uint32_t(uint32_t cmd, uint32_t a, uint32_t b, uint32_t c)>& driver_answer();
    // Default driver behaviour for a command (what driver_answer does unless a test changes it).
    static uint32_t driver_default(uint32_t cmd, uint32_t a, uint32_t b, uint32_t c);
    static std::set<GuestVa>& failing_opens();

    // Writes a zero-terminated string.
    static void put_string(GuestVa va, const std::string& s);
    static std::string get_string(GuestVa va);
};
