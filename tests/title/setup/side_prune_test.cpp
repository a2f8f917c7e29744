// The pruning of a side's textures: the names the group's materials use are listed, and every
// other texture of the current dictionary is destroyed.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/setup/side_names.h"

// The tests build a dictionary, a group and models in guest memory, run the pruning and compare
// the texture names that remain. Fakes stand in for the allocator and for the material and effect
// queries: the allocator tracks live blocks, and the queries answer from maps filled by the test.
// The guest code gathers names into a linked list whose head is a global word, checks the
// dictionary against it and frees the list, so after a prune the head must be zero and no block
// may be live.
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

namespace {
using namespace side;

class SidePrune : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        log.fake(gva::TitleAlloc, [this](const CallLog::Call& c) {
            ++allocations;
            // Allocations are numbered from 1, and a number in the refused set gets 0 back. A
            // refused block does not enter the live set, so the leak check counts just what was
            // handed out.
            if (refused.count(allocations) != 0) return 0u;
            const GuestVa block = place(c.arg[1]);
            live.insert(block);
            return block;
        });
        log.fake(gva::TitleFree, [this](const CallLog::Call& c) {
            EXPECT_EQ(live.erase(c.arg[0]), 1u) << "a block freed twice or never taken";
            return 0u;
        });
        // Indexing the map creates a zero for a material that was not prepared, so such a material
        // reports no effect and no effect texture.
        log.fake(gva::EngEffectGetObjectWord96, [this](const CallLog::Call& c) { return effect_words[c.arg[0]]; });
        log.fake(gva::EngEffectGetType4Word, [this](const CallLog::Call& c) { return effect_textures[c.arg[0]]; });
        log.fake(gva::EngMaterialGetMemberTexture, [this](const CallLog::Call& c) {
            // A texture set for this material and member wins; otherwise the first word of the
            // material is returned, which adds no new name to the list.
            const auto it = member_textures.find({c.arg[0], c.arg[1]});
            return it != member_textures.end() ? it->second : load32(c.arg[0]);
        });
        log.fake(gva::EngMaterialGetMemberTexture2, [this](const CallLog::Call& c) {
            const auto it = member_textures2.find({c.arg[0], c.arg[1]});
            return it != member_textures2.end() ? it->second : effect_textures[c.arg[0]];
        });
    }
    std::vector<std::string> left() {
        std::vector<std::string> out;
        for (const GuestVa t : side_textures(current_dict)) out.push_back(text_at(t + kTexName));
        return out;
    }
    void prune(GuestVa g) { call_guest(gva::PruneUnusedTextures, {g}); }

    unsigned allocations = 0;
    std::set<unsigned> refused;
    std::set<GuestVa> live;
    std::map<GuestVa, uint32_t> effect_words;
    std::map<GuestVa, GuestVa> effect_textures;
    std::map<std::pair<GuestVa, GuestVa>, GuestVa> member_textures, member_textures2;
};

TEST_F(SidePrune, TexturesNoMaterialUsesAreDestroyedLetterCaseAside) {
    current_dict = side_dictionary({"kit", "unused", "pinned", "glow", "m1", "nn1", "shared"}, 1);
    store32(side_texture(current_dict, "pinned") + kTexRefs, 0x1000);
    const GuestVa g = group(2, 2);
    // Material a uses "Kit", material b "KIT" (listed twice, their case differs), c a kind-4
    // effect with "glow" whose member 1 has "m1" and "nn1"; the same material met again adds
    // nothing.
    const GuestVa a = material(engine_texture("Kit")), b = material(engine_texture("KIT")), c = material(engine_texture("shared"));
    effect_words[c] = 4;
    effect_textures[c] = engine_texture("glow");
    member_textures[{c, group_member(g, 1)}] = engine_texture("m1");
    member_textures2[{c, group_member(g, 1)}] = engine_texture("nn1");
    model(g, 0, 0, {a, b});
    model(g, 1, 4, {c, a});
    // The list compares names exactly, so "Kit" and "KIT" take two entries, while the dictionary
    // check ignores case and keeps "kit" for either. Of seven textures, "unused" and "pinned"
    // match no entry and go.
    prune(g);

    EXPECT_EQ(left(), (std::vector<std::string>{"kit", "glow", "m1", "nn1", "shared"}));
    // Names: Kit, KIT, shared, glow, m1, nn1: six nodes and six copies, all freed.
    EXPECT_EQ(allocations, 12u);
    EXPECT_TRUE(live.empty());
    EXPECT_EQ(load32(kTextureNameList), 0u);
    // The pinned texture went with its count set to 1 first.
    EXPECT_EQ(log.count(gva::EngTextureDestroy), 2u);
}

