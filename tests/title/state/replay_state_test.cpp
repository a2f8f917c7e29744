// The replay state object at 0x3B35F0 on the state fixture, the title heap's zeroing allocator
// and release faked over the fixture's (the buffer is larger than its heap): the resets in their order, the buffer's size, the accessors of the
// mode, position, speed and progress, and both entries of the mode routines.
#include <bit>
#include <cstdint>
#include <vector>

#include "tests/title/state/state_fixture.h"
#include "title/state/replay_names.h"

GUEST_EXTERN(TitleCalloc, 0x073DB1)

using namespace guest::replay;

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;

class ReplayStateTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        test_guest_clear(kState, 0x70);
        store32(kBufferWord, 0);
        log.fake(gva::TitleCalloc, [this](const CallLog::Call& c) -> uint32_t {
            calloc_args = {c.arg[0], c.arg[1], c.arg[2], c.arg[3]};
            return calloc_refused ? 0 : 0x01000000u;
        });
        // The buffer lies outside the fixture's heap, so its release is only recorded.
        log.fake(gva::TitleFree);
    }
    static uint32_t get(uint32_t field) { return load32(kState + field); }
    static void set(uint32_t field, uint32_t v) { store32(kState + field, v); }
    // Every word of the record, each set to a value of its own first.
    static void scribble() {
        for (uint32_t w = 0; w < 0x64; w += 4) set(w, 0xA0000000u + w);
    }
    // The fields every reset gives their values, as (field, value).
    static std::vector<std::pair<uint32_t, uint32_t>> reset_values() {
        return {{kMode, kNone}, {kOldest, 0},   {kWrite, 0},  {kFrameA, 0},   {kFrameB, 0},
                {kBlend, 0},    {kIntervalCounter, 0},        {kInterval, 1}, {kSpeedF, 0},
                {kWrapped, 0},  {kPosition, 0}, {kSpeed, 0},  {kScale, 0x447A0000u},
                {kHold, kNone}, {kAutoRequest, 0}, {kLength, 10}, {kViewerRequest, kNone}};
    }
    std::vector<uint32_t> calloc_args;
    bool calloc_refused = false;
};

// StateObjectInit: the reset values, then TitleCalloc (0, 305, 14048, 4); mode -1, not playing,
// run state 1, the buffer 4284640 bytes (0 when refused). ReplayShutdown frees and forgets it.
TEST_F(ReplayStateTest, InitAndShutdown) {
    scribble();
    call_guest_v(gva::StateObjectInit, {});
    for (const auto& [field, value] : reset_values()) EXPECT_EQ(get(field), value) << field;
    EXPECT_EQ(get(kRunState), 1u);
    EXPECT_EQ(get(kOption), 1u);
    EXPECT_EQ(get(kLent), 0xA0000000u);
    EXPECT_EQ(calloc_args, (std::vector<uint32_t>{0, 305, 14048, 4}));
    EXPECT_EQ(call_guest(gva::StateBGetMode, {}), kNone);
    EXPECT_EQ(call_guest(gva::StateBModeIsActive, {}), 0u);
    EXPECT_EQ(call_guest(gva::StateBGetWord04, {}), 1u);
    EXPECT_EQ(call_guest(gva::StateBBlockCapacity, {}), 4284640u);
    EXPECT_EQ(call_guest(gva::StateBGetBlock, {}), 0x01000000u);

    set(kMode, 3);
    call_guest_v(gva::ReplayShutdown, {});
    ASSERT_EQ(log.count(gva::TitleFree), 1u);
    EXPECT_EQ(log.calls_of(gva::TitleFree)[0].arg[0], 0x01000000u);
    EXPECT_EQ(load32(kBufferWord), 0u);
    EXPECT_EQ(get(kMode), kNone);
    EXPECT_EQ(call_guest(gva::StateBBlockCapacity, {}), 0u);

    calloc_refused = true;
    call_guest_v(gva::StateObjectInit, {});
    EXPECT_EQ(call_guest(gva::StateBBlockCapacity, {}), 0u);
}

// StateBReset takes the option flag from bit 0x20 of the game options (a 1 stored before is
// overwritten) and resets the rest, leaving the run state, the lent flag, the previous copies, the
// start frame, +0x58, +0x5C and the buffer. StateBClear clears its five fields.
TEST_F(ReplayStateTest, ResetAndClear) {
    for (const auto& [options, want] : std::vector<std::pair<uint32_t, uint32_t>>{{0xFFFFFFDFu, 0}, {0x20, 1}}) {
        scribble();
        store32(kBufferWord, 0x01000000u);
        store32(kGameOptions, options);
        call_guest_v(gva::StateBSetWord50, {1});
        call_guest_v(gva::StateBReset, {});
        EXPECT_EQ(get(kOption), want);
        for (const auto& [field, value] : reset_values()) EXPECT_EQ(get(field), value) << field;
        for (uint32_t field : {kLent, kRunState, kPrevRunState, kPrevMode, kStartFrame, kWord58, kWord5C})
            EXPECT_EQ(get(field), 0xA0000000u + field) << field;
        EXPECT_EQ(load32(kBufferWord), 0x01000000u);
    }
    scribble();
    call_guest_v(gva::StateBClear, {});
    EXPECT_EQ(get(kMode), kNone);
    for (uint32_t field : {kOldest, kWrite, kFrameA, kSpeedF}) EXPECT_EQ(get(field), 0u) << field;
    EXPECT_EQ(get(kInterval), 1u);
    EXPECT_EQ(get(kFrameB), 0xA0000000u + kFrameB);
    EXPECT_EQ(get(kSpeed), 0xA0000000u + kSpeed);
}

