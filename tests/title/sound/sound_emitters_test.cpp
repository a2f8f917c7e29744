/*
 * Checks how sounds placed in the world start, fade, pan and stop as a listener moves. Emitters
 * reach the bank in two ways: a build sorts an array of them into a 10 by 10 grid over x and z,
 * and an attach links a single one into a list. The listener is set first, then an update
 * evaluates the emitters of its cell and those in the list, starting or releasing instances. Fakes
 * for play and release log these effects, and a double-precision formula supplies the expected
 * level and pan.
 */
#include <cmath>
#include <random>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_play_fixture.h"

using namespace snd;

namespace {
constexpr GuestVa kSet = kScratch + 0x2000, kEmitters = kScratch + 0x2100, kOut = kScratch + 0x2800;
constexpr double kPi = 3.14159265358979323846;

struct Emitter {
    // The far distance comes before the near one, so {3, 0, 4, 5, 1} has far 5 and near 1.
    float x, y, z, far, near;
    uint32_t flags = 0;
};

// Emitters of a set on the fixture's bank; plays by name hand out fresh instance records (or 0
// while refused), releases are logged.
class SoundEmittersTest : public SoundPlayTest {
protected:
    void SetUp() override {
        SoundPlayTest::SetUp();
        // The guest code reads its constants from memory, so they are placed there before any test
        // runs; reference repeats the same numbers.
        const std::pair<GuestVa, float> constants[] = {
            {kNotPaused, 0.0f},          {kEmitterCellScale, 10.0f},      {kEmitterLevelTop, 1.0f},
            {kEmitterLevelSlope, -1.0f},        {kEmitterPanLow, float(-kPi)},    {kEmitterFullTurn, float(2 * kPi)},
            {kEmitterPanHalf, float(kPi)},      {kEmitterPanRight, float(-kPi / 2)}, {kEmitterPanLeft, float(kPi / 2)},
            {kEmitterPanScale, -2.0f}};
        for (const auto& [va, v] : constants) storef32(va, v);
        test_guest_clear(kSet, kSetBytes);
        store32(kSet + kSetBank, kBank);
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndSetPlayByName, [this] {
            // The bank's immediate word has to be 0 whenever an emitter starts a sound.
            EXPECT_EQ(load32(kBank + kBankImmediate), 0u);
            answer_eax(0);
            if (!refuse) {
                // The new record's address goes out through eax and is read back from there to
                // clear the record.
                answer_eax(heap->allocate(kInstBytes));
                test_guest_clear(cpu.eax, kInstBytes);
                // The name is the second argument, 8 bytes above the stack pointer on entry.
                started.push_back(load32(cpu.esp + 8));
            }
            ret();
        }));
        fakes.push_back(std::make_unique<ScopedFake>(gva::SndInstanceRelease, [this] {
            released.push_back(load32(cpu.esp + 4));
            answer_eax(0);
            ret();
        }));
    }
    GuestVa emitter(uint32_t i) const { return kEmitters + i * kEmitterBytes; }
    void place(const std::vector<Emitter>& es) {
        // Clearing first also wipes the instance and the links, so placed emitters start out
        // silent and unattached.
        test_guest_clear(kEmitters, static_cast<uint32_t>(es.size()) * kEmitterBytes);
        for (uint32_t i = 0; i < es.size(); ++i) {
            const GuestVa e = emitter(i);
            store32(e + kEmitterName, 0x5000 + i);  // the name's address tells the emitter
            store32(e + kEmitterSlot, kAnySlot);
            storef32(e + kEmitterX, es[i].x);
            storef32(e + kEmitterY, es[i].y);
            storef32(e + kEmitterZ, es[i].z);
            storef32(e + kEmitterFar, es[i].far);
            storef32(e + kEmitterNear, es[i].near);
            store32(e + kEmitterFlags, es[i].flags);
        }
    }
    uint32_t build(uint32_t count) { return call_guest(gva::SndEmittersBuild, {kSet, kEmitters, count}); }
    void listener(float x, float y, float z, float heading) {
        call_guest(gva::SndSetListener, {kBank, f32_bits(x), f32_bits(y), f32_bits(z), f32_bits(heading)});
    }
    std::pair<int32_t, int32_t> cell_at(float x, float z) {
        call_guest(gva::SndEmitterCellAt, {kBank, f32_bits(x), f32_bits(z), kOut, kOut + 4});
        // The pair is the x cell followed by the z cell.
        return {load_s32(kOut), load_s32(kOut + 4)};
    }
    void update() { call_guest(gva::SndEmittersUpdate, {kBank}); }
    GuestVa playing(uint32_t i) const { return load32(emitter(i) + kEmitterInstance); }

    bool refuse = false;
    std::vector<GuestVa> started;   // the name of each started sound
    std::vector<GuestVa> released;  // each released instance
};

