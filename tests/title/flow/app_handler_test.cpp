// The application event handler: its cases chosen through the title's tables, the default
// display mode, the load and unload work and the start-up routine table.
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/core/title_hooks.h"
#include "tests/support/switches.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/app_shell_fixture.h"
#include "title/flow/app_shell_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/state/effect_set_names.h"
#include "title/state/replay_names.h"
#include "tests/support/log_capture.h"

namespace {
using namespace app_shell;
// Tests AppEventHandler and the routines behind it one layer at a time, with the layer below
// faked. The handler uses the event itself, 0 to 18, as the index into kBytes, without taking 1
// off first; the byte found there selects a row of kLabels and so the case. It answers 1 or 0 for
// an event it handled and 2 for one it did not. Handler tests use fake_cases to see which routine
// was chosen, while the display mode, load, unload and start-up table tests call their routine
// directly and check its order of calls, its arguments and the words it leaves in guest memory.
constexpr GuestVa kBytes = 0x0F198E, kLabels = 0x0F196A;
constexpr std::array<GuestVa, 9> kCaseLabels = {0x0F18E4, 0x0F18F1, 0x0F1915, 0x0F1929, 0x0F1935,
                                                0x0F1942, 0x0F1949, 0x0F1955, 0x0F1961};

// AppEventHandler keeps its own body in this fixture. SetUp points the valid events at row 8,
// which calls nothing and answers 2, so a test only has to write the bytes of the events it sends.
class AppHandlerTest : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        test_guest_clear(0x3B3F58, 0x50);
        test_guest_clear(0x36955C, 0x30);
        write_labels(kCaseLabels);
        for (uint32_t e = 0; e <= 18; ++e) store8(kBytes + e, 8);
        store8(kBytes + 19, 0);  // a read past the table would set the display mode
    }
    static void write_labels(const std::array<GuestVa, 9>& labels) {
        for (uint32_t i = 0; i < 9; ++i) store32(kLabels + 4 * i, labels[i]);
    }
    // A test that calls LoadTitleResources, SetDefaultDisplayMode or another of these routines for
    // its own work must leave this out, or it would only reach the fake.
    void fake_cases() {
        fake({{gva::SetDefaultDisplayMode, "SetDefaultDisplayMode"},
              {gva::GetCurrentCamera, "GetCurrentCamera"},
              {gva::CameraResize, "CameraResize"},
              {gva::LoadTitleResources, "LoadTitleResources"},
              {gva::UnloadTitleResources, "UnloadTitleResources"},
              {gva::RunStartupTable, "RunStartupTable"},
              {gva::OnFrameEvent, "OnFrameEvent"},
              {gva::SelectPreferredVideoMode, "SelectPreferredVideoMode"}});
    }
    uint32_t handle(uint32_t event, uint32_t arg) { return call_guest(gva::AppEventHandler, {event, arg}); }
};

// The routine answers are picked to differ from the expected result wherever the handler converts
// or ignores them: 5, 9 and 3 become 1, and the resize, unload, frame and video-mode cases give 1
// although their routine answered 0. Only labels 0, 2 and 4 pass a failure on as 0.
TEST_F(AppHandlerTest, EveryLabelRunsItsCaseAndGivesItsAnswer) {
    fake_cases();
    answer[gva::GetCurrentCamera] = 0x5000;
    store32(kAspect, kAspect16x9);
    const struct Case {
        uint32_t label;
        Names calls;
        GuestVa answering;
        uint32_t routine_answer, expect;
    } cases[] = {
        {0, {"SetDefaultDisplayMode"}, gva::SetDefaultDisplayMode, 5, 1},
        {0, {"SetDefaultDisplayMode"}, gva::SetDefaultDisplayMode, 0, 0},
        {1, {"GetCurrentCamera", "CameraResize"}, gva::CameraResize, 0, 1},
        {2, {"LoadTitleResources"}, gva::LoadTitleResources, 9, 1},
        {2, {"LoadTitleResources"}, gva::LoadTitleResources, 0, 0},
        {3, {"UnloadTitleResources"}, gva::UnloadTitleResources, 0, 1},
        {4, {"RunStartupTable"}, gva::RunStartupTable, 3, 1},
        {4, {"RunStartupTable"}, gva::RunStartupTable, 0, 0},
        {5, {}, 0, 0, 1},
        {6, {"OnFrameEvent"}, gva::OnFrameEvent, 0, 1},
        // The video-mode case answers 1.
        {7, {"SelectPreferredVideoMode"}, gva::SelectPreferredVideoMode, 0, 1},
        {8, {}, 0, 0, 2},
    };
    for (const Case& c : cases) {
        log.clear();
        // Event 11 reads byte 11 directly, so changing that one byte walks the same event through
        // all nine rows.
        store8(kBytes + 11, static_cast<uint8_t>(c.label));
        // Rows that call nothing have 0 here and need no scripted answer.
        if (c.answering) answer[c.answering] = c.routine_answer;
        EXPECT_EQ(handle(11, 0x4444), c.expect) << c.label;
        EXPECT_EQ(called(), c.calls) << c.label;
    }
    // The resize gets the camera, the event's argument, 0.5 and the aspect's bits.
    store8(kBytes + 11, 1);
    log.clear();
    handle(11, 0x4444);
    const CallLog::Call resize = log.calls_of(gva::CameraResize).at(0);
    EXPECT_EQ(resize.arg[0], 0x5000u);
    EXPECT_EQ(resize.arg[1], 0x4444u);
    EXPECT_EQ(resize.arg[2], std::bit_cast<uint32_t>(0.5f));
    EXPECT_EQ(resize.arg[3], kAspect16x9);
    // The load work gets the event's argument.
    store8(kBytes + 11, 2);
    log.clear();
    handle(11, 0x4444);
    EXPECT_EQ(log.calls_of(gva::LoadTitleResources).at(0).arg[0], 0x4444u);
}

