#pragma once
// Fixture of the tests of the opcodes that set, run and switch the channel time: a controller on
// a set whose animations are loaded from a bank (frame counts 30, 31, 61 and 1; one name no bank
// holds), its channel 0 driven by calling one handler at a time over operands placed at its
// script position, the refresh rate at 60 Hz (the rate scale is the unit), the speed factor 1,
// and scripted draws of the run-time's rand.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "tests/title/animation/anim_script_fixture.h"

namespace anim_test {
// The set's animations by index, and their frame counts.
enum SetAnim : uint16_t { kA30, kA31, kA61, kA1, kNotLoaded };
inline constexpr int32_t kFrames[] = {30, 31, 61, 1, 0};
inline constexpr GuestVa kCode = 0x00600000;  // the operands of the handler under test
inline constexpr GuestVa kOwner = 0x00610000;  // the controller's owner, a player record
inline constexpr GuestVa kLowest = 0x2311D8, kDivisor = 0x2311DC, kTolerance = 0x2311E0;
}  // namespace anim_test

class AnimOpsTest : public AnimScriptTest {
protected:
    void SetUp() override;
    // Runs handler over these operand words (i16 each) at the channel's position 0; eax.
    uint32_t op(GuestVa handler, const std::vector<uint16_t>& operands);
    // The same over operand bytes.
    uint32_t op_bytes(GuestVa handler, const std::vector<uint8_t>& operands);
    // The record index of the set's animation.
    uint32_t anim(anim_test::SetAnim a) const { return ids_[a]; }
    float time() const { return loadf32(ch + anim::kChTime); }
    void set_time(float t) { storef32(ch + anim::kChTime, t); }
    uint32_t position() const { return load32(ch + anim::kChPosition); }

    GuestVa c = 0, ch = 0;
    std::deque<uint32_t> draws;  // the next results of rand
    unsigned rand_calls = 0;
    uint32_t rate = 60;
    std::vector<std::unique_ptr<ScopedFake>> op_fakes;

private:
    uint32_t ids_[5] = {};
};
