// The extra-model module under the real task list and fibers: the load and build over
// recording fakes of the engine, the task walking the cycle object (the landed billboard field's
// phase, texture-set and word routines serve as the object) between its rest states frame by
// frame, the render pass and the unload.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_task_fixture.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/upper/billboard/billboard_names.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/game_flow_names.h"
#include "title/flow/match_flow_names.h"
#include "title/flow/overlay_neighbours.h"
#include "title/screens/scene_names.h"
#include "title/screens/screens_b_names.h"

namespace {
// Guest words of the module. The pointers and counts use 0 for nothing held, while kTimerWord uses
// -1 for no timer.
constexpr GuestVa kObjectWord = 0x34291C, kChildrenWord = 0x342920, kChildCount = 0x342924;
constexpr GuestVa kRecsWord = 0x342928, kRecCount = 0x34292C, kRate = 0x342930, kStepScale = 0x342934;
constexpr GuestVa kState = 0x342938, kRequested = 0x34293C, kInProgress = 0x342940, kTimerWord = 0x271F70;
constexpr GuestVa kEntries = 0x2737C8, kRecords = 0x271FA0, kNames = 0x271F94;
// The build reaches its text scanner through a pointer stored at kScanSlot, so the fixture stores
// kScanFake there and fakes that address.
constexpr GuestVa kScanSlot = 0x3F324C, kScanFake = 0x150A00;

constexpr GuestVa kGroup = 0x401000, kModel = 0x401100, kGeometry = 0x401200, kDataArray = 0x401300;
constexpr GuestVa kParamText = 0x401400, kChildNameTexts = 0x401500, kObject = 0x402000;
constexpr GuestVa kHeap = 0x410000;
// The task takes the code for each pose step from two tables of nine code addresses. Forward entry
// k serves pose k, and backward entry k serves pose 9 + k.
constexpr GuestVa kForwardCases = 0x0AD77D, kBackwardCases = 0x0AD7A1;
constexpr GuestVa kForward[9] = {0x0AD3E1, 0x0AD418, 0x0AD44F, 0x0AD486, 0x0AD4BD, 0x0AD4F4, 0x0AD52B, 0x0AD55F, 0x0AD593};
constexpr GuestVa kBackward[9] = {0x0AD613, 0x0AD639, 0x0AD660, 0x0AD686, 0x0AD6AC, 0x0AD6D3, 0x0AD6F6, 0x0AD719, 0x0AD73D};
// A load sets kLoaded and a release clears it, while the release leaves kRunning as it was. The
// render pass draws only with both set.
constexpr uint32_t kLoaded = 0x200, kRunning = 0x10000000;

uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }
// Reads argument n of the routine being faked. The return address is at esp, so argument 0 is at
// esp + 4. TitleAlloc's fifth and sixth arguments are read this way.
uint32_t stack_word(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// Fakes the engine around a group of one model with one data array, while the module's own code
// runs for real. The fakes read and write the members below, so a test steers a run by changing a
// member first and often checks the result in a member afterwards.
class ExtraModel : public FlowTaskTest {
protected:
    void SetUp() override {
        FlowTaskTest::SetUp();
        // The words from kObjectWord to kInProgress all lie in these 0x100 bytes, so a test begins
        // with nothing held. The timer word lies elsewhere and needs its own -1.
        test_guest_clear(0x342900, 0x100);
        test_guest_clear(kEntries, 43 * 16);
        store32(kTimerWord, 0xFFFFFFFF);
        // The ids run from 100 to 142 and each name address is 0x401800 plus the index, so a
        // logged argument tells which entry was used: id 105 gives 0x401805.
        for (uint32_t i = 0; i < 43; ++i) {
            const GuestVa e = kEntries + 16 * i;
            store32(e + 0, 100 + i);
            store32(e + 4, 0x401800 + i);
            storef32(e + 8, 7.0f);
            storef32(e + 12, 3.0f);
        }
        storef32(0x231248, 1000.0f);
        storef32(0x231AD0, 0.5f);
        // The model: its geometry with flag 0x20 among others, one user-data array whose
        // element 0 is the parameter text.
        store32(kModel + 24, kGeometry);
        store32(kGeometry + 8, 0x25);
        store32(kDataArray, kParamText);
        store32(0x273248, 3);  // count A
        store32(0x273258, 2);  // count B
        store32(0x27324C, 4);
        store32(0x273250, 0x1234);
        for (uint32_t i = 0; i < 3; ++i) store32(kNames + 4 * i, kChildNameTexts + 16 * i);
        // Offset 260 is the last word of the first 264-byte record, and the build takes its rate
        // from there. With the 4 at 0x27324C the step scale becomes (1 / 4) x 2.0 = 0.5.
        storef32(kRecords + 260, 2.0f);
        store32(0x27326C, 0x403000);
        store32(kScanSlot, kScanFake);

        // The four flag fakes work on the one member, so code that sets a flag and tests it later
        // sees its own change.
        log.fake(gva::GetGameFlags, [this](const CallLog::Call&) { return flags; });
        log.fake(gva::TestGameFlags, [this](const CallLog::Call& c) { return flags & c.arg[0]; });
        log.fake(gva::SetGameFlags, [this](const CallLog::Call& c) { return flags |= c.arg[0]; });
        log.fake(gva::ClearGameFlags, [this](const CallLog::Call& c) { return flags &= ~c.arg[0]; });
        log.fake(gva::SlotObjectLoad, 1);
        log.fake(gva::SlotObjectRelease);
        log.fake(gva::EngTextureGetReadCallback, [this](const CallLog::Call&) { return read_callback; });
        log.fake(gva::EngTextureSetReadCallback, [this](const CallLog::Call& c) { return read_callback = c.arg[0]; });
        log.fake(gva::LoadStreamObject, [this](const CallLog::Call&) {
            // Notes the read callback in force during the stream load, because it has been put
            // back by the time a test can look.
            callback_at_load = read_callback;
            return group;
        });
        log.fake(gva::EngModelGroupForAllModels, [](const CallLog::Call& c) {
            guest::HostRoutine rt;
            // Runs the guest's own callback once with the caller's data pointer, so the real walk
            // callbacks are exercised by a build.
            guest::call_cdecl_indirect(rt, c.arg[1], gva::EngModelGroupForAllModels, {kModel, c.arg[2]});
            return c.arg[0];
        });
        log.fake(gva::EngModelGroupDestroy, 1);
        log.fake(gva::EngGeometryLock, [](const CallLog::Call& c) {
            EXPECT_EQ(load32(kGeometry + 8), 0x25u) << "flag cleared before the lock";
            return c.arg[0];
        });
        log.fake(gva::EngGeometryUnlock, [this](const CallLog::Call& c) {
            // Together with the check in the lock fake this fixes the order: lock at 0x25, clear
            // 0x20, unlock at 0x05.
            EXPECT_EQ(load32(kGeometry + 8), 0x05u) << "flag not cleared under the lock";
            ++unlocks;
            store32(kGeometry + 8, 0x25);  // set again for the next build
            return c.arg[0];
        });
        log.fake(gva::EngGeometryGetDataArrayCount, 1);
        log.fake(gva::EngGeometryGetDataArray, kDataArray);
        log.fake(gva::EngDataArrayGetElement, [](const CallLog::Call& c) { return load32(c.arg[0] + 4 * c.arg[1]); });
        log.fake(kScanFake, [this](const CallLog::Call& c) {
            // The two numbers go back through float pointers and the return value says how many
            // were read. The build goes on only when that is 2.
            storef32(c.arg[2], p1);
            storef32(c.arg[3], p2);
            return scan_count;
        });
        log.fake(gva::TitleAlloc, [this](const CallLog::Call& c) {
            alloc_tags.push_back({c.arg[0], c.arg[1], c.arg[2], c.arg[3], stack_word(4), stack_word(5)});
            // The request is logged before this check, so refuse_alloc counts from 1 and a refused
            // request still appears in alloc_tags. The default 0 refuses nothing.
            if (refuse_alloc == static_cast<int>(alloc_tags.size())) return 0u;
            const GuestVa block = kHeap + 0x100 * static_cast<uint32_t>(alloc_tags.size());
            live.insert(block);
            return block;
        });
        log.fake(gva::TitleFree, [this](const CallLog::Call& c) {
            EXPECT_EQ(live.erase(c.arg[0]), 1u) << "freed a block not held";
            return 0u;
        });
        log.fake(gva::SlotObjectFindChild, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 18u);
            // A child's address is its name's address plus 0x1000, so a test can work out each
            // expected pointer. The default missing_child of 0 matches none of the names.
            return c.arg[1] == missing_child ? 0u : c.arg[1] + 0x1000;
        });
        log.fake(gva::EngBillboardFieldCreate, [this](const CallLog::Call& c) {
            // The 15 words are copied while the call runs, so the test compares what the creation
            // saw, whatever happens to that memory later.
            for (uint32_t k = 0; k < 15; ++k) params[k] = load32(c.arg[1] + 4 * k);
            return create_answer;
        });
        log.fake(gva::EngBillboardFieldDestroy, 1);
        log.fake(gva::EngBillboardFieldRender, [](const CallLog::Call& c) { return c.arg[0]; });
    }

    uint32_t flags = 0;
    unsigned unlocks = 0;
    uint32_t read_callback = 0x7777, callback_at_load = 0;
    GuestVa group = kGroup;
    float p1 = 100.0f, p2 = 50.0f;
    uint32_t scan_count = 2;
    struct Alloc {
        uint32_t owner, size, kind, tag_a, tag_b, line;
        bool operator==(const Alloc&) const = default;
    };
    std::vector<Alloc> alloc_tags;
    int refuse_alloc = 0;
    // Blocks given out and not yet freed. Being empty after a failure means nothing leaked, and
    // freeing a block twice fails in the TitleFree fake.
    std::set<GuestVa> live;
    GuestVa missing_child = 0;
    GuestVa create_answer = kObject;
    uint32_t params[15] = {};

    uint32_t build() { return call_guest(gva::BuildExtraModelObject, {kGroup, kEntries, kNames, kRecords}); }
    // Picks the named calls out of the log in the order they came, so a test can check their order
    // without listing the rest.
    std::vector<GuestVa> calls_among(std::initializer_list<GuestVa> vas) const {
        std::vector<GuestVa> v;
        for (const auto& c : log.calls())
            for (GuestVa va : vas)
                if (c.va == va) v.push_back(va);
        return v;
    }
    // Counts the tasks under key 43, the key that the module's release kills.
    unsigned tasks_43() const {
        unsigned n = 0;
        for (int32_t k : keys()) n += k == 43;
        return n;
    }
};

