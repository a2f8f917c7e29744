/*
 * Checks how a voice's final level, pan and pitch ratio are combined from the factors of its bank,
 * its instance and itself. The tests write the factors into guest memory, and apply() runs
 * SndVoiceApplyParams with the three setters faked, so what they receive is the combined result.
 * Levels and ratios multiply, while pans add. A second group of bank and instance factors counts
 * only when the voice's flags ask for it. The last test covers the accessors of the bank's
 * factors.
 */
#include <random>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_play_fixture.h"

using namespace snd;

namespace {
constexpr GuestVa kInst = kScratch + 0x1000, kVoice = kScratch + 0x1200;

// One set of factors, stored in the guest as three consecutive floats. The neutral values are 1, 0
// and 1, since pan is added and the other two multiply.
struct Group {
    float level, pan, ratio;
};

class SoundVoiceParamsTest : public SoundPlayTest {
protected:
    void SetUp() override {
        SoundPlayTest::SetUp();
        test_guest_clear(kInst, kInstBytes);
        test_guest_clear(kVoice, 248);
        for (GuestVa routine : {gva::SndVoiceSetVolume, gva::SndVoiceSetPan, gva::SndVoiceSetPitch}) {
            // At entry esp points at the return address, so the voice is at +4 and the value at
            // +8. The routine is captured by copy, which lets one body serve all three setters.
            fakes.push_back(std::make_unique<ScopedFake>(routine, [this, routine] {
                sets.push_back({routine, load32(cpu.esp + 4), loadf32(cpu.esp + 8)});
                answer_eax(0);
                ret();
            }));
        }
        put(kBank + kBankLevelA, {1, 0, 1});
        put(kBank + kBankLevelB, {1, 0, 1});
    }
    static void put(GuestVa at, Group g) {
        storef32(at, g.level);
        storef32(at + 4, g.pan);
        storef32(at + 8, g.ratio);
    }
    // Level, pan and ratio the voice got, in the order volume, pan, pitch (checked).
    Group apply(GuestVa inst) {
        sets.clear();
        call_guest_v(gva::SndVoiceApplyParams, {kBank, inst, kVoice});
        EXPECT_EQ(sets.size(), 3u);
        // The expectation alone does not leave the function, and the reads below would run past
        // the end of a shorter list.
        if (sets.size() != 3) return {};
        const GuestVa order[] = {gva::SndVoiceSetVolume, gva::SndVoiceSetPan, gva::SndVoiceSetPitch};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(sets[i].routine, order[i]);
            EXPECT_EQ(sets[i].voice, kVoice);
        }
        return {static_cast<float>(sets[0].value), static_cast<float>(sets[1].value), static_cast<float>(sets[2].value)};
    }
    struct Set {
        GuestVa routine, voice;
        double value;
    };
    std::vector<Set> sets;
};

TEST_F(SoundVoiceParamsTest, NeutralBankAndInstanceLeaveTheVoicesOwnValues) {
    put(kInst + kInstLevelA, {1, 0, 1});
    put(kVoice + kVoiceLevel, {0.5f, 0.25f, 2.0f});
    const Group g = apply(kInst);
    EXPECT_EQ(g.level, 0.5f);
    EXPECT_EQ(g.pan, 0.25f);
    EXPECT_EQ(g.ratio, 2.0f);
}

TEST_F(SoundVoiceParamsTest, TheSecondGroupCountsOnlyForVoicesThatTakeIt) {
    put(kInst + kInstLevelA, {0.5f, 0.1f, 1.5f});
    put(kInst + kInstLevelB, {0.25f, 0.2f, 2.0f});
    put(kBank + kBankLevelB, {0.5f, -0.5f, 4.0f});
    put(kVoice + kVoiceLevel, {0.5f, 0.25f, 2.0f});
    Group g = apply(kInst);
    // Bank 1 * instance 0.5 * voice 0.5 = 0.25, and 1 * 1.5 * 2 = 3; the second groups are already
    // written but are ignored until the flag is set.
    EXPECT_EQ(g.level, 0.25f);
    EXPECT_EQ(g.ratio, 3.0f);
    store32(kVoice + kVoiceFlags, kVoiceSecondGroup);
    g = apply(kInst);
    // The first result is multiplied by the second pair: 0.25 * (0.5 * 0.25) = 0.03125, and for
    // the ratio 3 * (4 * 2) = 24.
    EXPECT_EQ(g.level, 0.25f * 0.125f);
    EXPECT_EQ(g.ratio, 24.0f);
    // Without an instance only the bank's factors and the voice's count.
    put(kBank + kBankLevelA, {0.5f, 0.5f, 0.5f});
    g = apply(0);
    EXPECT_EQ(g.level, 0.5f * 0.5f * 0.5f);
    EXPECT_EQ(g.pan, static_cast<float>(0.5f + 0.25f - 0.5f));
    EXPECT_EQ(g.ratio, 0.5f * 2.0f * 4.0f);
}

