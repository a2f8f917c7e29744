// The front end's textures and screen quads over fakes of the slot objects, the loading bar, the
// timers and the quad pool: the whole load, each failure with what stays done, the quad loop's
// inner entries on a test frame, the merge callback and the start screens.
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

// Drives the guest's front-end load through call_guest and judges it by the calls the fakes
// recorded and the guest words left in memory. SetUp writes the constants, the quad-name list and
// the effect slots the routines read, then registers the fakes. The fakes' lambdas read the
// fixture's members when they are called, so a test steers a run by changing a member after SetUp.
// The trace is shared state as well as a record: the progress fake picks its answer from the
// number of calls in it, so a test with several runs clears it before each one.
GUEST_EXTERN(TimerCreate, 0x15B827)
GUEST_EXTERN(TimerLap, 0x15B8B4)
GUEST_EXTERN(TimerRelease, 0x15B924)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)
GUEST_EXTERN(GetFlowFloatK, 0x0EAA16)
GUEST_EXTERN(SetBallWord130, 0x098007)
GUEST_EXTERN(SoundBankLoad, 0x137549)

namespace {
constexpr GuestVa kQuadNames = 0x28B180;
// Distinct non-zero handles let a check tell which slot's object reached a call; zero is kept for
// an object that failed to load.
constexpr uint32_t kMenuObject = 0x710000, kExtraObject = 0x720000, kStartObject = 0x730000;

class FrontEndLoad : public ScreenTest {
protected:
    CallTrace trace;
    // Indexed by the slot number that SlotObjectLoad gets as its first argument, so a zero entry
    // makes that slot fail. The array ends at slot 4; a load of a higher slot would read past it.
    uint32_t objects[5] = {0, kMenuObject, kExtraObject, 0, kStartObject};
    std::vector<float> starts{10.0f, 30.0f};
    uint32_t failing_quad = 0;  // the record whose child is missing, 0 for none
    void SetUp() override {
        ScreenTest::SetUp();
        // These feed the bar's arithmetic together with the faked refresh rate of 50 and K of 4.
        // First stage: 20 / 4 = 5 percent over 50 x 3 / 60 = 2.5. Second stage: 40 / 4 = 10
        // percent over 50 x 6 / 60 = 5. Changing one of them changes the ramps and percents
        // expected below.
        guest_store<float>(0x231248, 60.0f);
        guest_store<float>(0x232280, 20.0f);
        guest_store<float>(0x232284, 3.0f);
        guest_store<float>(0x232278, 40.0f);
        guest_store<float>(0x23227C, 6.0f);
        // Records lie 48 bytes apart and the list ends at the first record whose first byte is
        // zero. One letter is enough to make a record count as present, because AddScreenQuad is
        // faked and gets the record's address.
        for (uint32_t k = 0; k < 3; ++k) store8(kQuadNames + 48 * k, 'a' + k);
        store8(kQuadNames + 48 * 3, 0);
        // Slots 0 to 21 start with their own index, so that the -1 expected later proves a write
        // to each. Slot 22 is not filled, and the test checks that it still reads 0, which catches
        // a loop running one slot too far.
        for (uint32_t k = 0; k < 22; ++k) store16(0x34A800 + 12 * k + 10, static_cast<uint16_t>(k));
        // A bit other than the one the load sets, so 0x41 afterwards shows that the flag is ORed
        // in and the word's other bits survive.
        store32(0x34B50C, 0x40);
        trace.fake(gva::SlotObjectLoad, 0, [this] { cpu.eax = objects[stack_arg32(0)]; });
        trace.fake(gva::GetFlowFloatK, 0, [] { fld(4.0); });
        // The trace already holds the current call when the body runs, so size() - 1 is 0 on the
        // first call and gives 10, then 1 and gives 30. A third call without a clear throws from
        // at(). The result goes back through fld, as a float return does on x87, not in eax.
        trace.fake(gva::GetProgressPercent, 0, [this] {
            fld(starts.at(trace.of(gva::GetProgressPercent).size() - 1));
        });
        trace.fake(gva::GetRefreshRate, 50);
        trace.fake(gva::TimerCreate, 3);
        trace.fake(gva::TimerLap, 77);
        trace.fake(gva::SlotObjectFindChild, 0x740000);
        // A record's address is never 0 here, so the default failing_quad of 0 lets all quads
        // bind.
        trace.fake(gva::AddScreenQuad, 0, [this] { cpu.eax = stack_arg32(0) != failing_quad; });
        for (const GuestVa va : {gva::SetScreenCamera, gva::SetBallWord130, gva::CrtPrintf, gva::SetProgressRamp,
                                 gva::SoundBankLoad, gva::SetProgressPercent, gva::TimerRelease,
                                 gva::EngTexDictSetCurrent, gva::EngTexDictForAllTextures, gva::SlotObjectRelease,
                                 gva::BindStyleTextures, gva::ResetScreenEffectSlots, gva::SetScreenQuadColour,
                                 gva::ResetScreenQuads, gva::OpenScreen})
            trace.fake(va, 0);
    }
    // Reads the argument words back as floats, in call order; an empty vector means the load
    // stopped before the first stage was finished.
    std::vector<float> percents() const {
        std::vector<float> v;
        for (const GuestCall& c : trace.of(gva::SetProgressPercent)) v.push_back(c.argf(0));
        return v;
    }
};

TEST_F(FrontEndLoad, BothObjectsMergedAndEveryQuadBound) {
    EXPECT_EQ(call_guest(gva::LoadFrontEnd, {}), 1u);
    EXPECT_EQ(load32(0x34B4FC), 1u);
    EXPECT_EQ(load32(0x34B5D4), 2u);
    EXPECT_EQ(load32(0x34E074), kQuadNames);
    EXPECT_EQ(trace.of(gva::SetBallWord130).at(0).arg[0], 1u);
    EXPECT_EQ(trace.of(gva::SoundBankLoad).at(0).arg[0], 280u);
    // The bar: a twentieth of K over 50 x 3 / 60 frames, then forty over 50 x 6 / 60.
    const auto ramps = trace.of(gva::SetProgressRamp);
    ASSERT_EQ(ramps.size(), 2u);
    EXPECT_EQ(ramps[0].argf(0), 5.0f);
    EXPECT_EQ(ramps[0].argf(1), 2.5f);
    EXPECT_EQ(ramps[1].argf(0), 10.0f);
    EXPECT_EQ(ramps[1].argf(1), 5.0f);
    // Each value is the percent read at the stage's start plus that stage's share: 10 + 5 = 15 and
    // 30 + 10 = 40.
    EXPECT_EQ(percents(), (std::vector<float>{15.0f, 40.0f}));
    // The prints: each start as a double, each stage's name and time.
    const auto prints = trace.of(gva::CrtPrintf);
    ASSERT_EQ(prints.size(), 4u);
    const GuestVa formats[] = {0x28BB3C, 0x28BB50, 0x28BB6C, 0x28BB80};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(prints[k].arg[0], formats[k]) << k;
    // A float passed to a variadic function is promoted to double and takes two stack words, low
    // word first, so the two arguments are joined before the compare.
    EXPECT_EQ(std::bit_cast<double>(prints[0].arg[1] | uint64_t{prints[0].arg[2]} << 32), 10.0);
    EXPECT_EQ(prints[1].arg[1], 0x28BB0Cu);
    EXPECT_EQ(prints[1].arg[2], 77u);
    EXPECT_EQ(prints[3].arg[1], 0x28BB24u);
    EXPECT_EQ(trace.of(gva::TimerRelease).size(), 2u);
    // The merge into slot 1's dictionary through the callback, slot 2 released.
    EXPECT_EQ(trace.of(gva::EngTexDictSetCurrent).at(0).arg[0], kMenuObject);
    const auto walk = trace.of(gva::EngTexDictForAllTextures);
    ASSERT_EQ(walk.size(), 1u);
    // The walk goes over the extra object's dictionary while the menu object's is current; the
    // callback then moves what it is given into the current one. Setting the current dictionary
    // after the walk would send the textures to the wrong place.
    EXPECT_EQ(walk[0].arg[0], kExtraObject);
    EXPECT_EQ(walk[0].arg[1], gva::MoveTextureToCurrentDict);
    EXPECT_EQ(trace.of(gva::SlotObjectRelease).at(0).arg[0], 2u);
    // Three quads, the five tables of slot 1, the flag, the emptied effect slots, white.
    const auto quads = trace.of(gva::AddScreenQuad);
    ASSERT_EQ(quads.size(), 3u);
    for (uint32_t k = 0; k < 3; ++k) EXPECT_EQ(quads[k].arg[0], kQuadNames + 48 * k);
    EXPECT_EQ(quads[2].arg[1], 1u);
    std::vector<uint32_t> tables;
    for (const GuestCall& c : trace.of(gva::BindStyleTextures)) {
        EXPECT_EQ(c.arg[0], 1u);
        tables.push_back(c.arg[1]);
    }
    EXPECT_EQ(tables, (std::vector<uint32_t>{0x275170, 0x276998, 0x27CE10, 0x2809A8, 0x2859D8}));
    EXPECT_EQ(load32(0x34B50C), 0x41u);
    for (uint32_t k = 0; k < 22; ++k) EXPECT_EQ(load_s16(0x34A800 + 12 * k + 10), -1) << k;
    EXPECT_EQ(load16(0x34A800 + 12 * 22 + 10), 0u) << "only 22 slots";
    const auto colour = trace.of(gva::SetScreenQuadColour);
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_EQ(colour[0].arg[0], 0u);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(colour[0].argf(k), 255.0f);
    // Checked from the end backwards: the camera, then the emptied effect slots, then the white
    // colour as the very last call.
    const auto order = trace.order();
    EXPECT_EQ(order.back(), gva::SetScreenQuadColour);
    EXPECT_EQ(order[order.size() - 2], gva::ResetScreenEffectSlots);
    EXPECT_EQ(order[order.size() - 3], gva::SetScreenCamera);
}

// Each failure stops where it is and leaves done what was done; a missing slot 2 object is none.
TEST_F(FrontEndLoad, FailuresStopAndKeepWhatWasDone) {
    // The columns after the names are the expected result and call counts. In the second row the
    // loop stops at the record that fails, so two quads are tried, no style tables are bound and
    // the result is 0, though the merge and both bar stages are already done. An empty name list
    // is no failure: the tables are still bound and the result is 1.
    const struct {
        const char* what;
        bool menu, extra, empty_names;
        uint32_t failing_quad, result, ramps, walks, quads, binds;
        std::vector<float> percents;
    } cases[] = {
        {"slot 1 missing", false, true, false, 0, 0, 1, 0, 0, 0, {}},
        {"second quad unbound", true, true, false, kQuadNames + 48, 0, 2, 1, 2, 0, {15.0f, 40.0f}},
        {"slot 2 missing", true, false, false, 0, 1, 2, 0, 3, 5, {15.0f, 40.0f}},
        {"no quad names", true, true, true, 0, 1, 2, 1, 0, 5, {15.0f, 40.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Also restarts the progress fake at 10; without it the second case would ask for a third
        // start value and throw.
        trace.clear();
        objects[1] = c.menu ? kMenuObject : 0;
        objects[2] = c.extra ? kExtraObject : 0;
        failing_quad = c.failing_quad;
        // Written in all cases, not just the last, so that no case depends on the one before it.
        store8(kQuadNames, c.empty_names ? 0 : 'a');
        EXPECT_EQ(call_guest(gva::LoadFrontEnd, {}), c.result);
        EXPECT_EQ(trace.of(gva::SetProgressRamp).size(), c.ramps);
        EXPECT_EQ(trace.of(gva::EngTexDictForAllTextures).size(), c.walks);
        // Slot 2 is released exactly when its textures were merged, so the walk count serves for
        // both checks.
        EXPECT_EQ(trace.of(gva::SlotObjectRelease).size(), c.walks);
        EXPECT_EQ(trace.of(gva::AddScreenQuad).size(), c.quads);
        EXPECT_EQ(trace.of(gva::BindStyleTextures).size(), c.binds);
        EXPECT_EQ(percents(), c.percents);
        // With slot 1 missing the first stage has printed its start but not its name and time; the
        // other cases reach all four prints, even the one whose quad fails.
        EXPECT_EQ(trace.of(gva::CrtPrintf).size(), c.menu ? 4u : 1u);
        EXPECT_EQ(trace.of(gva::SetScreenQuadColour).size(), c.result);
    }
}

// The inner entries go on from the record in the frame word ebp-28 and end as the routine does.
TEST_F(FrontEndLoad, TheQuadLoopsInnerEntriesEndAsTheRoutine) {
    // The first entry takes its record from the frame word and binds it at once. The second takes
    // the record just done from eax and steps 48 bytes on first, so its rows leave the frame word
    // at 0. From kQuadNames + 48 it steps to the terminator at + 96, binds nothing and still
    // returns 1.
    const struct {
        GuestVa entry;
        GuestVa record, eax;
        uint32_t failing_quad, result;
        std::vector<GuestVa> quads;
    } cases[] = {
        {gva::LoadFrontEndQuadsEntry, kQuadNames + 48, 0, 0, 1, {kQuadNames + 48}},
        {gva::LoadFrontEndQuadsNextEntry, 0, kQuadNames, 0, 1, {kQuadNames + 48}},
        {gva::LoadFrontEndQuadsNextEntry, 0, kQuadNames + 48, 0, 1, {}},
        {gva::LoadFrontEndQuadsEntry, kQuadNames, 0, kQuadNames + 48, 0, {kQuadNames, kQuadNames + 48}},
    };
    store8(kQuadNames + 96, 0);  // two records
    for (const auto& c : cases) {
        trace.clear();
        failing_quad = c.failing_quad;
        // Builds by hand the frame the routine would have at this point: return address, saved
        // ebp, ebp pointing at it, and esp 28 bytes below. The entries lie inside the routine and
        // run its ending, so they need something valid to unwind.
        cpu.esp = kScreenStackTop;
        push32(kTestReturn);
        push32(0xEBEB0000);
        const GuestVa bp = cpu.esp;
        set_ebp(bp);
        cpu.esp = bp - 28;
        store32(bp - 28, c.record);
        cpu.eax = c.eax;
        dispatch_lookup(c.entry)();
        EXPECT_EQ(cpu.eax, c.result);
        // The ending must take the saved ebp and the return address off the stack, 4 bytes each,
        // which leaves esp at bp + 8.
        EXPECT_EQ(cpu.esp, bp + 8);
        EXPECT_EQ(cpu.ebp, 0xEBEB0000u);
        std::vector<GuestVa> quads;
        for (const GuestCall& q : trace.of(gva::AddScreenQuad)) quads.push_back(q.arg[0]);
        EXPECT_EQ(quads, c.quads);
        EXPECT_EQ(trace.of(gva::SetScreenQuadColour).size(), c.result);
    }
}

TEST_F(FrontEndLoad, TheMergeCallbackMovesEachTextureIntoTheCurrentDictionary) {
    trace.fake(gva::EngTexDictRemoveTexture, 0);
    trace.fake(gva::EngTexDictGetCurrent, 0x750000);
    trace.fake(gva::EngTexDictAddTexture, 0);
    // All three texture fakes return something else, so getting 0x760010 back shows that the
    // callback returns its own texture argument and not the result of its last call.
    EXPECT_EQ(call_guest(gva::MoveTextureToCurrentDict, {0x760010, 99}), 0x760010u);
    EXPECT_EQ(trace.order(),
              (std::vector<GuestVa>{gva::EngTexDictRemoveTexture, gva::EngTexDictGetCurrent, gva::EngTexDictAddTexture}));
    EXPECT_EQ(trace.of(gva::EngTexDictRemoveTexture).at(0).arg[0], 0x760010u);
    EXPECT_EQ(trace.of(gva::EngTexDictAddTexture).at(0).arg[0], 0x750000u);
    EXPECT_EQ(trace.of(gva::EngTexDictAddTexture).at(0).arg[1], 0x760010u);
}

// The attract screen or the title screen, whether or not slot 4's object loaded.
TEST_F(FrontEndLoad, TheStartScreensOpenEitherWay) {
    // The attract word alone picks the screen, 0 giving 1 and 1 giving 2; the load's outcome
    // changes the return value and the binding, not the screen.
    const struct {
        bool loaded;
        uint32_t attract, screen;
    } cases[] = {{true, 0, 1}, {true, 1, 2}, {false, 1, 2}, {false, 0, 1}};
    for (const auto& c : cases) {
        trace.clear();
        objects[4] = c.loaded ? kStartObject : 0;
        store32(0x28B39C, c.attract);
        // A marker that must survive a failed load; a good load replaces it with the child that
        // the FindChild fake returns.
        store32(0x34BB3C, 0x1234);
        EXPECT_EQ(call_guest(gva::LoadStartScreens, {}), c.loaded ? 1u : 0u);
        EXPECT_EQ(trace.order().front(), gva::ResetScreenQuads);
        EXPECT_EQ(trace.of(gva::SlotObjectLoad).at(0).arg[2], 0x28BAE8u);
        EXPECT_EQ(trace.of(gva::OpenScreen).at(0).arg[0], c.screen);
        EXPECT_EQ(trace.order().back(), gva::OpenScreen);
        EXPECT_EQ(trace.of(gva::BindStyleTextures).size(), c.loaded ? 1u : 0u);
        EXPECT_EQ(load32(0x34BB3C), c.loaded ? 0x740000u : 0x1234u);
        if (c.loaded) {
            EXPECT_EQ(trace.of(gva::EngTexDictSetCurrent).at(0).arg[0], kStartObject);
            EXPECT_EQ(trace.of(gva::BindStyleTextures).at(0).arg[1], 0x273F50u);
            EXPECT_EQ(trace.of(gva::SlotObjectFindChild).at(0).arg[1], 0x28BB00u);
        }
    }
}
}  // namespace
