/*
 * Runs the guest routines PlayStrikeSound and PlayEventCue and checks which plays and picks they
 * make for a kind, in which order and with which argument words. The fixture records the calls,
 * made() reduces that record to comparable Made values, and the case tables spell out the expected
 * ones through small builder functions. Random answers are queued before a run, so a case fixes
 * the branch it takes. The call record and guest memory are shared between cases, so the loops
 * clear calls, and the event tests also rewrite the words they check.
 */
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(RandomChance256, 0x0CA820)

using namespace cuefix;

namespace {

// Floats are passed as raw 32-bit words, so expected levels and delays are compared bit for bit:
// 1.13f becomes 0x3F90A3D7.
uint32_t f32w(float v) { return std::bit_cast<uint32_t>(v); }
constexpr uint32_t kAny = 0xFFFF;

// A call of the plays and picks: the routine and its leading argument words.
struct Made {
    GuestVa va;
    std::vector<uint32_t> args;
    bool operator==(const Made&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Made& m) {
        out << std::hex << "0x" << m.va << "(";
        for (const uint32_t a : m.args) out << " 0x" << a;
        return out << " )" << std::dec;
    }
};
Made sfx(uint32_t id, uint32_t priority) { return {gva::PlaySfx, {id, kAny, priority, 1}}; }
Made pick(GuestVa list, float delay, uint32_t priority) { return {gva::PickRandomCue, {list, f32w(delay), priority}}; }
Made scaled(GuestVa list, float delay, uint32_t priority, float factor) {
    return {gva::PickRandomCueWithLevel, {list, f32w(delay), priority, f32w(factor)}};
}
Made from(GuestVa lists) { return {gva::PickRandomCueFromLists, {lists, 0, 50}}; }

class EventSoundsTest : public SoundCuesTest {
protected:
    // The first factor is an eight-byte double, so the float at 0x23F050 follows it directly.
    static constexpr GuestVa kTouchFactorAt = 0x23F048, kKind16FactorAt = 0x23F050, kClearedWord = 0x3B42B4;
    static constexpr double kTouchFactor = 0.8;
    static constexpr float kKind16Factor = 0.7f;
    void SetUp() override {
        SoundCuesTest::SetUp();
        screen_sounds_ready();
        write_cue_constants();
        storef64(kTouchFactorAt, kTouchFactor);
        storef32(kKind16FactorAt, kKind16Factor);
    }
    // The plays and picks made, with as many argument words as each routine takes.
    std::vector<Made> made() const {
        std::vector<Made> out;
        for (const Call& c : calls) {
            // n stays 0 for a routine that is neither a play nor a pick, and that call is dropped.
            // Chance draws and rand calls therefore never show in a comparison and are checked
            // separately.
            unsigned n = 0;
            if (c.va == gva::PlaySfx || c.va == gva::PickRandomCueWithLevel) n = 4;
            if (c.va == gva::PlayCue) n = 5;
            if (c.va == gva::PickRandomCue || c.va == gva::PickRandomCueFromLists) n = 3;
            if (n != 0) out.push_back({c.va, std::vector<uint32_t>(c.arg.begin(), c.arg.begin() + n)});
        }
        return out;
    }
};

TEST_F(EventSoundsTest, StrikeSoundByKind) {
    // The product is formed in double and narrowed once; rounding the factor to float first could
    // change the last bit.
    const uint32_t scaled_level = f32w(static_cast<float>(default_setting_level() * kTouchFactor));
    struct Case {
        uint32_t kind;
        Made play;
    };
    // Any kind tried other than 3 and 2, even 0xFFFFFFFF, falls to sound 5167 at the scaled level.
    const Case cases[] = {{3, sfx(5236, 15)},
                          {2, sfx(5171, 15)},
                          {0, {gva::PlayCue, {5167, kAny, 50, scaled_level, 1}}},
                          {1, {gva::PlayCue, {5167, kAny, 50, scaled_level, 1}}},
                          {4, {gva::PlayCue, {5167, kAny, 50, scaled_level, 1}}},
                          {0xFFFFFFFFu, {gva::PlayCue, {5167, kAny, 50, scaled_level, 1}}}};
    for (const Case& c : cases) {
        calls.clear();
        const uint32_t instance = call_guest(gva::PlayStrikeSound, {c.kind});
        EXPECT_EQ(made(), std::vector<Made>{c.play}) << c.kind;
        ASSERT_FALSE(calls.empty());
        // The play has to be the last recorded call, because its answer is the instance the
        // routine hands back.
        EXPECT_EQ(instance, calls.back().answer) << c.kind;
        EXPECT_NE(instance, 0u);
    }
    refuse_plays = true;
    EXPECT_EQ(call_guest(gva::PlayStrikeSound, {0}), 0u);
}

// The fifteen kinds with a sound or lines of their own, in the order the routine tests them.
TEST_F(EventSoundsTest, KindsWithSoundsOrLinesOfTheirOwn) {
    // This factor is a float in guest memory and is widened before the product; 0.7f as a double
    // is not exactly 0.7.
    const uint32_t kind16_level = f32w(static_cast<float>(default_setting_level() * static_cast<double>(kKind16Factor)));
    struct Case {
        uint32_t kind, word_h;
        // Answers for the chance draws. Kind 8 with a 1 adds a pick after its sound, with a 0 the
        // sound stands alone.
        std::initializer_list<uint32_t> chances;
        std::vector<Made> made;
    };
    const Case cases[] = {
        {4, 0, {}, {scaled(0x25278C, 0.0f, 50, 1.13f)}},
        {16, 0, {}, {{gva::PlayCue, {5260, kAny, 12, kind16_level, 1}}}},
        {18, 0, {}, {sfx(5237, 10)}},
        {18, 1, {}, {}},
        {19, 0, {}, {sfx(5260, 10)}},
        {17, 0, {}, {sfx(5238, 10)}},
        {5, 0, {}, {sfx(5167, 10)}},
        {7, 0, {}, {pick(0x255DC0, 0.0f, 50), sfx(5167, 50)}},
        {9, 0, {}, {pick(0x255ED8, 0.0f, 50), sfx(5171, 14)}},
        {15, 0, {}, {pick(0x254FAC, 0.0f, 75)}},
        {8, 0, {1}, {sfx(5167, 10), pick(0x255FDC, 0.0f, 50)}},
        {8, 0, {0}, {sfx(5167, 10)}},
        {12, 0, {}, {sfx(5209, 10)}},
        {11, 0, {}, {sfx(5208, 10)}},
        {13, 0, {}, {scaled(0x252748, 0.1f, 25, 1.0f), scaled(0x2527E8, 0.0f, 50, 1.1f)}},
        {14, 0, {}, {sfx(5171, 14)}},
        {10, 0, {}, {scaled(0x252748, 0.1f, 25, 1.02f), scaled(0x2527B8, 0.0f, 25, 1.12f)}},
    };
    static_assert(std::bit_cast<uint32_t>(1.13f) == 0x3F90A3D7 && std::bit_cast<uint32_t>(1.02f) == 0x3F828F5C &&
                  std::bit_cast<uint32_t>(1.1f) == 0x3F8CCCCD && std::bit_cast<uint32_t>(1.12f) == 0x3F8F5C29 &&
                  std::bit_cast<uint32_t>(0.1f) == 0x3DCCCCCD);
    for (const Case& c : cases) {
        calls.clear();
        flow.word_h = c.word_h;
        // 5.0 is a mark: the default branch sets this word to 0, so a surviving 5.0 shows that the
        // kind never got there. The gate is put at 0.0, where that branch would re-arm it.
        storef32(kClearedWord, 5.0f);
        storef32(kEventCueGateWord, 0.0f);
        queue_chances(c.chances);
        call_guest_v(gva::PlayEventCue, {c.kind});
        EXPECT_EQ(made(), c.made) << c.kind;
        // An answer left over would mean fewer draws than the case assumes.
        EXPECT_TRUE(chance_answers.empty()) << c.kind;
        EXPECT_EQ(loadf32(kClearedWord), 5.0f) << c.kind;
        EXPECT_EQ(loadf32(kEventCueGateWord), 0.0f) << c.kind;
        EXPECT_EQ(count(gva::CrtRand), 0u) << c.kind;
    }
    // The loop clears the calls each time, so this looks at the last case only, kind 10.
    const auto chance = calls_of(gva::RandomChance256);
    EXPECT_TRUE(chance.empty());
    calls.clear();
    queue_chances({1});
    call_guest_v(gva::PlayEventCue, {8});
    ASSERT_EQ(count(gva::RandomChance256), 1u);
    EXPECT_EQ(calls_of(gva::RandomChance256)[0].arg[0], 77u);
}

// The other kinds: the murmur, then with the gate at or below its threshold (or NaN) at most one
// line and the gate re-armed to (rand & 3) + the base (10 here).
TEST_F(EventSoundsTest, TheDefaultBranchGatesItsLines) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const Made murmur = pick(0x25253C, 0.0f, 50);
    struct Case {
        const char* what;
        uint32_t kind;
        float gate;
        // Bit 0x4000 is what counts: 0x3FFF sets all the bits below it and still leads to no draw.
        uint32_t zone;
        std::initializer_list<uint32_t> chances;
        std::vector<Made> lines;  // after the murmur
        // Re-arming does not depend on a line being played, as kinds 0 and 20 show.
        bool rearmed;
    };
    const Case cases[] = {
        {"gate above: the murmur alone", 1, 0.5f, 0x4000, {}, {}, false},
        {"kind 1 at the threshold", 1, 0.0f, 0, {}, {from(0x2B9FBC)}, true},
        {"kind 2 below it", 2, -3.0f, 0, {}, {pick(0x256608, 0.0f, 50)}, true},
        {"kind 3 with a NaN gate", 3, kNaN, 0, {}, {pick(0x2566A8, 0.0f, 50)}, true},
        {"near the goal on the coin", 3, 0.0f, 0x4000, {1}, {from(0x2B9FD4)}, true},
        {"near the goal, the coin lost: by kind", 1, 0.0f, 0x4000, {0}, {from(0x2B9FBC)}, true},
        {"kind 6: only the coin can add a line", 6, 0.0f, 0x4000, {1}, {from(0x2B9FD4)}, true},
        {"kind 6 without the zone bit", 6, 0.0f, 0x3FFF, {}, {}, true},
        {"kind 0", 0, 0.0f, 0, {}, {}, true},
        {"kind 20", 20, 0.0f, 0, {}, {}, true},
    };
    for (const Case& c : cases) {
        calls.clear();
        storef32(kClearedWord, 5.0f);
        storef32(kEventCueGateWord, c.gate);
        store32(kZoneWord, c.zone);
        queue_chances(c.chances);
        // The low two bits of 0x7FFF1236 are 2, so the gate becomes 2 + 10 = 12. The high bits are
        // set so that a missing mask would show.
        if (c.rearmed) queue_rand({0x7FFF1236u});
        call_guest_v(gva::PlayEventCue, {c.kind});
        std::vector<Made> expected{murmur};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(made(), expected) << c.what;
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        // This word is cleared even when the gate stays closed.
        EXPECT_EQ(loadf32(kClearedWord), 0.0f) << c.what;
        for (const Call& r : calls_of(gva::RandomChance256)) EXPECT_EQ(r.arg[0], 128u) << c.what;
        if (c.rearmed) {
            EXPECT_EQ(loadf32(kEventCueGateWord), 12.0f) << c.what;
        } else {
            // NaN never equals itself and would fail here, but the NaN case is re-armed and takes
            // the other branch.
            EXPECT_EQ(loadf32(kEventCueGateWord), c.gate) << c.what;
            EXPECT_EQ(count(gva::CrtRand), 0u) << c.what;
        }
    }
}

}  // namespace
