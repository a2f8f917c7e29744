/*
 * Checks how a group fills, rebuilds and empties the model slots of its sets, and how it gathers
 * textures in one dictionary. A build empties the slot, clones the source model, gives a kind-1
 * copy a node of its own, binds a render mode and stores the copy. The model, node and dictionary
 * routines below that are fakes that log each call, so most tests compare the exact order of
 * calls. The fakes keep just enough state in guest memory, such as a model's node word, for a
 * later release to find what an earlier build made.
 */
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/title/engine/group/group_fixture.h"

using namespace engine_test;
using namespace group_test;
using namespace eng_group;

GUEST_EXTERN(EngModelClone, 0x180F30)
GUEST_EXTERN(EngModelDestroy, 0x180EC7)
GUEST_EXTERN(EngModelSetNode, 0x1829E5)
GUEST_EXTERN(EngTexDictCreate, 0x1A6271)
GUEST_EXTERN(EngTexDictDestroy, 0x1A634B)
GUEST_EXTERN(EngTexDictAddTexture, 0x1A6717)
GUEST_EXTERN(EngTexDictForAllTextures, 0x1A63D5)

namespace {
using Events = std::vector<std::string>;

// The guest code reads the extension's place inside a node from this word, so SetUp has to store
// it before any build.
constexpr GuestVa kSkeletonExtOffset = 0x3F2FB0;
constexpr uint32_t kExt = 0xA0;  // the skeleton extension inside a node: +0 the skeleton id word
constexpr GuestVa kSources = kScratch + 0x1000, kCopies = kScratch + 0x4000, kNodes = kScratch + 0x8000;

// Model and node routines faked over plain records: a source model i at kSources + 0x100 i with
// its node at +0x80 (skeleton id 0x70 + i); copies and new nodes from pools.
class GroupSetsTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        store32(kSkeletonExtOffset, kExt);
        for (uint32_t i = 0; i < 4; ++i) {
            const GuestVa model = source(i), node = model + 0x80;
            store32(model + kModelNode, node);
            // Each source has its own mode word, which shows whether a copy still carries the
            // inherited value or was bound to something else.
            store32(model + kModelMode, 0x5150 + i);
            store32(node + kExt, 0x70 + i);
        }
        // Render-mode indices as the first open leaves them.
        for (auto [va, index] : {std::pair{kLitModeIndex, 0u}, {kWorldModeIndex, 1u}, {kNodeShadowModeIndex, 2u},
                                 {kLitShadowModeIndex, 3u}, {kShadowOnlyModeIndex, 4u}, {kKind1ModeIndex, 5u}})
            store32(va, index);
        on(gva::EngModelClone, [this] {
            const GuestVa src = load32(cpu.esp + 4);
            log("clone", {src});
            if (clone_fails) return answer(0);
            const GuestVa copy = kCopies + 0x100 * copies++;
            store32(copy + kModelNode, 0);
            // Starts non-zero so that a test can see the build clear it.
            store32(copy + kModelRender, 0xCA11);
            store32(copy + kModelMode, load32(src + kModelMode));
            answer(copy);
        });
        on(gva::EngNodeCreate, [this] {
            log("nodecreate", {});
            if (node_fails) return answer(0);
            const GuestVa node = kNodes + 0x100 * nodes++;
            // A wrong skeleton id on purpose: the build has to overwrite it with the id of the
            // source's node.
            store32(node + kExt, 0xEEEE);
            answer(node);
        });
        on(gva::EngModelSetNode, [this] {
            log("setnode", {load32(cpu.esp + 4), load32(cpu.esp + 8)});
            // The node word is really written, because releasing a slot later reads it to find the
            // node to destroy.
            store32(load32(cpu.esp + 4) + kModelNode, load32(cpu.esp + 8));
            answer(load32(cpu.esp + 4));
        });
        // The three binder fakes log but leave the mode word alone. A changed word after a build
        // therefore comes from the extra-mode binding, which is not faked.
        on(gva::EngGroupModelSetWorldMode, [this] { log("world", {load32(cpu.esp + 4)}); answer(0); });
        on(gva::EngGroupModelSetLitMode, [this] { log("lit", {load32(cpu.esp + 4)}); answer(0); });
        on(gva::EngGroupModelSetKindMode, [this] {
            log("kindmode", {load32(cpu.esp + 4), load32(cpu.esp + 8)});
            answer(0);
        });
        on(gva::EngModelHasEffectMaterial, [this] { answer(has_effect ? 1 : 0); });
        fake_logged(gva::EngModelDestroy, "destroy", 1, 1);
        fake_logged(gva::EngNodeDestroy, "nodedestroy", 1, 1);
        fake_logged(gva::EngTexDictDestroy, "dictdestroy", 1, 1);
        g = create(1, 6, 3);
        store = g + kStore;
    }

    static void log(const std::string& name, std::initializer_list<uint32_t> args) {
        std::string line = name + "(";
        bool first = true;
        // Arguments are joined by commas in hexadecimal, so a model at 0x10 detached from its node
        // would read setnode(10,0).
        for (uint32_t a : args) line += (first ? "" : ",") + hex(a), first = false;
        events().push_back(line + ")");
    }
    static GuestVa source(uint32_t i) { return kSources + 0x100 * i; }
    static GuestVa copy(uint32_t i) { return kCopies + 0x100 * i; }
    static GuestVa new_node(uint32_t i) { return kNodes + 0x100 * i; }
    uint32_t build(GuestVa src, uint32_t kind, uint32_t slot, uint32_t set) {
        return call_guest(gva::EngGroupBuildModel, {store, src, kind, slot, set});
    }

    GuestVa g = 0, store = 0;
    uint32_t copies = 0, nodes = 0;
    bool clone_fails = false, node_fails = false, has_effect = false;
};