TEST_F(AppHandlerTest, TheTitlesTablesChooseTheCase) {
    fake_cases();
    std::array<GuestVa, 9> rotated;
    // Row i takes label (i + 4) % 9, so row 2 gets entry 6 and row 3 gets entry 7. In the usual
    // order the same rows would load and unload the title's resources. Event 18 also exercises the
    // last byte of the table.
    for (uint32_t i = 0; i < 9; ++i) rotated[i] = kCaseLabels[(i + 4) % 9];
    write_labels(rotated);
    store8(kBytes + 18, 2);  // row 2 now holds 0x0F1949: the frame case
    store8(kBytes + 16, 3);  // row 3 now holds 0x0F1955: the video mode
    EXPECT_EQ(handle(18, 0), 1u);
    EXPECT_EQ(handle(16, 0), 1u);
    EXPECT_EQ(called(), (Names{"OnFrameEvent", "SelectPreferredVideoMode"}));
}

// 19 is the first code past the table, where the guard byte would select SetDefaultDisplayMode.
// 0x80000000 and 0xFFFFFFFF are negative when read as signed, so they show that the limit check is
// unsigned.
TEST_F(AppHandlerTest, CodesAboveEighteenAreNotHandled) {
    fake_cases();
    for (uint32_t event : {19u, 20u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(handle(event, 0), 2u) << event;
    }
    EXPECT_TRUE(called().empty());
}

TEST_F(AppHandlerTest, TheTraceSeesTheEventBeforeAnythingElse) {
    fake_cases();
    // The hooks are reset after each change of the switch, here and again at the end, so that
    // tracing does not stay on for later tests.
    switch_set("TALVERO_TRACE_BOOT", "1");
    title_hooks_reset();
    log_capture_begin();
    handle(19, 0xAB);  // answered 2 before any table read: the trace has already run
    // The captured text is read before the switch and the hooks are put back. The event appears in
    // decimal and the argument as eight hex digits, so 0xAB shows as 000000AB.
    const std::string err = log_capture_texts();
    switch_unset("TALVERO_TRACE_BOOT");
    title_hooks_reset();
    EXPECT_NE(err.find("[EVENT] event=19 arg=000000AB caller=00DEAD00"), std::string::npos) << err;
}

// ResetDisplayBlock runs with its own body in the first half. The quit word going from 1 to 0 and
// the aspect becoming 4:3 come from that reset; the size and the mode record are written after it,
// since the reset alone leaves a width of 0 and another record address.
TEST_F(AppHandlerTest, DefaultDisplayModeIsSixFortyByFourEighty) {
    store32(kQuit, 1);
    store32(kWidth, 1280);
    EXPECT_EQ(call_guest(gva::SetDefaultDisplayMode, {}), 1u);
    EXPECT_EQ(load32(kWidth), 640u);
    EXPECT_EQ(load32(kHeight), 480u);
    EXPECT_EQ(load32(kModeRecord), 0x2B3C24u);
    EXPECT_EQ(load32(kQuit), 0u);
    EXPECT_EQ(load32(kAspect), kAspect4x3);

    // A failed reset leaves the block as the reset left it and answers 0.
    fake({{gva::ResetDisplayBlock, "ResetDisplayBlock"}});
    answer[gva::ResetDisplayBlock] = 0;
    // These values differ from what the routine writes on success, so an early write of the size
    // or the record would show.
    store32(kWidth, 0);
    store32(kModeRecord, 0x1234);
    EXPECT_EQ(call_guest(gva::SetDefaultDisplayMode, {}), 0u);
    EXPECT_EQ(load32(kWidth), 0u);
    EXPECT_EQ(load32(kModeRecord), 0x1234u);
}

// Fakes what the load and unload routines call, while those two keep their own bodies. The
// scripted answers let a load succeed from start to end, so a failure test only has to turn one of
// them to 0.
class LoadWorkTest : public AppHandlerTest {
protected:
    void SetUp() override {
        AppHandlerTest::SetUp();
        fake({{gva::GraphicsStartup, "GraphicsStartup"},
              {gva::EngImageSetPath, "EngImageSetPath"},
              {gva::EngFontCreate, "EngFontCreate"},
              {gva::CreateTitleWorld, "CreateTitleWorld"},
              {gva::CreateSceneLights, "CreateSceneLights"},
              {gva::CameraStartup, "CameraStartup"},
              {gva::CreateAuxSurface, "CreateAuxSurface"},
              {gva::SetupFadeQuad, "SetupFadeQuad"},
              {gva::StateObjectInit, "StateObjectInit"},
              {gva::InitScreenEffects, "InitScreenEffects"},
              {gva::InitSelectorWords, "InitSelectorWords"},
              {gva::SetGameFlag2000, "SetGameFlag2000"},
              {gva::ResetCameraPath, "ResetCameraPath"},
              {gva::ResetTriggerState, "ResetTriggerState"},
              {gva::RescanStorageDevices, "RescanStorageDevices"},
              {gva::CameraShutdown, "CameraShutdown"},
              {gva::RemoveSceneLights, "RemoveSceneLights"},
              {gva::DestroyTitleWorld, "DestroyTitleWorld"},
              {gva::EngSurfaceDestroy, "EngSurfaceDestroy"},
              {gva::GraphicsShutdown, "GraphicsShutdown"}});
        answer[gva::GraphicsStartup] = 1;
        // The surface, the world and the camera get different values, so a check on an argument
        // shows which step's result was handed on.
        answer[gva::EngFontCreate] = 0x7100;
        answer[gva::CreateTitleWorld] = 0x7200;
        answer[gva::CreateSceneLights] = 1;
        answer[gva::CameraStartup] = 0x7300;
    }
};

// The first part of the load, in call order. EngImageSetPath is listed because it runs between two
// steps that can fail; no test here makes it fail.
const Names kTested = {"GraphicsStartup", "EngImageSetPath", "EngFontCreate", "CreateTitleWorld",
                       "CreateSceneLights", "CameraStartup"};
// These run only after CameraStartup has succeeded. They have no scripted answers, and the load
// still answers 1.
const Names kUntested = {"CreateAuxSurface",  "SetupFadeQuad",   "StateObjectInit",   "InitScreenEffects",
                         "InitSelectorWords", "SetGameFlag2000", "ResetCameraPath",   "ResetTriggerState",
                         "RescanStorageDevices"};

TEST_F(LoadWorkTest, EveryStepRunsInOrderWithItsArguments) {
    EXPECT_EQ(call_guest(gva::LoadTitleResources, {0x99}), 1u);
    EXPECT_EQ(called(), kTested + kUntested);
    EXPECT_EQ(log.calls_of(gva::GraphicsStartup)[0].arg[0], 0x99u);
    EXPECT_EQ(log.calls_of(gva::EngImageSetPath)[0].arg[0], 0x369570u);
    EXPECT_EQ(log.calls_of(gva::EngFontCreate)[0].arg[0], 0x2B3C1Cu);
    EXPECT_EQ(log.calls_of(gva::EngFontCreate)[0].arg[1], 0x369564u);
    EXPECT_EQ(load32(kTitleSurface), 0x7100u);
    const CallLog::Call world = log.calls_of(gva::CreateTitleWorld)[0];
    // The world gets the same size on all three axes, passed as the bits of a float.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(world.arg[k], std::bit_cast<uint32_t>(20000.0f));
    // The lights and the camera are both given the new world, and the fade quad gets the camera,
    // so the world has to exist before either and the camera before the quad.
    EXPECT_EQ(log.calls_of(gva::CreateSceneLights)[0].arg[0], 0x7200u);
    EXPECT_EQ(log.calls_of(gva::CameraStartup)[0].arg[0], 0x7200u);
    EXPECT_EQ(log.calls_of(gva::SetupFadeQuad)[0].arg[0], 0x7300u);
}

// The expected calls are the first steps_run names of kTested. A failing font gives 3, because the
// graphics start-up and the image path come before it; a failing camera gives all 6 and none of
// kUntested.
TEST_F(LoadWorkTest, AFailedStepStopsTheWorkAndUndoesNothing) {
    const struct {
        GuestVa failing;
        size_t steps_run;  // of kTested, the failing one included
    } cases[] = {
        {gva::GraphicsStartup, 1}, {gva::EngFontCreate, 3}, {gva::CreateTitleWorld, 4},
        {gva::CreateSceneLights, 5}, {gva::CameraStartup, 6},
    };
    for (const auto& c : cases) {
        log.clear();
        const uint32_t saved = answer[c.failing];
        answer[c.failing] = 0;
        // This marker shows whether the load wrote the word. It survives a graphics failure,
        // becomes 0 when the font creation itself fails, and becomes 0x7100 when a later step
        // does.
        store32(kTitleSurface, 0xEEEE);
        EXPECT_EQ(call_guest(gva::LoadTitleResources, {0}), 0u);
        EXPECT_EQ(called(), Names(kTested.begin(), kTested.begin() + c.steps_run)) << c.steps_run;
        // The surface word holds what the creation answered, and nothing was released.
        EXPECT_EQ(load32(kTitleSurface), c.steps_run >= 3 ? answer[gva::EngFontCreate] : 0xEEEEu);
        // Restored only after the checks, because the surface check above reads the answer that
        // was in force during the call. Without this the next case would stop at the earlier step.
        answer[c.failing] = saved;
    }
}

// The unload goes through the load's steps backwards: camera, lights, world, surface, then
// graphics last. Only the surface call depends on a stored word, and the unload reads that word
// without changing it.
TEST_F(LoadWorkTest, UnloadReleasesTheSurfaceOnlyWhenThereIsOne) {
    const Names head = {"CameraShutdown", "RemoveSceneLights", "DestroyTitleWorld"};
    store32(kTitleSurface, 0x7100);
    call_guest_v(gva::UnloadTitleResources, {});
    EXPECT_EQ(called(), (head + Names{"EngSurfaceDestroy", "GraphicsShutdown"}));
    EXPECT_EQ(log.calls_of(gva::EngSurfaceDestroy)[0].arg[0], 0x7100u);
    EXPECT_EQ(load32(kTitleSurface), 0x7100u);

    log.clear();
    store32(kTitleSurface, 0);
    call_guest_v(gva::UnloadTitleResources, {});
    EXPECT_EQ(called(), head + Names{"GraphicsShutdown"});
}

// The zero that stops the run is a routine's answer, not an empty table entry: all nine entries
// are filled in both halves.
TEST_F(AppHandlerTest, TheStartupTableStopsAtTheFirstZero) {
    constexpr GuestVa kTable = 0x2B3C34, kFirst = 0x120000;
    std::vector<AppShellTest::Named> routines;
    static const char* const kNames[9] = {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"};
    for (uint32_t i = 0; i < 9; ++i) {
        // The routines are 0x10 apart, so entry 3 is 0x120030. That is the one made to answer 0
        // further down.
        store32(kTable + 4 * i, kFirst + 0x10 * i);
        routines.push_back({kFirst + 0x10 * i, kNames[i]});
        answer[kFirst + 0x10 * i] = 1;
    }
    fake(routines);
    EXPECT_EQ(call_guest(gva::RunStartupTable, {}), 1u);
    EXPECT_EQ(called(), (Names{"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8"}));

    log.clear();
    answer[kFirst + 0x30] = 0;
    EXPECT_EQ(call_guest(gva::RunStartupTable, {}), 0u);
    // The routine that fails is itself in the list; r4 to r8 are never reached, and the whole run
    // answers 0.
    EXPECT_EQ(called(), (Names{"r0", "r1", "r2", "r3"}));
}
}  // namespace
