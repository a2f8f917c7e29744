// The object slot table: valid slots, loads from streams, look-ups, replaces and releases.
#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/setup/setup_names.h"

// Runs the guest's object slot routines against scripted streams and texture dictionaries, and
// checks both their answers and the words they leave in the slot table. A test plants a dictionary
// in a table word through slot_at, calls one routine, then reads the word back and looks at the
// logged engine calls. Slots 1 to 21 are valid, so words 0 and 22 act as neighbours that must be
// neither used nor changed. A load fills an empty slot, a look-up searches what it holds, and a
// release or replace must destroy the textures before the dictionary.
GUEST_EXTERN(EngTexDictStreamRead, 0x1B497E)
GUEST_EXTERN(DestroyTextureCounted, 0x15B7C0)

namespace {
using setup::slot_at;

class ObjectSlots : public SetupTest {};

// The slot travels as an unsigned word, so -1 arrives as 0xFFFFFFFF and INT32_MIN as 0x80000000;
// both must be refused, as must 0 and 22 on either side of the range.
TEST_F(ObjectSlots, SlotIndexValidTakesOneToTwentyOne) {
    const struct {
        int32_t slot;
        uint32_t valid;
    } cases[] = {{0, 0}, {-1, 0}, {1, 1}, {21, 1}, {22, 0}, {INT32_MIN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(call_guest(gva::SlotIndexValid, {static_cast<uint32_t>(c.slot)}), c.valid) << c.slot;
}

TEST_F(ObjectSlots, GetAnswersTheDictionaryOfAValidSlotOnly) {
    // Words 0 and 22 are filled on purpose: an answer of 0 for them can then come only from the
    // range check and not from an empty word.
    store32(slot_at(0), 0x1111);
    store32(slot_at(5), 0x5555);
    store32(slot_at(22), 0x2222);  // the word past the table
    EXPECT_EQ(call_guest(gva::SlotObjectGet, {5}), 0x5555u);
    EXPECT_EQ(call_guest(gva::SlotObjectGet, {6}), 0u);
    EXPECT_EQ(call_guest(gva::SlotObjectGet, {0}), 0u);
    EXPECT_EQ(call_guest(gva::SlotObjectGet, {22}), 0u);
}

TEST_F(ObjectSlots, LoadReadsTheFirstDictionaryChunkAndAlwaysClosesTheStream) {
    const GuestVa dict = make_dictionary({"ball"});
    script_stream("good.txd", {eng_stream::kChunkTexDict}, dict);
    script_stream("nochunk.txd", {}, dict);
    script_stream("badread.txd", {eng_stream::kChunkTexDict}, 0);
    const struct {
        const char* name;
        uint32_t result, reads;
    } cases[] = {{"good.txd", dict, 1}, {"nochunk.txd", 0, 0}, {"badread.txd", 0, 1}, {"missing.txd", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A filled slot is answered without opening anything, so the dictionary left by the
        // good.txd case has to go before the next name is tried.
        store32(slot_at(7), 0);
        log.clear();
        // log.clear does not reset streams_opened, so the size before the call is what tells
        // whether this case really got a stream.
        const size_t opened = streams_opened.size();
        const GuestVa name = text(c.name);
        EXPECT_EQ(call_guest(gva::SlotObjectLoad, {7, 3, name}), c.result);
        EXPECT_EQ(load32(slot_at(7)), c.result);
        ASSERT_EQ(log.count(gva::EngStreamOpen), 1u);
        const CallLog::Call open = log.calls_of(gva::EngStreamOpen)[0];
        EXPECT_EQ(open.arg[0], 3u);  // the caller's stream type
        EXPECT_EQ(open.arg[1], 1u);  // read
        EXPECT_EQ(open.arg[2], name);
        EXPECT_EQ(log.count(gva::EngTexDictStreamRead), c.reads);
        // Only missing.txd comes here: the open was asked for but gave no stream, so there is
        // nothing to search or close.
        if (streams_opened.size() == opened) {
            EXPECT_EQ(log.count(gva::EngStreamFindChunk), 0u);
            EXPECT_EQ(log.count(gva::EngStreamClose), 0u);
            continue;
        }
        const std::vector<CallLog::Call> finds = log.calls_of(gva::EngStreamFindChunk);
        ASSERT_EQ(finds.size(), 1u);
        EXPECT_EQ(finds[0].arg[1], 22u);
        EXPECT_EQ(finds[0].arg[2], 0u);
        EXPECT_EQ(finds[0].arg[3], 0u);
        ASSERT_EQ(streams_opened.size(), opened + 1);
        EXPECT_EQ(finds[0].arg[0], streams_opened.back());
        // The close is due also when the chunk was not found or the read answered 0; otherwise a
        // failed load would leave its stream open.
        EXPECT_EQ(closes.back(), 1u);
        EXPECT_EQ(log.calls_of(gva::EngStreamClose)[0].arg[1], 0u);
    }
}

TEST_F(ObjectSlots, LoadOpensNothingForAFilledSlotAZeroNameOrABadSlot) {
    // good.txd can be loaded, so the zeros for slots 0 and 22 below cannot be blamed on a file
    // that fails to open.
    script_stream("good.txd", {eng_stream::kChunkTexDict}, make_dictionary({"ball"}));
    store32(slot_at(3), 0x3333);
    EXPECT_EQ(call_guest(gva::SlotObjectLoad, {3, 2, text("other.txd")}), 0x3333u);
    EXPECT_EQ(call_guest(gva::SlotObjectLoad, {4, 2, 0}), 0u);
    EXPECT_EQ(call_guest(gva::SlotObjectLoad, {0, 2, text("good.txd")}), 0u);
    EXPECT_EQ(call_guest(gva::SlotObjectLoad, {22, 2, text("good.txd")}), 0u);
    EXPECT_EQ(log.count(gva::EngStreamOpen), 0u);
    EXPECT_EQ(load32(slot_at(4)), 0u);
    EXPECT_EQ(load32(slot_at(3)), 0x3333u);
}

TEST_F(ObjectSlots, FindChildAsksTheSlotsDictionary) {
    const GuestVa dict = make_dictionary({"ball", "net"});
    store32(slot_at(9), dict);
    EXPECT_EQ(call_guest(gva::SlotObjectFindChild, {9, text("net")}), texture(dict, "net"));
    EXPECT_EQ(call_guest(gva::SlotObjectFindChild, {9, text("post")}), 0u);
    log.clear();
    // Slot 0 gets a dictionary that does contain "net", so only the index check can make the
    // look-up fail.
    store32(slot_at(0), dict);
    EXPECT_EQ(call_guest(gva::SlotObjectFindChild, {0, text("net")}), 0u);   // invalid
    EXPECT_EQ(call_guest(gva::SlotObjectFindChild, {10, text("net")}), 0u);  // empty
    EXPECT_EQ(call_guest(gva::SlotObjectFindChild, {9, 0}), 0u);             // nameless
    EXPECT_EQ(log.count(gva::EngTexDictFindTexture), 0u);
}

TEST_F(ObjectSlots, ReleaseRepeatsWalksUntilOneDestroysNothing) {
    // The walk skips the texture after each one destroyed, and "net" needs two drops.
    const GuestVa dict = make_dictionary({"a", "b", "c", "d", "e"});
    dictionary(dict).skip_after_destroy = true;
    // With two references on "c", its first drop leaves it in the dictionary for a later walk.
    store32(texture(dict, "c") + setup_test::kTextureRefs, 2);
    store32(slot_at(11), dict);
    call_guest_v(gva::SlotObjectRelease, {11});
    EXPECT_TRUE(dictionary(dict).textures.empty());
    EXPECT_TRUE(dictionary(dict).destroyed);
    EXPECT_EQ(load32(slot_at(11)), 0u);
    const std::vector<CallLog::Call> walks = log.calls_of(gva::EngTexDictForAllTextures);
    // Skipping leaves textures behind after the first walk, a second has to take them, and one
    // more must find nothing: three at the least.
    ASSERT_GE(walks.size(), 3u);
    for (const CallLog::Call& w : walks) {
        EXPECT_EQ(w.arg[0], dict);
        EXPECT_EQ(w.arg[1], gva::DestroyTextureCounted);
    }
    // One drop each for a, b, d and e and two for c make six.
    EXPECT_EQ(log.count(gva::EngTextureDestroy), 6u);
    // The last walk found nothing; the dictionary goes only after it.
    const std::vector<GuestVa> order = log.order();
    EXPECT_EQ(order.back(), gva::EngTexDictDestroy);
    EXPECT_EQ(order[order.size() - 2], gva::EngTexDictForAllTextures);
    EXPECT_EQ(log.calls_of(gva::EngTexDictDestroy)[0].arg[0], dict);
}

TEST_F(ObjectSlots, ReleaseOfAnEmptyOrInvalidSlotDoesNothing) {
    store32(slot_at(0), make_dictionary({"a"}));
    call_guest_v(gva::SlotObjectRelease, {0});
    call_guest_v(gva::SlotObjectRelease, {12});
    call_guest_v(gva::SlotObjectRelease, {static_cast<uint32_t>(-3)});
    EXPECT_TRUE(log.calls().empty());
    EXPECT_NE(load32(slot_at(0)), 0u);
}

TEST_F(ObjectSlots, ReplaceReleasesTheHeldDictionaryOnlyForAnother) {
    const GuestVa held = make_dictionary({"a"}), other = make_dictionary({"b"});
    store32(slot_at(14), held);
    // Storing the dictionary already held must not release it, or the slot would keep the address
    // of a destroyed one.
    call_guest_v(gva::SlotObjectReplace, {14, held});
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(load32(slot_at(14)), held);

    call_guest_v(gva::SlotObjectReplace, {14, other});
    EXPECT_TRUE(dictionary(held).destroyed);
    EXPECT_FALSE(dictionary(other).destroyed);
    EXPECT_EQ(load32(slot_at(14)), other);

    // A new value of 0 works as a plain release.
    call_guest_v(gva::SlotObjectReplace, {14, 0});
    EXPECT_TRUE(dictionary(other).destroyed);
    EXPECT_EQ(load32(slot_at(14)), 0u);

    log.clear();
    store32(slot_at(22), 0);  // the word past the table
    call_guest_v(gva::SlotObjectReplace, {22, other});
    EXPECT_TRUE(log.calls().empty());
    EXPECT_EQ(load32(slot_at(22)), 0u);
}
}  // namespace
