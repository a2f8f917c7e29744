// Animation controllers: the new controller's channel and blend records, the channels added,
// found, flagged and removed, the copy of channel state into the records, the controller list,
// and the controller whose set or block cannot be had.
#include <string>

#include "tests/title/animation/anim_script_fixture.h"

using namespace anim;
using namespace anim_test;

namespace {
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;

// Gives each test a set file with one script, one animation and four parts, from which controllers
// are created.
class AnimControllersTest : public AnimScriptTest {
protected:
    void SetUp() override {
        AnimScriptTest::SetUp();
        SetWriter w;
        // The script is a lone stop and selects no animation, so the tests below write the channel
        // fields they need by hand.
        w.script().op(kOpStop);
        w.anims = {"walk"};
        // The number before each name is the partner's part index: left (1) and right (2) point at
        // each other, and 0xFFFF marks a part without a partner.
        w.parts = {{0xFFFF, "root"}, {2, "left"}, {1, "right"}, {0xFFFF, "head"}};
        write_set("a.asd", w);
    }
};
}  // namespace

TEST_F(AnimControllersTest, ANewControllerRunsChannelZeroOverOneRecordPerPart) {
    const GuestVa c = create("a.asd");
    ASSERT_NE(c, 0u);
    EXPECT_EQ(load32(kControllerList), c);
    EXPECT_EQ(load32(c + kCtlChannelCount), 1u);
    EXPECT_EQ(load32(c + kCtlSet), kSets);
    EXPECT_EQ(load32(c + kCtlRecordCount), 4u);
    const GuestVa ch = channel(c, 0);
    EXPECT_EQ(load32(ch + kChFlags), kChRunning);
    EXPECT_EQ(load32(ch + kChPosition), 0u);
    EXPECT_EQ(load32(ch + kChAnim), kMinus1);
    EXPECT_EQ(load32(ch + kChTargetAnim), kMinus1);
    EXPECT_EQ(load32(ch + kChDelay), 0u);
    EXPECT_EQ(load16(ch + kChMask), 1u);
    EXPECT_EQ(load16(ch + kChPendingBlend), 0xFFFFu);
    EXPECT_EQ(load32(ch + kChController), c);
    EXPECT_EQ(load32(ch + kChState), 0u);
    // Parts 1 and 2 swap records, while root and head, which have no partner, point at their own
    // record rather than at 0.
    const GuestVa partner_of[4] = {record(c, 0), record(c, 2), record(c, 1), record(c, 3)};
    for (uint32_t i = 0; i < 4; ++i) {
        const GuestVa r = record(c, i);
        EXPECT_EQ(load16(r + kBlMask), 1u);
        EXPECT_EQ(load16(r + kBlFlags), 0u);
        EXPECT_EQ(load32(r + kBlTrackAnimA), kMinus1);
        EXPECT_EQ(load32(r + kBlTrackAnimB), kMinus1);
        EXPECT_EQ(load32(r + kBlWeight), 0u);
        EXPECT_EQ(load32(r + kBlPartner), partner_of[i]) << "part " << i;
    }
    EXPECT_EQ(call(gva::AnimControllerGetBlendRecord, {c, 3}), record(c, 3));
    EXPECT_EQ(call(gva::AnimControllerBlendCount, {c}), 4u);
    // The function at this address has to give the same count as the call above.
    EXPECT_EQ(call(0x016683, {c}), 4u);
    EXPECT_EQ(call(gva::AnimControllerFirstAnim, {c}), 0u);
    call(gva::ObjSetSub184, {c, 0x1234});
    EXPECT_EQ(call(gva::ObjGetSub184, {c}), 0x1234u);
}

