#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/effect_file_fixture.h"

using namespace effects;
using namespace effects_test;
using effect_file::bits;
using effect_file::Params;

namespace {
// The case tables in an order of our own, so a routine that maps indexes to cases by itself fails.
enum Shape : uint8_t { kPointList, kBox, kBall, kPoint, kSphere, kRing, kWideBox, kRandomRing };
constexpr GuestVa kShapeTable[8] = {0x78B91, 0x789DA, 0x78A96, 0x789C9, 0x78B12, 0x78AC6, 0x78B3A, 0x78A1D};
enum Mode : uint8_t { kCone, kRest, kVector, kRadial };
constexpr GuestVa kModeTable[4] = {0x78DD4, 0x78BF8, 0x78C0C, 0x78C62};
constexpr uint32_t kColour = 0x80FF1000;
constexpr GuestVa kMatrix = effects_test::kScratch + 0x1000;
constexpr uint32_t kA = 1103515245u, kC = 12345u;

class EffectEmitterTest : public EffectFilesTest {
protected:
    void SetUp() override {
        EffectFilesTest::SetUp();
        for (uint32_t i = 0; i < 8; ++i) store32(kShapeCases + 4 * i, kShapeTable[i]);
        for (uint32_t i = 0; i < 4; ++i) store32(kModeCases + 4 * i, kModeTable[i]);
        store32(0x2641B0, kColour);
        const GuestVa idle = routine([] { ret(); });
        put_kind_table(kDefaultKindFuncs, {{idle, idle}});
    }
    // A started group loaded from a file of these params, at its own position (0, 0, 0).
    GuestVa emitter(const Params& p) {
        effect_file::EffectFile f;
        f.params = p;
        const std::string name = "emitter" + std::to_string(files++);
        write_file(name, f);
        const GuestVa g = load(name);
        EXPECT_NE(g, 0u);
        call_guest_v(gva::SetEffectActive, {g, 1});
        return g;
    }
    // One tick's emission as the tick makes it: the group current, its counter advanced.
    static std::vector<GuestVa> emit(GuestVa g) {
        const size_t before = chain(g).size();
        store32(kCurrentGroup, g);
        store32(g + kGroupTicks, load32(g + kGroupTicks) + 1);
        call_guest_v(gva::EmitParticles, {g});
        const auto c = chain(g);
        // The new ones, in the order they were made.
        return std::vector<GuestVa>(c.rend() - static_cast<long>(c.size() - before), c.rend());
    }
    // How many NextRandom draws lie between two seeds.
    static unsigned draws(uint32_t from, uint32_t to) {
        for (unsigned n = 0; n < 1000; ++n, from = from * kA + kC)
            if (from == to) return n;
        return ~0u;
    }
    static std::vector<uint32_t> next_draws(uint32_t seed, unsigned n) {
        std::vector<uint32_t> out;
        for (unsigned i = 0; i < n; ++i) {
            seed = seed * kA + kC;
            out.push_back(seed & 0x7FFF);
        }
        return out;
    }
    // The group's own position moved, its last emitter position (+16) left.
    static void move_to(GuestVa g, const Vec3& v) { put_vec(g + kGroupPos, v); }
    static float spread(uint32_t draw, float x) {
        return static_cast<float>((static_cast<double>(draw) - 0x3FFF) * (double(x) * (1.0 / 16384)));
    }
    unsigned files = 0;
};

TEST_F(EffectEmitterTest, TheRateCountsParticlesAndCarriesTheFraction) {
    struct Case {
        const char* what;
        float rate;
        int free;  // free particles, -1: the whole pool
        std::vector<size_t> made;
        float carry;
    } cases[] = {
        {"a quarter", 0.25f, -1, {0, 0, 0, 1}, 0.0f},
        {"two and a half", 2.5f, -1, {2, 3, 2, 3}, 0.0f},
        {"three from one", 3.0f, 1, {1}, 0.0f},
        {"none", 0.0f, -1, {0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        Params p;
        p.shape = kPoint;
        p.mode = kRest;
        p.rate = c.rate;
        const GuestVa g = emitter(p);
        if (c.free >= 0) {
            const GuestVa parking = call_guest(gva::TakeGroupObject, {kGroupBytes});
            test_guest_clear(parking, kGroupBytes);
            take(parking, static_cast<uint32_t>(free_list().size() - static_cast<size_t>(c.free)));
        }
        std::vector<size_t> made;
        for (size_t i = 0; i < c.made.size(); ++i) made.push_back(emit(g).size());
        EXPECT_EQ(made, c.made) << c.what;
        EXPECT_EQ(f(g + kGroupCarry), c.carry) << c.what;
        call_guest_v(gva::DestroyAllEffectGroups, {});
        store32(kChildFreeHead, kChildRecords);
        call_guest_v(gva::InitEffectSystem, {});
    }
}

TEST_F(EffectEmitterTest, EveryParticleGetsTheDefaultLook) {
    Params p;
    p.shape = kPoint;
    p.mode = kRest;
    p.size_word = 0x12345678;
    p.rate = 2;
    const GuestVa g = emitter(p);
    for (uint32_t i = 0; i < 64; i += 4) store32(load32(kChildFreeHead) + i, 0xEEEEEEEE);
    for (GuestVa c : emit(g)) {
        EXPECT_EQ(load32(c + kChildFrame), 0x2641A0u);
        EXPECT_EQ(load32(c + kChildColour), kColour);
        EXPECT_EQ(load8(c + kChildKind), 0u);
        EXPECT_EQ(load32(c + kChildSize), 0x12345678u);
        EXPECT_EQ(get_vec(c), (Vec3{0, 0, 0}));
        EXPECT_EQ(load32(c + 12), 0u);  // the point shape clears the fourth word too
        EXPECT_EQ(get_vec(c + kChildVel), (Vec3{0, 0, 0}));
        EXPECT_EQ(load32(c + kChildVel + 12), 0u);
        EXPECT_EQ(load16(c + kChildAge), 0u);
    }
}

TEST_F(EffectEmitterTest, ThePointListGoesRoundAndStartsAgainWithTheGroup) {
    Params p;
    p.shape = kPointList;
    p.mode = kRest;
    p.points = {{1, 2}, {3, 4}, {5, 6}};
    const GuestVa g = emitter(p);
    std::vector<Vec3> got;
    for (int i = 0; i < 5; ++i) got.push_back(get_vec(emit(g)[0]));
    call_guest_v(gva::SetEffectActive, {g, 0});
    call_guest_v(gva::SetEffectActive, {g, 1});
    got.push_back(get_vec(emit(g)[0]));
    EXPECT_EQ(got, (std::vector<Vec3>{{1, 2, 0}, {3, 4, 0}, {5, 6, 0}, {1, 2, 0}, {3, 4, 0}, {1, 2, 0}}));

    // An empty list gives the emitter point itself and leaves the cursor (the title divides by 0).
    Params q = p;
    q.points.clear();
    q.point_count_from_points = false;
    const GuestVa h = emitter(q);
    move_to(h, {7, 8, 9});
    const GuestVa c = emit(h)[0];
    EXPECT_EQ(get_vec(c), (Vec3{7, 8, 9}));
    EXPECT_EQ(load32(h + kGroupCursor), 0u);
}

// How many draws each shape and mode makes for one particle, and so which case ran.
TEST_F(EffectEmitterTest, EachShapeAndModeDrawsItsOwnNumbers) {
    struct Case {
        uint8_t shape, mode;
        unsigned draws;
    } cases[] = {
        {kPoint, kRest, 0},   {kBox, kRest, 3},    {kRandomRing, kRest, 6}, {kBall, kRest, 4},
        {kRing, kRest, 3},    {kSphere, kRest, 3}, {kWideBox, kRest, 3},    {kPointList, kRest, 0},
        {kPoint, kVector, 3}, {kPoint, kRadial, 9}, {kPoint, kCone, 7},     {8, 4, 0},
    };
    for (const Case& c : cases) {
        Params p;
        p.shape = c.shape;
        p.mode = c.mode;
        p.points = {{1, 1}};
        p.point_count_from_points = c.shape == kPointList;
        p.axis = {0, 1, 0};
        p.velocity = {1, 1, 1, 1};
        p.shape_words = {bits(2), bits(2), bits(2), bits(2)};
        const GuestVa g = emitter(p);
        const uint32_t seed = load32(kSeed);
        EXPECT_EQ(emit(g).size(), 1u);
        EXPECT_EQ(draws(seed, load32(kSeed)), c.draws) << int(c.shape) << " " << int(c.mode);
    }
}

TEST_F(EffectEmitterTest, TheWideBoxDrawsNoHeightForAFlatGroup) {
    Params p;
    p.shape = kWideBox;
    p.mode = kRest;
    for (bool flat : {true, false}) {
        const GuestVa g = emitter(p);
        if (flat) call_guest_v(gva::SetEffectFlags, {g, kFlagWrapXZ});
        const uint32_t seed = load32(kSeed);
        const GuestVa c = emit(g)[0];
        const auto d = next_draws(seed, 3);
        EXPECT_EQ(draws(seed, load32(kSeed)), flat ? 2u : 3u);
        EXPECT_EQ(f(c + 0), spread(d[0], 1000.0f));
        EXPECT_EQ(f(c + 4), flat ? 0.0f : spread(d[1], 1000.0f));
        EXPECT_EQ(f(c + 8), spread(d[flat ? 1 : 2], 1000.0f));
    }
}

// The shape's draws, then the mode's, each x, y, z in turn.
TEST_F(EffectEmitterTest, TheDrawsComeShapeFirstThenModeInXyzOrder) {
    Params p;
    p.shape = kBox;
    p.mode = kVector;
    p.shape_words = {bits(1.0f), bits(2.0f), bits(4.0f), 0};
    p.axis = {10, 20, 30};
    p.velocity = {0.5f, 0.25f, 8.0f, 0};
    const GuestVa g = emitter(p);
    store32(kSeed, 777);
    const GuestVa c = emit(g)[0];
    const auto d = next_draws(777, 6);
    EXPECT_EQ(get_vec(c), (Vec3{spread(d[0], 1), spread(d[1], 2), spread(d[2], 4)}));
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{static_cast<float>(double(spread(d[3], 0.5f)) + 10),
                                            static_cast<float>(double(spread(d[4], 0.25f)) + 20),
                                            static_cast<float>(double(spread(d[5], 8.0f)) + 30)}));
}

// Shape 8 and mode 4 name no case: the record's old position and velocity stay, and only the
// offset, the emitter position, the spreading and the inheritance are applied.
TEST_F(EffectEmitterTest, IndexesPastTheTablesKeepTheRecordsOldMotion) {
    Params p;
    p.shape = 8;
    p.mode = 4;
    p.offset = {1, 1, 1};
    p.inherit = 1;
    const GuestVa g = emitter(p);
    const GuestVa next = load32(kChildFreeHead);
    put_vec(next, {100, 200, 300});
    put_vec(next + kChildVel, {-1, -2, -3});
    move_to(g, {10, 0, 0});
    const GuestVa c = emit(g)[0];
    EXPECT_EQ(c, next);
    EXPECT_EQ(get_vec(c), (Vec3{111, 201, 301}));
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{9, -2, -3}));
    EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{10, 0, 0}));
}