TEST_F(GroupSetsTest, RebuildingAKind1SlotReplacesCopyAndNode) {
    ASSERT_EQ(build(source(0), 1, 2, 4), store);
    const GuestVa set = model_set(g, 4);
    // A set begins with its slots, one word each, so slot 2 is at +8.
    EXPECT_EQ(load32(set + 8), copy(0));
    EXPECT_EQ(load32(set + kSetKind), 1u);
    events().clear();
    ASSERT_EQ(build(source(1), 1, 2, 4), store);
    // The old copy is fully released before the new one is cloned. Its node is detached first,
    // then destroyed, and the copy goes last, so the model never points at a destroyed node.
    EXPECT_EQ(events(), (Events{"setnode(" + hex(copy(0)) + ",0)", "nodedestroy(" + hex(new_node(0)) + ")",
                                "destroy(" + hex(copy(0)) + ")", "clone(" + hex(source(1)) + ")", "nodecreate()",
                                "setnode(" + hex(copy(1)) + "," + hex(new_node(1)) + ")", "world(" + hex(copy(1)) + ")"}));
    EXPECT_EQ(load32(set + 8), copy(1));
    EXPECT_EQ(load32(copy(1) + kModelRender), 0u);
    EXPECT_EQ(load32(new_node(1) + kExt), 0x71u) << "the source node's skeleton id";
    // The skeleton id is written to the new node only. A write through the source's node would
    // spoil the model for later builds.
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(source(i) + 0x80 + kExt), 0x70 + i) << "source nodes untouched";
    EXPECT_EQ(load32(source(1) + kModelNode), source(1) + 0x80);
}

TEST_F(GroupSetsTest, CopiesAreBoundByKindSlotAndEffect) {
    struct Case {
        uint32_t kind, slot;
        bool effect;
        Events binders;  // with "C" for the copy
        uint32_t mode;   // +108 afterwards: a table index, or the source's word (0x5150), or 0
    };
    const uint32_t src_word = 0x5150, none = 0;
    auto entry = [](uint32_t i) { return kRenderModes + 12 * i; };
    // In the lower slots, kind 1 binds the world mode, kind 2 the lit mode and kind 3 nothing, and
    // an effect material adds a second binding by kind. In slots 5 and 6 the extra mode replaces
    // the inherited word instead, and the effect makes no difference.
    const Case cases[] = {
        {1, 0, false, {"world(C)"}, src_word},
        {2, 4, false, {"lit(C)"}, src_word},
        {1, 0, true, {"world(C)", "kindmode(C,1)"}, src_word},
        {2, 3, true, {"lit(C)", "kindmode(C,2)"}, src_word},
        {3, 0, false, {}, src_word},
        {3, 1, true, {"kindmode(C,3)"}, src_word},
        {1, 5, true, {"world(C)"}, entry(2)},
        {2, 6, false, {"lit(C)"}, entry(4)},
        {3, 5, false, {}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.slot << " " << c.effect);
        has_effect = c.effect;
        // Taken before the build, since the clone fake advances the counter.
        const GuestVa expected_copy = copy(copies);
        events().clear();
        build(source(0), c.kind, c.slot, 0);
        Events binders;
        for (const std::string& e : events())
            if (e.rfind("world", 0) == 0 || e.rfind("lit", 0) == 0 || e.rfind("kindmode", 0) == 0) {
                std::string line = e;
                line.replace(line.find(hex(expected_copy)), hex(expected_copy).size(), "C");
                binders.push_back(line);
            }
        EXPECT_EQ(binders, c.binders);
        EXPECT_EQ(load32(expected_copy + kModelMode), c.mode);
        // The kind is stored once per set, so it follows the latest build whichever slot that
        // used.
        EXPECT_EQ(load32(model_set(g, 0) + kSetKind), c.kind);
    }
}

