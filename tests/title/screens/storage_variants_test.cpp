// The storage dialogs driven frame by frame as the screens drive them, over a storage stand-in:
// each flow a trace of step values, boxes and storage starts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/screens/storage_dialog_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/flow/tournament_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/storage_variant.h"

using namespace screens::profile;
using namespace screens::variant;

namespace {
struct Handler {
    int32_t step;
    GuestVa va;
};
// A step function's two tables: the handlers in list order, `none` last; every step value the
// list does not name goes to `none`.
void place_steps(GuestVa bytes, GuestVa targets, int32_t bias, uint32_t count, std::initializer_list<Handler> list,
                 GuestVa none) {
    uint8_t n = 0;
    // list.size() is the index of the `none` target stored after the list, so a step the loop
    // below does not overwrite falls through to it.
    for (uint32_t i = 0; i < count; ++i) store8(bytes + i, static_cast<uint8_t>(list.size()));
    for (const Handler& h : list) {
        store32(targets + 4 * n, h.va);
        // The bias moves the lowest step to index 0: with a bias of 99, step -99 uses byte 0 and
        // step 99 uses byte 198.
        store8(bytes + static_cast<uint32_t>(h.step + bias), n);
        ++n;
    }
    store32(targets + 4 * n, none);
}

constexpr GuestVa kKindTargets = 0x0FF8AA;
// The entry for a kind is at kind - 1. Kinds 3 and 4 share one target, and the builder test
// expects no step function to be called for them.
constexpr GuestVa kKindCases[9] = {0x0FF877, 0x0FF87E, 0x0FF8A6, 0x0FF8A6, 0x0FF885,
                                   0x0FF88C, 0x0FF893, 0x0FF89A, 0x0FF8A1};
// These are the addresses within profile 0; the same part of profile k lies k times kProfileBytes
// further on, as the load test works out.
constexpr GuestVa kPartStart[4] = {0x389BE0, 0x389D00, 0x38E358, 0x38F28C};
constexpr GuestVa kLive1 = 0x600000, kLive2 = 0x610000, kLive3 = 0x620000;
constexpr GuestVa kSaveOnUnit = 0x630000;

// The texts of the title image the dialogs format and copy.
void place_title_texts() {
    // The short texts show in a box which format was used: "P%s" over text 432 gives "PT432.0".
    // The upper-case words are the names the special-name test types in other letter cases.
    const std::pair<GuestVa, const char*> texts[] = {
        {0x2B4EB0, "P%s"},   {0x2B4EB8, "C%s"},   {0x2B4EC0, "t0"},    {0x2B4EC4, "t1"},    {0x2B4EC8, "t3"},
        {0x2B4ECC, "t2"},    {0x2B4ED0, "NB"},    {0x2B4EE0, "FLAG1"}, {0x2B4EEC, "FLAG2"}, {0x2B4EFC, "LISTA"},
        {0x2B4F0C, "BOTH1"}, {0x2B4F18, "BOTH2"}, {0x2B4F28, "ALL"},   {0x2B4F48, "m1"},    {0x2B4F4C, "1%s"},
        {0x2B4F5C, "m2"},    {0x2B4F60, "2%s"},   {0x2B4F70, "m3"},    {0x2B4F74, "3%s"},   {0x2B4F84, "ms"},
        {0x2B4F88, "A%s"},   {0x2B4F94, "B%s"},   {0x2B4FA4, "9%s"},   {0x2B4FAC, "a0"},    {0x2B4FB0, "a1"},
        {0x2B4FB4, "a3"},    {0x2B4FB8, "a2"},    {0x2B4EA0, "%s|%s"}, {0x2B4EA8, "%s|%s"}, {0x2B4F30, "%s|%s"},
        {0x2B4F38, "L%s"},   {0x2B4F40, "%s|%s"}, {0x2B4F54, "%s|%s"}, {0x2B4F68, "%s|%s"}, {0x2B4F7C, "%s|%s"},
        {0x2B4F9C, "%s|%s"},
    };
    for (const auto& [va, t] : texts) put_text(va, t);
}

class StorageVariants : public StorageDialogTest {
protected:
    std::vector<GuestVa> strcpy_to;  // every strcpy's destination, in order