TEST_F(SidePrune, AGroupWithoutLayerRecordsDestroysTheWholeDictionary) {
    current_dict = side_dictionary({"kit", "face", "socks"}, 0x1000);
    // Without layer records no material is reached, so the list stays empty and each texture
    // counts as unlisted. No allocation is made, even though three textures are destroyed.
    prune(group(2, 0));
    EXPECT_TRUE(left().empty());
    EXPECT_EQ(allocations, 0u);
}

TEST_F(SidePrune, ARefusedAllocationLeavesTheNameOutAndLosesNoBlock) {
    for (const unsigned refuse : {1u, 2u}) {
        allocations = 0;
        refused = {refuse};
        // The dictionary is rebuilt for each round, as the previous prune destroyed "kit".
        current_dict = side_dictionary({"kit", "face"});
        const GuestVa g = group(0, 1);
        model(g, 0, 0, {material(engine_texture("kit")), material(engine_texture("face"))});
        prune(g);
        // The first name's node (1) or copy (2) is refused: "kit" is not kept.
        EXPECT_EQ(left(), (std::vector<std::string>{"face"})) << refuse;
        // A refused copy comes after its node was already allocated, so that node has to be given
        // back at once; it is not on the list for the final freeing to find.
        EXPECT_TRUE(live.empty()) << refuse;
    }
}

TEST_F(SidePrune, TheListHelpersCreatePushFindAndFree) {
    const GuestVa a = call_guest(gva::TextureNameNodeCreate, {text("Kit")});
    ASSERT_NE(a, 0u);
    EXPECT_EQ(text_at(load32(a)), "Kit");
    EXPECT_EQ(load32(a + 4), 0u);
    // A node is two words, the pointer to the name and the next node. The copy of "Kit" takes 4
    // bytes, three letters and the terminator.
    EXPECT_EQ(log.calls_of(gva::TitleAlloc).at(0).arg[1], 8u);
    EXPECT_EQ(log.calls_of(gva::TitleAlloc).at(1).arg[1], 4u);
    const GuestVa b = call_guest(gva::TextureNameNodeCreate, {text("face")});
    call_guest(gva::TextureNameListPush, {kTextureNameList, a});
    call_guest(gva::TextureNameListPush, {kTextureNameList, b});
    // Pushing puts the node in front, so the last name added is the head and links to the earlier
    // one.
    EXPECT_EQ(load32(kTextureNameList), b);
    EXPECT_EQ(load32(b + 4), a);
    EXPECT_EQ(call_guest(gva::TextureNameListContains, {text("Kit")}), 1u);
    EXPECT_EQ(call_guest(gva::TextureNameListContains, {text("kit")}), 0u);
    EXPECT_EQ(call_guest(gva::TextureNameListContains, {text("face")}), 1u);
    // The texture's name is compared without case; the data word is not read.
    const GuestVa kit = engine_texture("KIT", 0x1000);
    EXPECT_EQ(call_guest(gva::DestroyUnlistedTexture, {kit, 0xDEAD}), kit);
    EXPECT_EQ(log.count(gva::EngTextureDestroy), 0u);
    const GuestVa other = engine_texture("other", 0x1000);
    // The result is the texture itself whether it was kept or destroyed, so it cannot tell a
    // caller which happened.
    EXPECT_EQ(call_guest(gva::DestroyUnlistedTexture, {other, 0}), other);
    // The count falls from 0x1000 to 0; a single plain decrement would have left 0xFFF and the
    // texture alive.
    EXPECT_EQ(load32(other + kTexRefs), 0u);
    call_guest(gva::FreeTextureNameList, {});
    // Freeing returns both nodes and both name copies and resets the head, so a later search
    // cannot follow a stale pointer.
    EXPECT_EQ(load32(kTextureNameList), 0u);
    EXPECT_TRUE(live.empty());
}
}  // namespace
