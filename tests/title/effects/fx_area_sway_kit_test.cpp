#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_area_sway_rows.h"
#include "tests/title/effects/fx_model_fixture.h"

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_model::Words;

namespace {
constexpr uint32_t kVelX = kChildVel, kVelY = kChildVel + 4, kPosX = kChildPos, kPosY = kChildPos + 4,
                   kPosZ = kChildPos + 8;
constexpr double kSpread = 0.0625, kSine = 0.1;
constexpr float kCosine = -0.5f;
constexpr GuestVa kStrip = 0x2314C0;

// One copy of the kit: its members and their title data.
struct Copy {
    GuestVa start, step, turn_start, turn_step;
    GuestVa vel_x, vel_y, lift, colour;                // kind 0's start
    GuestVa rate, sway_x, sway_y, sway_z;             // kind 0's step (with vel_x, vel_y)
    int32_t limit;
    GuestVa turn_vel_x, turn_vel_y, add_x, add_z, turn_colour;  // kind 2's start
    GuestVa turn_sway_x, turn_sway_y, turn_sway_z;            // kind 2's step
    int32_t turn_limit;
};
const Copy kCopies[] = {
    {gva::FxFrameSwayStart_11ADB0, gva::FxFrameSwayStep_11AE26, gva::FxFrameSwayTurnStart_11AFE1,
     gva::FxFrameSwayTurnStep_11B083, 0x23ED20, 0x23EE58, 0x23ECB0, 0x2365D0, 0x23ED58, 0x23ECB4, 0x23ECB0, 0x23EE48,
     700, 0x231F68, 0x23EDF4, 0x23ECB0, 0x23EE48, 0x236618, 0x23ECB0, 0x23EE5C, 0x23EE48, 500},
    {gva::FxFrameSwayStart_11B25B, gva::FxFrameSwayStep_11B2D1, gva::FxFrameSwayTurnStart_11B48C,
     gva::FxFrameSwayTurnStep_11B52E, 0x23ED20, 0x23ED44, 0x23EE60, 0x236660, 0x23EE68, 0x23EE48, 0x23EE60, 0x23EE64,
     800, 0x23EE70, 0x23EC7C, 0x23EE6C, 0x23EDA8, 0x2366A8, 0x23EE6C, 0x23EE74, 0x23EDA8, 800},
};

class FxAreaSwayKitTest : public FxRecordModelTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        kit_services();
        put_floats({0x23ED20, 0x23EE58, 0x23ECB0, 0x23ED58, 0x23ECB4, 0x23EE48, 0x23EE5C, 0x231F68, 0x23EDF4, 0x231F74,
                    0x23128C, 0x2313EC, 0x23ED44, 0x23EE60, 0x23EE68, 0x23EE64, 0x23EE70, 0x23EC7C, 0x23EE6C, 0x23EDA8,
                    0x23EE74});
        for (const GuestVa w : {0x2365D0u, 0x2365D4u, 0x236618u, 0x23661Cu, 0x236660u, 0x236664u, 0x2366A8u, 0x2366ACu})
            store32(w, table_word(w, 0));
        for (const GuestVa t : {0x2365D8u, 0x236620u, 0x236668u, 0x2366B0u}) put_bytes(t, 61);
        script_spread({kSpread});
        script_sin_cos({{kSine, kCosine}});
        script_chance({1});
        cpu.x87_control = GetParam() ? kPcSingle : kPcDouble;
    }
    static void sway_model(int32_t a, GuestVa rate, GuestVa ax, GuestVa ay, GuestVa az, unsigned cos_axes, Words& r,
                           std::vector<Want>& w) {
        sway_call(a, rate, {ax, ay, az}, cos_axes, kSine, kCosine, r, w);
    }
    // Kind 0's step on the model; `pool_dry` when the take at 10 finds no record.
    static void frame_step(const Copy& m, GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
        if (a & 1) return;
        set_word(r, kChildFrame, kStrip + 16 * static_cast<uint32_t>((a / 4) & 7));
        add(r, kVelX, m.vel_x);
        add(r, kVelY, m.vel_y);
        sway_model(a, m.rate, m.sway_x, m.sway_y, m.sway_z, 2, r, w);
        if (below_floor(r)) {
            w.push_back(floor_copy(o, 1, r));
            end_at(o, 0, 0, r, w);
            return;
        }
        if (a == 10) {
            w.push_back(chance(50.0f));
            w.push_back(take(o, 2, r));
        }
        end_at(o, a, m.limit, r, w);
    }
    static void turn_step(const Copy& m, GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
        if (a & 1) return;
        set_word(r, kChildFrame, kStrip + 16 * static_cast<uint32_t>((a / 4) & 7));
        add(r, kVelX, m.turn_vel_x);
        add(r, kVelY, m.turn_vel_y);
        sway_model(a, 0x23ED58, m.turn_sway_x, m.turn_sway_y, m.turn_sway_z, 1 | 4, r, w);
        if (below_floor(r)) {
            w.push_back(floor_copy(o, 3, r));
            end_at(o, 0, 0, r, w);
            return;
        }
        end_at(o, a, m.turn_limit, r, w);
    }
};

