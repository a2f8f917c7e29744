#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/effects/effect_program_fixture.h"

using namespace effects;
using namespace effects_test;
using namespace program_test;
using effect_file::Command;

namespace {
class EffectReverseTest : public EffectProgramTest {
protected:
    GuestVa reverse_group(std::vector<Command> program, uint16_t period = 1) {
        return group(std::move(program), period, 1000, true);
    }
    bool marked(GuestVa c) const { return (load8(c + kChildMark) & 1) != 0; }
};

// Last command first: [0xA00 (1, 0, 0), 0x1000 f = 2] on (4, 0, 0) multiplies by c1 / f, then
// subtracts 1.
TEST_F(EffectReverseTest, CommandsRunFromTheLastToTheFirst) {
    const GuestVa g = reverse_group({Command(0xA00, 28).vec(16, {1, 0, 0}), Command(0x1000, 20).f32(16, 2)});
    const GuestVa c = particle(g, 1, {}, {4, 0, 0});
    EXPECT_EQ(run(g, c, true), 1u);
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{1, 0, 0}));
    guest_store<float>(kOne, 3.0f);  // c1 comes from the image: 4 x 3/2 - 1
    const GuestVa d = particle(g, 1, {}, {4, 0, 0});
    run(g, d, true);
    EXPECT_EQ(get_vec(d + kChildVel), (Vec3{5, 0, 0}));
}

// Eight opcodes only: the forward interpreter's others change nothing, death and spawning
// included.
TEST_F(EffectReverseTest, OtherOpcodesChangeNothing) {
    const GuestVa g = reverse_group({Command(0xD03), Command(0xE04, 32).f32(16, 100).u32(20, 3).u32(28, 1),
                                     Command(0xB0F, 20).u32(16, 0xFFFFFFFF), Command(0x1001, 20).f32(16, 0.5f),
                                     Command(0xC00, 28).vec(16, {1, 1, 1}), Command(0x680), Command(0xB11, 20).f32(16, 9)});
    const GuestVa c = particle(g, 1, {1, -1, 1}, {2, 2, 2});
    guest_store<float>(c + kChildSize, 3);
    const uint32_t seed = load32(kSeed);
    EXPECT_EQ(run(g, c, true), 1u);
    EXPECT_FALSE(marked(c));
    EXPECT_EQ(chain(g).size(), 1u);
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{2, 2, 2}));
    EXPECT_EQ(load32(c + kChildColour), 0u);
    EXPECT_EQ(f(c + kChildSize), 3.0f);
    EXPECT_EQ(draws_since(seed), 0u);
}

TEST_F(EffectReverseTest, SizeStepsAndTablesByAge) {
    Command sizes(0xB01, 36), colours(0xB03, 36), frames(0x1101, 32 + 64);
    for (uint32_t i = 0; i < 4; ++i) {
        sizes.u32(20 + 4 * i, 0x100 + i);
        colours.u32(20 + 4 * i, 0x01020304u * (i + 1));
    }
    frames.u32(20, 4).u32(24, 2);
    // The step is last in the program, so it runs first and the table then sets the size.
    const GuestVa g = reverse_group({sizes, colours, frames, Command(0xB10, 20).f32(16, 0.25f)});
    const GuestVa c = particle(g, 1, {}, {}, 2);
    run(g, c, true);
    EXPECT_EQ(load32(c + kChildSize), 0x102u);
    EXPECT_EQ(load32(c + kChildColour), 0x01020304u * 3);
    EXPECT_EQ(load32(c + kChildFrame), command(g, 2) + 32 + 16);
    // Alone, the step takes 0.25 off.
    const GuestVa h = reverse_group({Command(0xB10, 20).f32(16, 0.25f)});
    const GuestVa d = particle(h, 1, {}, {}, 2);
    guest_store<float>(d + kChildSize, 2);
    run(h, d, true);
    EXPECT_EQ(f(d + kChildSize), 1.75f);
}

// Steering pushes away from the point: the forward command's d is taken from the velocity.
TEST_F(EffectReverseTest, SteeringPushesAway) {
    const GuestVa g = reverse_group({Command(0xA01, 36).vec(16, {1, 2, 13}).f32(28, 2).u32(32, 0)});
    const GuestVa c = particle(g, 1, {1, 2, 3}, {0, 0, 5});
    run(g, c, true);
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{0, 0, 3}));
    // Relative to a group that follows a vector: its position source plus p, through its matrix.
    const GuestVa h = reverse_group({Command(0xA01, 36).vec(16, {0, 0, 1}).f32(28, 1).u32(32, 1)});
    const GuestVa followed = effects_test::kScratch + 0x3000, m = effects_test::kScratch + 0x3100;
    put_vec(followed, {0, 5, 0});
    store32(h + kGroupPos, followed);
    store16(h + kGroupFlags, load16(h + kGroupFlags) & ~kFlagOwnPos);
    const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 3, 1};  // a lift by 3 in z
    for (uint32_t i = 0; i < 16; ++i) guest_store<float>(m + 4 * i, rows[i]);
    store32(h + kGroupMatrix, m);
    const GuestVa d = particle(h, 1, {0, 5, 0}, {0, 0, 0});
    run(h, d, true);
    EXPECT_EQ(get_vec(d + kChildVel), (Vec3{0, 0, -1}));  // (0, 5, 4) lies straight above it
}