// A type-6 group emits from the origin: in its first tick its motion is minus the position its
// start took, after that none.
TEST_F(EffectEmitterTest, AWrappedGroupEmitsFromTheOrigin) {
    Params p;
    p.shape = kTypeWrapped;  // the wide box in this table order
    p.mode = kRest;
    p.inherit = 1;
    const GuestVa g = emitter(p);
    EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{710, 600, f(g + 8)}));
    const GuestVa first = emit(g)[0];
    EXPECT_EQ(get_vec(first + kChildVel), (Vec3{-710, -600, -f(g + 8)}));
    const GuestVa second = emit(g)[0];
    EXPECT_EQ(get_vec(second + kChildVel), (Vec3{0, 0, 0}));
    EXPECT_EQ(get_vec(g + kGroupCurrent), (Vec3{0, 0, 0}));
}

TEST_F(EffectEmitterTest, TheDurationEndsTheEmissionAtItsLastTick) {
    for (uint32_t duration : {100u, 0u}) {
        Params p;
        p.shape = kPoint;
        p.mode = kRest;
        p.duration = duration;
        const GuestVa g = emitter(p);
        std::vector<uint32_t> emitted_at;
        for (int t = 0; t < 150; ++t) {
            const size_t before = chain(g).size();
            call_guest_v(gva::UpdateEffectGroup, {g, 1});
            if (chain(g).size() > before) emitted_at.push_back(load32(g + kGroupTicks));
            if (load32(g + kGroupTicks) == 99) {
                EXPECT_NE(load16(g + kGroupFlags) & kFlagActive, 0u);
            }
        }
        if (duration == 100) {
            ASSERT_EQ(emitted_at.size(), 100u);
            EXPECT_EQ(emitted_at.front(), 1u);
            EXPECT_EQ(emitted_at.back(), 100u);
            EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
        } else {
            EXPECT_EQ(emitted_at.size(), 150u);
            EXPECT_NE(load16(g + kGroupFlags) & kFlagActive, 0u);
        }
        call_guest_v(gva::DestroyAllEffectGroups, {});
    }
}

