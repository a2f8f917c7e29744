// The official's shown items: their dictionary, their model groups under nodes of their own and
// their named texture.
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/official_names.h"
#include "title/setup/setup_names.h"

// Runs LoadShownItems against a faked engine and checks which words it leaves in the slots. item()
// registers a table entry and its model group, load() makes the guest call, and the results are
// read back from the slots and the call log. The faked dictionary calls share one variable, so the
// tests see which dictionary was in force at each stream read and that the earlier one comes back.
// The fakes for walking models and materials run the guest's own callbacks, so the texture
// replacement is exercised for real.
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(LoadStreamObject, 0x16145D)
GUEST_EXTERN(PackFindEntry, 0x074B3B)

namespace {
using namespace official;

// Handles that the fakes only compare or hand back. kPrevious is current before each load and must
// be current again after it.
constexpr GuestVa kPack = 0x00570000, kPrevious = 0x00573000, kItemDict = 0x00574000;
constexpr uint32_t kDictName = 0x2B748C;

class OfficialItems : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
        // Every table entry absent and no slot filled, as the title's data starts.
        test_guest_clear(kShownItems, kShownItemCount * kShownItemBytes);
        test_guest_clear(kShownItemSlots, kShownItemCount * kShownSlotBytes);
        log.fake(gva::EngTexDictGetCurrent, [this](const CallLog::Call&) { return current; });
        log.fake(gva::EngTexDictSetCurrent, [this](const CallLog::Call& c) { return current = c.arg[0]; });
        // A null pack or a name in missing fails the look-up. Otherwise the name itself is written
        // as the entry found, so the later load fakes can tell from that word what they are asked
        // to read.
        log.fake(gva::PackFindEntry, [this](const CallLog::Call& c) {
            if (c.arg[0] == 0 || missing.count(c.arg[1]) != 0) return 0u;
            store32(c.arg[2], c.arg[1]);
            return 1u;
        });
        log.fake(gva::SlotObjectLoad, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 15u);
            EXPECT_EQ(c.arg[1], 3u);
            EXPECT_EQ(load32(c.arg[2]), kDictName);
            return dictionary;
        });
        // Notes the dictionary in force at the moment of the read, since afterwards the load puts
        // the earlier one back.
        log.fake(gva::LoadStreamObject, [this](const CallLog::Call& c) {
            read_under.push_back(current);
            const auto it = groups.find(load32(c.arg[1]));
            return it == groups.end() ? 0u : it->second;
        });
        // fail_node counts creations from 1, so 1 fails the first; 0 fails none, because creates
        // is raised before the comparison.
        log.fake(gva::EngNodeCreate, [this](const CallLog::Call&) { return ++creates == fail_node ? 0u : place(16); });
        log.fake(gva::EngNodeAddChild);
        log.fake(gva::EngTexDictFindTexture, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], current);
            return textures.count(c.arg[1]) != 0 ? textures[c.arg[1]] : 0u;
        });
        // Calls the guest callback with each model and the caller's data word, and stops as soon
        // as it answers 0. A group without a list gets an empty one here and calls nothing.
        log.fake(gva::EngModelGroupForAllModels, [this](const CallLog::Call& c) {
            guest::HostRoutine rt;
            for (const GuestVa m : models[c.arg[0]])
                if (call_cdecl_indirect(rt, c.arg[1], 0, {m, c.arg[2]}) == 0) break;
            return c.arg[0];
        });
        log.fake(gva::EngGeometryForAllMaterials, [this](const CallLog::Call& c) {
            guest::HostRoutine rt;
            for (const GuestVa m : materials[c.arg[0]])
                if (call_cdecl_indirect(rt, c.arg[1], 0, {m, c.arg[2]}) == 0) break;
            return c.arg[0];
        });
        log.fake(gva::EngMaterialSetTexture, [](const CallLog::Call& c) { return c.arg[0]; });
        // Starts at a value other than 0, so that a 0 found afterwards shows the load reset it.
        store32(kShownItemIndex, 2);
    }
    // Table entry i present, its model group read from pack entry 0x10 + i with a node of its own,
    // its texture named 0x20 + i.
    GuestVa item(uint32_t i, bool with_node = true) {
        // Entries are 12 bytes: item 2 lies at +24 and holds 1, 0x12 and 0x22.
        const GuestVa e = kShownItems + 12 * i;
        store32(e + 0, 1), store32(e + 4, 0x10 + i), store32(e + 8, 0x20 + i);
        const GuestVa g = place(8);
        // The group's own node is its word at +4; 0 there makes the item one that cannot be hung.
        store32(g + 4, with_node ? place(16) : 0);
        groups[0x10 + i] = g;
        return g;
    }
    uint32_t load(GuestVa pack = kPack) { return call_guest(gva::LoadShownItems, {pack}); }

    GuestVa current = kPrevious, dictionary = kItemDict;
    unsigned creates = 0, fail_node = 0;
    std::set<uint32_t> missing;
    std::map<uint32_t, GuestVa> groups, textures;
    // Models are listed by group, materials by geometry.
    std::map<GuestVa, std::vector<GuestVa>> models, materials;
    std::vector<GuestVa> read_under;
};