TEST_F(ExtraModel, FindEntryOverTheFortyThreeEntries) {
    EXPECT_EQ(call_guest(gva::FindExtraModelEntry, {100}), kEntries);
    EXPECT_EQ(call_guest(gva::FindExtraModelEntry, {142}), kEntries + 16 * 42);
    // This id sits at index 43, right behind the last entry, so a search running one entry too far
    // would find it.
    store32(kEntries + 16 * 43, 999);  // past the table
    EXPECT_EQ(call_guest(gva::FindExtraModelEntry, {999}), 0u);
    EXPECT_EQ(call_guest(gva::FindExtraModelEntry, {0}), 0u);
}

TEST_F(ExtraModel, StateWords) {
    // Both setters answer with the value they stored, and the different values 2 and 1 show that
    // the request and the state are separate words.
    EXPECT_EQ(call_guest(gva::RequestExtraModelState, {2}), 2u);
    EXPECT_EQ(call_guest(gva::SetExtraModelState, {1}), 1u);
    EXPECT_EQ(call_guest(gva::GetRequestedExtraModelState, {}), 2u);
    EXPECT_EQ(call_guest(gva::GetExtraModelState, {}), 1u);
}

TEST_F(ExtraModel, WalkCallbacks) {
    // Four entry points with the same behaviour: each writes the model through the data pointer
    // and answers 0.
    for (GuestVa entry : {0x0A66A5u, 0x0AD1C1u, 0x12D0A6u, 0x15680Du}) {
        store32(kScratch, 0);
        EXPECT_EQ(call_guest(entry, {kModel, kScratch}), 0u);
        EXPECT_EQ(load32(kScratch), kModel);
    }
    // The first array that exists gives element 0 and ends the walk.
    CallLog arrays;
    arrays.fake(gva::EngGeometryGetDataArrayCount, 3);
    // Index 0 has no array and index 1 has one, so a walk over three must end after two lookups
    // without asking for index 2.
    arrays.fake(gva::EngGeometryGetDataArray, [](const CallLog::Call& c) { return c.arg[1] == 0 ? 0u : kDataArray; });
    store32(kScratch, 0xAAAA);
    EXPECT_EQ(call_guest(gva::FindModelParamText, {kModel, kScratch}), 0u);
    EXPECT_EQ(load32(kScratch), kParamText);
    EXPECT_EQ(arrays.count(gva::EngGeometryGetDataArray), 2u);
    // Without a geometry the routine must still write its result: the 0 replaces the text pointer
    // left by the call before.
    store32(kModel + 24, 0);
    call_guest(gva::FindModelParamText, {kModel, kScratch});
    EXPECT_EQ(load32(kScratch), 0u);
}