// The orbit backwards: q = T / turn, s = SinScaled(age / q) / q and c = CosScaled(age / q) / q,
// the position less A s, then less B c; nothing for a period at or below zero.
TEST_F(EffectReverseTest, OrbitTakesTheScaledStepAway) {
    const Vec3 a{0.3f, 1.7f, -0.9f}, b{2.1f, -0.4f, 0.6f}, pos{5.5f, -1.25f, 3.3f};
    for (uint16_t control : {kPcDouble, kPcSingle}) {
        cpu.x87_control = control;
        const Fpu fpu{control == kPcSingle};
        const float period = 3.7f;
        const GuestVa g = reverse_group({Command(0xC02, 52).vec(16, a).vec(32, b).f32(48, period)});
        const GuestVa c = particle(g, 1, pos, {}, 5);
        run(g, c, true);
        const float q = static_cast<float>(fpu.r(double(period) / guest_load<float>(kTurn)));
        const float arg = static_cast<float>(fpu.r(5.0 / q));
        const double units = guest_load<float>(kAngleScale);
        const auto half = [&](bool cosine) {
            const uint32_t angle = static_cast<uint32_t>(static_cast<int32_t>(std::trunc(fpu.r(double(arg) * units))));
            const uint32_t k = (angle & 0x1FC) >> 2;
            double v = cosine ? ((angle & 0x200) ? -double(table(k)) : table(127 - k))
                              : ((angle & 0x200) ? table(127 - k) : table(k));
            if (angle & 0x400) v = -v;
            return static_cast<float>(fpu.r(v / q));
        };
        const float s = half(false), co = half(true);
        Vec3 expected = pos;
        for (int i = 0; i < 3; ++i) expected[i] = static_cast<float>(fpu.r(double(expected[i]) - fpu.r(double(a[i]) * s)));
        for (int i = 0; i < 3; ++i) expected[i] = static_cast<float>(fpu.r(double(expected[i]) - fpu.r(double(b[i]) * co)));
        EXPECT_EQ(get_vec(c), expected) << control;
        EXPECT_NE(expected, pos);
    }
    for (float period : {0.0f, -1.0f, std::nanf("")}) {
        const GuestVa g = reverse_group({Command(0xC02, 52).vec(16, a).vec(32, b).f32(48, period)});
        const GuestVa c = particle(g, 1, pos, {}, 5);
        run(g, c, true);
        EXPECT_EQ(get_vec(c), pos) << period;
    }
}

// Through the group tick: a negative age marks the particle and runs nothing; the program runs at
// every period of the age; a period of 0 runs no program (the title divides by it).
TEST_F(EffectReverseTest, ReverseKindProgramRunsAtItsPeriod) {
    const GuestVa g = reverse_group({Command(0xB10, 20).f32(16, 1)}, 3);
    const GuestVa young = particle(g, 1, {}, {}, -1);
    const GuestVa p = particle(g, 1, {}, {}, 0);
    std::vector<float> sizes;
    for (int t = 0; t < 7; ++t) {
        call_guest_v(gva::UpdateEffectGroup, {g, 1});
        sizes.push_back(f(p + kChildSize));
    }
    EXPECT_EQ(sizes, (std::vector<float>{-1, -1, -1, -2, -2, -2, -3}));  // ages 0, 3 and 6
    EXPECT_EQ(chain(g), (std::vector<GuestVa>{p}));
    EXPECT_EQ(f(young + kChildSize), 0.0f);

    const GuestVa h = reverse_group({Command(0xB10, 20).f32(16, 1)}, 0);
    const GuestVa q = particle(h, 1, {}, {}, 0);
    call_guest_v(gva::UpdateEffectGroup, {h, 3});
    EXPECT_EQ(f(q + kChildSize), 0.0f);
    EXPECT_EQ(load16(q + kChildAge), 3u);
    // A kind without an entry is marked.
    put_kind_table(kDefaultKindFuncs + kKindFuncBytes * 9, {{gva::ReverseKindProgram, gva::ReverseKindProgram}});
    particle(h, 9, {}, {}, 0);
    call_guest_v(gva::UpdateEffectGroup, {h, 1});
    EXPECT_EQ(chain(h), (std::vector<GuestVa>{q}));
}
}  // namespace