    void SetUp() override {
        StorageDialogTest::SetUp();
        // The table is written anew for each test because the builder test changes two of its
        // entries.
        for (uint32_t k = 0; k < 9; ++k) store32(kKindTargets + 4 * k, kKindCases[k]);
        // This flow has negative steps for preparing a unit, so its 199 entries with a bias of 99
        // cover steps -99 to 99. Step 100, where a failure waits, lies outside the table.
        place_steps(0x100784, 0x100724, 99, 199,
                    {{0, 0x0FFB9C},   {-4, 0x0FF9E0},  {-3, 0x0FFA26}, {-2, 0x0FFAA7}, {-1, 0x0FFB44}, {-90, 0x0FF903},
                     {-91, 0x0FF921}, {-99, 0x0FF94F}, {20, 0x0FFBF4}, {21, 0x0FFC3A}, {29, 0x0FFCCB}, {1, 0x0FFD70},
                     {2, 0x10047F},   {3, 0x1004CF},   {4, 0x10051F},  {5, 0x100579},  {6, 0x1005FE},  {7, 0x100647},
                     {30, 0x1006D7},  {40, 0x1006FD},  {90, 0x0FF972}, {91, 0x0FF990}, {99, 0x0FF9BD}},
                    0x100720);
        // This table and the next two list the same eight steps, none of them negative, so 100
        // entries without a bias reach step 99.
        place_steps(0x101771, 0x10174D, 0, 100,
                    {{0, 0x101508},
                     {1, 0x101693},
                     {50, 0x1014AA},
                     {30, 0x10170C},
                     {40, 0x101726},
                     {90, 0x10143C},
                     {91, 0x10145A},
                     {99, 0x101487}},
                    0x101749);
        place_steps(0x101BF6, 0x101BD2, 0, 100,
                    {{0, 0x10198D},
                     {1, 0x101B18},
                     {50, 0x10192F},
                     {30, 0x101B91},
                     {40, 0x101BAB},
                     {90, 0x1018C1},
                     {91, 0x1018DF},
                     {99, 0x10190C}},
                    0x101BCE);
        place_steps(0x10207B, 0x102057, 0, 100,
                    {{0, 0x101E12},
                     {1, 0x101F9D},
                     {50, 0x101DB4},
                     {30, 0x102016},
                     {40, 0x102030},
                     {90, 0x101D46},
                     {91, 0x101D64},
                     {99, 0x101D91}},
                    0x102053);
        // This one adds steps 20, 21 and 29, the question before the write, to the eight steps of
        // the three tables above.
        place_steps(0x10262C, 0x1025FC, 0, 100,
                    {{0, 0x1022A1},
                     {20, 0x1022BE},
                     {21, 0x10232B},
                     {29, 0x102394},
                     {1, 0x102542},
                     {50, 0x102239},
                     {30, 0x1025BB},
                     {40, 0x1025D5},
                     {90, 0x1021CB},
                     {91, 0x1021E9},
                     {99, 0x102216}},
                    0x1025F8);
        // Here steps 2 to 7 join the eight common ones: the chain of part writes and the slots.
        place_steps(0x102D7B, 0x102D3F, 0, 100,
                    {{0, 0x102848},
                     {1, 0x102993},
                     {2, 0x102ABD},
                     {3, 0x102B0D},
                     {4, 0x102B5D},
                     {5, 0x102BB7},
                     {6, 0x102C3C},
                     {7, 0x102C85},
                     {30, 0x102CFE},
                     {40, 0x102D18},
                     {50, 0x1027EA},
                     {90, 0x10277C},
                     {91, 0x10279A},
                     {99, 0x1027C7}},
                    0x102D3B);
        // The cancel step 101 needs two entries more than the other tables without a bias, and
        // step 100 now has an entry, which goes to `none`.
        place_steps(0x10129E, 0x101256, 0, 102,
                    {{0, 0x100AAD},
                     {20, 0x100ADE},
                     {21, 0x100B5B},
                     {29, 0x100BE8},
                     {1, 0x100D7B},
                     {2, 0x100E37},
                     {3, 0x100ECF},
                     {4, 0x100F67},
                     {5, 0x100FFF},
                     {6, 0x101052},
                     {7, 0x10118B},
                     {30, 0x1011D2},
                     {40, 0x10122F},
                     {90, 0x1009FF},
                     {91, 0x100A1D},
                     {99, 0x100A4A},
                     {101, 0x100A6D}},
                    0x101252);
        place_title_texts();
        // The cleared range runs up to 0x640000, so it covers the three live records and also
        // kSaveOnUnit.
        test_guest_clear(kLive1, 0x40000);
        store32(kPart1Pointer, kLive1);
        store32(kPart2Pointer, kLive2);
        store32(kPart3Pointer, kLive3);
        // strcpy as the run-time does it, each destination recorded.
        trace.fake(gva::CrtStrcpy, 0, [this] {
            // The copy is really carried out, since the tests read the part titles back from guest
            // memory; the list adds which parts were filled and in which order.
            strcpy_to.push_back(stack_arg32(0));
            put_text(stack_arg32(0), text_at(stack_arg32(1)));
            cpu.eax = stack_arg32(0);
        });
        // Both units are usable from the start: unit 1 is the one the profiles name, and unit 0 is
        // the partner that the part saves turn to.
        ready_unit(0);
        ready_unit(1);
    }
    // Sets the three words a screen sets to open a dialog and nothing more; recorded boxes,
    // operations and the profile's name and unit stay, so a test with several runs resets what it
    // compares.
    void start(uint32_t kind, int32_t step = 0) {
        store32(kVariantKind, kind);
        store32(kVariantRequest, kind);
        store32(kVariantStep, static_cast<uint32_t>(step));
    }
    // The parts among strcpy's destinations, in order.
    std::vector<int> parts_filled() const {
        // Other texts pass through strcpy as well, so a destination counts only when it is exactly
        // the start of one of profile 0's parts.
        std::vector<int> out;
        for (const GuestVa d : strcpy_to)
            for (int p = 0; p < 4; ++p)
                if (d == kPartStart[p]) out.push_back(p);
        return out;
    }
    // Answers the question whose body is `body` with (state, value); others as the default.
    void answer(const std::string& body, uint32_t state, uint32_t value) {
        // The earlier script is kept by value inside the new one, so calls stack up and the latest
        // answer for a body wins. The loops below use this to change an answer from case to case.
        auto previous = script;
        script = [=](const DialogBox& b) -> std::optional<std::pair<uint32_t, uint32_t>> {
            if (b.body == body) return std::pair{state, value};
            return previous(b);
        };
    }
    static std::vector<GuestVa> op_order(const std::vector<StorageOp>& ops) {
        std::vector<GuestVa> out;
        for (const StorageOp& op : ops) out.push_back(op.va);
        return out;
    }
};

TEST_F(StorageVariants, BuilderFollowsTheKindTable) {
    const GuestVa steps[] = {gva::StepCreateSaveDialog,  gva::StepLoadSaveDialog,    gva::StepSaveSettingsDialog,
                             gva::StepSaveModeOneDialog, gva::StepSaveModeTwoDialog, gva::StepSaveModeThreeDialog,
                             gva::StepSaveAllDialog};
    // With the step functions faked, a build leaves one recorded call and changes no dialog state,
    // so the kinds can be tried one after another.
    for (const GuestVa va : steps) trace.fake(va);
    const std::pair<uint32_t, GuestVa> cases[] = {{1, steps[0]}, {2, steps[1]}, {5, steps[2]}, {6, steps[3]},
                                                  {7, steps[4]}, {8, steps[5]}, {9, steps[6]}};
    for (const auto& [kind, va] : cases) {
        trace.clear();
        store32(kVariantKind, kind);
        call_guest_v(gva::BuildScreenVariant, {});
        ASSERT_EQ(trace.calls().size(), 1u) << kind;
        EXPECT_EQ(trace.calls()[0].va, va) << kind;
    }
    // 0, 10 and the all-ones value lie outside the nine entries, while 3 and 4 lie inside and lead
    // to the target that calls nothing.
    for (const uint32_t kind : {0u, 0xFFFFFFFFu, 10u, 3u, 4u}) {
        trace.clear();
        store32(kVariantKind, kind);
        call_guest_v(gva::BuildScreenVariant, {});
        EXPECT_TRUE(trace.calls().empty()) << kind;
    }
    // Kind 6's entry pointing at kind 9's case, kind 3's at kind 1's.
    store32(kKindTargets + 4 * 5, 0x0FF8A1);
    // Both changed entries must take effect, which shows that the builder goes by the table in
    // guest memory and not by a fixed choice on the kind.
    store32(kKindTargets + 4 * 2, 0x0FF877);
    for (const auto& [kind, va] : {std::pair{6u, steps[6]}, std::pair{3u, steps[0]}}) {
        trace.clear();
        store32(kVariantKind, kind);
        call_guest_v(gva::BuildScreenVariant, {});
        ASSERT_EQ(trace.calls().size(), 1u);
        EXPECT_EQ(trace.calls()[0].va, va);
    }
}

// The whole create flow: create, four parts, twelve slots, the unit's list marked, the success
// box after the wait (the clock wraps in between), the new profile live on accept.
TEST_F(StorageVariants, CreateSaveNormalPath) {
    name_profile0("NEW", 1);
    // name_profile0 has set a key too; some non-zero value has to be there for the check below to
    // show that the flow clears it.
    store32(kDescriptor0 + storage::kHdrKey, 5);
    answer("T504.1", 3, 0);
    // The clock starts 256 ms before it wraps, so at 10 ms a frame it passes zero in the 26th
    // frame, during the wait of 1100 ms.
    now = 0xFFFFFF00u;
    ms_per_frame = 10;
    storage.frames = 1;
    start(1);
    // The twelve slot writes show as a single 6 and 7 because run() folds repeated steps. The
    // closing 0 is the step word after the build that ended the dialog.
    EXPECT_EQ(run(), (std::vector<int32_t>{20, 21, 29, 1, 2, 3, 4, 5, 6, 7, 30, 40, 0}));
    EXPECT_EQ(load32(kVariantKind), 0u);
    EXPECT_EQ(load32(kKey), 0u) << "a new save has no key";

    std::vector<GuestVa> want = {gva::StartStorageOp, gva::StartStorageOp1, gva::StartStorageOp2, gva::StartStorageOp3,
                                 gva::StartStorageOp4};
    // The full list is 1 create, 4 parts, 12 slots and 1 mark, 18 entries, with the mark after the
    // last write.
    want.insert(want.end(), 12, gva::StartStorageOp5);
    want.push_back(gva::InvalidateUnitSaveList);
    ASSERT_EQ(op_order(storage.ops), want);
    EXPECT_EQ(storage.ops[0].arg[0], kDescriptor0);
    EXPECT_EQ(storage.ops[0].arg[1], 2u);
    for (uint32_t p = 0; p < 4; ++p) {
        // The last argument is 1 for these part writes and for the slots below; the load test
        // expects 2 in the same place for its reads.
        const StorageOp& op = storage.ops[1 + p];
        EXPECT_EQ(std::vector<uint32_t>(op.arg, op.arg + 4),
                  (std::vector<uint32_t>{kDescriptor0, kPartStart[p], 0, 1}));
    }
    for (uint32_t i = 0; i < 12; ++i) {
        const StorageOp& op = storage.ops[5 + i];
        // The slots lie 592 bytes apart: slot 11 is at 0x39216C + 6512 = 0x393ADC.
        EXPECT_EQ(op.arg[1], 0x39216Cu + 592 * i);
        EXPECT_EQ(op.arg[2], i);
        EXPECT_EQ(op.arg[3], 1u);
    }
    EXPECT_EQ(storage.ops.back().arg[0], 1u);
    // The faked InvalidateUnitSaveList just records its call, so this zero was written by the
    // dialog code that really runs.
    EXPECT_EQ(load32(storage::unit_list(1) + storage::kListPresent), 0u);

    // In order these are the copy question, the progress box and the success box.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].body, "CT126.0");
    EXPECT_EQ(boxes[1].flags, 0u);
    const DialogBox& done = boxes[2];
    EXPECT_TRUE(done.by_id);
    EXPECT_EQ(done.title_id, 263u);
    EXPECT_EQ(done.body_id, 480u);
    EXPECT_EQ(done.flags, 0x101u);
    // Unsigned subtraction gives the right span across the wrap: a box opened 216 ms before it and
    // one opened 884 ms after it are 1100 ms apart.
    const uint32_t waited = done.at - boxes[1].at;
    EXPECT_GE(waited, 1100u);
    // The clock moves in whole frames, so the box can come a little late; two frames, 20 ms, are
    // allowed for that.
    EXPECT_LT(waited, 1100u + 2 * ms_per_frame);
    EXPECT_LT(done.at, boxes[1].at) << "the clock wrapped";
    ASSERT_EQ(trace.of(gva::ApplyProfile).size(), 1u);
    EXPECT_EQ(trace.of(gva::ApplyProfile)[0].arg[0], 0u);
    EXPECT_EQ(trace.of(gva::ApplyProfile)[0].arg[1], 0u);
}

// A failed write: the failure box on the twelfth frame, the step held at 100 until the box is
// answered; the unit's list left alone.
TEST_F(StorageVariants, FailurePauseTiming) {
    name_profile0("NEW", 1);
    answer("T504.1", 3, 1);
    // The third part write ends with 0 where a write needs 11, so the create and two parts succeed
    // before the flow fails.
    storage.answer = [](const StorageOp& op) {
        return op.va == gva::StartStorageOp ? 10u : op.va == gva::StartStorageOp3 ? 0u : 11u;
    };
    int held = 0;
    auto previous = script;
    script = [&](const DialogBox& b) -> std::optional<std::pair<uint32_t, uint32_t>> {
        // The first four asks leave the failure box open and the fifth falls through to the
        // default, which accepts it.
        if (b.flags == 0x11 && ++held < 5) return std::nullopt;
        return previous(b);
    };
    start(1);
    run();
    const auto first = std::find(per_frame.begin(), per_frame.end(), 90);
    ASSERT_NE(first, per_frame.end());
    std::vector<int32_t> after(first, per_frame.end());
    std::vector<int32_t> want = {90};
    want.insert(want.end(), 10, 91);
    want.push_back(99);
    // The build that turns 99 into 100 opens the box, and four unanswered frames add four more
    // builds at 100. On the fifth ask the box is accepted and run() closes the dialog before
    // building: 1 + 4 = 5.
    want.insert(want.end(), 5, 100);
    EXPECT_EQ(after, want);
    EXPECT_EQ(boxes.back().flags, 0x11u);
    EXPECT_EQ(boxes.back().title_id, 263u);
    EXPECT_EQ(boxes.back().body_id, 433u);
    EXPECT_EQ(load32(storage::unit_list(1) + storage::kListPresent), 1u);
    EXPECT_EQ(load32(kVariantKind), 0u) << "closed by the caller";
    // The new profile goes live only on the success path.
    EXPECT_EQ(trace.of(gva::ApplyProfile).size(), 0u);
}

// A unit without the title's save area: prepared after a question, then the flow starts over
// once the unit's list shows the area; a failed preparation has its own pause and box.
TEST_F(StorageVariants, CreateSavePreparesTheUnit) {
    // 12 and 13 both count as a prepared unit; 5 is the failing result.
    for (const uint32_t result : {12u, 13u, 5u}) {
        SCOPED_TRACE(result);
        storage.ops.clear();
        boxes.clear();
        ready_unit(1, false);
        name_profile0("NEW", 1);
        script = [](const DialogBox& b) -> std::optional<std::pair<uint32_t, uint32_t>> {
            if (b.body == "T557.1") return std::pair{3u, 1u};
            // Cancelling the copy question ends the second pass early, so the successful cases
            // stop after 21 and no create is started.
            if (b.body == "T504.1") return std::pair{4u, 0u};
            if (b.flags == 0x11) return std::pair{3u, 0u};
            return std::nullopt;
        };
        storage.answer = [result](const StorageOp&) { return result; };
        unsigned waited = 0;
        storage.on_step = [&] {
            // Step -1 reads as 0xFFFFFFFF in guest memory. The third storage step taken there sets
            // the list word, which lets the flow start over from 0.
            if (load32(kVariantStep) == 0xFFFFFFFFu && ++waited == 3) store32(storage::unit_list(1) + 20, 1);
        };
        start(1);
        const std::vector<int32_t> steps = run();
        // The function holds a reference to `waited`, which ends with this round of the loop, so
        // it is taken away first.
        storage.on_step = nullptr;
        if (result == 5) {
            // The failed preparation runs through -90, -91 and -99, the negative twins of 90, 91
            // and 99, and meets the other failures at 100.
            EXPECT_EQ(steps, (std::vector<int32_t>{-4, -3, -2, -1, -90, -91, -99, 100}));
            // Units are shown counted from one, so unit 1 appears as 2.
            EXPECT_EQ(boxes.back().body, "T434.0|T554.1(2)") << "the unit holds no listing";
        } else {
            EXPECT_EQ(steps, (std::vector<int32_t>{-4, -3, -2, -1, 0, 20, 21, 40, 0}));
            EXPECT_EQ(waited, 3u) << "the wait runs the storage step until the area shows";
        }
        ASSERT_GE(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].title, "T263.0");
        EXPECT_EQ(boxes[0].flags, 2u);
        EXPECT_EQ(boxes[1].body, "PT432.0");
        ASSERT_EQ(storage.of(gva::StartStorageUnitOp).size(), 1u);
        EXPECT_EQ(storage.of(gva::StartStorageUnitOp)[0].arg[0], 1u);
        EXPECT_TRUE(storage.of(gva::StartStorageOp).empty());
    }
}