TEST_F(ExtraModel, BuildFillsTheParameterBlockAndKeepsTheArrays) {
    // -100 / 3 is -33.33, which gives -33 when cut toward zero; rounding down would give -34.
    p1 = -100.0f;  // truncated: -33
    ASSERT_EQ(build(), 1u);
    EXPECT_EQ(unlocks, 1u);
    const uint32_t expect[15] = {4, 0x1234, static_cast<uint32_t>(-33), 7, 2, 0, 3, 0, bits(1.0f), bits(80.0f),
                                 0, bits(1.0f), 0, 0x40490FDB, 0};
    for (uint32_t k = 0; k < 15; ++k) EXPECT_EQ(params[k], expect[k]) << "word " << k;
    const auto create = log.calls_of(gva::EngBillboardFieldCreate).at(0);
    EXPECT_EQ(create.arg[0], kModel);
    EXPECT_EQ(create.arg[2], load32(kChildrenWord));
    EXPECT_EQ(create.arg[3], load32(kRecsWord));
    // Both arrays hold 4-byte pointers, so three children take 12 bytes and two records take 8.
    EXPECT_EQ(alloc_tags, (std::vector<Alloc>{{0, 12, 4, 0x273AA4, 0x273A80, 876}, {0, 8, 4, 0x273AD4, 0x273AB0, 900}}));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(load32(kChildrenWord) + 4 * i), kChildNameTexts + 16 * i + 0x1000);
    // The array points into the record table itself, at steps of 264 bytes.
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(load32(load32(kRecsWord) + 4 * i), kRecords + 264 * i);
    EXPECT_EQ(load32(kObjectWord), kObject);
    EXPECT_EQ(load32(kChildCount), 3u);
    EXPECT_EQ(load32(kRecCount), 2u);
    EXPECT_EQ(loadf32(kRate), 2.0f);
    EXPECT_EQ(loadf32(kStepScale), 0.5f);
    const auto scan = log.calls_of(kScanFake).at(0);
    EXPECT_EQ(scan.arg[0], kParamText);
    EXPECT_EQ(scan.arg[1], 0x273A78u);
}

