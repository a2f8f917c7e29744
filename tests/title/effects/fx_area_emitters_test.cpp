#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_model_fixture.h"

GUEST_EXTERN(FxAreaRateEmit, 0x119FAC)
GUEST_EXTERN(FxPairSpreadEmit, 0x11A211)
GUEST_EXTERN(FxAreaScatterEmit, 0x11A720)
GUEST_EXTERN(FxRingScatterEmit, 0x11AB10)
GUEST_EXTERN(FxAreaSingleEmit, 0x11AD49)
GUEST_EXTERN(FxAreaTrailEmit, 0x11C6EC)
GUEST_EXTERN(FxRateRectEmit, 0x11CB7E)

using namespace effects;
using namespace effects_test;
using fx_model::Want;
using fx_test::burst_point;
using fx_model::Words;

namespace {
constexpr uint32_t kMarker = 0x13572468;

class FxAreaEmittersTest : public FxRecordModelTest {
protected:
    void SetUp() override {
        FxRecordModelTest::SetUp();
        kit_services();
        put_burst_matrix();
    }
    // The record the next take will hand out, its colour and record words marked so that what an
    // emitter leaves of them shows.
    static GuestVa next_free() {
        const GuestVa c = load32(kChildFreeHead);
        store32(c + kChildColour, kMarker);
        store32(c + kChildFrame, kMarker + 1);
        return c;
    }
    size_t takes_since(size_t from) const { return calls_of(gva::TakePoolObjectOrSteal, from).size(); }
    static Vec3 title_vec(GuestVa a) { return {tf(a), tf(a + 4), tf(a + 8)}; }
    static Vec3 sum(const Vec3& a, const Vec3& b) {
        return {static_cast<float>(x87(double{a[0]} + b[0])), static_cast<float>(x87(double{a[1]} + b[1])),
                static_cast<float>(x87(double{a[2]} + b[2]))};
    }
};

// The two rate emitters with rate 0.25 and threshold 1.0: the area emitter pays the threshold
// (from 0: frames 4, 8, 12; from 2.5: frames 1, 2, 3, 6, 10), the strip kit's sets the carry to 0
// (from 2.5: frames 1, 5, 9); exactly the threshold emits and leaves 0; NaN never emits (and
// stays); a refused take has paid (the area emitter) or lost its emission (the strip kit's).
TEST_F(FxAreaEmittersTest, TheRateEmittersPayOrResetTheirCarry) {
    guest_store<float>(0x231AB4, 0.25f);
    guest_store<float>(0x23120C, 0.25f);
    guest_store<float>(0x2311C8, 1.0f);
    const struct {
        GuestVa va;
        float start;
        std::vector<unsigned> frames;
    } cases[] = {{gva::FxAreaRateEmit, 0.0f, {4, 8, 12}},
                 {gva::FxAreaRateEmit, 2.5f, {1, 2, 3, 6, 10}},
                 {gva::FxRateRectEmit, 2.5f, {1, 5, 9}},
                 {gva::FxRateRectEmit, 0.0f, {4, 8, 12}}};
    for (const auto& cs : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << cs.va << std::dec << " from " << cs.start);
        const GuestVa g = emitter_group({0, 0, 0}, 0);
        guest_store<float>(g + kGroupCarry, cs.start);
        std::vector<unsigned> emitted;
        for (unsigned f = 1; f <= 12; ++f) {
            const size_t before = calls().size();
            run(cs.va, g);
            const size_t n = takes_since(before);
            ASSERT_LE(n, 1u);
            if (n == 1) emitted.push_back(f);
        }
        EXPECT_EQ(emitted, cs.frames);
    }
    for (const GuestVa va : {gva::FxAreaRateEmit, gva::FxRateRectEmit}) {
        SCOPED_TRACE(testing::Message() << std::hex << va);
        const GuestVa g = emitter_group({0, 0, 0}, 0);
        guest_store<float>(g + kGroupCarry, 0.75f);
        size_t before = calls().size();
        run(va, g);
        EXPECT_EQ(takes_since(before), 1u);
        EXPECT_EQ(load32(g + kGroupCarry), 0u);
        guest_store<float>(g + kGroupCarry, std::numeric_limits<float>::quiet_NaN());
        before = calls().size();
        for (int i = 0; i < 5; ++i) run(va, g);
        EXPECT_EQ(takes_since(before), 0u);
        EXPECT_TRUE(std::isnan(f(g + kGroupCarry)));
        // A refused take: the carry is spent all the same (paid down from 2.25, or reset).
        const GuestVa head = load32(kChildFreeHead);
        store32(kChildFreeHead, 0);
        guest_store<float>(g + kGroupCarry, 2.0f);
        run(va, g);
        EXPECT_EQ(f(g + kGroupCarry), va == gva::FxAreaRateEmit ? 1.25f : 0.0f);
        store32(kChildFreeHead, head);
    }
}