TEST_F(AnimControllersTest, ChannelsAreFoundByEqualMasksAndFlaggedByMeetingOnes) {
    const GuestVa c = create("a.asd");
    // Sets channel 0 apart from its initial state, so that the checks below can tell that an added
    // channel starts with a copy of its animation and time.
    store32(channel(c, 0) + kChAnim, 7);
    storef32(channel(c, 0) + kChTime, 2.5f);
    // The upper half of the argument is filled on purpose: only the low 16 bits may reach the
    // mask, which must read 3.
    const GuestVa added = call(gva::AnimControllerAddChannel, {c, 0xFFFF0003u});
    EXPECT_EQ(added, channel(c, 1));
    EXPECT_EQ(load16(added + kChMask), 3u);
    EXPECT_EQ(load32(added + kChFlags), 0u) << "not running until a script starts";
    EXPECT_EQ(load32(added + kChAnim), 7u);
    EXPECT_EQ(loadf32(added + kChTime), 2.5f);
    // Mask 2 shares a bit with the added channel's 3 but does not equal it, so the lookup fails.
    EXPECT_EQ(call(gva::AnimControllerFindChannel, {c, 2}), 0u);
    EXPECT_EQ(call(gva::AnimControllerFindChannel, {c, 3}), added);
    // Mask 2 meets the added channel (3 & 2 = 2) but not channel 0 (1 & 2 = 0), so only the added
    // one changes.
    call(gva::AnimSetChannelFlag, {c, 1, 2});
    EXPECT_EQ(load32(added + kChFlags), kChMirrored);
    EXPECT_EQ(load32(channel(c, 0) + kChFlags), kChRunning);
    // A flag argument of 0 clears the bit again on the channels the mask meets.
    call(gva::AnimSetChannelFlag, {c, 0, 0xFFFF});
    EXPECT_EQ(load32(added + kChFlags), 0u);
    // Channel 0 is passed, yet the channel with mask 3 is the one no longer found: the count drops
    // from 2 to 1 and nothing moves down into the freed place.
    call(gva::AnimControllerRemoveChannel, {c, channel(c, 0)});
    EXPECT_EQ(load32(c + kCtlChannelCount), 1u) << "the last channel goes";
    EXPECT_EQ(call(gva::AnimControllerFindChannel, {c, 3}), 0u);
}

// Each channel writes the records its mask meets; the later channel wins; the weight is cleared
// and bit 1 of the flags kept; a record no channel meets keeps everything.
TEST_F(AnimControllersTest, ChannelStateIsCopiedIntoTheRecordsItDrives) {
    const GuestVa c = create("a.asd");
    // The second channel never gets the running flag, yet its state is still expected in the
    // records.
    const GuestVa ch0 = channel(c, 0), ch1 = call(gva::AnimControllerAddChannel, {c, 2});
    store32(ch0 + kChAnim, 5);
    storef32(ch0 + kChTime, 1.5f);
    store32(ch0 + kChBlendLength, 8);
    store32(ch0 + kChBlendStep, 3);
    store32(ch0 + kChFlags, kChRunning | kChMirrored);
    store32(ch1 + kChAnim, 9);
    storef32(ch1 + kChTime, 4.0f);
    store32(ch1 + kChBlendLength, 2);
    store32(ch1 + kChBlendStep, 1);
    // Channel masks are 1 and 2, so record 0 meets only channel 0, record 1 only channel 1, record
    // 2 both (3 & 1 and 3 & 2), and record 3 neither.
    const uint16_t masks[4] = {1, 2, 3, 4};
    for (uint32_t i = 0; i < 4; ++i) {
        store16(record(c, i) + kBlMask, masks[i]);
        // Bit 1 is set everywhere to show that it survives. Bit 0 starts set on record 1 alone, to
        // show that it follows the channel's mirrored flag: record 0 goes from 2 to 3, record 1
        // from 3 to 2.
        store16(record(c, i) + kBlFlags, 0x2 | (i == 1 ? 1 : 0));
        storef32(record(c, i) + kBlWeight, 0.75f);
        // A marker for the B side, which the copy must leave alone.
        store32(record(c, i) + kBlAnimB, 44);
    }
    // The call answers with the first record, or with 0 when the controller has none, as the last
    // test checks.
    EXPECT_EQ(call(gva::AnimControllerApplyChannels, {c}), record(c, 0));
    const struct {
        uint32_t anim;
        float time;
        uint32_t length, step, flags;
    } want[3] = {{5, 1.5f, 8, 3, 0x3}, {9, 4.0f, 2, 1, 0x2}, {9, 4.0f, 2, 1, 0x2}};
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const GuestVa r = record(c, i);
        EXPECT_EQ(load32(r + kBlAnimA), want[i].anim);
        EXPECT_EQ(loadf32(r + kBlTimeA), want[i].time);
        EXPECT_EQ(load32(r + kBlBlendLength), want[i].length);
        EXPECT_EQ(load32(r + kBlBlendStep), want[i].step);
        EXPECT_EQ(load16(r + kBlFlags), want[i].flags);
        EXPECT_EQ(loadf32(r + kBlWeight), 0.0f);
        EXPECT_EQ(load32(r + kBlAnimB), 44u);
    }
    EXPECT_EQ(loadf32(record(c, 3) + kBlWeight), 0.75f);
    EXPECT_EQ(load32(record(c, 3) + kBlAnimA), 0u);
}