// The last column shows how far each build got. A wrong scan count or an absent text ends it
// before any allocation, while a missing child or record is found only after both arrays exist.
// Whatever the point of failure, no block may stay live and the pointer and count words must be 0.
TEST_F(ExtraModel, EveryBuildFailureFreesBothArrays) {
    struct Case {
        const char* what;
        uint32_t scan;
        int refuse;
        bool missing, zero_records, no_object, no_model_text;
        size_t allocs;
    };
    const Case cases[] = {
        {"scan count 1", 1, 0, false, false, false, false, 0},
        {"scan count 3", 3, 0, false, false, false, false, 0},
        {"no parameter text", 2, 0, false, false, false, true, 0},
        {"child array refused", 2, 1, false, false, false, false, 1},
        {"record array refused", 2, 2, false, false, false, false, 2},
        {"missing child", 2, 0, true, false, false, false, 2},
        {"zero record pointer", 2, 0, false, true, false, false, 2},
        {"creation failed", 2, 0, false, false, true, false, 2},
    };
    for (const Case& c : cases) {
        alloc_tags.clear();
        log.clear();
        scan_count = c.scan;
        refuse_alloc = c.refuse;
        // Only the second of the three children is missing, so one failed lookup is enough to fail
        // the whole build.
        missing_child = c.missing ? kChildNameTexts + 16 : 0;
        create_answer = c.no_object ? 0 : kObject;
        store32(kDataArray, c.no_model_text ? 0 : kParamText);
        for (GuestVa w : {kObjectWord, kChildrenWord, kChildCount, kRecsWord, kRecCount}) store32(w, 0);
        const uint32_t result = call_guest(gva::BuildExtraModelObject, {kGroup, kEntries, kNames, c.zero_records ? 0u : kRecords});
        EXPECT_EQ(result, 0u) << c.what;
        EXPECT_EQ(alloc_tags.size(), c.allocs) << c.what;
        EXPECT_TRUE(live.empty()) << c.what;
        for (GuestVa w : {kObjectWord, kChildrenWord, kChildCount, kRecsWord, kRecCount}) EXPECT_EQ(load32(w), 0u) << c.what;
        EXPECT_EQ(log.count(gva::EngBillboardFieldCreate), c.no_object ? 1u : 0u) << c.what;
    }
}