// The area rate emitter's child: (spread 1000, 250, spread 1000), x drawn first, whatever the
// group's place; the velocity words bit for bit, kind 0, size 5.0, colour and record as the pool
// object held them. The strip kit's: x spread 100 then z spread 120, y 0, the group's position
// and then the title offset added, through the group's matrix when it has one.
TEST_F(FxAreaEmittersTest, TheRateEmittersPlaceTheirChildren) {
    guest_store<float>(0x231AB4, 1.0f);
    guest_store<float>(0x23120C, 1.0f);
    guest_store<float>(0x2311C8, 1.0f);
    for (uint32_t i = 0; i < 3; ++i) store32(0x23614C + 4 * i, 0x7FC00001 + i);  // NaN words pass bit for bit
    put_floats({0x236F1C, 0x236F20, 0x236F24, 0x236F2C, 0x236F30, 0x236F34});
    script_spread({3.5, -7.25});

    GuestVa g = emitter_group({40, 50, 60}, 0);
    GuestVa c = next_free();
    size_t before = calls().size();
    run(gva::FxAreaRateEmit, g);
    EXPECT_EQ(get_vec(c + kChildPos), (Vec3{3.5f, 250.0f, -7.25f}));
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(load32(c + kChildVel + 4 * i), 0x7FC00001 + i);
    EXPECT_EQ(load8(c + kChildKind), 0u);
    EXPECT_EQ(f(c + kChildSize), 5.0f);
    EXPECT_EQ(load32(c + kChildColour), kMarker);
    EXPECT_EQ(load32(c + kChildFrame), kMarker + 1);
    std::vector<Want> spreads = made_by(gva::FxAreaRateEmit, before);
    ASSERT_EQ(spreads.size(), 3u);  // the take and two spreads
    EXPECT_EQ(spreads[1].args.at(0), f32_bits(1000.0f));
    EXPECT_EQ(spreads[2].args.at(0), f32_bits(1000.0f));

    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        script_spread({3.5, -7.25});
        g = emitter_group({40, 50, 60}, matrix);
        c = next_free();
        before = calls().size();
        run(gva::FxRateRectEmit, g);
        const std::vector<Want> made = made_by(gva::FxRateRectEmit, before);
        ASSERT_GE(made.size(), 4u);
        EXPECT_EQ(made[0].va, gva::GetEffectPos);
        EXPECT_EQ(made[2].args.at(0), f32_bits(100.0f));
        EXPECT_EQ(made[3].args.at(0), f32_bits(120.0f));
        const Vec3 at = sum(sum({3.5f, 0, -7.25f}, {40, 50, 60}), title_vec(0x236F1C));
        EXPECT_EQ(get_vec(c + kChildPos), matrix != 0 ? burst_point(at) : at);
        const Vec3 v = title_vec(0x236F2C);
        EXPECT_EQ(get_vec(c + kChildVel), (matrix != 0 ? Vec3{2 * v[0], 2 * v[1], 2 * v[2]} : v));
        EXPECT_EQ(made.back().va, matrix != 0 ? gva::TransformEffectPos : gva::RandomSpread);
        EXPECT_EQ(load8(c + kChildKind), 0u);
        EXPECT_EQ(load32(c + kChildColour), kMarker);
        EXPECT_EQ(load32(c + kChildFrame), kMarker + 1);
    }
}

// The pair emitter: two children a call at (spread 250, 0, 0) + the group's position + the title
// offset, the velocity words, through the matrix when there is one; a refused take ends the call.
TEST_F(FxAreaEmittersTest, ThePairEmitterPlacesTwoChildrenAlongX) {
    put_floats({0x236214, 0x236218, 0x23621C, 0x236224, 0x236228, 0x23622C});
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        script_spread({1.5, -2.5});
        const GuestVa g = emitter_group({4, 5, 6}, matrix);
        run(gva::FxPairSpreadEmit, g);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 2u);
        const float xs[] = {-2.5f, 1.5f};  // the later child first in the list
        for (size_t i = 0; i < 2; ++i) {
            const Vec3 at = sum(sum({xs[i], 0, 0}, {4, 5, 6}), title_vec(0x236214));
            EXPECT_EQ(get_vec(kids[i] + kChildPos), matrix != 0 ? burst_point(at) : at);
            const Vec3 v = title_vec(0x236224);
            EXPECT_EQ(get_vec(kids[i] + kChildVel), (matrix != 0 ? Vec3{2 * v[0], 2 * v[1], 2 * v[2]} : v));
            EXPECT_EQ(load8(kids[i] + kChildKind), 0u);
        }
    }
    const GuestVa g = emitter_group({4, 5, 6}, 0);
    keep_free(1);
    const size_t before = calls().size();
    run(gva::FxPairSpreadEmit, g);
    EXPECT_EQ(chain(g).size(), 1u);
    EXPECT_EQ(takes_since(before), 2u);
    EXPECT_EQ(calls_of(gva::RandomSpread, before).size(), 1u);
}

