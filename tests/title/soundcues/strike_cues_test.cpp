/*
 * Runs the routine PlayBallStrikeCues once for each table row and compares what it played, asked
 * for and wrote with that row. A pass first puts the scene, the guest words, the timers and the
 * player record into a known state, then queues the chance answers, clears the recorded calls and
 * makes the call. The sound is checked apart from the lines, which must match as an ordered list
 * with the crowd's stir in front. Rows share the fixture's state, so an input that varies has to
 * be set again in each pass.
 */
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;
// A NaN fails every ordered comparison, so the rows using it pin the side a branch falls to: no
// line for the countdown, no quick repeat for the elapsed time, the short line for the flight.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class StrikeCuesTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        open_play_ready();
    }
    // Builds an expected line request; the defaults fit the rows except for kind 1's priority of
    // 73 and the second lines delayed by 0.1.
    static CueRequest pick(GuestVa list, float delay = 0.0f, uint32_t priority = 75) {
        return {gva::PickRandomCue, list, delay, priority};
    }
};

// The strike's sound by ball mode and kind, the strike words reset, the crowd's stir unless the
// ball action left the ball short of the forward third, then outside situation 15 and the
// shoot-out the kind's lines and the zone words reset.
TEST_F(StrikeCuesTest, StrikeSoundsAndDrawsTheKindsLines) {
    struct Case {
        const char* what;
        uint32_t ball_mode, kind, copy, situation, period, phase;
        float countdown14, elapsed5, y, length;
        uint32_t action_class;
        // Answers to the chance draws in the order they are made, 1 for a hit. The list only views
        // the array behind its braces, which lives as long as the cases table; a Case copied out
        // beyond that would dangle.
        std::initializer_list<uint32_t> chances;
        std::optional<uint32_t> sound;
        std::vector<CueRequest> lines;  // after the crowd's stir
        float countdown14_after, elapsed5_after;
    };
    // Ball mode 16 decides the sound ahead of the kind: 5248 for kinds 0 and 1 alike. Otherwise
    // kind 1 gives 5167, kinds 2 and 3 give 5168 and kind 0 none. In the flight rows the first
    // answer is 0, so the 51 chance misses and the path goes on: class 16 with {0, 0, 1} misses
    // the 25 chance too, wins the coin and asks for 0x254F44, then 0x255050 with delay 0.1.
    const Case cases[] = {
        {"ball mode 16 sounds for kind 0", 16, 0, 0, 3, 0, 4, 9.0f, 9.0f, 1.0f, 0.0f, 0, {}, 5248, {pick(0x254FAC)}, 9.0f, 9.0f},
        {"kind 0 in phase 4: no sound, the contact line", 0, 0, 0, 3, 0, 4, 9.0f, 9.0f, 1.0f, 0.0f, 0, {}, {},
         {pick(0x254FAC)}, 9.0f, 9.0f},
        {"kind 0 in phase 3 alike", 0, 0, 0, 3, 0, 3, 9.0f, 9.0f, 1.0f, 0.0f, 0, {}, {}, {pick(0x254FAC)}, 9.0f, 9.0f},
        {"kind 1 below the zero", 0, 1, 0, 3, 0, 4, -0.5f, 9.0f, 1.0f, 0.0f, 0, {}, 5167, {pick(0x255180, 0.0f, 73)}, 5.0f,
         9.0f},
        {"kind 1 at the zero: no line", 0, 1, 0, 3, 0, 4, 0.0f, 9.0f, 1.0f, 0.0f, 0, {}, 5167, {}, 0.0f, 9.0f},
        {"kind 1 with a NaN countdown: no line", 16, 1, 0, 3, 0, 4, kNaN, 9.0f, 1.0f, 0.0f, 0, {}, 5248, {}, kNaN, 9.0f},
        {"situation 15", 0, 2, 0, 15, 0, 4, -1.0f, 0.0f, 1.0f, 0.0f, 0, {}, 5168, {}, -1.0f, 0.0f},
        {"shoot-out, short of the third: no stir", 0, 1, 0x40000, 3, 4, 4, -1.0f, 0.0f, 1.0f, 0.0f, 0, {}, 5167, {}, -1.0f,
         0.0f},
        {"kind 3 sounds as 2: the quick repeat", 0, 3, 0x40000, 3, 0, 4, 9.0f, 3.5f, 1.0f, 0.0f, 0, {}, 5168,
         {pick(0x2550E8)}, 9.0f, 5.0f},
        {"short of the third, the 192 chance", 0, 2, 0x40000, 3, 0, 4, 9.0f, 4.0f, 1.0f, 0.0f, 0, {1}, 5168,
         {pick(0x25249C), pick(0x255014), pick(0x255314, 0.1f)}, 9.0f, 4.0f},
        {"short of the third, without it", 0, 2, 0x40000, 3, 0, 4, 9.0f, 4.0f, 1.0f, 0.0f, 0, {0}, 5168,
         {pick(0x25249C), pick(0x255314, 0.1f)}, 9.0f, 4.0f},
        {"the 51 chance, y level", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.0f, 0.0f, 3, {1}, 5168, {pick(0x255014)}, 9.0f, 0.0f},
        {"the 51 chance, y level, class 16", 0, 2, 0, 3, 0, 4, 9.0f, kNaN, 0.0f, 0.0f, 16, {1}, 5168, {pick(0x254F44)}, 9.0f,
         0.0f},
        {"the 51 chance, y not level", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.5f, 0.0f, 3, {1}, 5168, {pick(0x254F44)}, 9.0f, 0.0f},
        {"the 51 chance, y below level", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, -0.5f, 0.0f, 3, {1}, 5168, {pick(0x254F44)}, 9.0f,
         0.0f},
        {"flight, class 16, the 25 chance", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.0f, 9.0f, 16, {0, 1}, 5168,
         {pick(0x254F44), pick(0x254EEC, 0.1f)}, 9.0f, 0.0f},
        {"flight, class 16, the coin", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.0f, 9.0f, 16, {0, 0, 1}, 5168,
         {pick(0x254F44), pick(0x255050, 0.1f)}, 9.0f, 0.0f},
        {"flight, class 16, neither", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.0f, 9.0f, 16, {0, 0, 0}, 5168,
         {pick(0x254F44), pick(0x255744, 0.1f)}, 9.0f, 0.0f},
        {"flight, y level, the coin", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.0f, 9.0f, 3, {0, 1}, 5168,
         {pick(0x255014), pick(0x254EEC, 0.1f)}, 9.0f, 0.0f},
        {"flight, y level, no coin", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.0f, 9.0f, 3, {0, 0}, 5168,
         {pick(0x254F44), pick(0x254EEC, 0.1f)}, 9.0f, 0.0f},
        {"a short flight at the limit", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.5f, 2.0f, 3, {0}, 5168,
         {pick(0x254F44), pick(0x254EEC, 0.1f)}, 9.0f, 0.0f},
        {"a NaN flight counts as short", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.5f, kNaN, 3, {0}, 5168,
         {pick(0x254F44), pick(0x254EEC, 0.1f)}, 9.0f, 0.0f},
        {"a long flight", 0, 2, 0, 3, 0, 4, 9.0f, 6.0f, 0.5f, 2.5f, 3, {0}, 5168, {pick(0x254F44), pick(0x255134, 0.1f)},
         9.0f, 0.0f},
    };
    const GuestVa rec = player_record(4);
    for (const Case& c : cases) {
        open_play.ball_mode = c.ball_mode;
        open_play.flight_length = c.length;
        // Values the flight check below cannot match, so a vector left by an earlier row does not
        // pass for a new one.
        open_play.flight = {-1.0f, -1.0f, -1.0f};
        scene.situation = c.situation;
        scene.period = c.period;
        scene.phase = c.phase;
        store32(kActionZoneWord, c.copy);
        store32(kLastActionClassWord, c.action_class);
        storef32(countdown_at(14), c.countdown14);
        storef32(elapsed_at(5), c.elapsed5);
        storef32(countdown_at(9), 1.0f);
        // 5 is neither 0 nor kNone, so a reset the routine skipped would show.
        for (const GuestVa w : {kRunClassWord, kSideRunWord, kLastEventTailWord, kLastEventKindWord}) store32(w, 5);
        storef32(rec + 284, 30.0f);
        storef32(rec + 288, c.y);
        storef32(rec + 292, -40.0f);
        queue_chances(c.chances);
        calls.clear();
        call_guest_v(gva::PlayBallStrikeCues, {rec, c.kind});
        const std::vector<Call> sounds = calls_of(gva::PlaySfx);
        // Ends the test on a mismatch, because sounds[0] below needs an element to read.
        ASSERT_EQ(sounds.size(), c.sound ? 1u : 0u) << c.what;
        if (c.sound) {
            EXPECT_EQ(sounds[0].arg[0], *c.sound) << c.what;
            EXPECT_EQ(sounds[0].arg[1], 0xFFFFu) << c.what;
            EXPECT_EQ(sounds[0].arg[2], 60u) << c.what;
            EXPECT_EQ(sounds[0].arg[3], 1u) << c.what;
        }
        std::vector<CueRequest> lines;
        // Bit 0x40000 of the zone word marks the ball short of the forward third and keeps the
        // stir away. With the bit clear it is expected even for kind 0 and in situation 15, so the
        // rows leave it out of their lines.
        if ((c.copy & 0x40000) == 0) lines.push_back({gva::PickRandomCueWithLevel, 0x252478, 0.0f, 75});
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(requests(), lines) << c.what;
        // An answer left over means the routine took a path with fewer draws than the row
        // describes.
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        EXPECT_EQ(loadf32(countdown_at(9)), 11.0f) << c.what;
        EXPECT_EQ(load32(kRunClassWord), 0u) << c.what;
        EXPECT_EQ(load32(kSideRunWord), 0u) << c.what;
        EXPECT_EQ(load32(kLastEventTailWord), 0u) << c.what;
        EXPECT_EQ(load32(kLastEventKindWord), kNone) << c.what;
        // Compared by bits because a NaN never equals itself and the NaN countdown must come back
        // unchanged. For kind 1, -0.5 restarts the countdown at 5.0 while exactly 0.0 leaves it
        // alone.
        EXPECT_EQ(load32(countdown_at(14)), std::bit_cast<uint32_t>(c.countdown14_after)) << c.what;
        EXPECT_EQ(load32(elapsed_at(5)), std::bit_cast<uint32_t>(c.elapsed5_after)) << c.what;
        const bool quiet = c.situation == 15 || c.period == 4;
        EXPECT_EQ(count(gva::ResetBallZoneState), quiet ? 0u : 1u) << c.what;
        // Only paths that ask for the length have a vector to check. Its y is 0 even where the
        // record's is 0.5. The true length of (30, 0, -40) is 50; the rows script 2.0, 2.5 or 9.0
        // instead to reach either side of the limit.
        if (count(gva::Vec3Length) != 0) {
            EXPECT_EQ(open_play.flight, (std::array<float, 3>{30.0f, 0.0f, -40.0f})) << c.what;
        }
    }
}

}  // namespace
