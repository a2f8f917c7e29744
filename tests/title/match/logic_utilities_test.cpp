// The match logic's small utilities: the 0-255 chance and the random four-float value on rand, the
// rotation about a point, the point carried by a node, the part matrix of a player's model, the
// +80 address, and the player table's snapshots.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"

// Calls small guest routines on values placed in scratch memory and compares the results with the
// same arithmetic redone here. Most float checks are exact, so the expected values must round at
// the same points as the routine, and the fast sine and cosine are taken from the guest itself.
// Random numbers come from `rand_script`, which has to be filled before each call, and `calls`
// shows how many were taken and which helpers were asked. Output areas are filled with a pattern
// first where it matters which words a routine writes.
GUEST_EXTERN(CosSinFast, 0x067C68)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

namespace {
using namespace match_test;
using namespace player_record;

using UtilityTest = LogicUtilityTest;

TEST_F(UtilityTest, RandomChance256TakesOneDrawAndTestsItsLowByteOrFor128ItsParity) {
    // For 128 the low bit decides, so 0x0080 fails although its low byte is not above 128.
    // Otherwise the low byte passes when it is at most n: 0x017E gives 126 and passes for 127. n
    // is compared as a signed whole number, so 1000 passes all and negatives none; -200 has the
    // low byte 0x38, and the draw 0x38 would pass if n were cut to a byte.
    const struct {
        int32_t n;
        uint32_t draw, want;
    } cases[] = {
        {128, 0x7FFE, 0}, {128, 0x0001, 1}, {128, 0x0080, 0}, {127, 0x0080, 0}, {127, 0x007F, 1}, {127, 0x017E, 1},
        {0, 0, 1},        {0, 1, 0},        {0, 0x100, 1},    {254, 254, 1},    {254, 255, 0},    {10, 0x10A, 1},
        {10, 0x10B, 0},   {255, 0xFF, 1},   {255, 0x7FFF, 1}, {1000, 0xFF, 1},  {-1, 0, 0},       {-1, 0x7FFF, 0},
        {-200, 0x38, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " draw " << c.draw);
        rand_script = {c.draw};
        calls.clear();
        EXPECT_EQ(call_guest(gva::RandomChance256, {static_cast<uint32_t>(c.n)}), c.want);
        EXPECT_EQ(calls.count(gva::CrtRand), 1u);
    }
    // n from 0 to 254 passes exactly the draws whose low byte is at most n.
    for (int32_t n = 0; n < 255; n += 17) {
        uint32_t passed = 0;
        for (uint32_t draw = 0; draw < 256; ++draw) {
            // The added 0x4200 changes only the upper bits, which must not affect the result.
            rand_script = {draw + 0x4200};
            passed += call_guest(gva::RandomChance256, {static_cast<uint32_t>(n)});
        }
        // One more than n because a low byte of 0 passes too: n = 17 lets 0 to 17 through, 18
        // values.
        EXPECT_EQ(passed, static_cast<uint32_t>(n + 1)) << n;
    }
}

TEST_F(UtilityTest, RandomVec4BetweenDrawsOncePerComponentInOrderAndRoundsAsTheSteps) {
    constexpr GuestVa low = kScratch, high = kScratch + 16, out = kScratch + 32;
    const std::array<std::array<float, 4>, 3> lows = {{{1.0f, -2.5f, 0.1f, 100.0f},
                                                       {3.0f, 3.0f, -7.25f, 0.0f},
                                                       {10.0f, 0.3f, -1.0f, 5.0f}}};
    const std::array<std::array<float, 4>, 3> highs = {{{2.0f, 7.5f, 0.7f, -50.0f},   // the last one below
                                                        {3.0f, 3.0f, -7.25f, 0.0f},   // low equal to high
                                                        {-10.0f, 0.2f, -3.0f, 4.0f}}}; // all below
    // One draw for each component in order. 0 gives the low value itself and 32767, the largest,
    // stops just short of the high one, because the divisor is 32768.
    const uint32_t draws[4] = {0, 12345, 32767, 777};
    const double d = 32768.0;
    for (uint32_t k = 0; k < lows.size(); ++k) {
        SCOPED_TRACE(k);
        for (uint32_t i = 0; i < 4; ++i) {
            guest_store<float>(low + 4 * i, lows[k][i]);
            guest_store<float>(high + 4 * i, highs[k][i]);
        }
        rand_script = {draws[0], draws[1], draws[2], draws[3]};
        calls.clear();
        EXPECT_EQ(call_guest(gva::RandomVec4Between, {low, high, out}), out);
        EXPECT_EQ(calls.count(gva::CrtRand), 4u);
        for (uint32_t i = 0; i < 4; ++i) {
            // The difference is taken in double and the sum rounded to float once at the end. For
            // -2.5 to 7.5 with 12345 this is 10 * 12345 / 32768 - 2.5, about 1.267.
            const double diff = static_cast<double>(highs[k][i]) - lows[k][i];
            const float want = static_cast<float>(diff * draws[i] / d + lows[k][i]);
            EXPECT_EQ(f(out + 4 * i), want) << i;
            if (lows[k][i] == highs[k][i]) {
                // Compared as bits because float equality would let -0.0 pass for 0.0; with equal
                // ends the low value must come back unchanged.
                EXPECT_EQ(load32(out + 4 * i), f32_bits(lows[k][i])) << i;
            }
            // The ends are sorted since a high below the low is accepted and simply runs downward:
            // 100 to -50 with a draw of 777 gives about 96.44.
            const float lo = std::min(lows[k][i], highs[k][i]), hi = std::max(lows[k][i], highs[k][i]);
            EXPECT_TRUE(f(out + 4 * i) >= lo && f(out + 4 * i) <= hi) << i;
        }
    }
    // Under the single precision control every step rounds to single.
    cpu.x87_control = kPcSingle;
    guest_store<float>(low, 0.1f);
    guest_store<float>(high, 0.7f);
    rand_script = {12345, 0, 0, 0};
    call_guest(gva::RandomVec4Between, {low, high, out});
    // Each step has its own float so that it is rounded before the next, in the order subtract,
    // multiply, divide, add. One double expression could end in a different last bit.
    const float diff = 0.7f - 0.1f, product = diff * 12345.0f, quotient = product / 32768.0f;
    EXPECT_EQ(f(out), quotient + 0.1f);
}

// The matrix of the rotation steps with the c and s CosSinFast gives, element by element as the
// steps round them (double precision control, every element stored as a float).
std::array<float, 16> rotation_about(float angle, float cx, float cy, float cz) {
    // Kept well away from the matrix and centre that the test places lower in scratch memory, so
    // asking for c and s overwrites neither.
    constexpr GuestVa cs = kScratch + 0x800;
    call_guest_v(gva::CosSinFast, {f32_bits(angle), cs, cs + 4});
    const double c = guest_load<float>(cs), s = guest_load<float>(cs + 4);
    std::array<float, 16> id{}, n{}, m{}, out{};
    for (int i = 0; i < 4; ++i) id[5 * i] = 1.0f;
    const float t[3] = {-cx, -cy, -cz}, u[3] = {cx, cy, cz};
    // Adds -centre times the last row to each of the first three rows. As that row is (0, 0, 0,
    // 1), only the fourth column changes, which moves the centre to the origin.
    for (int i = 0; i < 12; ++i) n[i] = static_cast<float>(static_cast<double>(id[12 + i % 4]) * t[i / 4] + id[i]);
    for (int i = 12; i < 16; ++i) n[i] = id[i];
    for (int j = 0; j < 4; ++j) {
        // Both new rows are made from the old rows in `n`. Writing the first row back in place
        // would feed an already turned value into the second.
        m[j] = static_cast<float>(n[j] * c - n[4 + j] * s);
        m[4 + j] = static_cast<float>(n[4 + j] * c + n[j] * s);
    }
    for (int i = 8; i < 16; ++i) m[i] = n[i];
    // Moves the centre back by the same row step. The fourth element of the first row ends as -cx
    // * c + cy * s + cx, which is 0 for angle 0.
    for (int i = 0; i < 12; ++i) out[i] = static_cast<float>(static_cast<double>(m[12 + i % 4]) * u[i / 4] + m[i]);
    for (int i = 12; i < 16; ++i) out[i] = m[i];
    return out;
}

TEST_F(UtilityTest, Mat4RotateZAboutTurnsAboutTheCentreWithTheTranslationInTheFourthColumn) {
    constexpr GuestVa out = kScratch + 0x100, centre = kScratch + 0x200;
    auto run = [&](float angle, float cx, float cy, float cz) {
        put_vec(centre, cx, cy, cz);
        // The pattern makes an element the routine fails to write show up as a wrong number
        // instead of a leftover from the run before.
        fill_pattern(out, 64);
        call_guest_v(gva::Mat4RotateZAbout, {out, f32_bits(angle), centre});
        std::array<float, 16> m{};
        for (int i = 0; i < 16; ++i) m[i] = f(out + 4 * i);
        return m;
    };
    // Angle 0: the identity whatever the centre.
    const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(run(0.0f, 30.0f, -12.5f, 7.0f), identity);
    // The centre at the origin: the plain rotation.
    const float a = 0.7f;
    const std::array<float, 16> plain = run(a, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(plain, rotation_about(a, 0.0f, 0.0f, 0.0f));
    // A tolerance is needed against the library cosine because the guest's fast version is an
    // approximation; the exact check above uses the guest's own values.
    EXPECT_NEAR(plain[0], std::cos(a), 1e-3);
    EXPECT_NEAR(plain[1], -std::sin(a), 1e-3);
    EXPECT_NEAR(plain[4], std::sin(a), 1e-3);
    EXPECT_EQ(plain[3], 0.0f);
    EXPECT_EQ(plain[7], 0.0f);
    // About a point: a column vector turned about (cx, cy), z kept.
    const float b = -2.1f, cx = 40.0f, cy = -25.0f, cz = 9.0f;
    const std::array<float, 16> m = run(b, cx, cy, cz);
    EXPECT_EQ(m, rotation_about(b, cx, cy, cz));
    const double px = 55.0, py = 10.0, pz = -3.0;
    // Takes row i times the column (px, py, pz, 1), so the fourth column acts as the translation.
    auto row = [&](int i) { return m[4 * i] * px + m[4 * i + 1] * py + m[4 * i + 2] * pz + m[4 * i + 3]; };
    // The point lies 15 and 35 from the centre, so an error of 1e-3 in both sine and cosine grows
    // to at most 0.05.
    EXPECT_NEAR(row(0), cx + std::cos(b) * (px - cx) - std::sin(b) * (py - cy), 0.05);
    EXPECT_NEAR(row(1), cy + std::sin(b) * (px - cx) + std::cos(b) * (py - cy), 0.05);
    EXPECT_EQ(row(2), pz);
    EXPECT_EQ((std::array<float, 4>{m[8], m[9], m[10], m[11]}), (std::array<float, 4>{0, 0, 1, 0}));
    EXPECT_EQ((std::array<float, 4>{m[12], m[13], m[14], m[15]}), (std::array<float, 4>{0, 0, 0, 1}));
}

TEST_F(UtilityTest, TransformPointByNodeCarriesThePointByTheNodesWorldMatrixAsARowVector) {
    constexpr GuestVa world = kScratch + 0x300, point = kScratch + 0x400, out = kScratch + 0x410, node = 0x00412340;
    // The translation is in the last row. The fourth column holds values other than 0, 0, 0, 1 on
    // purpose: they must not reach the result, either as a term or as a divisor.
    const float w[16] = {0.0f, 1.0f, 0.0f, 0.5f, -1.0f, 0.0f, 0.0f, 2.0f,
                         0.0f, 0.0f, 2.0f, -4.0f, 10.0f, -20.0f, 30.0f, 1.0f};
    for (int i = 0; i < 16; ++i) guest_store<float>(world + 4 * i, w[i]);
    store32(player(4) + kNode, node);
    calls.fake(gva::EngNodeGetWorldMatrix, 1, world);
    const struct {
        float x, y, z;
    } points[] = {{0, 0, 0}, {1.0f, 2.0f, 3.0f}, {-8.5f, 0.25f, 100.0f}};
    for (const auto& q : points) {
        SCOPED_TRACE(testing::Message() << q.x << ", " << q.y << ", " << q.z);
        // The fourth float of 7 must be ignored, since the translation is added once whatever it
        // holds.
        put_vec(point, q.x, q.y, q.z, 7.0f);
        fill_pattern(out, 16);
        calls.clear();
        call_guest(gva::TransformPointByNode, {player(4), point, out});
        ASSERT_EQ(calls.count(gva::EngNodeGetWorldMatrix), 1u);
        EXPECT_EQ(calls.of(gva::EngNodeGetWorldMatrix)[0].word(0), node);
        for (int j = 0; j < 3; ++j) {
            // For the point (1, 2, 3) this gives x = -2 + 10 = 8, y = 1 - 20 = -19 and z = 6 + 30
            // = 36.
            const double want = q.x * w[j] + q.y * w[4 + j] + q.z * w[8 + j] + w[12 + j];
            EXPECT_EQ(f(out + 4 * j), static_cast<float>(want)) << j;
        }
        EXPECT_EQ(load32(out + 12), 0x5EED000Cu);  // the fourth float is not written
    }
}

// Builds the chain the lookup follows: object to model, model to its part table, part entry to a
// matrix index, and that index into the skeleton's matrices at 64 bytes each. Each test can then
// break one link at a time.
class PartMatrixTest : public UtilityTest {
protected:
    static constexpr GuestVa kModelVa = kScratch + 0x1000, kPartsVa = kScratch + 0x1100, kSkeleton = 0x00431000,
                             kMatrices = 0x00440000;
    void SetUp() override {
        UtilityTest::SetUp();
        // The indices run backwards, part k to matrix 25 - k, so using the part number directly as
        // the matrix index would give a wrong address.
        for (uint32_t k = 0; k < 26; ++k) store32(kPartsVa + 120 * k + 44, 25 - k);
        store32(kModelVa + 12, kPartsVa);
        // The first and last players of the table and the extra record, the objects for which an
        // answer is expected.
        for (GuestVa r : {player(0), player(21), kExtra}) {
            store32(r + kModelObject, kSkeleton);
            store32(r + kModel, kModelVa);
        }
        // Reads `mats` when called, so a test can turn the skeleton's answer into zero later
        // without a new fake.
        calls.fake(gva::EngSkeletonGetMatrices, 1, [this](const GuestCall&) { return mats; });
    }
    static uint32_t ask(GuestVa object, uint32_t part) { return call_guest(gva::GetObjectPartMatrix, {object, part}); }
    uint32_t mats = kMatrices;
};

TEST_F(PartMatrixTest, AnswersTheMatrixOfThePartOrZeroForEveryMissingPiece) {
    EXPECT_EQ(ask(player(0), 0), kMatrices + 64 * 25);
    EXPECT_EQ(ask(player(21), 25), kMatrices);
    EXPECT_EQ(ask(kExtra, 3), kMatrices + 64 * 22);
    EXPECT_EQ(calls.of(gva::EngSkeletonGetMatrices)[0].word(0), kSkeleton);

    EXPECT_EQ(ask(0, 0), 0u);
    // These get a complete model and skeleton and still give 0, so the object's own address is
    // what is checked. The last one lies one record size past the extra player.
    for (GuestVa other : {kSnapshotArea, kScratch + 0x2000, kExtra + 800}) {
        store32(other + kModelObject, kSkeleton);
        store32(other + kModel, kModelVa);
        EXPECT_EQ(ask(other, 0), 0u) << std::hex << other;
    }
    for (uint32_t part : {26u, 0xFFFFFFFFu, 0x80000000u, 1000u}) EXPECT_EQ(ask(player(0), part), 0u) << part;
    // The index stored in the part entry has its own range check, apart from the one on the part
    // number. Part 7 keeps a bad index afterwards, which is why the later checks ask for part 1.
    for (uint32_t index : {26u, 0xFFFFFFFFu, 1000u}) {
        store32(kPartsVa + 120 * 7 + 44, index);
        EXPECT_EQ(ask(player(0), 7), 0u) << index;
    }
    calls.clear();
    // Without a test for zero the answer would be 64 * 24 = 1536, a small number that looks like
    // an address.
    mats = 0;
    EXPECT_EQ(ask(player(0), 1), 0u);
    EXPECT_EQ(calls.count(gva::EngSkeletonGetMatrices), 1u);
    mats = kMatrices;
    // From here each pointer is cleared alone and put back before the next, so every zero answer
    // has a single cause.
    store32(kModelVa + 12, 0);
    EXPECT_EQ(ask(player(0), 1), 0u);
    store32(kModelVa + 12, kPartsVa);
    store32(player(0) + kModel, 0);
    EXPECT_EQ(ask(player(0), 1), 0u);
    store32(player(0) + kModel, kModelVa);
    store32(player(0) + kModelObject, 0);
    EXPECT_EQ(ask(player(0), 1), 0u);
}

TEST_F(UtilityTest, RecordField80AddressAtBothEntries) {
    EXPECT_EQ(call_guest(gva::GetRecordField80Address, {player(3)}), player(3) + 80);
    constexpr GuestVa kSecondEntry = 0x12ECDE;  // the copy in the object set-up's code
    // Plain 32-bit addition that wraps: 0xFFFFFFF0 + 0x50 = 0x40. The argument is no record, so
    // the entry neither checks it nor reads through it.
    EXPECT_EQ(call_guest(kSecondEntry, {0xFFFFFFF0u}), 0x40u);
}

TEST_F(UtilityTest, SnapshotsCopyTheTableAndTheSpareBlockThroughMemcpyAndLeaveTheColourCopyAlone) {
    // The gap of 0x5000 is 20480 bytes, more than the 17600 of the table, so the two snapshots do
    // not overlap.
    constexpr GuestVa table_buffer = kScratch, spare_buffer = kScratch + 0x5000;
    // Each block gets its own pattern base, so data copied to or from the wrong block is
    // recognisable.
    fill_pattern(kPlayers, kTableBytes, 0x11000000);
    fill_pattern(kSnapshotArea, kPlayerBytes, 0x22000000);
    fill_pattern(0x352810, 16, 0x33000000);
    const std::vector<uint32_t> table = words(kPlayers, kTableBytes / 4), spare = words(kSnapshotArea, kPlayerBytes / 4);
    CallSpy memcpy_calls(gva::CrtMemcpy, 3);

    EXPECT_EQ(call_guest(gva::SavePlayerTable, {table_buffer}), table_buffer);
    EXPECT_EQ(call_guest(gva::SaveSpareRecord, {spare_buffer}), spare_buffer);
    // The live blocks are overwritten between saving and restoring; otherwise a restore that did
    // nothing would pass.
    fill_pattern(kPlayers, kTableBytes, 0x44000000);
    fill_pattern(kSnapshotArea, kPlayerBytes, 0x55000000);
    EXPECT_EQ(call_guest(gva::RestorePlayerTable, {table_buffer}), kPlayers);
    EXPECT_EQ(call_guest(gva::RestoreSpareRecord, {spare_buffer}), kSnapshotArea);
    EXPECT_EQ(words(kPlayers, kTableBytes / 4), table);
    EXPECT_EQ(words(kSnapshotArea, kPlayerBytes / 4), spare);
    EXPECT_EQ(words(0x352810, 4), (std::vector<uint32_t>{0x33000000, 0x33000004, 0x33000008, 0x3300000C}));

    // Destination, source and size for each call in order; 17600 is 22 records of 800 bytes.
    // Saving and restoring swap the first two.
    const std::vector<std::array<uint32_t, 3>> want = {{table_buffer, kPlayers, 17600},
                                                       {spare_buffer, kSnapshotArea, 800},
                                                       {kPlayers, table_buffer, 17600},
                                                       {kSnapshotArea, spare_buffer, 800}};
    ASSERT_EQ(memcpy_calls.calls().size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const GuestCall& c = memcpy_calls.calls()[i];
        EXPECT_EQ((std::array<uint32_t, 3>{c.word(0), c.word(1), c.word(2)}), want[i]) << i;
    }
}
}  // namespace