// Both copies from one table. Kind 0: record 0 at the start, the velocity adds, the height add,
// colour and the spin from a spread of 12.0 about F[0x231F74]; its step on even ages: record
// (age / 4) & 7 (0 at 2, 1 at 4 and 6, 7 at 28 and 30, 0 at 32), the adds, the sway x by s, y by
// k, z by s; one 50 percent chance of a kind-2 copy at 10; the end at 700 or 800. Kind 2: the turn
// by a spread of 1.5708, the sway with the cosine on x and z; the end at 500 or 800.
TEST_P(FxAreaSwayKitTest, BothCopiesDriftSwayAndEndAtTheirAges) {
    for (const Copy& m : kCopies) {
        SCOPED_TRACE(testing::Message() << std::hex << m.start);
        const GuestVa c = spark();
        guest_store<float>(c + kPosY, 5000.0f);  // far above the floor for the whole life
        expect_life(
            c, m.start,
            [&m](GuestVa, int32_t, Words& r, std::vector<Want>& w) {
                set_word(r, kChildFrame, kStrip);
                add(r, kVelX, m.vel_x);
                add(r, kVelY, m.vel_y);
                add(r, kPosY, m.lift);
                set_word(r, kChildColour, load32(m.colour));
                w.push_back(spread(12.0f));
                spin(r, kSpread, 0x231F74);
            },
            m.step, [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) { frame_step(m, o, a, r, w); },
            m.limit);
        const GuestVa k = spark();
        guest_store<float>(k + kPosY, 5000.0f);
        expect_life(
            k, m.turn_start,
            [&m](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                set_word(r, kChildFrame, kStrip);
                add(r, kVelX, m.turn_vel_x);
                add(r, kVelY, m.turn_vel_y);
                add(r, kPosX, m.add_x);
                add(r, kPosZ, m.add_z);
                set_word(r, kChildColour, load32(m.turn_colour));
                w.push_back(spread(1.5708f));
                w.push_back(turn(o, static_cast<float>(kSpread), r));
                w.push_back(spread(12.0f));
                spin(r, kSpread, 0x23128C);
            },
            m.turn_step, [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) { turn_step(m, o, a, r, w); },
            m.turn_limit);
    }
    for (const auto& [age, record] : std::initializer_list<std::pair<int16_t, uint32_t>>{
             {2, 0}, {4, 1}, {6, 1}, {28, 7}, {30, 7}, {32, 0}}) {
        const GuestVa c = spark(age);
        run(gva::FxFrameSwayStep_11AE26, c);
        EXPECT_EQ(load32(c + kChildFrame), kStrip + 16 * record) << age;
    }
}