// The speed as a float truncated toward zero; the position from a frame; playing for modes 1 to 4;
// both entries of the mode routines; the plain setters and getters; the matrix addresses.
TEST_F(ReplayStateTest, Accessors) {
    call_guest_v(gva::StateObjectInit, {});
    call_guest_v(gva::StateBSetWord44, {std::bit_cast<uint32_t>(2.75f)});
    EXPECT_EQ(get(kSpeed), 2u);
    EXPECT_EQ(f(kState + kSpeedF), 2.75f);
    EXPECT_EQ(call_guest_f(gva::ReplayGetSpeedF, {}), 2.75);
    call_guest_v(gva::StateBSetWord44, {std::bit_cast<uint32_t>(-2.75f)});
    EXPECT_EQ(get(kSpeed), static_cast<uint32_t>(-2));

    set(kFrameB, 9);
    set(kBlend, fw(3.5f));
    call_guest_v(gva::StateBSetWord34, {7});
    EXPECT_EQ(get(kPosition), 7000u);
    EXPECT_EQ(get(kFrameA), 7u);
    EXPECT_EQ(get(kFrameB), 9u);
    EXPECT_EQ(f(kState + kBlend), 3.5f);
    EXPECT_EQ(call_guest(gva::StateBGetReplayFrame, {}), 7u);

    for (int32_t mode = -1; mode <= 5; ++mode) {
        call_guest_v(gva::StateBSetMode, {static_cast<uint32_t>(mode)});
        EXPECT_EQ(call_guest(gva::StateBModeIsActive, {}), mode >= 1 && mode <= 4 ? 1u : 0u) << mode;
    }
    call_guest_v(GuestVa{0x1327B7}, {4});
    EXPECT_EQ(call_guest(GuestVa{0x1327AD}, {}), 4u);
    EXPECT_EQ(call_guest(gva::StateBGetMode, {}), 4u);

    const struct {
        GuestVa set, get;
        uint32_t field;
    } pairs[] = {{gva::StateBSetWord0, gva::StateBGetWord0, kLent},
                 {gva::ReplaySetRunState, gva::StateBGetWord04, kRunState},
                 {gva::StateBSetWord50, gva::StateBGetWord50, kOption},
                 {gva::ReplaySetSpeed, gva::ReplayGetSpeed, kSpeed},
                 {gva::ReplaySetRecordInterval, gva::ReplayGetRecordInterval, kInterval},
                 {gva::ReplaySetViewerRequest, gva::ReplayGetViewerRequest, kViewerRequest},
                 {gva::ReplaySetHold, gva::ReplayGetHold, kHold}};
    for (const auto& p : pairs) {
        call_guest_v(p.set, {0x1234});
        EXPECT_EQ(get(p.field), 0x1234u) << p.field;
        EXPECT_EQ(call_guest(p.get, {}), 0x1234u) << p.field;
    }
    call_guest_v(gva::ReplaySetWord58, {58});
    call_guest_v(gva::ReplaySetWord5C, {92});
    EXPECT_EQ(get(kWord58), 58u);
    EXPECT_EQ(get(kWord5C), 92u);
    call_guest_v(gva::ReplayRequest, {1, 25});
    EXPECT_EQ(get(kAutoRequest), 1u);
    EXPECT_EQ(get(kLength), 25u);
    set(kOldest, 3);
    set(kWrite, 4);
    EXPECT_EQ(call_guest(gva::StateBGetWord14, {}), 3u);
    EXPECT_EQ(call_guest(gva::StateBGetRecordFrame, {}), 4u);
    call_guest_v(gva::StateBSetWord4To2, {});
    EXPECT_EQ(get(kRunState), 2u);
    call_guest_v(gva::StateBSetWord4To1, {});
    EXPECT_EQ(get(kRunState), 1u);

    EXPECT_EQ(call_guest(gva::ReplayGetPoseMatrix, {22}), 0x3B3BE0u);
    EXPECT_EQ(call_guest(gva::ReplayGetSceneMatrix, {}), 0x3B3C20u);
    EXPECT_EQ(call_guest(gva::ReplayGetSpareMatrix, {}), 0x3B3C60u);
}

// The progress by integer quotients: before the wrap frame A / write; after it frame A / (305 -
// oldest) above the oldest, else (305 - oldest + frame A) / write; a write index of 0 answers 0.0.
TEST_F(ReplayStateTest, ProgressByIntegerQuotients) {
    const struct {
        int32_t oldest, write, frame_a;
        double want;
    } cases[] = {{0, 200, 150, 0.0}, {0, 200, 200, 1.0}, {0, 100, 250, 2.0}, {101, 100, 250, 1.0},
                 {101, 100, 102, 0.0}, {101, 100, 50, 2.0}, {1, 0, 0, 0.0}, {0, 0, 0, 0.0}};
    for (const auto& c : cases) {
        set(kOldest, static_cast<uint32_t>(c.oldest));
        set(kWrite, static_cast<uint32_t>(c.write));
        set(kFrameA, static_cast<uint32_t>(c.frame_a));
        EXPECT_EQ(call_guest_f(gva::ReplayGetProgress, {}), c.want) << c.oldest << " " << c.write << " " << c.frame_a;
    }
}
// The fraction keeps the sign of its argument.
TEST_F(ReplayStateTest, FloatFractionKeepsTheSign) {
    for (const auto& [x, want] : std::vector<std::pair<float, float>>{{2.75f, 0.75f}, {-1.25f, -0.25f}, {3.0f, 0.0f}, {-0.5f, -0.5f}})
        EXPECT_EQ(call_guest_f(gva::FloatFraction, {std::bit_cast<uint32_t>(x)}), static_cast<double>(want)) << x;
}
}  // namespace
