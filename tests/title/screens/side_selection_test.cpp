/*
 * Drives the guest routines that let pads pick a side and then walk through the profile steps, by
 * planting guest memory, calling a routine and checking memory, sounds and screen requests. A
 * pad's 16-bit stage word selects a body from a table of code addresses, and the return value
 * tells whether that body took the input. Input that is not taken falls back to the side selection
 * screen, where back leaves for screen 6. When the pads on the sides are ready, confirm finishes
 * the selection and requests screen 14. Some state is kept per pad and some per side, so several
 * tests put a pad on a side whose number differs from its own. The fixture replaces the routines
 * these steps call with fakes whose results come from its fields.
 */
#include "tests/title/screens/screen_fixture.h"
#include "title/files/storage_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"

GUEST_EXTERN(ClearSideLists, 0x0EA0ED)
GUEST_EXTERN(IsVideoNtsc, 0x136C5A)
GUEST_EXTERN(IsVideoNtscJ, 0x136C64)
GUEST_EXTERN(PlaySfx, 0x137A0E)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)

namespace {
// Confirm and back are masks of two buttons each, and the tests press both bits together.
constexpr uint32_t kLeft = 0x400, kRight = 0x800, kConfirm = 0x41, kBack = 0x82;
// The strides differ. Side, second side, profile, unit and save index lie in the 904-byte pad
// records, and stages are 16-bit words by pad. Answers and arrows are 32-bit words by side: pad 2
// on side 1 uses kAnswer + 4.
constexpr GuestVa kSide = 0x342D9C, kSecondSide = 0x342D9E, kProfile = 0x342A18, kUnit = 0x342A1C,
                  kSaveIndex = 0x342A20, kStage = 0x34389C, kAnswer = 0x34AEF8, kSlot0 = 0x34A808, kSlot1 = 0x34A814,
                  kScreen = 0x28B398, kVariant = 0x34AF20, kBrowsedSave = 0x34AF10, kRepeat = 0x34AE18,
                  kLeftArrow = 0x34AF2C, kRightArrow = 0x34AF3C, kLists = 0x33D8E8, kTable = 0x0BD338;
constexpr GuestVa kSideLists = kScreenScratch, kSaves = kScreenScratch + 0x1000;
// The profile step bodies by address, and a free word of the title's code for stage 5's entry.
constexpr uint32_t kBodyA = 0x0BCC7A, kBodyB = 0x0BCDCC, kBodyC = 0x0BCF32, kBodyD = 0x0BD1C2, kBodyD2 = 0x0BD27B,
                   kBodyE = 0x0BD32A, kAnyBody = 0x0BD330;

// The load must extend the sign, as the middle is -1 and a pad taking no part is -99.
int32_t side(uint32_t pad) { return load_s16(kSide + 904 * pad); }
void set_side(uint32_t pad, int32_t s) { store16(kSide + 904 * pad, static_cast<uint16_t>(s)); }
int32_t stage(uint32_t pad) { return load_s16(kStage + 2 * pad); }
void set_stage(uint32_t pad, int32_t s) { store16(kStage + 2 * pad, static_cast<uint16_t>(s)); }
void set_sides(std::array<int32_t, 4> sides) {
    for (uint32_t pad = 0; pad < 4; ++pad) set_side(pad, sides[pad]);
}
// The title's table of bodies for stages 1..7.
void write_bodies(std::array<uint32_t, 7> bodies) {
    // Word i serves stage i + 1, since stage 0 has no body.
    for (uint32_t i = 0; i < 7; ++i) store32(kTable + 4 * i, bodies[i]);
}
// By stage: 1 is body A, 2 is B, 3 is C, 4 is E, 5 the name entry's placeholder, 6 is D and 7 is
// D2.
constexpr std::array<uint32_t, 7> kBodies{kBodyA, kBodyB, kBodyC, kBodyE, kAnyBody, kBodyD, kBodyD2};

class SideSelectionTest : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<uint32_t> sounds;
    // Results handed out by the fakes below. The lambdas read them at call time, so a test can
    // change them between calls.
    uint32_t ntsc = 0, ntsc_j = 0, in_use = 0, save_count = 3, save_entry = kSaves;
    void SetUp() override {
        ScreenTest::SetUp();
        // Besides noting the sound id, the fake checks the other three arguments, so any test that
        // makes a sound also checks them.
        trace.fake(gva::PlaySfx, 0, [this] {
            sounds.push_back(stack_arg32(0));
            EXPECT_EQ(std::vector<uint32_t>({stack_arg32(1), stack_arg32(2), stack_arg32(3)}),
                      (std::vector<uint32_t>{1, 10, 1}));
        });
        trace.fake(gva::SideListAddr, 0, [] { cpu.eax = kSideLists + 44 * stack_arg32(0); });
        trace.fake(gva::IsVideoNtsc, 0, [this] { cpu.eax = ntsc; });
        trace.fake(gva::IsVideoNtscJ, 0, [this] { cpu.eax = ntsc_j; });
        trace.fake(gva::IsProfileInUse, 0, [this] { cpu.eax = in_use; });
        trace.fake(gva::CountUnitSaves, 0, [this] { cpu.eax = save_count; });
        trace.fake(gva::GetUnitSave, 0, [this] { cpu.eax = save_entry; });
        for (GuestVa va : {gva::ClearSideLists, gva::ClearAndRequestScreen, gva::NameEntryHandleInput,
                           gva::ResetProfileAndPage, gva::StartScreenItemEffects})
            trace.fake(va);
        set_sides({-1, -1, -1, -1});
        write_bodies(kBodies);
    }
    // Forgets calls, sounds and the two effect slots, so a 2 found later comes from the latest
    // call. Sides, stages and answers survive, and some tests build on that.
    void clear() {
        trace.clear();
        sounds.clear();
        store16(kSlot0, 0);
        store16(kSlot1, 0);
    }
    std::vector<uint32_t> requests() const {
        std::vector<uint32_t> out;
        for (const GuestCall& c : trace.of(gva::ClearAndRequestScreen)) out.push_back(c.arg[0]);
        return out;
    }
    // The pad number is passed twice, as second and third argument. The result is 1 when the step
    // took the input and 0 when the caller should go on with it.
    uint32_t step(uint32_t mask, uint32_t pad) { return call_guest(gva::UpdateProfileStep, {mask, pad, pad}); }
};

