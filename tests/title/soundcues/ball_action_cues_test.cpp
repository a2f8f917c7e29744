/*
 * Checks which cue lines two guest routines request for a ball action and for a player action, and
 * what they do to the cue state. Each row sets the state words, queues the answers for the random
 * draws, makes one guest call and compares the recorded requests in order. Queued answers must be
 * used up exactly, so a row fixes the number of draws as well as their effect. Words are filled
 * with marker values beforehand, so that a word left alone can be told from one written.
 */
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/soundcues/soundcues_names.h"

using namespace cuefix;

namespace {

// kNone is also the value a reset leaves in the owner and event words; kUntouched is a filler that
// no expected result uses.
constexpr uint32_t kNone = 0xFFFFFFFFu, kUntouched = 0x77u;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class BallActionCuesTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        // Runs after the base SetUp and gives each test a state in which play is open; the rows
        // then change only what they need.
        open_play_ready();
    }
    // The expected form of a plain random pick, in the order in which the fixture records it:
    // routine, list, delay, priority.
    static CueRequest pick(GuestVa list, float delay, uint32_t priority) { return {gva::PickRandomCue, list, delay, priority}; }
};

// The marks and the priority-80 requests dropped on every call; in situation 15 and the
// shoot-out nothing else; short of the forward third the action's line alone; else the
// classification by the last event and the class and kind, and the first line rule that applies.
TEST_F(BallActionCuesTest, BallActionClassifiesAndDrawsALineByZone) {
    // The chances are the answers to the draws in order, so {0, 1} means the first chance fails
    // and the second succeeds. The rows with times 10.0 and 10.5 sit on either side of the quick
    // line's limit, and the NaN row shows that an unordered time does not count as quick.
    struct Case {
        const char* what;
        uint32_t situation, period, kind, action_class, event_kind, zone;
        float elapsed0;
        std::initializer_list<uint32_t> chances;
        std::vector<CueRequest> lines;  // after the action's line
        uint32_t classification;
    };
    const Case cases[] = {
        {"situation 15", 15, 0, 15, 2, 5, 0x10, 50.0f, {}, {}, kUntouched},
        {"shoot-out", 3, 4, 15, 2, 5, 0x10, 50.0f, {}, {}, kUntouched},
        {"short of the forward third", 3, 0, 15, 2, 5, 0x40000 | 0x20000, 0.0f, {}, {}, kUntouched},
        {"a quick line before any zone rule", 3, 0, 15, 2, 1, 0x20000 | 0x10, 10.0f, {}, {pick(0x255790, 0.0f, 60)}, 2},
        {"the attacking third", 3, 0, 19, 2, 1, 0x20000 | 0x10, 10.5f, {}, {pick(0x255840, 0.0f, 59)}, 2},
        {"central, after a kind-5 event, the 179 chance", 3, 0, 12, 3, 5, 0x10, 50.0f, {1}, {pick(0x25587C, 0.0f, 59)}, 4},
        {"central, after a kind-5 event, then the 205 chance", 3, 0, 12, 3, 5, 0x10, 50.0f, {0, 1},
         {pick(0x2557D4, 0.0f, 59)}, 4},
        {"central, a cross: no 179 draw", 3, 0, 12, 2, 1, 0x10, 50.0f, {0}, {pick(0x2558C8, 0.0f, 59)}, 1},
        {"far strip, the 169 chance; class 3 with kind 19", 3, 0, 19, 3, 1, 0x10000, 50.0f, {1},
         {pick(0x2558C8, 0.0f, 59)}, 0},
        {"far strip without it; class 2, another kind", 3, 0, 3, 2, kNone, 0x10000, 50.0f, {0}, {pick(0x2557D4, 0.0f, 59)}, 3},
        {"no zone rule, a NaN time", 3, 0, 7, 2, 1, 0, kNaN, {}, {pick(0x2558C8, 0.0f, 59)}, 3},
    };
    for (const Case& c : cases) {
        // All the state is written again for each row, because the call before may have reset the
        // zone, the event and the time.
        scene.situation = c.situation;
        scene.period = c.period;
        // Going from 0x1C1 to 0x81 clears 0x100 and 0x40 and keeps 0x80 and 1, so the check shows
        // both the marks dropped and the ones left.
        store32(kCueFlagsWord, 0x1C1);
        store32(kZoneWord, c.zone);
        store32(kLastEventKindWord, c.event_kind);
        store32(kLastActionClassWord, kUntouched);
        store32(kActionZoneWord, kUntouched);
        store32(kLastBallActionWord, kUntouched);
        store32(kZoneOwnerWord, 9);
        storef32(elapsed_at(0), c.elapsed0);
        queue_chances(c.chances);
        calls.clear();
        call_guest_v(gva::PlayBallActionCues, {c.kind, c.action_class});
        EXPECT_EQ(load32(kCueFlagsWord), 0x81u) << c.what;
        // The cancel is expected once in every row, the quiet ones included, so it has to come
        // before any early exit.
        const std::vector<Call> cancels = calls_of(gva::CancelCueRequestsOfPriority);
        ASSERT_EQ(cancels.size(), 1u) << c.what;
        EXPECT_EQ(cancels[0].arg[0], 80u) << c.what;
        // An answer left over would mean that a draw was skipped.
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        // In the quiet rows and the one short of the third this is the filler, since no
        // classification is made there.
        EXPECT_EQ(load32(kLastBallActionWord), c.classification) << c.what;
        const bool quiet = c.situation == 15 || c.period == 4;
        // Bit 0x40000 marks the ball as short of the forward third. Its row also sets 0x20000 with
        // a time of 0, which would otherwise bring the quick line, so the early exit is what keeps
        // that line out.
        const bool short_of_third = !quiet && (c.zone & 0x40000) != 0;
        if (quiet) {
            EXPECT_TRUE(requests().empty()) << c.what;
            EXPECT_EQ(count(gva::UpdateBallZoneFlags), 0u) << c.what;
            EXPECT_EQ(count(gva::ResetBallZoneState), 0u) << c.what;
            EXPECT_EQ(load32(kLastActionClassWord), kUntouched) << c.what;
            EXPECT_EQ(load32(kActionZoneWord), kUntouched) << c.what;
            EXPECT_EQ(load32(kZoneOwnerWord), 9u) << c.what;
            EXPECT_EQ(load32(kLastEventKindWord), c.event_kind) << c.what;
            continue;
        }
        // The action's own line comes first at priority 50, ahead of any zone line, so the order
        // of requests is checked too.
        std::vector<CueRequest> lines{pick(0x25278C, 0.0f, 50)};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(requests(), lines) << c.what;
        EXPECT_EQ(load32(kLastActionClassWord), c.action_class) << c.what;
        EXPECT_EQ(load32(kActionZoneWord), c.zone) << c.what;
        // The zone state is reset even when the ball is short of the third, while the owner and
        // the last event are cleared only beyond it.
        EXPECT_EQ(count(gva::ResetBallZoneState), 1u) << c.what;
        if (short_of_third) {
            EXPECT_EQ(load32(kZoneOwnerWord), 9u) << c.what;
            EXPECT_EQ(load32(kLastEventKindWord), c.event_kind) << c.what;
            EXPECT_EQ(load32(elapsed_at(0)), std::bit_cast<uint32_t>(c.elapsed0)) << c.what;
        } else {
            EXPECT_EQ(load32(kZoneOwnerWord), kNone) << c.what;
            EXPECT_EQ(load32(kLastEventKindWord), kNone) << c.what;
            EXPECT_EQ(loadf32(elapsed_at(0)), 0.0f) << c.what;
        }
    }
}

