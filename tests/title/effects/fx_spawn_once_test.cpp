#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxSpawnOneChildOnce_111452, 0x111452)
GUEST_EXTERN(FxSpawnOneChildOnce_111D9A, 0x111D9A)
GUEST_EXTERN(FxSpawnOneChildOnce_1156AF, 0x1156AF)
GUEST_EXTERN(FxSpawnOneChildOnce_115FE8, 0x115FE8)
GUEST_EXTERN(FxSpawnOneChildOnce_116A62, 0x116A62)
GUEST_EXTERN(FxSpawnOneChildOnce_117255, 0x117255)
GUEST_EXTERN(FxSpawnOneChildOnce_117EDC, 0x117EDC)
GUEST_EXTERN(FxSpawnOneChildOnce_1186CF, 0x1186CF)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;
using fx_test::FxRun;

namespace {
constexpr GuestVa kMatrix = kScratch + 0x300;
constexpr GuestVa kLaunchRecord = 0x2641A0, kLaunchColour = 0x2641B0;
constexpr uint32_t kSignallingNaN = 0x7F812345;
constexpr uint32_t kKept = 0x5A5A5A5A;  // what the pool's record held in the fields a member leaves

enum class Extra { kNone, kRecordAndSize, kColour };
const struct Member {
    GuestVa va, velocity;
    Extra extra;
} kMembers[] = {
    {gva::FxSpawnOneChildOnce_111452, 0x232F94, Extra::kRecordAndSize},
    {gva::FxSpawnOneChildOnce_111D9A, 0x2333B0, Extra::kRecordAndSize},
    {gva::FxSpawnOneChildOnce_1156AF, 0x234518, Extra::kNone},
    {gva::FxSpawnOneChildOnce_115FE8, 0x2347EC, Extra::kNone},
    {gva::FxSpawnOneChildOnce_116A62, 0x234B64, Extra::kNone},
    {gva::FxSpawnOneChildOnce_117255, 0x234F6C, Extra::kColour},
    {gva::FxSpawnOneChildOnce_117EDC, 0x2353A4, Extra::kNone},
    {gva::FxSpawnOneChildOnce_1186CF, 0x23579C, Extra::kNone},
};

class FxSpawnOnceTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        fake_services();
        put_words(kLaunchColour, 1);
        // A matrix that doubles and moves by (10, 20, 30).
        for (uint32_t i = 0; i < 16; ++i) guest_store<float>(kMatrix + 4 * i, i % 5 == 0 ? 2.0f : 0.0f);
        put_vec(kMatrix + 48, {10, 20, 30});
        guest_store<float>(kMatrix + 60, 1.0f);
    }
    // The next free record holding marks in every field the launcher has to write or keep.
    static void mark_free_head() {
        const GuestVa head = load32(kChildFreeHead);
        for (uint32_t w = 0; w < kChildNext; w += 4) store32(head + w, kKept);
        store8(head + kChildKind, 7);
    }
    // An active group at its own position (1.5, -2, 3), the current one, with the member's
    // velocity words (with a matrix, three floats the matrix maps exactly).
    GuestVa launch_group(const Member& m, GuestVa matrix) {
        const GuestVa g = new_group(kFlagOwnPos | kFlagActive);
        store32(kCurrentGroup, g);
        put_vec(g + kGroupPos, {1.5f, -2, 3});
        store32(g + kGroupMatrix, matrix);
        if (matrix == 0) {
            put_words(m.velocity, 3);
            store32(m.velocity + 4, kSignallingNaN);
        } else {
            put_vec(m.velocity, {0.5f, -1.25f, 4});
        }
        return g;
    }
};