// The copy question: with yes the live records fill their parts (only those that exist and
// run, in the order 0, 1, 3, 2) and the slots, lists, flag words and entries come from profile 1.
TEST_F(StorageVariants, CreateSaveTakesOverTheCurrentData) {
    struct Case {
        uint32_t copy;
        bool one, three_active, cup;
        std::vector<int> filled;
    };
    // In the second case part 1 has no record behind its pointer and part 3 has one that does not
    // run, which leaves 0 and 2. In the third the question is answered no, so nothing is filled
    // although the three records stand ready.
    const Case cases[] = {
        {1, true, true, true, {0, 1, 3, 2}}, {1, false, false, true, {0, 2}}, {0, true, true, true, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filled.size());
        // Both profiles are emptied: 0 receives the copy and 1 is its source, so a value found in
        // profile 0 can only come from this case.
        test_guest_clear(kProfiles, kProfileBytes * 2);
        strcpy_to.clear();
        storage.ops.clear();
        name_profile0("NEW", 1);
        answer("T504.1", 3, c.copy);
        // Part 1 is left out through a null pointer here, even though the record at kLive1 is
        // marked as running in the next line.
        store32(kPart1Pointer, c.one ? kLive1 : 0);
        store32(kLive1 + 4, 1);
        store32(kLive1 + 8, 0x1111);
        store32(kLive3 + 4, c.three_active ? 1 : 0);
        store32(kLive2 + 2680, c.cup ? 1 : 0);
        store32(kLiveSettings, 3);
        const GuestVa d1 = descriptor(1);
        put_text(profile(1) + kSlots + kSlotBytes * 3, "S3");
        store32(d1 + kListA, 9);
        store32(d1 + kListB + 4, 52);
        for (uint32_t w = 0; w < 4; ++w) store32(d1 + 872 + 4 * w, 0x10 + w);
        put_text(storage::header_slot(d1, 5), "OLDTEAM");
        // The entry's three words hold 1, 2 and 3; the check on the last one, at 32 + 8 = 40,
        // shows that the copy reaches the end of the entry.
        for (uint32_t w = 0; w < 3; ++w) store32(storage::header_slot(d1, 5) + 32 + 4 * w, 1 + w);
        start(1);
        run();
        EXPECT_EQ(parts_filled(), c.filled);
        const bool copied = c.copy == 1;
        EXPECT_EQ(text_at(profile(0)), copied ? "t0" : "");
        EXPECT_EQ(load32(profile(0) + kSettings), copied ? 3u : 0u);
        EXPECT_EQ(load32(profile(0) + kPart1 + 8), copied && c.one ? 0x1111u : 0u);
        EXPECT_EQ(text_at(profile(0) + kSlots + kSlotBytes * 3), copied ? "S3" : "");
        EXPECT_EQ(load32(kDescriptor0 + kListA), copied ? 9u : 0u);
        EXPECT_EQ(load32(kDescriptor0 + kListB + 4), copied ? 52u : 0u);
        EXPECT_EQ(load32(kDescriptor0 + kFlagWord), copied ? 0x13u : 0u);
        EXPECT_EQ(text_at(storage::header_slot(kDescriptor0, 5)), copied ? "OLDTEAM" : "");
        EXPECT_EQ(load32(storage::header_slot(kDescriptor0, 5) + 40), copied ? 3u : 0u);
        // Answering no leaves the parts empty but does not shorten the save: the last part is
        // still written once.
        EXPECT_EQ(storage.of(gva::StartStorageOp4).size(), 1u) << "every part is written";
    }
}

