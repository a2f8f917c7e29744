/*
 * Checks three start-up and per-frame routines by faking the calls they make and comparing order,
 * arguments and results. Audio and storage start-up must run once, guarded by a word in guest
 * memory. The frame input routine picks one of two flag calls from the game state and three screen
 * words before it updates the pads. The sound system start must hand back what the creation call
 * answered, null included.
 */
#include "tests/title/flow/flow_fixture.h"
#include "title/common/common_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/input/input_names.h"
#include "title/sound/sound_names.h"
#include "title/soundcues/soundcues_names.h"

namespace {
constexpr GuestVa kOnce = 0x339B24;
constexpr GuestVa kScreenB = 0x28B398, kScreenC = 0x34AF9C, kScreenD = 0x28BD08;

class StartupStepsTest : public FlowTest {};

TEST_F(StartupStepsTest, AudioAndStorageStartOnce) {
    store32(kOnce, 0);
    CallLog log;
    // Both start calls answer 0, yet the routine must return 1 and set the guard word.
    log.fake(gva::AudioSystemStart, 0u);  // no sound object: start-up goes on
    log.fake(gva::StorageStartup, 0u);
    log.fake(gva::EmptyStub);
    log.fake(gva::ReturnOne, 1u);
    EXPECT_EQ(call_guest(gva::InitAudioAndStorage, {}), 1u);
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::EmptyStub, gva::EmptyStub, gva::ReturnOne,
                                                 gva::AudioSystemStart, gva::StorageStartup}));
    EXPECT_EQ(log.calls_of(gva::AudioSystemStart).at(0).arg[0], 0x249318u);
    EXPECT_EQ(load32(kOnce), 1u);
    log.clear();
    // With the guard at 1 the second call makes none of the logged calls and still answers 1.
    EXPECT_EQ(call_guest(gva::InitAudioAndStorage, {}), 1u);
    EXPECT_TRUE(log.calls().empty());
}

// The rows with false share c = 0 and a negative d, with state and b of 4 and 5, 3 and 6, or 5 and
// 5. From the first row, changing d to 0, b to 6 or state to 2 is enough to turn the step on.
// INT32_MIN shows that the sign of d counts, not the value -1.
TEST_F(StartupStepsTest, FrameInputDecidesThePerPadStepBeforeThePadUpdate) {
    const struct {
        int32_t state, b, c, d;
        bool per_pad_step;
    } cases[] = {
        {4, 5, 0, -1, false}, {4, 5, 0, 0, true},  {4, 6, 0, -1, true},  {2, 5, 0, -1, true},
        {3, 6, 0, -1, false}, {3, 5, 1, -1, true}, {0, 0, 0, 7, true},   {5, 5, 0, INT32_MIN, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.b << " " << c.c << " " << c.d);
        store32(kScreenB, static_cast<uint32_t>(c.b));
        store32(kScreenC, static_cast<uint32_t>(c.c));
        store32(kScreenD, static_cast<uint32_t>(c.d));
        // A fresh log for each row keeps the order comparison to that row's calls.
        CallLog log;
        log.fake(gva::GetGameState, static_cast<uint32_t>(c.state));
        log.fake(gva::SetInputFlags);
        log.fake(gva::ClearInputFlags);
        log.fake(gva::PadUpdate);
        log.fake(gva::EmptyStub);
        call_guest(gva::FrameInputUpdate, {});
        // Both flag calls take the argument 1, so the choice shows in which of them is logged, and
        // it must come before PadUpdate.
        const GuestVa decided = c.per_pad_step ? gva::SetInputFlags : gva::ClearInputFlags;
        EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetGameState, decided, gva::PadUpdate, gva::EmptyStub}));
        EXPECT_EQ(log.calls_of(decided).at(0).arg[0], 1u);
    }
}

TEST_F(StartupStepsTest, StartSoundSystemCreatesWithTheTitlesParameters) {
    // The load flag is set to 1 even when creation answers 0.
    for (uint32_t object : {0x00812340u, 0u}) {
        CallLog log;
        log.fake(gva::SoundSystemCreate, object);
        log.fake(gva::SoundSetLoadFlag, 0u);
        // esi is a register the callee must preserve, so the marker has to survive the call.
        cpu.esi = 0x5EE5;
        EXPECT_EQ(call_guest(gva::StartSoundSystem, {}), object);
        EXPECT_EQ(cpu.esi, 0x5EE5u);
        const auto create = log.calls_of(gva::SoundSystemCreate).at(0);
        EXPECT_EQ(create.arg[0], 0u);
        EXPECT_EQ(create.arg[1], 7u);
        EXPECT_EQ(create.arg[2], 44100u);
        EXPECT_EQ(create.arg[3], 0u);
        EXPECT_EQ(log.calls_of(gva::SoundSetLoadFlag).at(0).arg[0], 1u);
    }
}
}  // namespace