// Random factors against the routine's grouping, rounded as the x87 does under each precision
// control: (bank x instance) x voice, then (bank x instance) x level for the second group.
TEST_F(SoundVoiceParamsTest, RoundingFollowsTheGroupingUnderBothPrecisions) {
    // The fixed seed gives the engine the same sequence on each run, so a mismatch can be
    // repeated.
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> d(-3.0f, 3.0f);
    store32(kVoice + kVoiceFlags, kVoiceSecondGroup);
    for (uint16_t control : {0x027F, 0x007F}) {
        const bool single = control == 0x007F;
        const auto r = [single](double x) { return single ? static_cast<double>(static_cast<float>(x)) : x; };
        for (int n = 0; n < 200; ++n) {
            float v[15];
            for (float& x : v) x = d(gen);
            put(kBank + kBankLevelA, {v[0], v[1], v[2]});
            put(kBank + kBankLevelB, {v[3], v[4], v[5]});
            put(kInst + kInstLevelA, {v[6], v[7], v[8]});
            put(kInst + kInstLevelB, {v[9], v[10], v[11]});
            put(kVoice + kVoiceLevel, {v[12], v[13], v[14]});
            cpu.x87_control = control;
            const Group g = apply(kInst);
            // The first stage is cut to a float under either control before the second group is
            // applied; carrying it on in double could change the last bit in the 0x027F pass.
            const float level = static_cast<float>(r(r(double(v[0]) * v[6]) * v[12]));
            const float pan = static_cast<float>(r(r(double(v[1]) + v[7]) + v[13]));
            const float ratio = static_cast<float>(r(r(double(v[2]) * v[8]) * v[14]));
            // Compared as bit patterns, so a rounding difference of one bit or a zero of the wrong
            // sign fails.
            EXPECT_EQ(f32_bits(g.level), f32_bits(static_cast<float>(r(r(double(v[3]) * v[9]) * level))));
            EXPECT_EQ(f32_bits(g.pan), f32_bits(static_cast<float>(r(r(double(v[4]) + v[10]) + pan))));
            EXPECT_EQ(f32_bits(g.ratio), f32_bits(static_cast<float>(r(r(double(v[5]) * v[11]) * ratio))));
        }
    }
}

TEST_F(SoundVoiceParamsTest, FactorAccessorsMoveWordsUnconverted) {
    const GuestVa setters[] = {gva::SndBankSetField464, gva::SndBankSetField468, gva::SndBankSetField472,
                               gva::SndBankSetField476, gva::SndBankSetField480, gva::SndBankSetField484};
    const GuestVa getters[] = {gva::ObjGetFloat464,     gva::SndBankGetField468, gva::SndBankGetField472,
                               gva::SndBankGetField476, gva::SndBankGetField480, gva::SndBankGetField484};
    // The stored words are quiet NaN patterns with a different low part for each field, which
    // shows that a setter copies the bits untouched and that each one reaches its own offset.
    for (uint32_t i = 0; i < 6; ++i) {
        call_guest(setters[i], {kBank, 0x7FC00000u + i});
        EXPECT_EQ(load32(kBank + kBankLevelA + 4 * i), 0x7FC00000u + i) << i;
        storef32(kBank + kBankLevelA + 4 * i, 1.5f + i);
        EXPECT_EQ(call_guest_f(getters[i], {kBank}), 1.5 + i) << i;
    }
    EXPECT_TRUE(sets.empty()) << "nothing re-applied";
    EXPECT_EQ(call_guest_f(0x0DC72E, {kBank}), 1.5) << "ObjGetFloat464's second entry";
    store32(kBank + kBankBufferBytes, 123456);
    EXPECT_EQ(call_guest(gva::SndBankGetBufferBytes, {kBank}), 123456u);
}
}  // namespace
