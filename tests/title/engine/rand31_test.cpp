/*
 * Checks a guest random generator that keeps a table of 31 words and two pointers moving through
 * it. The fixture attaches the module, which stores the offset of its part in a static word;
 * opening then allocates and seeds the table, draws advance both pointers, and closing frees it.
 * Output is compared with an independent recurrence, and the pointers are followed through one
 * full cycle. Draws need a preceding open.
 */
#include <vector>

#include "tests/title/engine/engine_fixture.h"

using namespace engine_test;

GUEST_EXTERN(EngRand31Attach, 0x1A2446)
GUEST_EXTERN(EngRand31Open, 0x1A24B6)
GUEST_EXTERN(EngRand31Close, 0x1A247B)
GUEST_EXTERN(EngRand31Next, 0x1A2346)
GUEST_EXTERN(EngGetModuleOffset, 0x1A3543)

namespace {
constexpr GuestVa kOffsetStatic = 0x3BD768;

// The generator as a recurrence: with z[-31..-1] = s3, s4, ..., s30, s0, s1, s2 (the order in
// which the table's words are first read), z[k] = z[k-31] + z[k-3]; draw k gives z[k] >> 1.
std::vector<uint32_t> reference(uint32_t seed, unsigned skip, unsigned count) {
    uint32_t s[31];
    s[0] = seed;
    // Unsigned arithmetic wraps modulo 2^32, which the recurrence relies on.
    for (int i = 1; i < 31; ++i) s[i] = s[i - 1] * 1103515245u + 12345u;
    std::vector<uint32_t> z;
    for (int i = 3; i < 31; ++i) z.push_back(s[i]);
    for (int i = 0; i < 3; ++i) z.push_back(s[i]);
    std::vector<uint32_t> out;
    for (unsigned k = 0; k < skip + count; ++k) {
        const size_t n = z.size();
        // The first new word is s3 + s0: z[n - 31] is the oldest entry and z[n - 3] is s0, the
        // third from the end.
        z.push_back(z[n - 31] + z[n - 3]);
        if (k >= skip) out.push_back(z.back() >> 1);
    }
    return out;
}

class Rand31Test : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        create_entry_list();
        ASSERT_EQ(call_guest(gva::EngRand31Attach, {}), 1u);
        // The offset is valid only after the attach above has stored it.
        part = kGlobals + load32(kOffsetStatic);
    }
    void open() { ASSERT_EQ(call_guest(gva::EngRand31Open, {kGlobals, load32(kOffsetStatic), 16}), kGlobals); }
    std::vector<uint32_t> draw(unsigned n) {
        std::vector<uint32_t> v;
        for (unsigned i = 0; i < n; ++i) v.push_back(call_guest(gva::EngRand31Next, {}));
        return v;
    }
    GuestVa part = 0;
};

TEST_F(Rand31Test, AttachRegistersTheModule) {
    EXPECT_EQ(load32(kOffsetStatic), static_cast<uint32_t>(kModuleRegistryBase));
    EXPECT_EQ(call_guest(gva::EngGetModuleOffset, {0x10C}), static_cast<uint32_t>(kModuleRegistryBase));
    EXPECT_EQ(load32(kModuleRegistry), kModuleRegistryBase + 16u);
    store32(kOpenDeviceCount, 1);
    make_registry(kModuleRegistry, kModuleRegistryBase);
    EXPECT_EQ(call_guest(gva::EngRand31Attach, {}), 0u) << "refused while a device is open";
    EXPECT_EQ(load32(kOffsetStatic), 0xFFFFFFFFu);
}

TEST_F(Rand31Test, EveryOpenRestartsTheSameSequence) {
    open();
    const std::vector<uint32_t> first = draw(100);
    // The first 310 outputs, ten full turns of the table, are skipped because opening already
    // consumes them.
    EXPECT_EQ(first, reference(0x9A319039u, 310, 100));
    for (uint32_t v : draw(2000)) EXPECT_LE(v, 0x7FFFFFFFu);
    const uint32_t live = live_blocks();
    EXPECT_EQ(call_guest(gva::EngRand31Close, {kGlobals, load32(kOffsetStatic), 16}), kGlobals);
    EXPECT_EQ(load32(part), 0u);
    EXPECT_EQ(live_blocks(), live - 1);
    EXPECT_EQ(call_guest(gva::EngRand31Close, {kGlobals, load32(kOffsetStatic), 16}), kGlobals) << "closed twice";
    open();
    EXPECT_EQ(draw(100), first);
}

TEST_F(Rand31Test, FrontAndRearWrapOncePer31Draws) {
    open();
    const GuestVa state = load32(part), end = load32(part + 12);
    EXPECT_EQ(end, state + 124);
    const GuestVa front = load32(part + 4), rear = load32(part + 8);
    // The front pointer runs three words (12 bytes) ahead of the rear. Adding 124 before the
    // modulo covers a front that has already wrapped.
    EXPECT_EQ((front - rear + 124) % 124, 12u);
    unsigned front_wraps = 0, rear_wraps = 0;
    for (int i = 0; i < 31; ++i) {
        const GuestVa f = load32(part + 4), r = load32(part + 8);
        draw(1);
        // A pointer that is lower after a draw has wrapped to the start of the table.
        front_wraps += load32(part + 4) < f;
        rear_wraps += load32(part + 8) < r;
        EXPECT_GE(load32(part + 4), state);
        EXPECT_LT(load32(part + 4), end);
        EXPECT_GE(load32(part + 8), state);
        EXPECT_LT(load32(part + 8), end);
    }
    EXPECT_EQ(front_wraps, 1u);
    EXPECT_EQ(rear_wraps, 1u);
    EXPECT_EQ(load32(part + 4), front);
    EXPECT_EQ(load32(part + 8), rear);
}

TEST_F(Rand31Test, OpenFailsWhenTheTableCannotBeAllocated) {
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngRand31Open, {kGlobals, load32(kOffsetStatic), 16}), 0u);
    EXPECT_EQ(load32(part), 0u);
}
}  // namespace