// The seven special names, letter case aside, over lists that held other values; also when the
// copy question was answered no.
TEST_F(StorageVariants, CreateSaveSpecialNames) {
    const std::vector<uint32_t> a12 = {18, 38, 41, 40, 9, 32, 33, 34, 35, 36, 37, 19};
    std::vector<uint32_t> a15 = a12;
    a15.insert(a15.end(), {42, 43, 44});
    struct Case {
        std::string name;
        bool list_b;
        std::vector<uint32_t> list_a;
        bool flag;
    };
    const Case cases[] = {{"nb", true, {}, false},      {"Flag1", false, {}, true},  {"flag2", false, {}, true},
                          {"listA", false, a12, false}, {"both1", true, a12, false}, {"BOTH2", true, a12, false},
                          {"all", true, a15, true},     {"other", false, {}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        name_profile0(c.name, 1);
        for (uint32_t i = 0; i < 16; ++i) {
            // 99 is not among the values the names set, so an entry that still holds it was left
            // alone.
            store32(kDescriptor0 + kListA + 4 * i, 99);
            store32(kDescriptor0 + kListB + 4 * i, 99);
        }
        // The word starts with another bit set, so 0x81 shows that the name adds bit 0 and keeps
        // the rest.
        store32(kDescriptor0 + kFlagWord, 0x80);
        // With the copy declined, nothing from profile 1 can cover what the name sets.
        answer("T504.1", 3, 0);
        start(1);
        run();
        for (uint32_t i = 0; i < 16; ++i) {
            // List B gets thirteen entries, 51 to 63; entries 13 to 15 keep their 99.
            EXPECT_EQ(load32(kDescriptor0 + kListB + 4 * i), c.list_b && i < 13 ? 51 + i : 99u) << i;
            // List A gets twelve or fifteen entries, depending on the name, so entry 15 is left
            // alone even by "all".
            EXPECT_EQ(load32(kDescriptor0 + kListA + 4 * i), i < c.list_a.size() ? c.list_a[i] : 99u) << i;
        }
        EXPECT_EQ(load32(kDescriptor0 + kFlagWord), c.flag ? 0x81u : 0x80u);
    }
}

// A unit that goes while a question is open ends the dialog.
TEST_F(StorageVariants, CreateSaveEndsWhenTheUnitGoes) {
    for (const bool prepare : {false, true}) {
        ready_unit(1, !prepare);
        name_profile0("NEW", 1);
        each_frame = [] {
            // 0xFFFFFFFD is step -3, where the preparation question waits; 21 is the same for the
            // copy question. each_frame runs before the build, so it sees the step the previous
            // frame ended on.
            if (!static_cast<bool>(load32(kVariantStep) == 21 || load32(kVariantStep) == 0xFFFFFFFDu)) return;
            // ready_unit stores 0 here for a usable unit; a value other than 0 makes the open
            // question give way.
            store32(storage::unit_list(1) + storage::kListResult, 7);
        };
        start(1);
        const std::vector<int32_t> steps = run();
        // The default script leaves both questions open, so the way through 40 to 0 comes from the
        // lost unit and not from an answer.
        EXPECT_EQ(steps, prepare ? (std::vector<int32_t>{-4, -3, 40, 0}) : (std::vector<int32_t>{20, 21, 40, 0}));
        EXPECT_TRUE(storage.ops.empty());
        store32(storage::unit_list(1) + storage::kListResult, 0);
    }
}

// Kinds 6 to 8: the save on its unit, on the partner unit (kept), or nowhere (the try-again
// question); a failed write ends at 100 with the kind's box.
TEST_F(StorageVariants, SavePartDialogs) {
    struct Kind {
        uint32_t kind, part, title, success, failure_message;
        GuestVa op, live;
        std::string progress;
    };
    // The try-again part below replaces the script completely. The failed write and the next kind
    // need the default again, since it is what accepts their closing boxes.
    const auto base = script;
    const Kind kinds[] = {{6, 1, 510, 516, 515, gva::StartStorageOp2, kLive1, "1T514.0"},
                          {7, 2, 402, 484, 437, gva::StartStorageOp3, kLive2, "2T435.0"},
                          {8, 3, 429, 485, 438, gva::StartStorageOp4, kLive3, "3T436.0"}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.kind);
        // On the unit.
        name_profile0("MINE", 1);
        storage.ops.clear();
        boxes.clear();
        // The save is found only on the unit and with the key that name_profile0 has given the
        // profile.
        storage.find = [](uint32_t unit, uint32_t key) { return unit == 1 && key == 77 ? kSaveOnUnit : 0; };
        store32(k.live + 16, 0xAB00 + k.kind);
        start(k.kind);
        // Step 0 does not show because the first build already finds the save and moves on to 1.
        EXPECT_EQ(run(), (std::vector<int32_t>{1, 30, 40, 0}));
        ASSERT_EQ(storage.ops.size(), 1u);
        EXPECT_EQ(storage.ops[0].va, k.op);
        EXPECT_EQ(storage.ops[0].arg[1], kPartStart[k.part]);
        EXPECT_EQ(text_at(kPartStart[k.part]), "m" + std::to_string(k.part));
        // The live record is copied behind the part's 32-byte title field, so its word at 16
        // arrives at 32 + 16 = 48. The kind in the marker tells the three records apart.
        EXPECT_EQ(load32(kPartStart[k.part] + 32 + 16), 0xAB00 + k.kind);
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].body, k.progress);
        EXPECT_EQ(boxes[0].title, "T" + std::to_string(k.title) + ".0");
        EXPECT_EQ(boxes[1].body_id, k.success);
        // The write itself ends after two frames of 100 ms; the progress box still stays up for
        // 1100 ms.
        EXPECT_GE(boxes[1].at - boxes[0].at, 1100u);

        // Only on the partner unit: the descriptor keeps it.
        storage.find = [](uint32_t unit, uint32_t) { return unit == 0 ? kSaveOnUnit : 0; };
        // The profile still names unit 1 from the run before, so finding the save on unit 0 has to
        // change its unit byte.
        start(k.kind);
        run();
        EXPECT_EQ(load8(kUnitByte), 0u);
        ASSERT_GE(storage.finds.size(), 2u);
        // The last two searches show the order: first the profile's own unit 1, then the partner
        // unit 0, both with key 77.
        EXPECT_EQ(storage.finds[storage.finds.size() - 2], (std::pair<uint32_t, uint32_t>{1, 77}));
        EXPECT_EQ(storage.finds.back(), (std::pair<uint32_t, uint32_t>{0, 77}));

        // Nowhere: yes searches again, then no ends; back ends too.
        for (const uint32_t last : {0u, 4u}) {
            // The partner search has moved the profile to unit 0, so its unit is set back to 1
            // here.
            name_profile0("MINE", 1);
            storage.find = [](uint32_t, uint32_t) { return GuestVa{0}; };
            storage.ops.clear();
            boxes.clear();
            int asked = 0;
            script = [&](const DialogBox& b) -> std::optional<std::pair<uint32_t, uint32_t>> {
                if (b.flags != 0x12) return std::nullopt;
                EXPECT_EQ(b.body, "T558.1(MINE)");
                EXPECT_EQ(b.value, 1u);
                if (++asked == 1) return std::pair{3u, 1u};
                // The second question ends either with a plain no, accepted with value 0, or with
                // the back button, state 4; both must lead to the same steps.
                return last == 0 ? std::pair{3u, 0u} : std::pair{4u, 0u};
            };
            start(k.kind);
            // The first yes goes back to 0 and searches again, which finds nothing and returns to
            // 50; the second answer leaves by 40.
            EXPECT_EQ(run(), (std::vector<int32_t>{50, 0, 50, 40, 0}));
            EXPECT_EQ(asked, 2);
            EXPECT_TRUE(storage.ops.empty());
        }

        // A failed write.
        script = base;
        name_profile0("MINE", 1);
        storage.find = [](uint32_t, uint32_t) { return kSaveOnUnit; };
        // A write counts as done only with 11, so 3 sends the flow from 1 to 90.
        storage.answer = [](const StorageOp&) { return 3u; };
        start(k.kind);
        const std::vector<int32_t> steps = run();
        EXPECT_EQ(std::vector<int32_t>(steps.begin(), steps.begin() + 2), (std::vector<int32_t>{1, 90}));
        EXPECT_EQ(steps.back(), 100);
        EXPECT_EQ(boxes.back().body_id, k.failure_message);
        EXPECT_EQ(boxes.back().flags, 0x11u);
        // Without an answer function the storage goes back to its built-in results, which the next
        // kind's first run needs.
        storage.answer = nullptr;
    }
}