// Off, one particle of kind 0 at the group's position moving with the velocity words as they
// stand, and the member's extra fields; with a matrix both go through TransformEffectPos. With
// the pool empty the group goes off all the same.
TEST_F(FxSpawnOnceTest, EveryMemberLaunchesOneParticleAtTheGroupAndSwitchesItOff) {
    for (const Member& m : kMembers) {
        for (const GuestVa matrix : {0u, kMatrix}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << " matrix " << matrix);
            const GuestVa g = launch_group(m, matrix);
            mark_free_head();
            const size_t before = calls().size();
            run(m.va, g);
            EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
            const std::vector<GuestVa> kids = chain(g);
            ASSERT_EQ(kids.size(), 1u);
            const GuestVa c = kids[0];
            const std::vector<GuestVa> services = order_since(before);
            if (matrix == 0) {
                EXPECT_EQ(services, (std::vector<GuestVa>{gva::GetEffectPos, gva::TakePoolObjectOrSteal}));
                EXPECT_EQ(get_vec(c + kChildPos), (Vec3{1.5f, -2, 3}));
                EXPECT_EQ(load32(c + kChildVel), table_word(m.velocity, 0));
                EXPECT_EQ(load32(c + kChildVel + 4), kSignallingNaN);  // copied as a word, not quieted
                EXPECT_EQ(load32(c + kChildVel + 8), table_word(m.velocity, 2));
            } else {
                ASSERT_EQ(services, (std::vector<GuestVa>{gva::GetEffectPos, gva::TakePoolObjectOrSteal,
                                                          gva::TransformEffectPos}));
                EXPECT_EQ(calls().back().args, (std::vector<uint32_t>{c, kMatrix}));
                EXPECT_EQ(get_vec(c + kChildPos), (Vec3{13, 16, 36}));
                EXPECT_EQ(get_vec(c + kChildVel), (Vec3{1, -2.5f, 8}));
            }
            EXPECT_EQ(load8(c + kChildKind), 0u);
            EXPECT_EQ(load32(c + kChildPos + 12), kKept);
            EXPECT_EQ(load32(c + kChildVel + 12), kKept);
            const bool record_and_size = m.extra == Extra::kRecordAndSize;
            EXPECT_EQ(load32(c + kChildFrame), record_and_size ? kLaunchRecord : kKept);
            EXPECT_EQ(load32(c + kChildSize), record_and_size ? fw(1.0f) : kKept);
            EXPECT_EQ(load32(c + kChildColour), m.extra == Extra::kColour ? table_word(kLaunchColour, 0) : kKept);
        }
        // An empty pool: the group still goes off, and nothing is placed.
        SCOPED_TRACE(testing::Message() << std::hex << m.va << " empty pool");
        const GuestVa g = launch_group(m, 0);
        const GuestVa free_head = load32(kChildFreeHead);
        keep_free(0);
        const size_t before = calls().size();
        run(m.va, g);
        store32(kChildFreeHead, free_head);
        EXPECT_EQ(load16(g + kGroupFlags), kFlagOwnPos);
        EXPECT_TRUE(chain(g).empty());
        EXPECT_EQ(order_since(before), (std::vector<GuestVa>{gva::GetEffectPos, gva::TakePoolObjectOrSteal}));
    }
}

// The group's active bit goes before the pool is asked: a launch the empty pool refuses is lost
// (later frames do not try again) until the group is started once more. Two frames at once run
// the launcher once, and each start once more.
TEST_F(FxSpawnOnceTest, TheLauncherRunsOncePerStartAndARefusedLaunchIsLost) {
    const Member& m = kMembers[2];
    put_words(m.velocity, 3);
    record_through(m.va, 1);
    const GuestVa g = kit(m.va, {{callback("head init"), callback("head update")}}, {1, 2, 3});
    const GuestVa free_head = load32(kChildFreeHead);
    keep_free(0);
    call_guest_v(gva::UpdateEffectGroup, {g, 2});
    EXPECT_EQ(calls_of(m.va).size(), 1u);
    EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
    store32(kChildFreeHead, free_head);
    frames(g, 1);
    EXPECT_EQ(calls_of(m.va).size(), 1u);
    EXPECT_TRUE(chain(g).empty());
    EXPECT_TRUE(runs().empty());

    call_guest_v(gva::SetEffectActive, {g, 1});
    call_guest_v(gva::UpdateEffectGroup, {g, 2});
    EXPECT_EQ(calls_of(m.va).size(), 2u);
    ASSERT_EQ(chain(g).size(), 1u);
    const GuestVa first = chain(g)[0];
    EXPECT_EQ(runs(), (std::vector<FxRun>{{"head init", first, 0, 1}, {"head update", first, 1, 2}}));
    call_guest_v(gva::SetEffectActive, {g, 1});
    frames(g, 1);
    EXPECT_EQ(calls_of(m.va).size(), 3u);
    EXPECT_EQ(chain(g).size(), 2u);
}
}  // namespace