// Spreading puts the particles of one tick along the emitter's path, the first one step behind
// its new point; a matrix turns positions as points and velocities as directions first, and the
// spreading and inheritance, world quantities, come after.
TEST_F(EffectEmitterTest, SpreadingAndTheMatrixPlaceTheParticlesOfATick) {
    Params p;
    p.shape = kPoint;
    p.mode = kRest;
    p.rate = 3;
    p.spread = 1;
    const GuestVa g = emitter(p);
    move_to(g, {6, 3, -3});
    const auto made = emit(g);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(get_vec(made[0]), (Vec3{4, 2, -2}));
    EXPECT_EQ(get_vec(made[1]), (Vec3{2, 1, -1}));
    EXPECT_EQ(get_vec(made[2]), (Vec3{0, 0, 0}));
    p.spread = 0;
    const GuestVa h = emitter(p);
    move_to(h, {6, 3, -3});
    for (GuestVa c : emit(h)) EXPECT_EQ(get_vec(c), (Vec3{6, 3, -3}));

    // A quarter turn about z and a translation of (100, 0, 0); the particle's offset (1, 0, 0)
    // and axis velocity (0, 2, 0) turn with it, the step and the inherited motion do not.
    const float rows[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
    for (uint32_t i = 0; i < 16; ++i) guest_store<float>(kMatrix + 4 * i, rows[i]);
    Params q;
    q.shape = kPoint;
    q.mode = kVector;
    q.rate = 1;
    q.spread = 1;
    q.inherit = 0.5f;
    q.offset = {1, 0, 0};
    q.axis = {0, 2, 0};
    const GuestVa m = emitter(q);
    store32(m + kGroupMatrix, kMatrix);
    call_guest_v(gva::SetEffectActive, {m, 0});
    call_guest_v(gva::SetEffectActive, {m, 1});  // the start point through the matrix: (100, 0, 0)
    move_to(m, {0, 4, 0});  // the world point is now (96, 0, 0)
    const GuestVa c = emit(m)[0];
    // Position: (0, 4, 0) + (1, 0, 0) through the matrix is (96, 1, 0); minus one step (-4, 0, 0).
    EXPECT_EQ(get_vec(c), (Vec3{100, 1, 0}));
    // Velocity: (0, 2, 0) turned is (-2, 0, 0); plus half the motion (-4, 0, 0).
    EXPECT_EQ(get_vec(c + kChildVel), (Vec3{-4, 0, 0}));
}
}  // namespace