// Kind 5: the question with its text scale, the progress format by the language word, the front
// end's states 1 and 3.
TEST_F(StorageVariants, SaveSettingsDialog) {
    for (const uint32_t language : {4u, 2u}) {
        name_profile0("MINE", 1);
        store32(kLiveSettings, language);
        storage.find = [](uint32_t, uint32_t) { return kSaveOnUnit; };
        answer("T536.1(MINE)", 3, 1);
        std::vector<uint32_t> states;
        each_frame = [&] { states.push_back(load32(kVariantState)); };
        boxes.clear();
        start(5);
        EXPECT_EQ(run(), (std::vector<int32_t>{20, 21, 29, 1, 30, 40, 0}));
        ASSERT_EQ(boxes.size(), 3u);
        EXPECT_EQ(boxes[0].flags, 0x102u);
        EXPECT_EQ(boxes[0].title, "T473.0");
        // Language word 4 picks the "A%s" format and 2 the "B%s" one.
        EXPECT_EQ(boxes[1].body, language == 4 ? "AT475.0" : "BT475.0");
        EXPECT_EQ(boxes[2].body_id, 483u);
        EXPECT_EQ(text_at(kPartStart[0]), "ms");
        // The live settings follow the 32-byte title field in part 0, and their first word is the
        // language.
        EXPECT_EQ(load32(kPartStart[0] + 32), language);
        EXPECT_NE(std::find(states.begin(), states.end(), 3u), states.end()) << "success box: state 3";
        // The function refers to `states`, which ends with this round of the loop.
        each_frame = nullptr;
    }
    // 0x3F800000 is 1.0f: the last call puts the text scale back to normal after the question.
    EXPECT_EQ(trace.of(gva::SetDialogTextScale).back().arg[0], 0x3F800000u);

    // Step 29 searches without asking whether the storage is idle.
    const unsigned asks = storage.idle_asks;
    // Starting at 29 skips the question, and a single build is enough to begin the write.
    start(5, 29);
    call_guest_v(gva::BuildScreenVariant, {});
    EXPECT_EQ(storage.idle_asks, asks);
    EXPECT_EQ(storage.ops.back().va, gva::StartStorageOp1);

    // A failed write leaves state 1 at the failure box.
    storage.answer = [](const StorageOp&) { return 0u; };
    StorageDialogTest::script = [](const DialogBox&) { return std::optional<std::pair<uint32_t, uint32_t>>{}; };
    start(5, 29);
    // No box is answered now, so the run ends on its limit of 40 frames with the failure box still
    // open, and the words below are those of a waiting dialog.
    run(40);
    EXPECT_EQ(load32(kVariantStep), 100u);
    EXPECT_EQ(load32(kVariantState), 1u);
    EXPECT_EQ(boxes.back().body_id, 474u);
}

