/*
 * Checks when two guest routines ask for cues: PlayEndOfHalfCues near the end of a half and
 * PlayMatchClockCues for the forward box and a big lead. A test sets the clocks, the goal margin
 * and the arming bits in the cue flags word, makes one call, and compares the recorded cue
 * requests and the flags left behind. It also counts the clock reads, since a routine must not
 * look at a clock before its conditions call for it.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/soundcues/soundcues_fixture.h"
#include "title/soundcues/soundcues_names.h"

GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)
GUEST_EXTERN(UnpackAddedTime, 0x0EA37E)

using namespace cuefix;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

class ClockCuesTest : public SoundCuesTest {
protected:
    void SetUp() override {
        SoundCuesTest::SetUp();
        cue_driver_ready();
        goal_and_clock_fakes();
    }
    static CueRequest pick(GuestVa list, uint32_t priority) { return {gva::PickRandomCue, list, 0.0f, priority}; }
    // The arguments beside the cue number are the same for each queued added-time cue, so a change
    // in one of them fails all those rows.
    static CueRequest queue(uint32_t cue) { return {gva::QueueCueRequest, cue, 0.1f, 80, kNone, 0.0f, 3}; }
};

// Each path at most once per arming, spending its bit even when it says nothing; the added-time
// clock read only late in a half.
TEST_F(ClockCuesTest, TheEndOfHalfCuesFollowTheClocksAndTheirBits) {
    // In the flags, 0x20 arms the path from 80:00, 0x10 the late path and 0x1 the added-time cue.
    // At 86:00 with 0x11 the late path spends 0x10 and leaves 0x1 for 90:00. The seconds of the
    // added time matter: 2:10 picks from list 0x2545B4, 2:30 from list 0x254584, and 2:55 counts
    // as 3 and queues cue 5139.
    struct Case {
        const char* what;
        uint32_t period;
        std::array<uint32_t, 2> clock, added;
        uint32_t flags;
        std::array<int32_t, 2> score;
        // Kept by hand equal to the difference of the two scores, whichever side leads: 6-1 and
        // 1-6 both go with 5.
        int32_t margin;
        std::vector<uint32_t> chances;
        std::vector<CueRequest> requests;
        uint32_t flags_after;
        bool reads_added;
    } cases[] = {
        {"period 0 at 44:59: nothing read", 0, {44, 59}, {3, 0}, 0x31, {6, 0}, 6, {}, {}, 0x31, false},
        {"period 1 at 80:00, 6-1", 1, {80, 0}, {0, 0}, 0x20, {6, 1}, 5, {}, {pick(0x254DF0, 80)}, 0, true},
        {"period 1 at 80:00, 1-6", 1, {80, 0}, {0, 0}, 0x20, {1, 6}, 5, {}, {pick(0x254DF0, 80)}, 0, true},
        {"period 1 at 80:00, 5-1: only the bit spent", 1, {80, 0}, {0, 0}, 0x31, {5, 1}, 4, {}, {}, 0x11, true},
        {"period 1 at 79:59 with 0x20: not yet", 1, {79, 59}, {0, 0}, 0x20, {6, 0}, 6, {}, {}, 0x20, false},
        {"period 1 at 86:00, margin 1: the late path, the last minute waits", 1, {86, 0}, {3, 0}, 0x11, {2, 1}, 1, {},
         {pick(0x254E34, 80)}, 0x1, true},
        {"the late path, margin 2 on the chance", 1, {86, 0}, {3, 0}, 0x11, {3, 1}, 2, {1}, {pick(0x254DAC, 80)}, 0x1, true},
        {"the late path, margin 2 off the chance", 1, {86, 0}, {3, 0}, 0x11, {3, 1}, 2, {0}, {}, 0x1, true},
        {"period 1 at 84:00: neither late nor the last minute", 1, {84, 0}, {3, 0}, 0x11, {3, 1}, 2, {}, {}, 0x11, true},
        {"period 1 at 90:00, added 2:30", 1, {90, 0}, {2, 30}, 0x1, {0, 0}, 0, {}, {pick(0x254584, 80)}, 0, true},
        {"added 2:10 is two minutes", 1, {91, 0}, {2, 10}, 0x1, {0, 0}, 0, {}, {pick(0x2545B4, 80)}, 0, true},
        {"added 2:55 counts as 3", 1, {90, 0}, {2, 55}, 0x1, {0, 0}, 0, {}, {queue(5139)}, 0, true},
        {"added 4:05", 1, {90, 0}, {4, 5}, 0x1, {0, 0}, 0, {}, {queue(5141)}, 0, true},
        {"added 5:05", 1, {90, 0}, {5, 5}, 0x1, {0, 0}, 0, {}, {queue(5138)}, 0, true},
        {"added 1:59: nothing, the bit spent", 1, {90, 0}, {1, 59}, 0x1, {0, 0}, 0, {}, {}, 0, true},
        {"added 5:50 counts as 6: nothing", 1, {90, 0}, {5, 50}, 0x1, {0, 0}, 0, {}, {}, 0, true},
        {"period 0 at 45:00, added 3:00", 0, {45, 0}, {3, 0}, 0x1, {0, 0}, 0, {}, {queue(5139)}, 0, true},
        {"period 2: nothing read", 2, {95, 0}, {3, 0}, 0x31, {6, 0}, 6, {}, {}, 0x31, false},
        {"period 3: nothing read", 3, {120, 0}, {3, 0}, 0x31, {6, 0}, 6, {}, {}, 0x31, false},
    };
    for (const Case& c : cases) {
        scene.period = c.period;
        flow.clock = c.clock;
        flow.added = c.added;
        flow.score = c.score;
        store32(kCueFlagsWord, c.flags);
        store32(kGoalMarginWord, static_cast<uint32_t>(c.margin));
        chance_answers.assign(c.chances.begin(), c.chances.end());
        calls.clear();
        call_guest_v(gva::PlayEndOfHalfCues, {});
        EXPECT_EQ(requests(), c.requests) << c.what;
        EXPECT_EQ(load32(kCueFlagsWord), c.flags_after) << c.what;
        EXPECT_EQ(count(gva::UnpackAddedTime), c.reads_added ? 1u : 0u) << c.what;
        // An answer left over means the chance was not drawn; the two late-path rows with margin 2
        // each supply one.
        EXPECT_TRUE(chance_answers.empty()) << c.what;
        // Where the added time is not read, the scores must stay unread too; the other rows make
        // no claim about them.
        if (!c.reads_added) {
            EXPECT_EQ(count(gva::GetSideScore), 0u) << c.what;
        }
    }
}

// The forward-box cue whenever the ball is there; the big-lead cue from minute 75 with a margin
// above 2 while armed, spending the arming; the clock read only while armed.
TEST_F(ClockCuesTest, TheMatchClockCuesQueueTheBoxAndTheBigLead) {
    // Here 0x200 is the arming bit and 0x40 the forward box in the zone word. The 0x201 row must
    // end at 0x1: the big-lead cue clears its own bit and leaves the other.
    struct Case {
        const char* what;
        uint32_t zone, flags;
        std::array<uint32_t, 2> clock;
        int32_t margin;
        std::vector<CueRequest> requests;
        uint32_t flags_after;
        bool reads_clock;
    } cases[] = {
        {"the forward box", 0x40, 0, {80, 0}, 5, {pick(0x25699C, 50)}, 0, false},
        {"another zone, not armed", 0x80, 0, {80, 0}, 5, {}, 0, false},
        {"armed at 75:00 with margin 3", 0, 0x201, {75, 0}, 3, {pick(0x256950, 50)}, 0x1, true},
        {"armed at 74:59", 0, 0x200, {74, 59}, 3, {}, 0x200, true},
        {"armed with margin 2", 0, 0x200, {88, 0}, 2, {}, 0x200, true},
        {"both in one call", 0x40, 0x200, {80, 0}, 4, {pick(0x25699C, 50), pick(0x256950, 50)}, 0, true},
    };
    for (const Case& c : cases) {
        store32(kZoneWord, c.zone);
        store32(kCueFlagsWord, c.flags);
        // Set even where it must not be read: the unarmed rows have 80:00 and margin 5, enough for
        // the big-lead cue, so only the missing bit holds it back.
        flow.clock = c.clock;
        store32(kGoalMarginWord, static_cast<uint32_t>(c.margin));
        calls.clear();
        call_guest_v(gva::PlayMatchClockCues, {0});
        EXPECT_EQ(requests(), c.requests) << c.what;
        EXPECT_EQ(load32(kCueFlagsWord), c.flags_after) << c.what;
        EXPECT_EQ(count(gva::UnpackFlowStamp), c.reads_clock ? 1u : 0u) << c.what;
    }
}

}  // namespace
