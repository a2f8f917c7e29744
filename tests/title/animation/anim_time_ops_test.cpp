// The opcodes that set the channel time: frames given as index + 1 with 0xFFFF the last, random
// frames in signed 16-bit arithmetic, skips, float frames; every frame outside the animation to
// 0; the operand bytes each consumes.
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/title/animation/anim_ops_fixture.h"

using namespace anim;
using namespace anim_test;

namespace {
// Feeds the time opcodes raw operand bytes and compares the channel time with a frame worked out
// by hand. Both operand kinds, 16-bit words and a single float, become little-endian bytes, so one
// loop can run every case through op_bytes(). This helper splits the float's bit pattern low byte
// first. Each case loads its own animation, starting time and random draws, and the last test
// checks that setting the time leaves the fields of a run as they were.
std::vector<uint8_t> f32_operand(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}
}  // namespace

TEST_F(AnimOpsTest, TimeOpcodesPutTheTimeOnAFrameOrOnZero) {
    // NaN fails every ordered comparison, so its case shows that the range check sends it to 0
    // instead of letting it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* what;
        GuestVa handler;
        // Frame operands lose 1 before use, and a result of -2 stands for the last frame: 0xFFFF
        // is -1, which becomes -2. Skips are not reduced, so there 0xFFFE is already -2 and gives
        // frame 29, not 3.5 - 2 = 1.5.
        std::vector<uint16_t> operands;  // empty: the float operand
        float f32_operand, before;
        SetAnim anim;
        // A draw is taken modulo the range size and added to the low end. Operands 0xFFFF and 5
        // span -2 to 4, seven values, so a draw of 8 gives -1 and the time becomes 0. A drawn -2
        // also gives 0, not the last frame.
        std::vector<uint32_t> draws;
        float want;
        // Kept apart from the draws because the range of size 0 has one on offer and must not take
        // it. A range of one value still draws once.
        unsigned draws_made;
    } cases[] = {
        {"0xFFFF is the last frame", gva::AnimOpSetTime, {0xFFFF}, 0, 7, kA30, {}, 29, 0},
        {"index + 1", gva::AnimOpSetTime, {11}, 0, 7, kA30, {}, 10, 0},
        {"index 30 is past the end", gva::AnimOpSetTime, {31}, 0, 7, kA30, {}, 0, 0},
        {"operand 0 is -1, below the lowest", gva::AnimOpSetTime, {0}, 0, 7, kA30, {}, 0, 0},
        {"not loaded", gva::AnimOpSetTime, {5}, 0, 7, kNotLoaded, {}, 0, 0},
        {"random up to the last frame", gva::AnimOpSetRandomTime, {1, 0xFFFF}, 0, 7, kA30, {59}, 29, 1},
        {"random of [0, 29]", gva::AnimOpSetRandomTime, {1, 0xFFFF}, 0, 7, kA30, {1000}, 10, 1},
        {"lo 0xFFFF is -2, drawn -2", gva::AnimOpSetRandomTime, {0xFFFF, 5}, 0, 7, kA30, {0}, 0, 1},
        {"lo 0xFFFF is -2, drawn -1", gva::AnimOpSetRandomTime, {0xFFFF, 5}, 0, 7, kA30, {8}, 0, 1},
        {"lo 0xFFFF is -2, drawn 3", gva::AnimOpSetRandomTime, {0xFFFF, 5}, 0, 7, kA30, {5}, 3, 1},
        {"range of size 0", gva::AnimOpSetRandomTime, {6, 5}, 0, 7, kA30, {3}, 5, 0},
        {"skip to the last frame", gva::AnimOpSkipTime, {0xFFFE}, 0, 3.5f, kA30, {}, 29, 0},
        {"skip past the end", gva::AnimOpSkipTime, {100}, 0, 3.5f, kA30, {}, 0, 0},
        {"skip back below 0", gva::AnimOpSkipTime, {0xFFFC}, 0, 3.5f, kA30, {}, 0, 0},
        {"skip not loaded", gva::AnimOpSkipTime, {1}, 0, 3.5f, kNotLoaded, {}, 0, 0},
        {"skip a random 2", gva::AnimOpSkipRandomTime, {2, 2}, 0, 3.5f, kA30, {17}, 5.5f, 1},
        {"skip a random of [-3, 3]", gva::AnimOpSkipRandomTime, {0xFFFD, 3}, 0, 3.5f, kA30, {2}, 2.5f, 1},
        {"float frame", gva::AnimOpSetTimeF, {}, 11.5f, 7, kA30, {}, 10.5f, 0},
        {"float -1.0 less the unit is the last frame", gva::AnimOpSetTimeF, {}, -1.0f, 7, kA30, {}, 29, 0},
        {"float NaN", gva::AnimOpSetTimeF, {}, nan, 7, kA30, {}, 0, 0},
        {"float past the end", gva::AnimOpSetTimeF, {}, 30.5f, 7, kA30, {}, 0, 0},
        {"float not loaded", gva::AnimOpSetTimeF, {}, 3.0f, 7, kNotLoaded, {}, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        store32(ch + kChAnim, anim(k.anim));
        // The skip cases start at 3.5 to show that the fraction survives: 3.5 + 2 is 5.5.
        set_time(k.before);
        draws.assign(k.draws.begin(), k.draws.end());
        rand_calls = 0;
        // An empty word list selects the float operand, so a case without any operand cannot be
        // written in this table.
        const bool float_operand = k.operands.empty();
        std::vector<uint8_t> bytes = float_operand ? f32_operand(k.f32_operand) : std::vector<uint8_t>{};
        for (uint16_t v : k.operands) {
            bytes.push_back(static_cast<uint8_t>(v));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        EXPECT_EQ(op_bytes(k.handler, bytes), 1u);
        EXPECT_EQ(time(), k.want);
        // The expected advance is the operand length: 2 bytes for each word, 4 for the float. It
        // holds even when the animation is not loaded.
        EXPECT_EQ(position(), bytes.size());
        EXPECT_EQ(rand_calls, k.draws_made);
        EXPECT_EQ(load32(ch + kChAnim), anim(k.anim));
    }
}

// A run under way keeps its target and step; only the time moves.
TEST_F(AnimOpsTest, TimeOpcodesLeaveARunAlone) {
    store32(ch + kChTargetAnim, 77);
    storef32(ch + kChTargetTime, 12.0f);
    storef32(ch + kChRate, 0.5f);
    store32(ch + kChFlags, kChRunning | kChEarlyEnd);
    // Operand 4 is frame index 3, short of the target time 12, so the run still has somewhere to
    // go.
    op(gva::AnimOpSetTime, {4});
    EXPECT_EQ(time(), 3.0f);
    EXPECT_EQ(load32(ch + kChTargetAnim), 77u);
    EXPECT_EQ(loadf32(ch + kChTargetTime), 12.0f);
    EXPECT_EQ(loadf32(ch + kChRate), 0.5f);
    EXPECT_EQ(load32(ch + kChFlags), kChRunning | kChEarlyEnd);
}