TEST_F(GroupSetsTest, ExtraModeLookUps) {
    struct Case {
        uint32_t kind, variant;
        GuestVa mode;
    };
    // Entries are 12 bytes, so 24, 36 and 48 are modes 2, 3 and 4. Variants 1 and 7 give kind 2
    // the same mode, which shows that only zero or non-zero matters there.
    const Case cases[] = {
        {2, 1, kRenderModes + 36}, {2, 7, kRenderModes + 36}, {2, 0, kRenderModes + 48},
        {1, 0, kRenderModes + 24}, {1, 1, 0},                 {0, 0, 0},
        {4, 0, 0},
    };
    const GuestVa model = kScratch + 0x900;
    for (const Case& c : cases) {
        store32(model + kModelMode, 0xBAD);
        EXPECT_EQ(call_guest(gva::EngGroupBindExtraMode, {model, c.kind, c.variant}), model);
        EXPECT_EQ(load32(model + kModelMode), c.mode) << c.kind << " " << c.variant;
    }
    // A mode that was never made (index -1) binds none.
    store32(kNodeShadowModeIndex, 0xFFFFFFFF);
    call_guest(gva::EngGroupBindExtraMode, {model, 1, 0});
    EXPECT_EQ(load32(model + kModelMode), 0u);
}

TEST_F(GroupSetsTest, SlotsCountReleaseAndClear) {
    // Three builds into slots 0, 1 and 5 take copies 0, 1 and 2 in that order, so slot 5 holds
    // copy 2.
    for (uint32_t slot : {0u, 1u, 5u}) build(source(slot % 4), 1, slot, 3);
    const GuestVa set = model_set(g, 3);
    // Marker values for two fields that emptying the set must leave alone.
    store32(set + kSetAssigned, 4);
    store32(set + kSetEnabled, 2);
    EXPECT_EQ(call_guest(gva::EngGroupModelSetCount, {set}), 3u);
    // The slot comes before the set in the arguments, as in the build call.
    EXPECT_EQ(call_guest(gva::EngGroupGetSetModel, {store, 5, 3}), copy(2));
    EXPECT_EQ(call_guest(gva::EngGroupGetSetModel0, {store, 3}), copy(0));

    // A source of 0 only empties the slot; the kind stays.
    events().clear();
    EXPECT_EQ(call_guest(gva::EngGroupBuildModelSlot0, {store, 0, 1, 3}), store);
    EXPECT_EQ(load32(set), 0u);
    EXPECT_EQ(load32(set + kSetKind), 1u);
    EXPECT_EQ(events(), (Events{"setnode(" + hex(copy(0)) + ",0)", "nodedestroy(" + hex(new_node(0)) + ")",
                                "destroy(" + hex(copy(0)) + ")"}));
    EXPECT_EQ(call_guest(gva::EngGroupModelSetCount, {set}), 2u);

    events().clear();
    EXPECT_EQ(call_guest(gva::EngGroupModelSetClear, {set}), set);
    // Two copies are left, and each costs three calls: detach the node, destroy the node, destroy
    // the copy.
    EXPECT_EQ(events().size(), 6u);
    EXPECT_EQ(call_guest(gva::EngGroupModelSetCount, {set}), 0u);
    // Clearing the whole set resets the kind, unlike emptying a single slot.
    EXPECT_EQ(load32(set + kSetKind), 0u);
    EXPECT_EQ(load32(set + kSetAssigned), 4u);
    EXPECT_EQ(load32(set + kSetEnabled), 2u);

    // A kind-2 copy has no node of its own to destroy.
    build(source(0), 2, 0, 1);
    events().clear();
    EXPECT_EQ(call_guest(gva::EngGroupModelSetReleaseSlot, {model_set(g, 1), 0}), model_set(g, 1));
    // This is the fourth clone of the test, so it is copy 3. Its node word is still 0, and the
    // release goes straight to the model.
    EXPECT_EQ(events(), Events{"destroy(" + hex(copy(3)) + ")"});
}

