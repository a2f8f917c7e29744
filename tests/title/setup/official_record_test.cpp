// The extra player's record: its match-start values, the reset, the two accessors and the
// shown item.
#include <bit>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/match/players/players_names.h"
#include "title/math/math_names.h"
#include "title/setup/official_names.h"


namespace {
using namespace official;

// Runs the extra player's record routines on guest memory and checks both the words they write and
// the words they leave alone. The record is first filled with a known pattern, then the guest
// routine is called and words are compared by offset, so a stray store shows up as well as a
// missing one. Routines called along the way can be replaced by fakes that log their arguments.
// The base set-up has to run before use_official.
class OfficialRecord : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official();
    }
    static uint32_t fw(float v) { return std::bit_cast<uint32_t>(v); }
};

TEST_F(OfficialRecord, InitWritesTheMatchStartValuesInOrderAndKeepsStateKindAndModel) {
    // Stand-ins that do what the vector routines do, so the log shows their order.
    log.fake(gva::Vec4Set, [](const CallLog::Call& c) {
        // The fake writes x, y and z from the arguments and 1.0 as the fourth word, so the record
        // can be checked after the call as well as the log.
        for (uint32_t i = 0; i < 3; ++i) store32(c.arg[0] + 4 * i, c.arg[1 + i]);
        store32(c.arg[0] + 12, 0x3F800000);
        return c.arg[0];
    });
    log.fake(gva::Vec3Copy, [](const CallLog::Call& c) {
        for (uint32_t i = 0; i < 3; ++i) store32(c.arg[0] + 4 * i, load32(c.arg[1] + 4 * i));
        return c.arg[0];
    });
    log.fake(gva::SetPlayerField696);
    const float step = 1.0f / 60.0f;
    guest_store<float>(0x29425C, step);
    // Each word carries its own offset in the low bits, so an untouched word can be told from one
    // copied from elsewhere: offset 568 holds 0xAB000238.
    for (uint32_t off = 0; off < kRecordBytes; off += 4) store32(kExtraPlayer + off, 0xAB000000 | off);

    call_guest_v(gva::InitExtraPlayer, {kExtraPlayer, 0});

    const GuestVa r = kExtraPlayer;
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::Vec4Set, gva::Vec4Set, gva::Vec4Set, gva::Vec4Set, gva::Vec3Copy,
                                                 gva::SetPlayerField696}));
    const std::vector<CallLog::Call> sets = log.calls_of(gva::Vec4Set);
    // Each row is a destination followed by the x, y and z bits. The second row puts -280 in z, at
    // 236 + 8 = 244, the word the reset test reads.
    const uint32_t want_sets[4][4] = {{r + 348, fw(1.0f), 0, 0}, {r + 236, 0, 0, fw(-280.0f)}, {r + 220, 0, 0, 0}, {r + 284, 0, 0, 0}};
    for (size_t i = 0; i < 4; ++i)
        for (size_t a = 0; a < 4; ++a) EXPECT_EQ(sets[i].arg[a], want_sets[i][a]) << i << " " << a;
    for (const uint32_t v : {348u, 236u, 220u, 284u}) EXPECT_EQ(load32(r + v + 12), fw(1.0f)) << v;
    // The fake copies whatever it finds, so the source words at 300 have to be cleared before this
    // call for zeros to reach 316.
    EXPECT_EQ(log.calls_of(gva::Vec3Copy)[0].arg[0], r + 316);
    EXPECT_EQ(log.calls_of(gva::Vec3Copy)[0].arg[1], r + 300);
    EXPECT_EQ(log.calls_of(gva::SetPlayerField696)[0].arg[0], r);
    EXPECT_EQ(log.calls_of(gva::SetPlayerField696)[0].arg[1], 0u);

    EXPECT_EQ(load32(r + 0), 22u);
    EXPECT_EQ(load32(r + 688), 0xFFFFFFFFu);
    EXPECT_EQ(load32(r + 692), 0xFFFFFFFFu);
    EXPECT_EQ(load32(r + 672), 19u);
    EXPECT_EQ(load32(r + 684), 256u);
    for (const uint32_t off : {300u, 304u, 308u, 316u, 320u, 324u, 480u, 484u, 488u, 492u, 496u, 500u, 504u, 552u,
                               588u, 652u, 656u, 676u, 744u, 748u})
        EXPECT_EQ(load32(r + off), 0u) << off;
    EXPECT_EQ(load32(r + 508), fw(static_cast<float>(static_cast<double>(kStepScale) * static_cast<double>(step))));
    for (const uint32_t off : {520u, 524u, 528u}) EXPECT_EQ(load32(r + off), kNoMarkBits) << off;
    // The state word, the move kind and the model fields survive.
    for (const uint32_t off : {4u, 144u, 148u, 568u, 640u}) EXPECT_EQ(load32(r + off), 0xAB000000 | off) << off;
}

TEST_F(OfficialRecord, ResetInitialisesIndexZeroOnly) {
    for (uint32_t off = 0; off < kRecordBytes; off += 4) store32(kExtraPlayer + off, 0xCD);
    call_guest_v(gva::ResetExtraPlayer, {1});
    // 0xFFFFFFFF is -1 as a signed index, so indices on both sides of zero must leave the record
    // as it was.
    call_guest_v(gva::ResetExtraPlayer, {0xFFFFFFFF});
    for (uint32_t off = 0; off < kRecordBytes; off += 4) ASSERT_EQ(load32(kExtraPlayer + off), 0xCDu) << off;
    call_guest_v(gva::ResetExtraPlayer, {0});
    EXPECT_EQ(load32(kExtraPlayer + 0), 22u);
    EXPECT_EQ(load32(kExtraPlayer + 684), 256u);
    EXPECT_EQ(guest_load<float>(kExtraPlayer + 244), -280.0f);
    EXPECT_EQ(load32(kExtraPlayer + 568), 0xCDu);
}

TEST_F(OfficialRecord, AccessorsKnowIndexZeroAndItsRecordOnly) {
    EXPECT_EQ(call_guest(gva::GetExtraPlayer, {0}), kExtraPlayer);
    for (const uint32_t i : {1u, 2u, 0xFFFFFFFFu, 0x80000000u}) EXPECT_EQ(call_guest(gva::GetExtraPlayer, {i}), 0u) << i;
    EXPECT_EQ(call_guest(gva::IsExtraPlayer, {kExtraPlayer}), 1u);
    // A match needs the exact start of the record: addresses in 800-byte steps from 0x34E350, one
    // 800 bytes past the record and one 4 bytes inside it all answer 0.
    for (const GuestVa a : {0u, 0x34E350u, 0x34E350u + 800 * 21, kExtraPlayer + 800, kExtraPlayer + 4})
        EXPECT_EQ(call_guest(gva::IsExtraPlayer, {a}), 0u) << a;
}

TEST_F(OfficialRecord, ShownItemIndexIsStoredAndAnswered) {
    EXPECT_EQ(call_guest(gva::SetShownItemIndex, {2}), 2u);
    EXPECT_EQ(load32(kShownItemIndex), 2u);
    // The second call shows that 0 is stored like other values and replaces the earlier 2.
    EXPECT_EQ(call_guest(gva::SetShownItemIndex, {0}), 0u);
    EXPECT_EQ(load32(kShownItemIndex), 0u);
}
}  // namespace