// Covers removal of a sole entry, of the head and of a middle entry. Release also gives up the
// controller's hold on its set, while Free only unlinks and frees the controller.
TEST_F(AnimControllersTest, TheListKeepsItsLinksAsControllersGo) {
    const GuestVa only = create("a.asd");
    call(gva::AnimControllerRelease, {only});
    EXPECT_EQ(load32(kControllerList), 0u);
    EXPECT_EQ(live_blocks(), 1u) << "the name pool: set, controller and records released";

    // New controllers go to the front, so the list reads head, b, a, and all three share one set
    // with a reference count of 3.
    const GuestVa a = create("a.asd"), b = create("a.asd"), head = create("a.asd");
    EXPECT_EQ(load16(kSets + kSetRefs), 3u);
    EXPECT_EQ(load32(head + kCtlNext), b);
    EXPECT_EQ(load32(b + kCtlPrev), head);
    call(gva::AnimControllerFree, {head});
    EXPECT_EQ(load32(kControllerList), b);
    EXPECT_EQ(load32(b + kCtlPrev), 0u);
    EXPECT_EQ(load16(kSets + kSetRefs), 3u) << "freeing leaves the set";
    // The list is now c, b, a, so freeing b has to join both of its neighbours, in both
    // directions.
    const GuestVa c = create("a.asd");
    call(gva::AnimControllerFree, {b});
    EXPECT_EQ(load32(c + kCtlNext), a);
    EXPECT_EQ(load32(a + kCtlPrev), c);
}

// Without its set a controller has no records and its channel does not run; without its block
// there is no controller.
TEST_F(AnimControllersTest, AControllerWithoutItsSetOrBlock) {
    // A set file that does not exist still yields a controller, only one with no set and no
    // records.
    const GuestVa c = create("missing.asd");
    ASSERT_NE(c, 0u);
    EXPECT_EQ(load32(c + kCtlSet), 0u);
    EXPECT_EQ(load32(c + kCtlRecordCount), 0u);
    EXPECT_EQ(load32(c + kCtlRecords), 0u);
    EXPECT_EQ(load32(channel(c, 0) + kChFlags), 0u);
    // Nothing is checked after the tick; it just has to get through a controller that has no set.
    tick(c);
    EXPECT_EQ(call(gva::AnimControllerApplyChannels, {c}), 0u);
    call(gva::AnimControllerRelease, {c});
    // Not even the name pool is left here, unlike after the release in the test above, because no
    // set was ever loaded.
    EXPECT_EQ(live_blocks(), 0u);

    // With the heap refusing, create must return 0 and leave no entry behind in the list.
    heap->refuse = true;
    EXPECT_EQ(create("a.asd"), 0u);
    EXPECT_EQ(load32(kControllerList), 0u);
}