TEST_F(GroupSetsTest, FailedCopyOrNodeLeavesTheSlotEmpty) {
    clone_fails = true;
    build(source(0), 1, 0, 2);
    EXPECT_EQ(load32(model_set(g, 2)), 0u);
    // The kind is recorded only once a copy exists, so a failed clone leaves the set as it was.
    EXPECT_EQ(load32(model_set(g, 2) + kSetKind), 0u);
    EXPECT_EQ(events().back(), "clone(" + hex(source(0)) + ")");

    clone_fails = false;
    node_fails = true;
    events().clear();
    build(source(0), 1, 0, 2);
    EXPECT_EQ(load32(model_set(g, 2)), 0u);
    // The copy is destroyed without a detach because no node was ever attached to it, and no
    // binder runs.
    EXPECT_EQ(events(), (Events{"clone(" + hex(source(0)) + ")", "nodecreate()", "destroy(" + hex(copy(0)) + ")"}));
}

TEST_F(GroupSetsTest, StoreClearDestroysEverySetThenTheDictionary) {
    build(source(0), 2, 0, 0);
    // A second model in another set and a high slot, to show that the clear walks all the way
    // through and not just the first set.
    build(source(1), 2, 6, 5);
    store32(g + kDictionary, 0x9000);
    events().clear();
    call_guest_v(gva::EngGroupModelStoreClear, {store});
    // The models go before the dictionary that holds the group's textures.
    EXPECT_EQ(events(), (Events{"destroy(" + hex(copy(0)) + ")", "destroy(" + hex(copy(1)) + ")", "dictdestroy(9000)"}));
    EXPECT_EQ(load32(g + kDictionary), 0x9000u);
}

TEST_F(GroupSetsTest, AddTexturesMovesEverythingIntoOneDictionary) {
    guest::HostRoutine rt;
    std::vector<uint32_t> source_textures;
    on(gva::EngTexDictForAllTextures, [&] {
        const GuestVa dict = load32(cpu.esp + 4), cb = load32(cpu.esp + 8), data = load32(cpu.esp + 12);
        log("walk", {dict, data});
        // The callback leads to the add fake, which erases from source_textures. Looping over a
        // copy keeps the iterators valid meanwhile.
        const std::vector<uint32_t> textures = source_textures;
        // The walk passes its data word on to the callback, and that word is the destination
        // dictionary.
        for (uint32_t t : textures) call_cdecl_indirect(rt, cb, 0, {t, data});
        answer(dict);
    });
    on(gva::EngTexDictAddTexture, [&] {
        log("add", {load32(cpu.esp + 4), load32(cpu.esp + 8)});
        // Adding a texture moves it, so it has to leave the source. The test ends by checking that
        // none is left behind.
        std::erase(source_textures, load32(cpu.esp + 8));
        answer(load32(cpu.esp + 8));
    });
    uint32_t dicts = 0;
    // A second dictionary would get a different address, so creating one by mistake would show in
    // the log as well as in the count.
    on(gva::EngTexDictCreate, [&] { answer(dicts++ == 0 ? 0x9000 : 0x9100); });

    store32(g + kBindingsCurrent, 1);
    source_textures = {0x6000, 0x6100};
    EXPECT_EQ(call_guest(gva::EngGroupAddTextures, {store, 0x7000}), store);
    source_textures = {0x6200};
    EXPECT_EQ(call_guest(gva::EngGroupAddTextures, {store, 0x7100}), store);
    EXPECT_EQ(events(), (Events{"walk(7000,9000)", "add(9000,6000)", "add(9000,6100)", "walk(7100,9000)",
                                "add(9000,6200)"}));
    EXPECT_TRUE(source_textures.empty());
    EXPECT_EQ(dicts, 1u);
    EXPECT_EQ(load32(g + kDictionary), 0x9000u);
    // New textures make the existing bindings stale, so the flag that was set to 1 has to drop to
    // 0.
    EXPECT_EQ(load32(g + kBindingsCurrent), 0u);
}

TEST_F(GroupSetsTest, AddTexturesWithoutADictionaryChangesNothing) {
    on(gva::EngTexDictCreate, [] { answer(0); });
    // The walk is faked only to prove that it is not reached: with no destination the source
    // dictionary must stay untouched.
    fake_logged(gva::EngTexDictForAllTextures, "walk", 3, 0);
    store32(g + kBindingsCurrent, 1);
    // The store is answered here as well, so the return value does not tell a caller that nothing
    // was added.
    EXPECT_EQ(call_guest(gva::EngGroupAddTextures, {store, 0x7000}), store);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(load32(g + kDictionary), 0u);
    // Nothing was added, so the bindings still count as current.
    EXPECT_EQ(load32(g + kBindingsCurrent), 1u);
}

}  // namespace