// Level and pan from the placed constants, in double precision.
std::pair<double, double> reference(const Emitter& e, double lx, double ly, double lz, double heading) {
    const double dx = e.x - lx, dy = e.y - ly, dz = e.z - lz;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The level is 1 up to near and falls in a straight line to 0 at far. With near 10 and far 40,
    // a distance of 25 gives 1 - 15/30 = 0.5.
    const double level = d <= e.near ? 1.0 : 1.0 + -1.0 * (d - e.near) / (e.far - e.near);
    double a = std::atan2(-dz, -dx) - heading;
    // One correction is enough: atan2 stays within half a turn and the headings used lie between
    // -3 and 3.
    if (a < -kPi) a += 2 * kPi;
    else if (a > kPi) a -= 2 * kPi;
    // Angles beyond a quarter turn are folded back, since two channels cannot tell front from
    // back: -3/4 pi becomes -1/4 pi, and -pi becomes 0.
    if (a < -kPi / 2) a = -kPi / 2 + kPi / 2 * (a + kPi / 2) / (-kPi / 2);
    else if (a > kPi / 2) a = kPi / 2 + -kPi / 2 * (a - kPi / 2) / (kPi / 2);
    // The folded angle maps onto pan in a straight line: -pi/2 gives 1, 0 gives 0 and pi/2 gives
    // -1.
    return {level, 1.0 + -2.0 * (a + kPi / 2) / kPi};
}

TEST_F(SoundEmittersTest, EvaluateFollowsTheFormula) {
    // The fixed seed makes every run use the same 500 cases.
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> pos(-50.0f, 50.0f), turn(-3.0f, 3.0f);
    for (int n = 0; n < 500; ++n) {
        const Emitter e{pos(gen), pos(gen) / 10, pos(gen), 40.0f, 10.0f};
        place({e});
        const float lx = pos(gen), ly = 0.0f, lz = pos(gen), heading = turn(gen);
        listener(lx, ly, lz, heading);
        const uint32_t audible = call_guest(gva::SndEmitterEvaluate, {kBank, emitter(0), kOut, kOut + 4});
        const auto [level, pan] = reference(e, lx, ly, lz, heading);
        const double dx = e.x - lx, dy = e.y - ly, dz = e.z - lz;
        // Between 39.9999 and 40.0001 rounding may decide either way, so in that band both answers
        // are accepted.
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > 40.0001) {
            EXPECT_EQ(audible, 0u);
            EXPECT_EQ(loadf32(kOut), 0.0);
            EXPECT_EQ(loadf32(kOut + 4), 0.0);
            continue;
        }
        if (std::sqrt(dx * dx + dy * dy + dz * dz) < 39.9999) {
            ASSERT_EQ(audible, 1u);
        }
        if (audible == 0) continue;
        EXPECT_NEAR(loadf32(kOut), level, 2e-5) << n;
        EXPECT_NEAR(loadf32(kOut + 4), pan, 2e-5) << n;
    }
}

TEST_F(SoundEmittersTest, TheNearAndFarDistancesBelongToTheirSide) {
    listener(0, 0, 0, 0);
    // The first three lie at distance 5, from 3 and 4, and differ in whether that equals far,
    // equals near or exceeds far. The last is at 7, giving 1 - 2/5 = 0.6.
    place({{3, 0, 4, 5, 1}, {3, 0, 4, 10, 5}, {3, 0, 4, 4.9f, 1}, {0, 0, 7, 10, 5, kEmitterNoDirection}});
    EXPECT_EQ(call_guest(gva::SndEmitterEvaluate, {kBank, emitter(0), kOut, kOut + 4}), 1u) << "exactly at far";
    EXPECT_EQ(loadf32(kOut), 0.0);
    EXPECT_EQ(call_guest(gva::SndEmitterEvaluate, {kBank, emitter(1), kOut, kOut + 4}), 1u);
    EXPECT_EQ(loadf32(kOut), 1.0) << "exactly at near";
    EXPECT_EQ(call_guest(gva::SndEmitterEvaluate, {kBank, emitter(2), kOut, kOut + 4}), 0u);
    // The 9 makes sure that the 0 read below was written by this call and is not left from an
    // earlier one.
    storef32(kOut + 4, 9.0f);
    EXPECT_EQ(call_guest(gva::SndEmitterEvaluate, {kBank, emitter(3), kOut, kOut + 4}), 1u);
    EXPECT_NEAR(loadf32(kOut), 1.0 - 2.0 / 5, 1e-6);
    EXPECT_EQ(loadf32(kOut + 4), 0.0) << "no direction";
}