// Kind 9: progress first, the parts filled 0, 1, 3, 2 and written 0, 1, 2, 3, then twelve slots;
// a failing write stops the chain.
TEST_F(StorageVariants, SaveAllDialog) {
    name_profile0("MINE", 1);
    storage.find = [](uint32_t, uint32_t) { return kSaveOnUnit; };
    store32(kLive1 + 4, 1);
    store32(kLive3 + 4, 1);
    // With this word and the two above set, the three live records count as running, so every part
    // has something to fill it.
    store32(kLive2 + 2680, 1);
    start(9);
    EXPECT_EQ(run(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 30, 40, 0}));
    EXPECT_EQ(boxes[0].body, "9T272.0");
    EXPECT_EQ(boxes[0].title, "T530.0");
    // Part 3 is filled before part 2, while the writes below go in plain order, so the two
    // sequences are checked apart.
    EXPECT_EQ(parts_filled(), (std::vector<int>{0, 1, 3, 2}));
    std::vector<GuestVa> want = {gva::StartStorageOp1, gva::StartStorageOp2, gva::StartStorageOp3,
                                 gva::StartStorageOp4};
    want.insert(want.end(), 12, gva::StartStorageOp5);
    want.push_back(gva::InvalidateUnitSaveList);
    EXPECT_EQ(op_order(storage.ops), want);
    // Four part writes come first, so index 15 is the twelfth slot write, slot 11.
    EXPECT_EQ(storage.ops[15].arg[2], 11u);
    EXPECT_EQ(boxes.back().body_id, 482u);

    storage.ops.clear();
    storage.answer = [](const StorageOp& op) { return op.va == gva::StartStorageOp3 ? 1u : 11u; };
    start(9);
    const std::vector<int32_t> steps = run();
    // Nothing follows the failed third write: no later part, no slot and no mark on the unit's
    // list.
    EXPECT_EQ(op_order(storage.ops),
              (std::vector<GuestVa>{gva::StartStorageOp1, gva::StartStorageOp2, gva::StartStorageOp3}));
    EXPECT_EQ(steps.back(), 100);
    EXPECT_EQ(boxes.back().body_id, 477u);
}