TEST_F(ExtraModel, StepScaleTakesTheWordUnsignedUnderBothPrecisions) {
    for (uint16_t pc : {kPcSingle, kPcDouble}) {
        cpu.x87_control = pc;
        // Taken as unsigned the word is 2147483648; taken as signed it would make the scale
        // negative.
        store32(0x27324C, 0x80000000);
        build();
        EXPECT_EQ(loadf32(kStepScale), static_cast<float>(2.0 / 2147483648.0));
        // 1 / 3 rounds before the product in single precision.
        store32(0x27324C, 3);
        storef32(kRecords + 260, 0.7f);
        build();
        const float rate = 0.7f;
        const float expect = pc == kPcSingle ? static_cast<float>(static_cast<double>(static_cast<float>(1.0 / 3.0)) * rate)
                                             : static_cast<float>((1.0 / 3.0) * rate);
        EXPECT_EQ(loadf32(kStepScale), expect) << pc;
        // Puts back the rate of 2.0 that the first check of the next pass relies on.
        storef32(kRecords + 260, 2.0f);
    }
}

TEST_F(ExtraModel, LoadSetsTheReadCallbackOnlyAroundTheStream) {
    ASSERT_EQ(call_guest(gva::LoadExtraModel, {105}), 1u);
    EXPECT_EQ(callback_at_load, 0x0AD25Cu);
    EXPECT_EQ(read_callback, 0x7777u);
    const auto load = log.calls_of(gva::LoadStreamObject).at(0);
    EXPECT_EQ(load.arg[0], 2u);
    EXPECT_EQ(load.arg[1], 0x401805u);
    const auto slot = log.calls_of(gva::SlotObjectLoad).at(0);
    EXPECT_EQ(slot.arg[0], 18u);
    EXPECT_EQ(slot.arg[1], 2u);
    EXPECT_EQ(slot.arg[2], 0x403000u);
    EXPECT_EQ(load32(0x273240), 0x403000u);
    // The build runs as real code and leaves no entry of its own in the log. Its create call comes
    // before the group is destroyed, so the object is made while the model still exists.
    EXPECT_EQ(calls_among({gva::BuildExtraModelObject, gva::EngBillboardFieldCreate, gva::EngModelGroupDestroy}),
              (std::vector<GuestVa>{gva::EngBillboardFieldCreate, gva::EngModelGroupDestroy}));
    EXPECT_EQ(load32(kState), 1u);
    EXPECT_EQ(load32(kRequested), 1u);
    EXPECT_EQ(flags, kLoaded);
}

// Whatever stops the load, the slot is released once, the read callback is back to its old value
// and kLoaded is off. Only the failed build has a loaded group to destroy.
TEST_F(ExtraModel, EveryLoadFailureUnloads) {
    struct Case {
        const char* what;
        uint32_t id;
        GuestVa group;
        uint32_t scan;
        unsigned destroys;
    };
    for (const Case& c : {Case{"unknown id", 99, kGroup, 2, 0}, Case{"no stream name", 100, kGroup, 2, 0},
                          Case{"stream not loaded", 101, 0, 2, 0}, Case{"build failed", 101, kGroup, 1, 1}}) {
        log.clear();
        // Takes away the name of id 100 alone. The later cases use id 101, so it need not be put
        // back.
        if (c.id == 100) store32(kEntries + 4, 0);
        group = c.group;
        scan_count = c.scan;
        flags = 0;
        EXPECT_EQ(call_guest(gva::LoadExtraModel, {c.id}), 0u) << c.what;
        EXPECT_EQ(log.count(gva::EngModelGroupDestroy), c.destroys) << c.what;
        EXPECT_EQ(log.count(gva::SlotObjectRelease), 1u) << c.what;
        EXPECT_TRUE(live.empty()) << c.what;
        EXPECT_EQ(flags & kLoaded, 0u) << c.what;
        EXPECT_EQ(read_callback, 0x7777u) << c.what;
    }
}