TEST_F(SoundEmittersTest, AOneEmitterGridCoversItsSquare) {
    EXPECT_EQ(cell_at(5, 5), (std::pair<int32_t, int32_t>{0, 0})) << "no extent";
    place({{10, 0, 20, 5, 1}});
    ASSERT_EQ(build(1), 0u);
    // The bounds are the position plus and minus far: 10 and 5 give 5 to 15, and 20 and 5 give 15
    // to 25.
    EXPECT_EQ(loadf32(kBank + kBankMinX), 5.0);
    EXPECT_EQ(loadf32(kBank + kBankMaxX), 15.0);
    EXPECT_EQ(loadf32(kBank + kBankMinZ), 15.0);
    EXPECT_EQ(loadf32(kBank + kBankMaxZ), 25.0);
    EXPECT_EQ(load32(kBank + kBankGridCount), 1u);
    // A row of -1 means that no cell is current yet.
    EXPECT_EQ(load_s32(kBank + kBankCellRow), -1);
    EXPECT_EQ(cell_at(5, 15), (std::pair<int32_t, int32_t>{0, 0}));
    EXPECT_EQ(cell_at(10, 20), (std::pair<int32_t, int32_t>{5, 5}));
    // Each cell is 1 unit wide here: 14.9 - 5 = 9.9 falls in cell 9, and 16 - 15 = 1 in cell 1.
    EXPECT_EQ(cell_at(14.9f, 16), (std::pair<int32_t, int32_t>{9, 1}));
    EXPECT_EQ(cell_at(15, 25), (std::pair<int32_t, int32_t>{9, 9})) << "10 is limited to 9";
    EXPECT_EQ(cell_at(-100, 100), (std::pair<int32_t, int32_t>{0, 9})) << "outside: the edge cells";
    // The emitter is listed in every cell, even the corners its circle does not reach. Cells are
    // filled by the square around it, so the distance test at update still has to decide.
    for (int32_t r = 0; r < 10; ++r)
        for (int32_t c = 0; c < 10; ++c)
            EXPECT_EQ(load32(kBank + kBankGrid + r * kRowBytes + c * kCellBytes + kCellCount), 1u) << r << c;
    listener(-100, 0, -100, 0);  // in the edge cell, out of reach
    update();
    EXPECT_TRUE(started.empty());
    listener(12, 0, 20, 0);
    update();
    EXPECT_EQ(started, std::vector<GuestVa>{0x5000});
    EXPECT_EQ(load32(emitter(0) + kEmitterSet), kSet);
}

TEST_F(SoundEmittersTest, MovingTheListenerReleasesTheCellLeftBehindAndStartsTheNewOne) {
    // The bounds run from -5 to 105, so a cell is 11 wide. The first emitter falls in cell 0 and
    // the second in cell 9 on both axes, while the third sits in the middle and is never heard.
    place({{0, 0, 0, 5, 1}, {100, 0, 100, 5, 1}, {50, 0, 50, 1, 0.5f}});
    ASSERT_EQ(build(3), 0u);
    listener(1, 0, 1, 0);
    update();
    EXPECT_EQ(started, std::vector<GuestVa>{0x5000});
    const GuestVa a = playing(0);
    // The distance is the square root of 2, so the level is 1 - 0.414/4, about 0.896; it is
    // rounded to float because the record holds one.
    EXPECT_EQ(loadf32(a + kInstLevelA), static_cast<double>(static_cast<float>(1.0 - (std::sqrt(2.0f) - 1) / 4)));
    listener(99, 0, 99, 0);
    update();
    EXPECT_EQ(started, (std::vector<GuestVa>{0x5000, 0x5001}));
    EXPECT_EQ(released, std::vector<GuestVa>{a});
    EXPECT_EQ(playing(0), 0u);
    // Out of reach within the listener's cell.
    listener(99, 0, 94, 0);
    // The listener is now about 6.08 from the second emitter, beyond its far distance of 5.
    update();
    EXPECT_EQ(playing(1), 0u);
    EXPECT_EQ(released.size(), 2u);
    // A refused play stays silent and is tried again.
    refuse = true;
    listener(100, 0, 100, 0);
    update();
    EXPECT_EQ(playing(1), 0u);
    refuse = false;
    update();
    EXPECT_NE(playing(1), 0u);
}