// The eight failure messages: by id for a listed unit, else the unit text; the save's name
// cleared either way (the load's only with the unit text, and of its own profile).
TEST_F(StorageVariants, FailureMessages) {
    struct Fn {
        GuestVa va;
        uint32_t title, message;
    };
    const Fn fns[] = {{gva::ShowCreateSaveFailure, 263, 433},    {gva::ShowPrepareUnitFailure, 263, 434},
                      {gva::ShowSaveModeOneFailure, 510, 515},   {gva::ShowSaveModeTwoFailure, 402, 437},
                      {gva::ShowSaveModeThreeFailure, 429, 438}, {gva::ShowSaveSettingsFailure, 473, 474},
                      {gva::ShowSaveAllFailure, 530, 477},       {gva::ShowLoadFailure, 53, 440}};
    for (const Fn& f : fns) {
        const bool load = f.va == gva::ShowLoadFailure;
        for (const bool listed : {true, false}) {
            SCOPED_TRACE(std::to_string(f.message) + (listed ? " listed" : " unlisted"));
            name_profile0("MINE", 2);
            put_text(descriptor(3), "THREE");
            // The load has its own unit and profile words. Profile 3 differs from the save's
            // profile 0, so the checks on both names show which one was cleared.
            store32(kLoadUnit, 2);
            store32(kLoadProfileIndex, 3);
            ready_unit(2, listed);
            boxes.clear();
            call_guest_v(f.va, {});
            ASSERT_EQ(boxes.size(), 1u);
            const DialogBox& b = boxes[0];
            EXPECT_EQ(b.flags, 0x11u);
            if (listed) {
                EXPECT_TRUE(b.by_id);
                EXPECT_EQ(b.title_id, f.title);
                EXPECT_EQ(b.body_id, f.message);
            } else {
                EXPECT_EQ(b.title, "T" + std::to_string(f.title) + ".0");
                // Unit 2 is shown as 3, counted from one.
                EXPECT_EQ(b.body, "T" + std::to_string(f.message) + ".0|T554.1(3)");
            }
            EXPECT_EQ(text_at(descriptor(0)), load ? "MINE" : "");
            EXPECT_EQ(text_at(descriptor(3)), load && !listed ? "" : "THREE");
        }
    }
    // The load's box goes back to where the load was asked, unless that place is unset.
    for (const uint32_t x : {0x41200000u, 0xBF800000u}) {
        // These two values are never a place the load asks for, so finding them afterwards means
        // the box was not moved.
        store32(screens::dialog::kX, 0x11);
        store32(screens::dialog::kY, 0x22);
        store32(kLoadDialogX, x);
        store32(kLoadDialogY, 0x42000000);
        call_guest_v(gva::ShowLoadFailure, {});
        EXPECT_EQ(load32(screens::dialog::kX), x == 0xBF800000u ? 0x11u : x);
        EXPECT_EQ(load32(screens::dialog::kY), x == 0xBF800000u ? 0x22u : 0x42000000u);
    }
}
// Kind 2 over a placed unit listing: the profile reset and named from the list entry, the save
// opened, the parts and the named slots read, the choice list rebuilt after the wait.
class LoadDialog : public StorageVariants {
protected:
    static constexpr GuestVa kTable = 0x640000, kEntrySave = 0x641000;
    std::vector<std::string> slot_names = {"A", "B"};
    void SetUp() override {
        StorageVariants::SetUp();
        const GuestVa list = storage::unit_list(1);
        store32(list + storage::kListCount, 1);
        store32(list + storage::kListTable, kTable);
        store32(kTable + 0x48, kEntrySave);
        // The table and the entry lie above the range the base set-up clears, so the entry is
        // emptied here before its fields are set.
        test_guest_clear(kEntrySave, 0x400);
        put_text(kEntrySave, "ON UNIT");
        store32(kEntrySave + storage::kHdrKey, 55);
        store32(kEntrySave + storage::kHdrLoadState, 1);
        trace.fake(gva::BuildChoiceList, 0, [this] { built_at = now; });
        trace.fake(gva::ApplyProfileSettings);
        // Opening the save reads its header: the entry names of its slots.
        storage.answer = [this](const StorageOp& op) {
            // The names of the slots begin at header entry 4: slot 0 is entry 4 and slot 1 is
            // entry 5.
            if (op.va == gva::StartStorageOp)
                for (uint32_t i = 0; i < slot_names.size(); ++i)
                    put_text(storage::header_slot(op.arg[0], 4 + i), slot_names[i]);
            // A slot read has to end with 12. The flow goes on after a part read that gives 10, as
            // here, and also after 12, as in the last part of the failure test.
            return op.va == gva::StartStorageOp5 ? 12u : op.va == gva::StartStorageOp ? 12u : 10u;
        };
        ms_per_frame = 50;
    }
    void start_load(uint32_t k, uint32_t ask, uint32_t x = 0xBF800000) {
        store32(kLoadUnit, 1);
        // The low byte of 0x101 is 1, and the descriptor's unit byte is expected to be 1, so only
        // that byte may be taken over.
        store32(kLoadUnitByte, 0x101);
        store32(kLoadSaveIndex, 0);
        store32(kLoadProfileIndex, k);
        store32(kLoadDialogX, x);
        store32(kLoadDialogY, 0x42C80000);  // 100.0
        // An otherwise unused number, which has to come back as the second argument of
        // ApplyProfile.
        store32(kLoadSide, 7);
        store32(kLoadAskFirst, ask);
        start(2);
    }
    uint32_t built_at = 0;
};

