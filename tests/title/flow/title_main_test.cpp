/*
 * Runs the title's main routine with its callees faked and compares the names and arguments of the
 * calls, in order, with the expected sequence. A run goes through start-up, resets, flow start, a
 * loop of frame passes and shutdown; the answers to events 16 and 13 can end it early, and the
 * quit word ends the loop. The expected sequences are joined from one list for each phase, so a
 * case spells out only what differs on its road. The faked SendEvent steers the run, because it
 * gives those answers and sets the quit word. The last test leaves nearly everything unfaked and
 * expects an early end.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/common/common_names.h"
#include "title/effects/marker_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/screens/screens_b_names.h"
#include "title/state/effect_set_names.h"
#include "title/state/replay_names.h"

namespace {
// Guest words that TitleMain reads: the size it passes along with event 0, and the flag that ends
// its loop when nonzero.
constexpr GuestVa kWidth = 0x3B3F64, kHeight = 0x3B3F68, kQuit = 0x3B3F74;

// Pairs a routine's address with its spelling. The same table installs the fakes and names the
// logged calls, so a newly faked routine needs only one entry.
struct Named {
    GuestVa va;
    const char* name;
};
// Every routine TitleMain calls, faked.
const Named kRoutines[] = {
    {gva::EmptyStub, "EmptyStub"}, {gva::GetGameState, "GetGameState"},
    {gva::InitAudioAndStorage, "InitAudioAndStorage"}, {gva::FrameInputUpdate, "FrameInputUpdate"},
    {gva::InitTasks, "InitTasks"}, {gva::TitleStartHook, "TitleStartHook"}, {gva::TitleStopHook, "TitleStopHook"},
    {gva::OpenScreen, "OpenScreen"}, {gva::SetGameState, "SetGameState"}, {gva::SetGameFlags, "SetGameFlags"},
    {gva::SendEvent, "SendEvent"}, {gva::PadInit, "PadInit"},
    {gva::StorageRecordsReset, "StorageRecordsReset"}, {gva::InitGameFlow, "InitGameFlow"},
    {gva::StartFlowTask, "StartFlowTask"}, {gva::TextFrameReset, "TextFrameReset"},
    {gva::StateBHoldsFlow, "StateBHoldsFlow"}, {gva::FlowHoldStep, "FlowHoldStep"}, {gva::TaskRunFrame, "TaskRunFrame"},
    {gva::StateBFrameStep, "StateBFrameStep"}, {gva::TaskIsSolo, "TaskIsSolo"},
    {gva::PlayClockStep, "PlayClockStep"}, {gva::UpdateSceneModels, "UpdateSceneModels"},
    {gva::UpdateSceneAnimation, "UpdateSceneAnimation"}, {gva::EffectObjectsStep, "EffectObjectsStep"},
    {gva::UpdateFlatMarks, "UpdateFlatMarks"}, {gva::PositionedEffectsStep, "PositionedEffectsStep"},
    {gva::FrameOverlayStep, "FrameOverlayStep"}, {gva::UpdateScreenEffects, "UpdateScreenEffects"},
    {gva::UpdateCameraPath, "UpdateCameraPath"}, {gva::EffectTriggerCycle, "EffectTriggerCycle"},
    {gva::UpdateScreenFade, "UpdateScreenFade"}, {gva::GetFlowWordH, "GetFlowWordH"},
    {gva::LatchPadButtonMasks, "LatchPadButtonMasks"},
};

// A call as the expectations spell it: the name, with the argument for the routines that
// take one ("SendEvent 16", "SetGameState 1").
std::string describe(const CallLog::Call& c) {
    // An address that is not in the table falls through to "?", which matches no expected entry
    // and so fails the comparison.
    for (const Named& n : kRoutines) {
        if (n.va != c.va) continue;
        std::string s = n.name;
        if (c.va == gva::SendEvent || c.va == gva::OpenScreen || c.va == gva::SetGameState ||
            c.va == gva::SetGameFlags || c.va == gva::PlayClockStep || c.va == gva::EffectObjectsStep)
            s += " " + std::to_string(c.arg[0]);
        return s;
    }
    return "?";
}

using Calls = std::vector<std::string>;
// Takes the left list by value and appends to that copy, so the shared phase lists stay unchanged
// when several cases join them.
Calls operator+(Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Event 16 closes the start-up; if its answer is 0, TitleMain returns with nothing after this
// list, not even the stop hook.
const Calls kStartUp = {"InitTasks",    "TitleStartHook",   "OpenScreen 0", "SetGameState 1",
                        "SetGameFlags 0", "InitAudioAndStorage", "SendEvent 16"};
// Event 13 closes the resets; if its answer is 0, only event 17 follows.
const Calls kResets = {"PadInit", "StorageRecordsReset", "SendEvent 13"};
const Calls kFlowStart = {"SendEvent 0", "InitGameFlow", "StartFlowTask"};
// The head of a pass when the flow is not held. When it is, FlowHoldStep takes the place of
// TaskRunFrame.
const Calls kPassHead = {"GetGameState", "TextFrameReset", "FrameInputUpdate", "StateBHoldsFlow", "TaskRunFrame",
                         "StateBFrameStep", "TaskIsSolo"};
// Run in a pass with no solo task. GetFlowWordH comes last, and a nonzero answer from it adds one
// EmptyStub call.
const Calls kWorldSteps = {"UpdateSceneAnimation", "EffectObjectsStep 1", "UpdateFlatMarks", "PositionedEffectsStep",
                           "FrameOverlayStep", "UpdateScreenEffects", "UpdateCameraPath", "EffectTriggerCycle",
                           "UpdateScreenFade", "GetFlowWordH"};
const Calls kPassTail = {"LatchPadButtonMasks", "SendEvent 18"};
// Runs after the loop, and also when the quit word was set before the first pass.
const Calls kShutdown = {"SendEvent 14", "SendEvent 17", "EmptyStub", "TitleStopHook"};

class TitleMainTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // The event handler's and the dispatcher's case tables (labels, then one byte an event)
        // as no title image fills them.
        test_guest_clear(0x0F196A, 9 * 4 + 32);
        // Ten labels of 4 bytes and 32 event bytes make 72 bytes cleared.
        test_guest_clear(0x136F8D, 10 * 4 + 32);
    }
};

TEST_F(TitleMainTest, RunsItsStepsInOrderOnEveryRoad) {
    // Each case sets the answers that choose a branch. Answers of 2 and 7 to events 16 and 13 go
    // on just as 1 does. A solo task swaps the world steps for PlayClockStep 0, so its flow word H
    // of 1 is not asked for and adds no EmptyStub. State 5 puts UpdateSceneModels before the world
    // steps; states 3 and 4 do not.
    const struct Case {
        const char* road;
        uint32_t answer16, answer13;
        bool quit_at_start;
        uint32_t solo, state, hold, flow_word_h;
        Calls expect;
    } cases[] = {
        {"normal", 1, 1, false, 0, 3, 0, 0,
         kStartUp + kResets + kFlowStart + kPassHead + kWorldSteps + kPassTail + kShutdown},
        {"event 16 fails", 0, 1, false, 0, 3, 0, 0, kStartUp},
        {"event 13 fails", 1, 0, false, 0, 3, 0, 0, kStartUp + kResets + Calls{"SendEvent 17"}},
        {"quit before the loop", 2, 7, true, 0, 3, 0, 0, kStartUp + kResets + kFlowStart + kShutdown},
        {"solo task", 1, 1, false, 1, 6, 0, 1,
         kStartUp + kResets + kFlowStart + kPassHead + Calls{"PlayClockStep 0"} + kPassTail + kShutdown},
        {"state 4", 1, 1, false, 0, 4, 0, 0,
         kStartUp + kResets + kFlowStart + kPassHead + kWorldSteps + kPassTail + kShutdown},
        {"state 5", 1, 1, false, 0, 5, 0, 0,
         kStartUp + kResets + kFlowStart + kPassHead + Calls{"UpdateSceneModels"} + kWorldSteps + kPassTail +
             kShutdown},
        {"flow held, flow word H set", 1, 1, false, 0, 0xFFFFFFFF, 1, 1,
         kStartUp + kResets + kFlowStart +
             Calls{"GetGameState", "TextFrameReset", "FrameInputUpdate", "StateBHoldsFlow", "FlowHoldStep",
                   "StateBFrameStep", "TaskIsSolo"} +
             kWorldSteps + Calls{"EmptyStub"} + kPassTail + kShutdown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        // The size is set again for each case because the faked event 0 changes it to 1280 by 720.
        store32(kWidth, 640);
        store32(kHeight, 480);
        store32(kQuit, c.quit_at_start ? 1 : 0);
        // Starts as ones so that the two leading zeros expected below must come from TitleMain's
        // record.
        uint32_t record[4] = {1, 1, 1, 1};
        CallLog log;
        // Gives every routine a nonzero default answer first; the fakes after it replace that for
        // the routines whose answers choose the road.
        for (const Named& n : kRoutines) log.fake(n.va, 0x5A5A);
        log.fake(gva::GetGameState, c.state);
        log.fake(gva::TaskIsSolo, c.solo);
        log.fake(gva::StateBHoldsFlow, c.hold);
        log.fake(gva::GetFlowWordH, c.flow_word_h);
        log.fake(gva::SendEvent, [&](const CallLog::Call& call) -> uint32_t {
            switch (call.arg[0]) {
                case 16: return c.answer16;
                case 13: return c.answer13;
                case 0:
                    // The event's second argument points at four words. They are copied during the
                    // call, before the size words change, so the check further down sees what was
                    // passed: 0, 0, 640, 480.
                    for (int i = 0; i < 4; ++i) record[i] = load32(call.arg[1] + 4 * i);
                    store32(kWidth, 1280);  // the handlers set a mode
                    store32(kHeight, 720);
                    return 1;
                case 18: store32(kQuit, 1); return 1;  // one pass
                default: return 1;
            }
        });
        // Starts eax at a nonzero value, so an answer of 0 is not simply what the register held
        // before the call.
        cpu.eax = 0x1234;
        EXPECT_EQ(call_guest(gva::TitleMain, {}), 0u);
        Calls got;
        for (const CallLog::Call& call : log.calls()) got.push_back(describe(call));
        EXPECT_EQ(got, c.expect);
        // On the two roads that fail early event 0 is not sent, so the record keeps its ones and
        // is not checked.
        if (log.count(gva::InitGameFlow) != 0) {
            EXPECT_EQ(record[0], 0u);
            EXPECT_EQ(record[1], 0u);
            EXPECT_EQ(record[2], 640u);
            EXPECT_EQ(record[3], 480u);
        }
    }
}

TEST_F(TitleMainTest, ClearsTheMainModuleStaticsAndRunsUntilTheQuitFlag) {
    // The three statics start with values that differ from what is expected: the first becomes all
    // ones, the second 0, and in the third only the low byte is cleared, 0xAAAAAAAA to 0xAAAAAA00.
    store32(0x339B90, 7);
    store32(0x339B94, 0x12345678);
    store32(0x339B98, 0xAAAAAAAA);
    store32(kQuit, 0);
    unsigned passes = 0;
    CallLog log;
    for (const Named& n : kRoutines) log.fake(n.va, 1);
    log.fake(gva::TaskIsSolo, 0u);
    log.fake(gva::StateBHoldsFlow, 0u);
    // InitTasks is the first routine called, so checking here shows that the statics are set
    // before any start-up step runs.
    log.fake(gva::InitTasks, [](const CallLog::Call&) {
        EXPECT_EQ(load32(0x339B90), 0xFFFFFFFFu);
        EXPECT_EQ(load32(0x339B94), 0u);
        EXPECT_EQ(load32(0x339B98), 0xAAAAAA00u);
        return 0u;
    });
    log.fake(gva::SendEvent, [&](const CallLog::Call& call) -> uint32_t {
        // Event 18 ends each pass, so it serves as the pass counter; the quit word set in the
        // third pass stops the loop before a fourth.
        if (call.arg[0] == 18 && ++passes == 3) store32(kQuit, 1);
        return 1;
    });
    EXPECT_EQ(call_guest(gva::TitleMain, {}), 0u);
    EXPECT_EQ(passes, 3u);
    // With the flow not held, the task list runs once in each pass, while the stop hook runs once
    // after the loop.
    EXPECT_EQ(log.count(gva::TaskRunFrame), 3u);
    EXPECT_EQ(log.count(gva::TitleStopHook), 1u);
}
// With no neighbour built and no title image, every call answers 0 as an unresolved target:
// the event handler's case label reads 0, so event 16 fails and the title ends at once.
TEST_F(TitleMainTest, EndsAfterEvent16WhenNothingAnswersIt) {
    CallLog log;
    log.fake(gva::InitAudioAndStorage, 1u);
    // Unresolved calls are reported on stderr, so the capture has to begin before the call and end
    // before the text is searched.
    testing::internal::CaptureStderr();
    EXPECT_EQ(call_guest(gva::TitleMain, {}), 0u);
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_NE(reported.find("VA 0x00000000"), std::string::npos) << reported;  // the handler's case label
    EXPECT_EQ(reported.find("VA 0x0001A120"), std::string::npos) << reported;   // PadInit: not reached
}
}  // namespace