// An unknown id still starts the module: no stream is loaded, but the timer and the task are made
// and the answer is 1. A start that answers 0 leaves the module released, with no timer and not
// even the stale task.
TEST_F(ExtraModel, StartCases) {
    struct Case {
        const char* what;
        uint32_t id;
        uint32_t flags, in_progress;
        bool no_timer;
        uint32_t answer;
        unsigned loads, tasks;
    };
    const Case cases[] = {
        {"valid id", 105, 0, 0, false, 1, 1, 1},
        {"unknown id", 99, 0, 0, false, 1, 0, 1},
        {"already loaded", 105, kLoaded, 0, false, 0, 0, 0},
        {"nested call", 105, 0, 1, false, 0, 0, 0},
        {"no free timer", 105, 0, 0, true, 0, 1, 0},
    };
    for (const Case& c : cases) {
        log.clear();
        flags = c.flags;
        store32(kInProgress, c.in_progress);
        store32(kObjectWord, 0);
        ScopedFake timer(gva::TimerCreate, [&c] {
            answer_eax(c.no_timer ? 0xFFFFFFFF : 3);
            ret();
        });
        create_task(43, [] {});  // a stale task: killed before the new one
        EXPECT_EQ(call_guest(gva::StartExtraModelModule, {c.id}), c.answer) << c.what;
        EXPECT_EQ(log.count(gva::LoadStreamObject), c.loads) << c.what;
        EXPECT_EQ(tasks_43(), c.tasks) << c.what;
        // The mark must end as it began: 0 again after an ordinary start, and still 1 when an
        // outer call had set it.
        EXPECT_EQ(load32(kInProgress), c.in_progress) << c.what;
        EXPECT_EQ(load32(kTimerWord), c.answer ? 3u : 0xFFFFFFFFu) << c.what;
        // Released by a failed load or by a start that created no task.
        EXPECT_EQ(log.count(gva::SlotObjectRelease), c.answer && c.loads ? 0u : 1u) << c.what;
        EXPECT_EQ(flags & kLoaded, c.answer && c.loads ? kLoaded : 0u) << c.what;
        // Gives back what a successful start holds, so the next case begins without blocks.
        call_guest(gva::ReleaseExtraModelModule, {});
        EXPECT_TRUE(live.empty()) << c.what;
    }
}

TEST_F(ExtraModel, ReleaseInThePartsOrder) {
    store32(kChildrenWord, kHeap + 0x100);
    store32(kRecsWord, kHeap + 0x200);
    live = {kHeap + 0x100, kHeap + 0x200};
    store32(kChildCount, 3);
    store32(kRecCount, 2);
    store32(kObjectWord, kObject);
    store32(kTimerWord, 2);
    log.fake(gva::TimerRelease);
    log.fake(gva::TaskKillByKey, 7);
    flags = kLoaded | kRunning;
    // The release passes on the answer of its last call, TaskKillByKey, which is faked as 7.
    EXPECT_EQ(call_guest(gva::ReleaseExtraModelModule, {}), 7u);
    // kLoaded goes first, and without it the render pass no longer draws the object that is
    // destroyed three calls later.
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::ClearGameFlags, gva::TitleFree, gva::TitleFree, gva::EngBillboardFieldDestroy,
                                                 gva::SlotObjectRelease, gva::TimerRelease, gva::TaskKillByKey}));
    EXPECT_EQ(log.calls()[1].arg[0], kHeap + 0x100);
    EXPECT_EQ(log.calls()[3].arg[0], kObject);
    EXPECT_EQ(log.calls()[5].arg[0], 2u);
    EXPECT_EQ(log.calls()[6].arg[0], 43u);
    EXPECT_EQ(flags, kRunning);
    for (GuestVa w : {kChildrenWord, kChildCount, kRecsWord, kRecCount, kObjectWord}) EXPECT_EQ(load32(w), 0u);
    EXPECT_EQ(load32(kTimerWord), 0xFFFFFFFFu);

    // Nothing held: only the flag, the slot and the task.
    log.clear();
    // The first release zeroed the pointers and set the timer word to -1, so a second one has no
    // block, object or timer to give back twice.
    call_guest(gva::ReleaseExtraModelModule, {});
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::ClearGameFlags, gva::SlotObjectRelease, gva::TaskKillByKey}));
}