// The area scatter: five children a call, each drawing x, z, vx and vy in that order (1000, 1000,
// 1.0, 2.0), at height 500 with kind 0 and size 2.5; the group is never read, so two groups at
// different places scatter over the same area.
TEST_F(FxAreaEmittersTest, TheAreaScatterDropsFiveChildrenOverOneArea) {
    put_floats({0x23646C, 0x236470, 0x236474});
    std::vector<std::vector<Vec3>> places;
    for (const Vec3 at : {Vec3{0, 0, 0}, Vec3{300, 40, -700}}) {
        script_spread({10, -20, 0.25, -0.5, 11, -21, 0.125, -0.75});
        const GuestVa g = emitter_group(at, fx_test::kBurstMatrix);
        const size_t before = calls().size();
        run(gva::FxAreaScatterEmit, g);
        const std::vector<fx_test::FxCall> spreads = calls_of(gva::RandomSpread, before);
        ASSERT_EQ(spreads.size(), 20u);
        for (size_t i = 0; i < 20; i += 4) {
            EXPECT_EQ(spreads[i].argf(0), 1000.0f);
            EXPECT_EQ(spreads[i + 1].argf(0), 1000.0f);
            EXPECT_EQ(spreads[i + 2].argf(0), 1.0f);
            EXPECT_EQ(spreads[i + 3].argf(0), 2.0f);
        }
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 5u);
        const GuestVa first = kids.back();
        EXPECT_EQ(get_vec(first + kChildPos), (Vec3{10, 500, -20}));
        EXPECT_EQ(get_vec(first + kChildVel),
                  (Vec3{static_cast<float>(x87(0.25 + tf(0x23646C))), static_cast<float>(x87(-0.5 + tf(0x236470))),
                        tf(0x236474)}));
        EXPECT_EQ(f(first + kChildSize), 2.5f);
        EXPECT_EQ(load8(first + kChildKind), 0u);
        std::vector<Vec3> p;
        for (const GuestVa k : kids) p.push_back(get_vec(k + kChildPos));
        places.push_back(p);
    }
    EXPECT_EQ(places[0], places[1]);
}

// The ring: per child one NextRandom, SinCosInt (r, c + 8) with the sine to x and the cosine to z,
// both times the radius, then one spread of 10 on vy; the group's position and the title offset,
// the matrix; six a call.
TEST_F(FxAreaEmittersTest, TheRingPlacesSixChildrenOnACircle) {
    put_floats({0x2364C4, 0x2364C8, 0x2364CC, 0x2364D4, 0x2364D8, 0x2364DC, 0x23EE4C});
    script_next_random({0x1234});
    script_sin_cos({{0.5, -0.75}});
    script_spread({0.375});
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        const GuestVa g = emitter_group({4, 5, 6}, matrix);
        const size_t before = calls().size();
        run(gva::FxRingScatterEmit, g);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 6u);
        const GuestVa c = kids.back();
        std::vector<GuestVa> order;
        for (const Want& w : made_by(gva::FxRingScatterEmit, before))
            if (w.va == gva::NextRandom || w.va == gva::SinCosInt || w.va == gva::RandomSpread) order.push_back(w.va);
        ASSERT_EQ(order.size(), 18u);
        for (size_t i = 0; i < 18; i += 3)
            EXPECT_EQ((std::vector<GuestVa>(order.begin() + i, order.begin() + i + 3)),
                      (std::vector<GuestVa>{gva::NextRandom, gva::SinCosInt, gva::RandomSpread}));
        const std::vector<fx_test::FxCall> sincos = calls_of(gva::SinCosInt, before);
        EXPECT_EQ(sincos.back().args, (std::vector<uint32_t>{0x1234, kids.front() + kChildPos + 8}));
        EXPECT_EQ(calls_of(gva::RandomSpread, before).back().argf(0), 10.0f);
        const float r = tf(0x23EE4C);
        const Vec3 ring{static_cast<float>(x87(0.5 * r)), 0, static_cast<float>(x87(-0.75 * r))};
        const Vec3 at = sum(sum(ring, {4, 5, 6}), title_vec(0x2364C4));
        EXPECT_EQ(get_vec(c + kChildPos), matrix != 0 ? burst_point(at) : at);
        Vec3 v = title_vec(0x2364D4);
        v[1] = static_cast<float>(x87(0.375 + v[1]));
        EXPECT_EQ(get_vec(c + kChildVel), (matrix != 0 ? Vec3{2 * v[0], 2 * v[1], 2 * v[2]} : v));
    }
}