// The floor: below it at an odd age nothing happens, at the next even age the floor copy (kind 1
// for kind 0, kind 3 for kind 2) at -12.0 and the mark; at age 10 below the floor no chance is
// drawn; with a dry pool the chance at 10 is drawn all the same; exactly at -12.0 is not below.
TEST_P(FxAreaSwayKitTest, TheFloorCopiesAndTheChanceAtTen) {
    script_sin_cos({{0, 0}});  // no sway: the height stays where the test puts it
    for (const Copy& m : kCopies) {
        SCOPED_TRACE(testing::Message() << std::hex << m.step);
        for (const auto& [va, limit] : {std::pair{m.step, 12}, std::pair{m.turn_step, 12}}) {
            const GuestVa c = spark(11);
            guest_store<float>(c + kPosY, -12.5f);
            const std::vector<uint32_t> before = record_words(c);
            run(va, c);
            EXPECT_EQ(record_words(c), before);
            store16(c + kChildAge, static_cast<uint16_t>(limit));
            const size_t from = calls().size();
            run(va, c);
            const std::vector<Want> made = made_by(va, from);
            ASSERT_EQ(made.size(), 3u);
            EXPECT_EQ(made[1].va, gva::TakePoolObjectEx);
            EXPECT_EQ(made[1].args, (std::vector<uint32_t>{c, va == m.step ? 1u : 3u, f32_bits(-12.0f)}));
            EXPECT_EQ(made[2].va, gva::SetPoolObjectFlag38);
        }
        GuestVa c = spark(10);
        guest_store<float>(c + kPosY, -12.5f);
        size_t from = calls().size();
        run(m.step, c);
        EXPECT_TRUE(calls_of(gva::ChancePercent, from).empty());
        EXPECT_TRUE(marked(c));
        c = spark(10);
        guest_store<float>(c + kPosY, -12.0f);
        const GuestVa head = load32(kChildFreeHead);
        store32(kChildFreeHead, 0);
        from = calls().size();
        run(m.step, c);
        EXPECT_EQ(calls_of(gva::ChancePercent, from).size(), 1u);
        EXPECT_FALSE(marked(c));
        store32(kChildFreeHead, head);
    }
}

// Kinds 1 and 3 of both copies: colour, zero velocity and spin 0, keeping the source's record,
// size and angle; the alpha of the even ages 2 to 60, the removal at 60 after that age's alpha.
// And the spin's truncation: a product of -3.7 stores -3.
TEST_P(FxAreaSwayKitTest, TheFloorKindsFadeAndTheSpinTruncates) {
    const struct {
        GuestVa start, step, colour, alphas;
    } members[] = {{gva::FxColourHaltStart_11AF79, gva::FxEvenAlphaTableStep_11AFA2, 0x2365D4, 0x2365D8},
                   {gva::FxColourHaltStart_11B18C, gva::FxEvenAlphaTableStep_11B1B5, 0x23661C, 0x236620},
                   {gva::FxColourHaltStart_11B424, gva::FxEvenAlphaTableStep_11B44D, 0x236664, 0x236668},
                   {gva::FxColourHaltStart_11B637, gva::FxEvenAlphaTableStep_11B660, 0x2366AC, 0x2366B0}};
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.start);
        expect_life(
            spark(), m.start,
            [&m](GuestVa o, int32_t, Words& r, std::vector<Want>& w) {
                set_word(r, kChildColour, load32(m.colour));
                w.push_back(zero(o + kChildVel));
                for (uint32_t i = 0; i < 16; i += 4) set_word(r, kChildVel + i, 0);
                r.at(kChildAngle / 4) &= 0xFFFF;  // spin 0, the angle kept
            },
            m.step,
            [&m](GuestVa o, int32_t a, Words& r, std::vector<Want>& w) {
                if (a & 1) return;
                alpha(r, m.alphas, a);
                end_at(o, a, 60, r, w);
            },
            60);
    }
    guest_store<float>(0x2313EC, 2.0f);
    guest_store<float>(0x231F74, -1.0f);
    script_spread({-0.85});
    const GuestVa c = spark();
    run(gva::FxFrameSwayStart_11ADB0, c);
    EXPECT_EQ(load16(c + kChildAngleStep), 0xFFFDu);
}

INSTANTIATE_TEST_SUITE_P(PrecisionControl, FxAreaSwayKitTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "Single" : "Double"; });
}  // namespace