TEST_F(SideSelectionTest, PadsMoveBetweenTheSidesOneToASide) {
    // Right is tested before left, and a blocked right does not fall back to left: with side 1
    // taken, pressing both leaves pad 0 in the middle although side 0 is free. A direction press
    // also hides confirm or back in the same mask, so right with back on side 1 requests no
    // screen.
    const struct {
        const char* name;
        std::array<int32_t, 4> sides;
        uint32_t pad, mask;
        int32_t after;
        std::vector<uint32_t> sounds;
    } cases[] = {
        {"right from the middle takes side 1", {-1, -1, -1, -1}, 2, kRight, 1, {0x147D}},
        {"left from the middle takes side 0", {-1, -1, 1, -1}, 0, kLeft | kConfirm, 0, {0x1437}},
        {"right decides over left", {-1, -1, 1, -1}, 0, kLeft | kRight, -1, {}},
        {"right onto an occupied side", {-1, 1, -1, -1}, 2, kRight, -1, {}},
        {"left onto an occupied side", {-1, 0, -1, -1}, 2, kLeft, -1, {}},
        {"right from side 0 goes to the middle", {0, -1, -1, -1}, 0, kRight, -1, {0x147D}},
        {"left from side 1 goes to the middle", {-1, -1, -1, 1}, 3, kLeft, -1, {0x1437}},
        {"right on side 1 stays", {-1, -1, -1, 1}, 3, kRight | kBack, 1, {}},
        {"left on side 0 stays", {0, -1, -1, -1}, 0, kLeft, 0, {}},
        {"confirm in the middle", {-1, -1, -1, -1}, 1, kConfirm, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        set_sides(c.sides);
        for (uint32_t pad = 0; pad < 4; ++pad) store16(kSecondSide + 904 * pad, 0x77);
        call_guest_v(gva::UpdateSideSelectScreen, {c.mask, c.pad});
        EXPECT_EQ(side(c.pad), c.after);
        // The second word follows only when the pad lands on a side. Returning to the middle
        // changes the side word but leaves the marker 0x77 here.
        EXPECT_EQ(load16(kSecondSide + 904 * c.pad), c.after >= 0 && c.after != c.sides[c.pad] ? c.after : 0x77);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_TRUE(requests().empty());
        EXPECT_EQ(stage(c.pad), 0);
    }
    clear();
    call_guest_v(gva::UpdateSideSelectScreen, {kBack, 1});
    EXPECT_EQ(sounds, std::vector<uint32_t>{0x143A});
    EXPECT_EQ(load16(kSlot1), 2u);
    EXPECT_EQ(requests(), std::vector<uint32_t>{6});
}

TEST_F(SideSelectionTest, ConfirmOnASideStartsTheProfileSteps) {
    // Profile 6 leads to stage 1, question A, and profile 3 skips to stage 2, question B.
    for (const int32_t profile : {6, 3}) {
        SCOPED_TRACE(profile);
        clear();
        set_sides({1, -1, 0, -1});
        set_stage(0, 0);
        store16(kProfile, static_cast<uint16_t>(profile));
        // Pad 0 is on side 1, so its answer is the second word. Confirm must reset it, or the
        // question would open with an old answer.
        store32(kAnswer + 4, 1);
        call_guest_v(gva::UpdateSideSelectScreen, {kConfirm, 0});
        EXPECT_EQ(load32(kAnswer + 4), 0u);
        EXPECT_EQ(load16(kSlot0), 2u);
        EXPECT_EQ(sounds, std::vector<uint32_t>{0x1434});
        EXPECT_EQ(load32(0x34AFD0), 2u);
        EXPECT_EQ(load32(0x34B238), 0u);
        EXPECT_EQ(stage(0), profile == 6 ? 1 : 2);
    }
    // Past stage 0 the pad never changes side: input the steps refuse reaches back alone.
    write_bodies({kBodyE, kBodyE, kBodyE, kBodyE, kBodyE, kBodyE, kBodyE});
    for (const uint32_t mask : {kLeft, kRight, kConfirm}) {
        clear();
        call_guest_v(gva::UpdateSideSelectScreen, {mask, 0});
        EXPECT_EQ(side(0), 1);
        EXPECT_TRUE(sounds.empty());
    }
    clear();
    call_guest_v(gva::UpdateSideSelectScreen, {kBack, 0});
    EXPECT_EQ(requests(), std::vector<uint32_t>{6});
    // Input a step takes goes no further.
    write_bodies(kBodies);
    clear();
    // Stage 2 is left over from the profile 3 round and its answer was reset to 0, so left moves
    // the answer and takes the input. The back in the same mask is then never acted on.
    call_guest_v(gva::UpdateSideSelectScreen, {kBack | kLeft, 0});
    EXPECT_EQ(stage(0), 2);
    EXPECT_EQ(sounds, std::vector<uint32_t>{0x1437});
    EXPECT_TRUE(requests().empty());
}

TEST_F(SideSelectionTest, FinishFillsTheSideListsAndTheFirstTeamValues) {
    const struct {
        uint32_t ntsc, ntsc_j;
        std::array<uint32_t, 4> values;
    } cases[] = {{0, 1, {4, 6, 4, 8}}, {1, 0, {1, 2, 4, 8}}, {1, 5, {3, 3, 4, 8}}};
    // With ntsc at 0 the first two values are 4 and 6 even though ntsc_j is 1. With ntsc set,
    // ntsc_j picks between 1, 2 and 3, 3, and the 5 shows that any non-zero result counts. The
    // last two values stay 4 and 8.
    for (const auto& c : cases) {
        clear();
        ntsc = c.ntsc;
        ntsc_j = c.ntsc_j;
        set_sides({0, -1, 0, -99});  // two pads on side 0: the higher one stands first
        for (uint32_t pad = 0; pad < 4; ++pad) store16(kProfile + 904 * pad, 5);
        // ClearSideLists is faked, so the markers are not wiped: side 0's list must be overwritten
        // with pad 2, while side 1, which has no pad, keeps 0xEE.
        store32(kSideLists, 0xEE);
        store32(kSideLists + 44, 0xEE);
        call_guest_v(gva::FinishSideSelection, {});
        EXPECT_EQ(trace.order().front(), gva::ClearSideLists);
        EXPECT_EQ(load32(kSideLists), 2u);
        EXPECT_EQ(load32(kSideLists + 44), 0xEEu);
        // Pads 0 and 2 on a side keep profile 5. Pad 1 in the middle and pad 3 at -99 have theirs
        // set to 0.
        EXPECT_EQ(std::vector<uint32_t>({load16(kProfile), load16(kProfile + 904), load16(kProfile + 1808),
                                         load16(kProfile + 2712)}),
                  (std::vector<uint32_t>{5, 0, 5, 0}));
        EXPECT_EQ(std::vector<uint32_t>({load32(0x34386C), load32(0x343870), load32(0x343878), load32(0x34387C)}),
                  std::vector<uint32_t>(c.values.begin(), c.values.end()));
        EXPECT_EQ(requests(), std::vector<uint32_t>{14});
    }
}

TEST_F(SideSelectionTest, ProfileStepTakesTheInputByStage) {
    // Stages outside 1 to 7 return 0 without a body. A non-zero variant takes the input at stages
    // 2 and 4 without running the body, so even body E's stage reports 1, but stage 0 still
    // reports 0.
    const struct {
        const char* name;
        int32_t stage;
        uint32_t variant, taken;
    } cases[] = {
        {"stage 0", 0, 0, 0},        {"stage 8", 8, 0, 0},         {"negative", -1, 0, 0},
        {"body E", 4, 0, 0},         {"variant, stage 4", 4, 1, 1}, {"variant, stage 0", 0, 1, 0},
        {"variant, stage 2", 2, 7, 1}, {"body C", 3, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        set_sides({0, -1, -1, -1});
        set_stage(0, c.stage);
        store32(kVariant, c.variant);
        EXPECT_EQ(step(0, 0), c.taken);
        if (c.variant != 0) {
            EXPECT_TRUE(trace.calls().empty());
        }
    }
    // Stage 5 is the name entry, variant or not.
    for (const uint32_t variant : {0u, 1u}) {
        clear();
        set_stage(1, 5);
        store32(kVariant, variant);
        EXPECT_EQ(step(kRight, 1), 1u);
        const auto entry = trace.of(gva::NameEntryHandleInput);
        ASSERT_EQ(entry.size(), 1u);
        EXPECT_EQ(std::vector<uint32_t>(entry[0].arg, entry[0].arg + 2), (std::vector<uint32_t>{kRight, 1}));
    }
    // The bodies come from the title's table: permuted, stage 1 reaches body E.
    store32(kVariant, 0);
    // Stage 2 now runs body A, where confirm with answer 1 leads to stage 6. Body B would have
    // gone to stage 3, so the result tells which one ran.
    write_bodies({kBodyE, kBodyA, kBodyB, kBodyC, kAnyBody, kBodyD, kBodyD2});
    set_stage(0, 1);
    EXPECT_EQ(step(kConfirm, 0), 0u);
    set_stage(0, 2);
    store32(kAnswer, 1);
    EXPECT_EQ(step(kConfirm, 0), 1u);
    EXPECT_EQ(stage(0), 6);
}

TEST_F(SideSelectionTest, TheTwoQuestions) {
    set_sides({-1, 1, -1, -1});
    // Left sets the answer to 1 and right sets it to 0, and a press that changes nothing is silent
    // yet still taken. Answer 1 leads from A to stage 6 and from B to 3, where B also resets it.
    // Answer 0 leads from B to 7, and from A to 2, or past B to 3 on screen 17. Back returns to
    // stage 0, requests screen 6 only on screen 17, and in A starts the item effects.
    const struct {
        const char* name;
        int32_t stage;
        uint32_t screen, answer, mask;
        int32_t stage_after;
        uint32_t answer_after;
        std::vector<uint32_t> sounds, requests;
        bool effects;
    } cases[] = {
        {"A: left from 0", 1, 3, 0, kLeft | kBack, 1, 1, {0x1437}, {}, false},
        {"A: left at 1", 1, 3, 1, kLeft, 1, 1, {}, {}, false},
        {"A: right from 1", 1, 3, 1, kRight, 1, 0, {0x147D}, {}, false},
        {"A: back", 1, 3, 1, kBack | kConfirm, 0, 1, {0x143A}, {}, true},
        {"A: back on screen 17", 1, 17, 1, kBack, 0, 1, {0x143A}, {6}, true},
        {"A: confirm 1", 1, 3, 1, kConfirm, 6, 1, {0x1434}, {}, false},
        {"A: confirm 0", 1, 3, 0, kConfirm, 2, 0, {0x1434}, {}, false},
        {"A: confirm 0 on screen 17", 1, 17, 0, kConfirm, 3, 0, {0x1434}, {}, false},
        {"B: left from 0", 2, 3, 0, kLeft, 2, 1, {0x1437}, {}, false},
        {"B: back on screen 17", 2, 17, 0, kBack, 0, 0, {0x143A}, {6}, false},
        {"B: confirm 1", 2, 3, 1, kConfirm, 3, 0, {0x1434}, {}, false},
        {"B: confirm 0", 2, 3, 0, kConfirm, 7, 0, {0x1434}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clear();
        set_stage(1, c.stage);
        store32(kScreen, c.screen);
        store32(kAnswer + 4, c.answer);
        EXPECT_EQ(step(c.mask, 1), 1u);
        EXPECT_EQ(stage(1), c.stage_after);
        EXPECT_EQ(load32(kAnswer + 4), c.answer_after);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(requests(), c.requests);
        EXPECT_EQ(trace.of(gva::StartScreenItemEffects).size(), c.effects ? 1u : 0u);
        // Confirm and back are recognised by their sound, which ties each to its own effect slot:
        // confirm marks the first, back the second, and a left or right press neither.
        const bool confirm = c.sounds == std::vector<uint32_t>{0x1434};
        const bool back = c.sounds == std::vector<uint32_t>{0x143A};
        EXPECT_EQ(load16(kSlot0), confirm ? 2u : 0u);
        EXPECT_EQ(load16(kSlot1), back ? 2u : 0u);
    }
    // B's keeping answer resets the pad's profile and page when the profile is in use.
    for (const uint32_t use : {0u, 1u}) {
        clear();
        in_use = use;
        set_stage(1, 2);
        store32(kAnswer + 4, 0);
        step(kConfirm, 1);
        const auto reset = trace.of(gva::ResetProfileAndPage);
        // The flag doubles as the expected number of calls: none when the profile is free, one
        // when it is in use.
        ASSERT_EQ(reset.size(), use);
        if (use) {
            EXPECT_EQ(std::vector<uint32_t>(reset[0].arg, reset[0].arg + 2), (std::vector<uint32_t>{1, 1}));
        }
    }
}

// Body C on memory unit 0: a unit that takes saves, a usable save entry.
class ChooseSaveTest : public SideSelectionTest {
protected:
    void SetUp() override {
        SideSelectionTest::SetUp();
        reset_unit();
    }
    // Puts pad 2 on side 1 at stage 3 and makes unit 0 pass its tests: a non-zero record word, the
    // word at +20 set and the one at +32 zero. The save entry is usable with a non-zero first
    // byte, a non-zero word at +32 and 1 at +36.
    void reset_unit() {
        save_count = 3;
        set_sides({-1, -1, 1, -1});
        set_stage(2, 3);
        store32(kLists, 1);
        store32(kLists + 20, 1);
        store32(kLists + 32, 0);
        store8(kSaves, 'a');
        store32(kSaves + 32, 5);
        store32(kSaves + 36, 1);
        store32(kRepeat + 4 * 2, 6);
    }
    // Unit 9 is a marker: the body works on unit 0 and stores that number when it writes back, so
    // a 9 afterwards means nothing was written. The input must be taken in each case, even where
    // nothing comes of it.
    void pick(uint32_t mask, uint32_t index, uint32_t unit = 9) {
        clear();
        set_stage(2, 3);
        store32(kSaveIndex + 904 * 2, index);
        store32(kUnit + 904 * 2, unit);
        EXPECT_EQ(step(mask, 2), 1u);
    }
    uint32_t index() const { return load32(kSaveIndex + 904 * 2); }
    uint32_t unit() const { return load32(kUnit + 904 * 2); }
};

TEST_F(ChooseSaveTest, ConfirmTakesAUsableSaveAndWritesNothingBack) {
    pick(kConfirm, 1);
    EXPECT_EQ(stage(2), 4);
    EXPECT_EQ(sounds, std::vector<uint32_t>{0x1434});
    EXPECT_EQ(load16(kSlot0), 2u);
    EXPECT_EQ(unit(), 9u);
    const auto get = trace.of(gva::GetUnitSave);
    ASSERT_EQ(get.size(), 1u);
    // The lookup asks for unit 0 and save 1, so the unit does not come from the 9 in the pad's
    // record.
    EXPECT_EQ(std::vector<uint32_t>(get[0].arg, get[0].arg + 2), (std::vector<uint32_t>{0, 1}));

    // Saves that are not usable: taken as input, nothing happens.
    const struct {
        GuestVa field;
        uint32_t value;
    } unusable[] = {{kSaves, 0}, {kSaves + 32, 0}, {kSaves + 36, 2}};
    for (const auto& u : unusable) {
        // The first field is a single byte and the other two are words. Each is restored after its
        // round, so one broken condition at a time is tested.
        const uint32_t before = u.field == kSaves ? load8(kSaves) : load32(u.field);
        if (u.field == kSaves)
            store8(kSaves, static_cast<uint8_t>(u.value));
        else
            store32(u.field, u.value);
        pick(kConfirm, 1);
        EXPECT_EQ(stage(2), 3);
        EXPECT_TRUE(sounds.empty());
        EXPECT_EQ(unit(), 9u);
        if (u.field == kSaves)
            store8(kSaves, static_cast<uint8_t>(before));
        else
            store32(u.field, before);
    }
    // A save index past the unit's saves gives no entry: nothing is taken.
    save_entry = 0;
    pick(kConfirm, 7);
    EXPECT_EQ(stage(2), 3);
}

TEST_F(ChooseSaveTest, AUnitFailingItsTestsLetsConfirmFallThrough) {
    // Each row breaks one test of the unit. The last leaves the record as it was and fails through
    // the save count alone.
    const struct {
        const char* name;
        GuestVa field;
        uint32_t value, count;
    } cases[] = {{"no record", kLists, 0, 3},
                 {"not present", kLists + 20, 0, 3},
                 {"busy", kLists + 32, 7, 3},
                 {"no saves", kLists + 32, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_unit();
        store32(c.field, c.value);
        save_count = c.count;
        pick(kConfirm, 1);
        EXPECT_EQ(stage(2), 3);
        // The unit is tested before any save is looked up, so a failing unit never reaches
        // GetUnitSave.
        EXPECT_TRUE(trace.of(gva::GetUnitSave).empty());
        EXPECT_EQ(unit(), 0u);  // written back as after any input but back
        EXPECT_EQ(index(), 1u);
    }
}

TEST_F(ChooseSaveTest, LeftAndRightStepThroughTheSavesWithTheArrows) {
    // The index wraps within the count: with 3 saves, left from 0 gives 2 and right from 2 gives
    // 0. Here left wins when both are pressed, unlike on the side selection screen. A move sets
    // the pressed direction's arrow to 7 and the other to 0, and without a move both keep 0x55.
    const struct {
        const char* name;
        uint32_t count, mask, before, after;
        std::vector<uint32_t> sounds;
        uint32_t left_arrow, right_arrow;
    } cases[] = {
        {"left from 0 wraps to the last", 3, kLeft | kRight, 0, 2, {0x1437}, 7, 0},
        {"left", 3, kLeft, 2, 1, {0x1437}, 7, 0},
        {"right from the last wraps to 0", 3, kRight, 2, 0, {0x147D}, 0, 7},
        {"right", 3, kRight, 0, 1, {0x147D}, 0, 7},
        {"one save: no move", 1, kLeft, 0, 0, {}, 0x55, 0x55},
        {"no button: written back", 3, 0, 1, 1, {}, 0x55, 0x55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save_count = c.count;
        store32(kLeftArrow + 4, 0x55);
        store32(kRightArrow + 4, 0x55);
        pick(c.mask, c.before);
        EXPECT_EQ(index(), c.after);
        // The browsed save mirrors the index and is written even when no button is pressed.
        EXPECT_EQ(load32(kBrowsedSave), c.after);
        EXPECT_EQ(unit(), 0u);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(load32(kLeftArrow + 4), c.left_arrow);
        EXPECT_EQ(load32(kRightArrow + 4), c.right_arrow);
    }
    // Back drops the answer and the stage and writes nothing back.
    store32(kAnswer + 4, 1);
    store32(kScreen, 17);
    // Back is tested before left in this body, so the index does not move. It also clears the
    // answer, which question A's back keeps.
    pick(kBack | kLeft, 2);
    EXPECT_EQ(stage(2), 0);
    EXPECT_EQ(load32(kAnswer + 4), 0u);
    EXPECT_EQ(unit(), 9u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{0x143A});
    EXPECT_EQ(requests(), std::vector<uint32_t>{6});
}

TEST_F(SideSelectionTest, ReadyBodiesWaitForTheOtherSidedPad) {
    // Stages 6 and 7 both count as ready, and the second half of the loop pairs one with the other
    // in both orders.
    for (const int32_t ready_stage : {6, 7}) {
        SCOPED_TRACE(ready_stage);
        set_sides({0, -1, 1, -1});
        set_stage(2, 2);
        set_stage(0, ready_stage);
        clear();
        // The confirm is taken although it has no effect yet, so it does not fall through to the
        // side selection while pad 2 is still at stage 2.
        EXPECT_EQ(step(kConfirm, 0), 1u);
        EXPECT_TRUE(trace.of(gva::ClearSideLists).empty());
        EXPECT_TRUE(sounds.empty());
        // Once the other is ready too, either pad's confirm ends the selection.
        set_stage(2, ready_stage == 6 ? 7 : 6);
        clear();
        EXPECT_EQ(step(kConfirm, 2), 1u);
        EXPECT_EQ(requests(), std::vector<uint32_t>{14});
        EXPECT_EQ(sounds, std::vector<uint32_t>{0x1434});
        EXPECT_EQ(load16(kSlot0), 2u);
    }
    // A single pad ends the selection at once; back returns to stage 0.
    set_sides({-1, 0, -1, -1});
    set_stage(1, 6);
    clear();
    step(kConfirm, 1);
    EXPECT_EQ(requests(), std::vector<uint32_t>{14});
    store32(kAnswer, 1);
    clear();
    // With both pressed, back wins: the stage and answer are dropped and no confirm sound is
    // heard.
    step(kBack | kConfirm, 1);
    EXPECT_EQ(stage(1), 0);
    EXPECT_EQ(load32(kAnswer), 0u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{0x143A});
    EXPECT_EQ(load16(kSlot1), 2u);
}
}  // namespace