TEST_F(LoadDialog, AskedLoadReadsPartsAndNamedSlots) {
    put_text(descriptor(2), "OLD");
    answer("T505.1", 3, 1);
    std::vector<uint32_t> xs;
    each_frame = [&] { xs.push_back(load32(screens::dialog::kX)); };
    start_load(2, 1, 0x40A00000);  // 5.0
    // Each named slot goes from 6 to 7 and back to 6. Two names give two such rounds, and the
    // third visit to 6 finds no further name and leaves for 30.
    EXPECT_EQ(run(), (std::vector<int32_t>{20, 21, 29, 1, 2, 3, 4, 5, 6, 7, 6, 7, 6, 30, 40, 0}));
    each_frame = nullptr;
    const GuestVa d = descriptor(2);
    EXPECT_EQ(text_at(d), "ON UNIT");
    EXPECT_EQ(load8(d + storage::kHdrUnit), 1u);
    EXPECT_EQ(load32(d + storage::kHdrKey), 55u);
    std::vector<GuestVa> want = {gva::StartStorageOp,  gva::StartStorageOp1, gva::StartStorageOp2, gva::StartStorageOp3,
                                 gva::StartStorageOp4, gva::StartStorageOp5, gva::StartStorageOp5};
    ASSERT_EQ(op_order(storage.ops), want);
    EXPECT_EQ(storage.ops[0].arg[0], d);
    EXPECT_EQ(storage.ops[0].arg[1], 2u);
    for (uint32_t p = 0; p < 4; ++p) {
        // The parts go into profile 2, so each address is two profiles beyond that of profile 0.
        EXPECT_EQ(storage.ops[1 + p].arg[1], kPartStart[p] + kProfileBytes * 2);
        EXPECT_EQ(storage.ops[1 + p].arg[3], 2u);
    }
    EXPECT_EQ(storage.ops[6].arg[1], profile(2) + kSlots + kSlotBytes);
    EXPECT_EQ(storage.ops[6].arg[2], 1u);
    const GuestCall built = trace.of(gva::BuildChoiceList).at(0);
    EXPECT_EQ(built.arg[0], d);
    EXPECT_EQ(built.arg[1], 0x34A910u + 316 * 2);
    EXPECT_EQ(built.arg[2], 2u);
    // boxes[1] is the progress box; the choice list is rebuilt only once that box has stood for
    // 1100 ms.
    EXPECT_GE(built_at - boxes[1].at, 1100u);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].body, "T505.1");
    EXPECT_EQ(boxes[1].body, "LT273.0");
    EXPECT_EQ(boxes[2].body_id, 481u);
    const GuestCall applied = trace.of(gva::ApplyProfile).at(0);
    EXPECT_EQ(applied.arg[0], 2u);
    EXPECT_EQ(applied.arg[1], 7u);
    // An asked load applies the profile when its success box is accepted; the settings-only call
    // belongs to the load without a question, tested next.
    EXPECT_TRUE(trace.of(gva::ApplyProfileSettings).empty());
    EXPECT_EQ(xs.back(), 0x40A00000u) << "the boxes placed where the load was asked";
}

TEST_F(LoadDialog, UnaskedLoadClosesItselfAfterTheChoiceList) {
    // The second name is present but not reached: the search for slots stops at the first empty
    // name.
    slot_names = {"", "B"};  // the first slot unnamed: no slot read
    store32(screens::dialog::kX, 0x11);
    start_load(0, 0);
    // Without the question, 20 goes straight to 29, and after the wait the flow leaves by 40
    // without the success box of step 30.
    EXPECT_EQ(run(), (std::vector<int32_t>{20, 29, 1, 2, 3, 4, 5, 6, 40, 0}));
    EXPECT_TRUE(storage.of(gva::StartStorageOp5).empty());
    ASSERT_EQ(boxes.size(), 1u) << "the progress box only";
    EXPECT_EQ(trace.of(gva::BuildChoiceList).size(), 1u);
    EXPECT_EQ(trace.of(gva::ApplyProfileSettings).size(), 1u);
    EXPECT_TRUE(trace.of(gva::ApplyProfile).empty());
    EXPECT_EQ(load32(screens::dialog::kX), 0x11u) << "an unset place leaves the box where it is";
}

TEST_F(LoadDialog, FailuresAndTheCancel) {
    // A list entry that cannot be used: the profile stays reset, nothing read.
    store32(kEntrySave + storage::kHdrLoadState, 2);
    put_text(descriptor(1), "OLD");
    start_load(1, 0);
    EXPECT_EQ(run(), (std::vector<int32_t>{20, 29, 90, 91, 99, 100}));
    EXPECT_TRUE(storage.ops.empty());
    // The old name is gone although nothing was read, because the profile is reset before the
    // entry is judged.
    EXPECT_EQ(text_at(descriptor(1)), "");
    EXPECT_EQ(boxes.back().body_id, 440u);

    // A key of 0 once the save is open.
    store32(kEntrySave + storage::kHdrLoadState, 1);
    storage.answer = [](const StorageOp& op) {
        // The key is cleared as the open starts, after the flow has taken 55 from the list entry,
        // so the header that was just read is what fails.
        store32(descriptor(1) + storage::kHdrKey, 0);
        return op.va == gva::StartStorageOp ? 10u : 12u;
    };
    start_load(1, 0);
    EXPECT_EQ(run(), (std::vector<int32_t>{20, 29, 1, 90, 91, 99, 100}));
    EXPECT_EQ(op_order(storage.ops), (std::vector<GuestVa>{gva::StartStorageOp}));

    // A slot read that does not give 12.
    storage.ops.clear();
    storage.answer = [](const StorageOp& op) {
        // One name gives the flow one slot to read, and its result of 10, good enough for a part,
        // is a failure there.
        if (op.va == gva::StartStorageOp) put_text(storage::header_slot(op.arg[0], 4), "A");
        return op.va == gva::StartStorageOp5 ? 10u : 12u;
    };
    start_load(1, 0);
    const std::vector<int32_t> steps = run();
    EXPECT_EQ(std::vector<int32_t>(steps.end() - 5, steps.end()), (std::vector<int32_t>{7, 90, 91, 99, 100}));

    // Back on the question: the cancel step marks the box answered and clears the name.
    put_text(descriptor(1), "OLD");
    // State 4 is the back button; this answer takes the place of any earlier one for the same
    // question.
    answer("T505.1", 4, 0);
    start_load(1, 1);
    // Step 101 marks the box as accepted, and 100 is at least 99, so the two conditions under
    // which run() closes a dialog are met without a failure box.
    EXPECT_EQ(run(), (std::vector<int32_t>{20, 21, 101, 100}));
    EXPECT_EQ(load32(kVariantKind), 0u) << "closed by the caller on the next frame";
    EXPECT_EQ(text_at(descriptor(1)), "");
}
}  // namespace