// The area sway kit's emitter (one routine at both copies' entries): one child a call at
// (spread 1000, 500, spread 1000), x first, velocity and +28 zero, kind 0, size 5.0; a dry pool
// draws nothing; the group stays on.
TEST_F(FxAreaEmittersTest, TheAreaSingleEmitterDropsOneChildACall) {
    script_spread({-3.0, 8.0});
    for (const GuestVa entry : {0x11AD49u, 0x11B1F4u}) {
        SCOPED_TRACE(testing::Message() << std::hex << entry);
        const GuestVa g = emitter_group({70, 80, 90}, 0);
        const GuestVa c = next_free();
        store32(c + kChildVel + 12, kMarker);
        const size_t before = calls().size();
        run(entry, g);
        EXPECT_EQ(get_vec(c + kChildPos), (Vec3{-3.0f, 500.0f, 8.0f}));
        for (uint32_t i = 0; i < 16; i += 4) EXPECT_EQ(load32(c + kChildVel + i), 0u);
        EXPECT_EQ(load8(c + kChildKind), 0u);
        EXPECT_EQ(f(c + kChildSize), 5.0f);
        EXPECT_EQ(calls_of(gva::RandomSpread, before).size(), 2u);
        EXPECT_NE(load16(g + kGroupFlags) & kFlagActive, 0u);
        const GuestVa head = load32(kChildFreeHead);
        store32(kChildFreeHead, 0);
        const size_t dry = calls().size();
        run(entry, g);
        EXPECT_TRUE(calls_of(gva::RandomSpread, dry).empty());
        EXPECT_EQ(chain(g).size(), 1u);
        store32(kChildFreeHead, head);
        script_spread({-3.0, 8.0});
    }
}

// The area trail emitter: two children a call at (spread 140.625, 0, spread 168.75), x first, plus
// the group's position, through the matrix when there is one, then strung back by half the world
// movement each (the second at the recorded position's place plus its own offset); the world
// position is recorded, also when no child was made; the group stays on.
TEST_F(FxAreaEmittersTest, TheAreaTrailEmitterStringsItsChildrenBack) {
    put_floats({0x236924, 0x236928, 0x23692C});
    for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
        SCOPED_TRACE(matrix);
        script_spread({1.5, -2.5, 3.5, -4.5});
        const Vec3 p{4, 8, 16};
        const GuestVa g = emitter_group(p, matrix);
        put_vec(g + kGroupCurrent, {2, 4, 6});
        const Vec3 world = matrix != 0 ? burst_point(p) : p;
        const Vec3 d{(world[0] - 2) / 2, (world[1] - 4) / 2, (world[2] - 6) / 2};
        const size_t from = calls().size();
        run(gva::FxAreaTrailEmit, g);
        const std::vector<fx_test::FxCall> spreads = calls_of(gva::RandomSpread, from);
        ASSERT_EQ(spreads.size(), 4u);
        for (size_t i = 0; i < 4; i += 2) {
            EXPECT_EQ(spreads[i].argf(0), 140.625f);
            EXPECT_EQ(spreads[i + 1].argf(0), 168.75f);
        }
        EXPECT_EQ(calls_of(gva::Vec3SubScale, from).at(0).argf(3), 0.5f);
        const std::vector<GuestVa> kids = chain(g);
        ASSERT_EQ(kids.size(), 2u);
        const Vec3 offsets[] = {{1.5f, 0, -2.5f}, {3.5f, 0, -4.5f}};
        for (size_t i = 0; i < 2; ++i) {
            const GuestVa c = kids[1 - i];
            const Vec3 at = sum(offsets[i], p);
            Vec3 want = matrix != 0 ? burst_point(at) : at;
            for (unsigned k = 0; k < 3; ++k) want[k] -= (i + 1) * d[k];
            EXPECT_EQ(get_vec(c + kChildPos), want) << i;
            EXPECT_EQ(load8(c + kChildKind), 0u);
        }
        EXPECT_EQ(get_vec(g + kGroupCurrent), world);
        EXPECT_NE(load16(g + kGroupFlags) & kFlagActive, 0u);
        const GuestVa head = load32(kChildFreeHead);
        store32(kChildFreeHead, 0);
        put_vec(g + kGroupCurrent, {0, 0, 0});
        run(gva::FxAreaTrailEmit, g);
        EXPECT_EQ(get_vec(g + kGroupCurrent), world);
        store32(kChildFreeHead, head);
    }
}
}  // namespace
