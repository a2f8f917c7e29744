/*
 * Runs the guest routines that pack, unpack and add clock stamps, and the clock-rate setter and
 * getter, against tables of cases. The packing and adding tests seed a guest word, call the
 * routine and read the word back, so a refused write shows up as the seed left in place. A stamp
 * keeps minutes from bit 24, seconds from bit 16 and milliseconds in the low bits; the stamp
 * helper builds both inputs and expected words.
 */
#include <cstring>
#include <limits>

#include "tests/title/flow/flow_fixture.h"
#include "title/flow/flow_names.h"

namespace {
constexpr GuestVa kMatchClock = 0x29427C, kClockRate = 0x294280, kAddedTime = 0x294284;
constexpr uint32_t kOld = 0x0C0B0A0B;  // any earlier word: a refused pack leaves it as it was

uint32_t stamp(uint32_t m, uint32_t s, uint32_t ms) { return (m << 24) | (s << 16) | ms; }

using FlowStampsTest = FlowTest;

TEST_F(FlowStampsTest, PackersStoreOnlyValidStamps) {
    const struct {
        GuestVa routine, word;
        uint32_t m, s, ms, expected;
    } cases[] = {
        {gva::PackFlowStamp, kMatchClock, 45, 0, 0, stamp(45, 0, 0)},
        {gva::PackFlowStamp, kMatchClock, 1, 60, 0, kOld},
        {gva::PackFlowStamp, kMatchClock, 1, 0, 1000, kOld},
        {gva::PackFlowStamp, kMatchClock, 256, 0, 0, 0},
        {gva::PackAddedTime, kAddedTime, 7, 30, 500, stamp(6, 0, 0)},
        {gva::PackAddedTime, kAddedTime, 5, 59, 999, stamp(5, 59, 999)},
        {gva::PackAddedTime, kAddedTime, 7, 60, 0, kOld},
    };
    for (const auto& c : cases) {
        store32(c.word, kOld);
        call_guest_v(c.routine, {c.m, c.s, c.ms});
        EXPECT_EQ(load32(c.word), c.expected) << c.m << ":" << c.s << "." << c.ms;
    }
}

TEST_F(FlowStampsTest, UnpackersWriteAllThreeOrNothing) {
    store32(kMatchClock, stamp(45, 7, 999));
    store32(kAddedTime, stamp(2, 59, 1));
    const GuestVa out = kScratch;
    for (auto [routine, expected] : {std::pair{gva::UnpackFlowStamp, std::vector<uint32_t>{45, 7, 999}},
                                     std::pair{gva::UnpackAddedTime, std::vector<uint32_t>{2, 59, 1}}}) {
        call_guest_v(routine, {out, out + 4, out + 8});
        EXPECT_EQ((std::vector<uint32_t>{load32(out), load32(out + 4), load32(out + 8)}), expected);
        // The filler proves that one null pointer stops the writes through the two good ones as
        // well.
        for (int i = 0; i < 3; ++i) store32(out + 4 * i, 0x77);
        call_guest_v(routine, {out, 0, out + 8});
        EXPECT_EQ(load32(out), 0x77u);
        EXPECT_EQ(load32(out + 8), 0x77u);
    }
}

TEST_F(FlowStampsTest, AddedTimeCarriesAndIsCapped) {
    // Milliseconds carry into seconds and seconds into minutes: 0:59.800 plus 1500 ms is 1:01.300.
    // The cap applies to the sum, so 5:30 plus 45 s stops at 6:00.
    const struct {
        uint32_t start, m, s, ms, expected;
    } cases[] = {
        {stamp(0, 30, 500), 0, 50, 0, stamp(1, 20, 500)},
        {stamp(0, 59, 800), 0, 0, 1500, stamp(1, 1, 300)},
        {stamp(5, 30, 0), 0, 45, 0, stamp(6, 0, 0)},
        {stamp(4, 0, 0), 1, 0, 0, stamp(5, 0, 0)},
    };
    for (const auto& c : cases) {
        store32(kAddedTime, c.start);
        call_guest_v(gva::AddAddedTime, {c.m, c.s, c.ms});
        EXPECT_EQ(load32(kAddedTime), c.expected) << std::hex << c.start;
    }
}

TEST_F(FlowStampsTest, ClockRatesNotAboveTheFloorBecomeOne) {
    storef32(0x2311C8, 0.0f);
    const struct {
        float rate, stored;
    } cases[] = {{0.0f, 1.0f}, {-2.0f, 1.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {4.5f, 4.5f}, {1e-30f, 1e-30f}};
    for (const auto& c : cases) {
        uint32_t bits;
        // The rate travels as raw bits in an argument word, which lets the NaN case through
        // unchanged.
        std::memcpy(&bits, &c.rate, 4);
        call_guest_v(gva::SetClockRate, {bits});
        EXPECT_EQ(loadf32(kClockRate), c.stored) << c.rate;
        EXPECT_EQ(call_guest_f(gva::GetClockRate, {}), c.stored);
    }
}
}  // namespace