TEST_F(ExtraModel, RenderPass) {
    CallLog states;
    std::vector<std::pair<uint32_t, uint32_t>> sets;
    states.fake(gva::EngGetRenderState, [](const CallLog::Call& c) {
        // State 20 reads as 55 and the other as 66, so a restore that swapped the two would show.
        store32(c.arg[1], c.arg[0] == 20 ? 55u : 66u);
        return 1u;
    });
    states.fake(gva::EngSetRenderState, [&sets](const CallLog::Call& c) {
        sets.push_back({c.arg[0], c.arg[1]});
        return 1u;
    });
    struct Case {
        uint32_t flags;
        GuestVa object;
        bool drawn;
    };
    for (const Case& c : {Case{kLoaded, kObject, false}, Case{kRunning, kObject, false}, Case{kRunning | kLoaded, 0, false},
                          Case{kRunning | kLoaded, kObject, true}}) {
        sets.clear();
        log.clear();
        flags = c.flags;
        store32(kObjectWord, c.object);
        call_guest_v(gva::RenderExtraModelPass, {});
        if (!(c.flags & kRunning)) {
            EXPECT_TRUE(sets.empty());
            continue;
        }
        using Sets = std::vector<std::pair<uint32_t, uint32_t>>;
        // With kRunning set, states 8 and 20 are set to 1 and put back in reverse order even when
        // nothing is drawn; state 9 is set only for a draw. Without kRunning no state is touched.
        const Sets expect = c.drawn ? Sets{{8, 1}, {20, 1}, {9, 6}, {20, 55}, {8, 66}} : Sets{{8, 1}, {20, 1}, {20, 55}, {8, 66}};
        EXPECT_EQ(sets, expect);
        EXPECT_EQ(log.count(gva::EngBillboardFieldRender), c.drawn ? 1u : 0u);
    }
}

// The task over frames, on a cycle object of period 1.0 at step scale 1.0: a frame of 400 ms
// advances a rest pose by 0.4 and a pose on a way by 0.2.
class ExtraModelTaskFrames : public ExtraModel {
protected:
    void SetUp() override {
        ExtraModel::SetUp();
        for (uint32_t k = 0; k < 9; ++k) {
            store32(kForwardCases + 4 * k, kForward[k]);
            store32(kBackwardCases + 4 * k, kBackward[k]);
        }
        // Id 99 is not in the table, so this start makes the task but loads nothing. The object,
        // its period at offset 32, the scale and the state words are then filled in by hand.
        ASSERT_EQ(call_guest(gva::StartExtraModelModule, {99}), 1u);  // the idle task
        test_guest_clear(kObject, 64);
        storef32(kObject + 32, 1.0f);
        store32(kObjectWord, kObject);
        storef32(kStepScale, 1.0f);
        store32(kState, 1);
        store32(kRequested, 1);
        // kRunning stays off until run(), so a test can first watch the task wait.
        flags = kLoaded;
    }
    float time() const { return loadf32(kObject + 56); }
    uint32_t pose() const { return load32(kObject + 20); }
    // The mode is 0 at rest in pose 0, 2 at rest in pose 9 and 1 on the way between them.
    uint32_t mode() const { return load32(kObject + 28); }
    // A frame whose step wraps the cycle (time 0.9 before it) or does not (time 0.0).
    void step(bool wrap, uint32_t ms = 400) {
        // 0.9 wraps at either speed: plus 0.4 it passes 1.0 and lands on 0.3, plus 0.2 it lands on
        // 0.1. From 0.0 neither step reaches the period.
        storef32(kObject + 56, wrap ? 0.9f : 0.0f);
        now += ms;
        frame();
    }
    void run() {
        flags |= kRunning;
        frame();  // the first lap restarts the timer
    }
};

TEST_F(ExtraModelTaskFrames, NothingUntilTheRunningFlagThenStepsByTheLap) {
    storef32(kObject + 56, 0.25f);
    for (int i = 0; i < 3; ++i) {
        now += 400;
        frame();
    }
    EXPECT_EQ(time(), 0.25f);
    run();
    // The 1200 ms spent waiting are not made up for, because the first running frame only starts
    // the lap.
    EXPECT_EQ(time(), 0.25f);
    step(false);
    EXPECT_EQ(time(), 0.4f);
    // Across the wrap of the tick count.
    now = 0xFFFFFF00;
    // This frame only moves the lap's start to tick 0xFFFFFF00; the time it produces is
    // overwritten on the next line.
    step(false, 0);
    storef32(kObject + 56, 0.0f);
    // 0x100 brings the count round to 0 and 144 more follow, so the lap is 256 + 144 = 400 ms,
    // which unsigned subtraction still gets right.
    now += 0x100 + 144;
    frame();
    EXPECT_EQ(time(), 0.4f);
    // A pose on a way takes the title's factor.
    store32(kObject + 20, 4);
    step(false);
    EXPECT_EQ(time(), 0.2f);
    // Pose 9 is a rest pose like pose 0, so the step is back to the full 0.4.
    store32(kObject + 20, 9);
    step(false);
    EXPECT_EQ(time(), 0.4f);
}