// The family's lines on every call; while countdown 6 runs, or for the actions above 7, nothing
// more; else the action's line, its second line and the countdown re-armed to the base plus a
// draw of 0..7.
TEST_F(BallActionCuesTest, PlayerActionAQueuesTheFamilyAndThePacedActionLines) {
    // rearmed says whether the call gets past countdown 6 and the action limit. In chances the
    // first answer picks between the action's special line and its fallback, and the second, for
    // actions that draw again, picks the second line: action 5 with {0, 1} falls back to 0x256C7C
    // and then takes 0x256DE4.
    struct Case {
        const char* what;
        uint32_t action, family;
        float countdown6;
        std::initializer_list<uint32_t> chances;
        bool rearmed;
        std::vector<CueRequest> lines;  // after the family's
    };
    // Action 4's fallback goes through another routine, which chooses from a run of lists instead
    // of from one.
    const CueRequest from_lists{gva::PickRandomCueFromLists, 0x2B9FC8, 0.5f, 55};
    const Case cases[] = {
        {"family 2, countdown running", 0, 2, 1.0f, {}, false, {}},
        {"action 9 with the countdown run down", 9, 0, 0.0f, {}, false, {}},
        {"action 0: no draw", 0, 1, -1.0f, {}, true, {pick(0x256F8C, 0.5f, 55)}},
        {"action 1", 1, 0, 0.0f, {}, true, {pick(0x256FE0, 0.5f, 55)}},
        {"a NaN countdown lets it through", 0, 0, kNaN, {}, true, {pick(0x256F8C, 0.5f, 55)}},
        {"action 5, both chances", 5, 0, 0.0f, {1, 1}, true, {pick(0x25757C, 0.5f, 55), pick(0x256DE4, 0.55f, 55)}},
        {"action 3: one draw, no second line", 3, 0, 0.0f, {1}, true, {pick(0x2575E8, 0.5f, 55)}},
        {"action 4 falls back to the run of lists", 4, 0, 0.0f, {0}, true, {from_lists, pick(0x256E8C, 0.55f, 55)}},
        {"action 6 falls back", 6, 0, 0.0f, {0, 0}, true, {pick(0x256D90, 0.5f, 55), pick(0x256E8C, 0.55f, 55)}},
        {"action 5 falls back", 5, 0, 0.0f, {0, 1}, true, {pick(0x256C7C, 0.5f, 55), pick(0x256DE4, 0.55f, 55)}},
        {"action 7 falls back", 7, 0, 0.0f, {0, 0}, true, {pick(0x256EEC, 0.5f, 55), pick(0x256E8C, 0.55f, 55)}},
        {"action 2, the chance line", 2, 0, 0.0f, {1, 0}, true, {pick(0x2575E8, 0.5f, 55), pick(0x256E8C, 0.55f, 55)}},
    };
    for (const Case& c : cases) {
        // Above zero the countdown blocks the action's lines; zero, a negative value and NaN let
        // them through.
        storef32(countdown_at(6), c.countdown6);
        queue_chances(c.chances);
        // A random answer is queued only where a re-arm is expected, so an unused one would show
        // below as left over.
        if (c.rearmed) queue_rand({0x1F5});
        calls.clear();
        call_guest_v(gva::CuePlayerActionA, {c.action, c.family});
        // Family 2 gets two lines where the families 0 and 1 get one, and they come before any
        // action line.
        std::vector<CueRequest> lines = c.family == 2
                                            ? std::vector<CueRequest>{pick(0x25278C, 0.0f, 55), pick(0x25256C, 0.0f, 50)}
                                            : std::vector<CueRequest>{pick(0x2527E8, 0.0f, 55)};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        EXPECT_EQ(requests(), lines) << c.what;
        EXPECT_TRUE(chance_answers.empty() && rand_answers.empty()) << c.what;
        // The draw keeps the low three bits of 0x1F5, which are 5, and adds them to a base of 8,
        // giving 13. A row without a re-arm compares the bits, so the countdown must be exactly as
        // it was set.
        if (c.rearmed)
            EXPECT_EQ(loadf32(countdown_at(6)), 13.0f) << c.what;
        else
            EXPECT_EQ(load32(countdown_at(6)), std::bit_cast<uint32_t>(c.countdown6)) << c.what;
    }
}

}  // namespace
