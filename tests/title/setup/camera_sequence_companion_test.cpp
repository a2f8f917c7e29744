// The five shots' companion effect task on a task under the flow tests' frames: the interval and
// its carried-over counter, the points in order, mirroring and scatter, and the starters chosen by
// the next point through the title's table.
#include <bit>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effect_trigger_names.h"
#include "title/setup/camera_sequence_names.h"

GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(GetBallState, 0x097C2B)

namespace {
using namespace camera_sequence;

constexpr GuestVa kInterval = 0x2B78BC, kScatterStep = 0x232130, kStarterTable = 0x135EB7;

class CompanionEffect : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        store32(kEffectFrames, 0);
        store32(kInterval, 1);
        guest_store<float>(kScatterStep, 10.0f);
        guest_store<float>(0x2311D8, 0.0f);
        guest_store<float>(0x231228, -1.0f);
        // The table as the title's image holds it: the starters of points 0 to 4.
        const GuestVa starters[5] = {gva::StartEffect27At, gva::StartEffect28At, gva::StartEffect26At, gva::StartEffect25At,
                                     gva::StartEffect29At};
        for (uint32_t n = 0; n < 5; ++n) store32(kStarterTable + 4 * n, starters[n]);
        ball = place(16);
        log.fake(gva::GetMatchSituation, [this](const CallLog::Call&) { return frame_number() < leave_at ? 19u : 3u; });
        log.fake(gva::GetBallState, [this](const CallLog::Call&) {
            guest_store<float>(ball, ball_x);
            return ball;
        });
        log.fake(gva::CrtRand, [this](const CallLog::Call&) {
            const uint32_t r = rands.empty() ? 0 : rands.front();
            if (!rands.empty()) rands.pop_front();
            return r;
        });
        const std::pair<GuestVa, int> ids[6] = {{gva::StartEffect24At, 24}, {gva::StartEffect25At, 25},
                                                {gva::StartEffect26At, 26}, {gva::StartEffect27At, 27},
                                                {gva::StartEffect28At, 28}, {gva::StartEffect29At, 29}};
        for (const auto& [va, id] : ids)
            log.fake(va, [this, id](const CallLog::Call& c) {
                fired.push_back({id, std::bit_cast<float>(c.arg[0]), std::bit_cast<float>(c.arg[1]),
                                 std::bit_cast<float>(c.arg[2]), frame_number()});
                return 0u;
            });
    }
    // Frames until the task is gone, at most `limit`.
    int run(int limit) {
        create_task(17, [] { task_call(gva::CompanionEffectTask, {}); });
        for (int f = 0; f < limit; ++f) {
            frame();
            if (count() == 0) return frame_number();
        }
        return -1;
    }
    struct Fired {
        int id;
        float x, y, z;
        int frame;
        bool operator==(const Fired&) const = default;
    };
    GuestVa ball = 0;
    float ball_x = 500.0f;
    int leave_at = 100000;
    std::deque<uint32_t> rands;
    std::vector<Fired> fired;
};

TEST_F(CompanionEffect, IntervalOneFiresEveryFrameAlongThePointsWithTheNextPointsStarter) {
    leave_at = 9;  // passes in frames 1 to 8
    rands = {0, 1, 7, 4, 5, 0, 0, 3};  // scatter steps 0, 1, 2, 4, 0, 0, 0, 3
    EXPECT_EQ(run(20), 10);
    EXPECT_EQ(fired, (std::vector<Fired>{{28, 1800, 50, -324, 1},
                                         {26, 1800, 50, -206, 2},
                                         {25, 1800, 50, 20, 3},
                                         {29, 1800, 50, -68, 4},
                                         {24, 1800, 50, 108, 5},
                                         {24, 1800, 50, 216, 6},
                                         {27, 1800, 50, 324, 7},
                                         {28, 1800, 50, -294, 8}}));
    EXPECT_EQ(load32(kEffectFrames), 0u);
}

TEST_F(CompanionEffect, TheBallAtTheOtherEndMirrorsOnlyTheX) {
    ball_x = -1.0f;
    leave_at = 3;
    rands = {2, 0};
    run(10);
    EXPECT_EQ(fired, (std::vector<Fired>{{28, -1800, 50, -304, 1}, {26, -1800, 50, -216, 2}}));
}

TEST_F(CompanionEffect, TheCounterCarriesOverBetweenRunsWhileThePointsStartAgain) {
    store32(kInterval, 5);
    leave_at = 4;  // three passes: the counter at 3
    run(10);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(load32(kEffectFrames), 3u);
    leave_at = frame_number() + 4;
    const int start = frame_number();
    run(10);
    ASSERT_EQ(fired.size(), 1u);  // two frames into the second run, at point 0
    EXPECT_EQ(fired[0], (Fired{28, 1800, 50, -324, start + 2}));

    // Outside situation 19 the run returns at once with the counter kept; an interval of 0
    // fires nothing.
    fired.clear();
    const uint32_t kept = load32(kEffectFrames);
    run(10);
    EXPECT_EQ(load32(kEffectFrames), kept);
    store32(kInterval, 0), store32(kEffectFrames, 0);
    leave_at = frame_number() + 10;
    run(20);
    EXPECT_TRUE(fired.empty());
    EXPECT_GE(load32(kEffectFrames), 9u);
}
}  // namespace
