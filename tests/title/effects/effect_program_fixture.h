#pragma once
// Fixture of the program interpreters' tests: groups loaded from written effect files, the
// kind functions in the image's kind-function table (every kind runs KindProgram, or with
// `reverse` ReverseKindProgram, at any age), the size and age case table in an order of its own,
// particles built from a template and the run-time's rand answering values the test gives.
#include <cstdint>
#include <vector>

#include "tests/title/effects/effect_file_fixture.h"

namespace program_test {
// The size and age cases as the test's table orders them: 0xB10 grows the size, 0xB11 sets it,
// 0xB12 draws it from a table of 32, 0xB13 adds a random age offset.
inline constexpr uint32_t kGrowSize = 0xB10, kSetSize = 0xB11, kRandomSize = 0xB12, kAgeOffset = 0xB13;
inline constexpr uint32_t kCaseTable[4] = {0x077AF9, 0x077602, 0x077A97, 0x077A1C};

using effects_test::Fpu;
}  // namespace program_test

class EffectProgramTest : public EffectFilesTest {
protected:
    void SetUp() override;

    // A group (idle, current) loaded from a file whose kind 1 has the program and whose kind 0
    // holds only the params; the kind table runs KindProgram for both kinds (ReverseKindProgram
    // with reverse), or, for extra kinds, as set by kinds.
    GuestVa group(std::vector<effect_file::Command> program, uint16_t period = 1, uint16_t lifetime = 1000,
                  bool reverse = false, int extra_kinds = 0);
    // A particle of the kind taken into the group (the newest, first of its chain).
    GuestVa particle(GuestVa g, uint8_t kind, const effects_test::Vec3& pos, const effects_test::Vec3& vel,
                     int16_t age = 0);
    // Command j of kind 1's program in the loaded block.
    static GuestVa command(GuestVa g, uint32_t j, uint8_t kind = 1);
    // RunEffectProgram or RunEffectProgramReverse of kind 1's program on obj; eax.
    uint32_t run(GuestVa g, GuestVa obj, bool reverse = false);
    // The run-time's rand answering these values in turn (then 0); its calls counted.
    void fake_rand(std::vector<uint32_t> values);
    // NextRandom draws made since the seed was `from`.
    static unsigned draws_since(uint32_t from);

    std::vector<uint32_t> rand_values;
    unsigned rand_calls = 0;
    unsigned files = 0;
};