TEST_F(OfficialItems, AbsentEntriesAreSkippedEvenWithoutAPack) {
    // The null pack would fail any look-up, yet the answer is 1: with no entry present, none is
    // needed.
    EXPECT_EQ(load(0), 1u);
    EXPECT_EQ(load32(kShownItemIndex), 0u);
    EXPECT_EQ(log.count(gva::SlotObjectLoad), 0u);
    EXPECT_EQ(log.count(gva::LoadStreamObject), 0u);
    EXPECT_EQ(current, kPrevious);
}

TEST_F(OfficialItems, PresentItemsHangUnderTheirNodesWithTheirTextureUnderTheItemDictionary) {
    const GuestVa g0 = item(0), g2 = item(2);
    // Item 0: one model with a geometry of two materials, one of which holds the texture already;
    // a model without geometry. Item 2's texture is not in the dictionary.
    const GuestVa tex = place(16), other = place(16), geometry = place(4), m_other = place(4), m_same = place(4);
    // Only item 0's name is entered; 0x22 stays unknown to the dictionary.
    textures[0x20] = tex;
    store32(m_other, other);
    store32(m_same, tex);
    const GuestVa model = place(28), bare = place(28);
    store32(model + 24, geometry);
    models[g0] = {model, bare};
    materials[geometry] = {m_other, m_same};
    models[g2] = {place(28)};

    EXPECT_EQ(load(), 1u);

    EXPECT_EQ(read_under, (std::vector<GuestVa>{kItemDict, kItemDict}));
    EXPECT_EQ(current, kPrevious);
    EXPECT_EQ(load32(kShownItemSlots + 0), g0);
    EXPECT_EQ(load32(kShownItemSlots + 8), 0u);
    // A slot is two words, group then node, and keeps its table index: item 2 lands at 16 and 20
    // even though item 1 is absent.
    EXPECT_EQ(load32(kShownItemSlots + 16), g2);
    const std::vector<CallLog::Call> hangs = log.calls_of(gva::EngNodeAddChild);
    ASSERT_EQ(hangs.size(), 2u);
    // The parent is the node newly made for the slot, the child the group's own node.
    EXPECT_EQ(hangs[0].arg[0], load32(kShownItemSlots + 4));
    EXPECT_EQ(hangs[0].arg[1], load32(g0 + 4));
    EXPECT_EQ(hangs[1].arg[0], load32(kShownItemSlots + 20));
    const std::vector<CallLog::Call> sets = log.calls_of(gva::EngMaterialSetTexture);
    // Only m_other is changed: m_same already holds tex, and the bare model has no materials to
    // visit.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].arg[0], m_other);
    EXPECT_EQ(sets[0].arg[1], tex);
    // A texture that is not found does not fail the load; it only spares item 2's group the walk.
    EXPECT_EQ(log.count(gva::EngModelGroupForAllModels), 1u);
    EXPECT_EQ(load32(kShownItemIndex), 0u);
}

TEST_F(OfficialItems, AFailureKeepsWhatWasMadeAndRestoresTheDictionary) {
    {
        SCOPED_TRACE("a missing pack entry");
        const GuestVa g0 = item(0);
        item(1);
        item(2);
        // 0x11 is item 1's group. Item 0 is finished by then, and item 2 is never reached although
        // it is present.
        missing.insert(0x11);
        EXPECT_EQ(load(), 0u);
        EXPECT_EQ(load32(kShownItemSlots + 0), g0);
        EXPECT_NE(load32(kShownItemSlots + 4), 0u);
        for (const uint32_t off : {8u, 12u, 16u, 20u}) EXPECT_EQ(load32(kShownItemSlots + off), 0u) << off;
        EXPECT_EQ(current, kPrevious);
    }
    {
        SCOPED_TRACE("an item without node, the dictionary missing");
        log.clear();
        test_guest_clear(kShownItemSlots, 24);
        // Replaces the whole set, so 0x11 can be found again and only the dictionary is lacking.
        missing = {kDictName};
        item(1, false);
        EXPECT_EQ(load(), 0u);
        EXPECT_EQ(log.count(gva::SlotObjectLoad), 0u);
        // log.clear() does not empty read_under, hence back() for the latest read. Without the
        // item dictionary the groups are still read, under the one already current.
        EXPECT_EQ(read_under.back(), kPrevious);
        EXPECT_EQ(log.count(gva::EngNodeAddChild), 1u);  // item 0 only
        EXPECT_EQ(current, kPrevious);
    }
    {
        SCOPED_TRACE("a node that cannot be made");
        log.clear();
        missing.clear();
        test_guest_clear(kShownItemSlots, 24);
        // The earlier parts have raised the counter; without this reset the first creation here
        // would not be number 1.
        creates = 0;
        fail_node = 1;
        EXPECT_EQ(load(), 0u);
        // The group is stored before its node is made, so the slot is left half filled and the
        // load stops at item 0.
        EXPECT_NE(load32(kShownItemSlots + 0), 0u);
        EXPECT_EQ(load32(kShownItemSlots + 4), 0u);
        EXPECT_EQ(log.count(gva::LoadStreamObject), 1u);
    }
}
}  // namespace