TEST_F(ExtraModelTaskFrames, TheWayToStateTwoAndBack) {
    run();
    call_guest(gva::RequestExtraModelState, {2});
    step(false);
    EXPECT_EQ(pose(), 0u);  // no wrap, no step
    // Each wrap moves the object on by one pose, and a forward step also sets the cycle time to 0.
    // The state word stays 1 until the object arrives at pose 9.
    for (uint32_t n = 1; n <= 9; ++n) {
        step(true);
        EXPECT_EQ(pose(), n);
        EXPECT_EQ(time(), 0.0f) << n;
        EXPECT_EQ(mode(), n == 9 ? 2u : 1u);
        EXPECT_EQ(load32(kState), n == 9 ? 2u : 1u);
    }
    step(true);
    EXPECT_EQ(pose(), 9u);  // at rest again
    EXPECT_FLOAT_EQ(time(), 0.3f);

    call_guest(gva::RequestExtraModelState, {1});
    // Poses 10 to 17 make up the way back, and its ninth step goes to pose 0 instead of 18. The
    // state word again changes only on arrival.
    for (uint32_t n = 10; n <= 18; ++n) {
        step(true);
        EXPECT_EQ(pose(), n == 18 ? 0u : n);
        EXPECT_EQ(mode(), n == 18 ? 0u : 1u);
        EXPECT_EQ(load32(kState), n == 18 ? 1u : 2u);
        EXPECT_GT(time(), 0.0f) << "the way back leaves the cycle time";
    }
}

TEST_F(ExtraModelTaskFrames, ARequestChangedMidwayLeavesThePose) {
    run();
    call_guest(gva::RequestExtraModelState, {2});
    for (int i = 0; i < 4; ++i) step(true);
    ASSERT_EQ(pose(), 4u);
    // The state word is still 1 here, as it changes only at pose 9. The new request equals it, so
    // neither way applies and the wraps no longer move the pose.
    call_guest(gva::RequestExtraModelState, {1});
    for (int i = 0; i < 3; ++i) step(true);
    EXPECT_EQ(pose(), 4u);
    step(false);
    EXPECT_EQ(time(), 0.2f);  // still the slow step

    // A request of 3 matches neither way.
    store32(kObject + 20, 0);
    call_guest(gva::RequestExtraModelState, {3});
    for (int i = 0; i < 3; ++i) step(true);
    EXPECT_EQ(pose(), 0u);
    EXPECT_EQ(load32(kState), 1u);
}

TEST_F(ExtraModelTaskFrames, EqualOrNaNTimesAreNoWrap) {
    run();
    call_guest(gva::RequestExtraModelState, {2});
    storef32(kObject + 56, 0.5f);
    // A wrap is noticed when the new time is less than the old one. A whole period gives 0.5 + 1.0
    // - 1.0 = 0.5, which is not less, so this lap passes unnoticed. A comparison with NaN is false
    // too, so the second half moves no pose either.
    now += 1000;  // a whole period: back at 0.5
    frame();
    EXPECT_EQ(time(), 0.5f);
    EXPECT_EQ(pose(), 0u);
    storef32(kObject + 56, std::numeric_limits<float>::quiet_NaN());
    now += 400;
    frame();
    EXPECT_EQ(pose(), 0u);
}

TEST_F(ExtraModelTaskFrames, TheTitlesTablePicksTheBody) {
    store32(kForwardCases + 4 * 2, kForward[5]);  // pose 2 runs the sixth step
    run();
    call_guest(gva::RequestExtraModelState, {2});
    step(true);
    step(true);
    step(true);
    // Poses 0 and 1 step as usual, then the sixth body runs at pose 2 and the result is 6, not 3:
    // a body writes its own fixed pose instead of adding 1.
    EXPECT_EQ(pose(), 6u);
    // Backward entry 0 serves pose 9, so with the last body placed there a single wrap ends the
    // whole way back, state word included.
    store32(kBackwardCases + 4 * 0, kBackward[8]);  // from pose 9 straight home
    store32(kObject + 20, 9);
    store32(kState, 2);
    call_guest(gva::RequestExtraModelState, {1});
    step(true);
    EXPECT_EQ(pose(), 0u);
    EXPECT_EQ(load32(kState), 1u);
}
}  // namespace