TEST_F(SoundEmittersTest, BuildsWithoutEmittersOrMemoryLeaveNoGrid) {
    place({{0, 0, 0, 5, 1}, {30, 0, 30, 5, 1}});
    ASSERT_EQ(build(2), 0u);
    listener(0, 0, 0, 0);
    update();
    ASSERT_NE(playing(0), 0u);
    const GuestVa a = playing(0);
    // A build takes down the old grid first, so the sound it was playing is released even though
    // no emitters follow.
    EXPECT_EQ(build(0), 0u);
    EXPECT_EQ(released, std::vector<GuestVa>{a});
    EXPECT_EQ(load32(kBank + kBankGridCount), 0u);
    EXPECT_EQ(load_s32(kBank + kBankCellRow), -1);
    EXPECT_EQ(load32(kBank + kBankGrid + kCellArray), 0u);
    // Each round fails a different one of the first three allocations. Whatever was built by then
    // must be undone, leaving count, bounds and all 100 cells zero.
    for (unsigned n = 1; n <= 3; ++n) {
        fail_at = allocations + n;
        EXPECT_EQ(build(2), 1u) << n;
        fail_at = 0;
        EXPECT_EQ(load32(kBank + kBankGridCount), 0u) << n;
        EXPECT_EQ(loadf32(kBank + kBankMaxX), 0.0) << n;
        for (uint32_t o = 0; o < 100 * kCellBytes; o += 4) ASSERT_EQ(load32(kBank + kBankGrid + o), 0u) << n;
    }
}

TEST_F(SoundEmittersTest, AttachedEmittersAreEvaluatedEveryUpdate) {
    // No grid is built here, so the updates find these two through the attached list alone.
    place({{0, 0, 0, 5, 1}, {3, 0, 0, 5, 1}});
    EXPECT_EQ(call_guest(gva::SndEmitterAttach, {kSet, emitter(0)}), 0u);
    EXPECT_EQ(call_guest(gva::SndEmitterAttach, {kSet, emitter(1)}), 0u);
    // An emitter already in the list is refused, and the list stays as it was.
    EXPECT_EQ(call_guest(gva::SndEmitterAttach, {kSet, emitter(1)}), 1u);
    EXPECT_EQ(load32(kBank + kBankEmitters), emitter(1));
    EXPECT_EQ(load32(emitter(0) + kEmitterPrev), emitter(1));
    listener(0, 0, 0, 0);
    update();
    // Attaching puts an emitter at the head and the update walks from there, so the later one
    // starts first.
    EXPECT_EQ(started, (std::vector<GuestVa>{0x5001, 0x5000}));
    const GuestVa b = playing(1);
    EXPECT_EQ(call_guest(gva::SndEmitterDetach, {kSet, emitter(1)}), 0u);
    EXPECT_EQ(released, std::vector<GuestVa>{b});
    EXPECT_EQ(call_guest(gva::SndEmitterDetach, {kSet, emitter(1)}), 1u);
    EXPECT_EQ(load32(kBank + kBankEmitters), emitter(0));
    // As the new head, the emitter points back to the node inside the bank.
    EXPECT_EQ(load32(emitter(0) + kEmitterPrev), kBank + kBankEmitterNode);
    // The set argument is 0 here; the position is stored all the same.
    call_guest(gva::SndEmitterSetPosition, {0, emitter(0), f32_bits(1), f32_bits(2), f32_bits(3)});
    EXPECT_EQ(loadf32(emitter(0) + kEmitterZ), 3.0);
    // A stop of all leaves the emitters free to be attached again.
    call_guest_v(gva::SndEmittersStopAll, {kBank});
    EXPECT_EQ(load32(kBank + kBankEmitters), 0u);
    EXPECT_EQ(playing(0), 0u);
    // A back link of 0 marks an emitter as unattached, which is what lets the next attach succeed.
    EXPECT_EQ(load32(emitter(0) + kEmitterPrev), 0u);
    EXPECT_EQ(call_guest(gva::SndEmitterAttach, {kSet, emitter(0)}), 0u);
    EXPECT_EQ(call_guest(gva::SndEmitterDetach, {kSet, emitter(0)}), 0u);
}
}  // namespace
