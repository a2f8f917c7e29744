// The sides' kit bound per member: the walk over the pending members' layers, and the three
// layers' callbacks that hang each member's own textures on the shared materials.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/side_names.h"

namespace {
using namespace side;

// Checks how a member's own textures reach the materials a side shares. SetUp builds side 1's
// record, its member 4 and a four-word context, and most tests pass a material and that context
// straight to one layer callback. The engine's attach, clear and effect routines are faked, so
// results are read from the call log and from the textures' reference counts. The last two tests
// turn this round: they fake the three callbacks and run the walk that calls them, recording which
// material arrives, and in the first of them with which context.
class SideMaterials : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        put_text(0x2FBBF0, "Kit"), put_text(0x2FBC04, "Face"), put_text(0x2FBC0C, "Shorts"), put_text(0x2FBC18, "Socks");
        put_text(0x2FBC20, "SleeveA"), put_text(0x2FBC28, "SleeveD");
        put_text(0x2FBBF8, "nn%d_%d");
        current_dict = side_dictionary({"kit_a", "kit_b", "kit_c", "kit_d", "look_2", "look_3", "look_4", "look_5", "nn1_4",
                                        "hair2", "hair2b"});
        rec = side_at(1);
        m = member_at(rec, 4);
        store32(m + kNameA, text("kit_a")), store32(m + kNameB, text("kit_b")), store32(m + kNameC, text("kit_c"));
        store32(m + kNameD, text("kit_d"));
        // Words 2 to 5 of the look point at names, so the word at look + 4 * 3 names look_3. The
        // number in a name tells which word a callback read.
        look = place(32);
        for (uint32_t w = 2; w <= 5; ++w) store32(look + 4 * w, text("look_" + std::to_string(w)));
        store32(m + kLook, look);
        ctx = place(16);
        // The context the callbacks read: side, member index, member entry and group member, in
        // that order. The walk's test reads the same four words back, so the two must stay in
        // step.
        store32(ctx + 0, 1), store32(ctx + 4, 4), store32(ctx + 8, m), store32(ctx + 12, kMember);

        // Returning the material means the attach took, returning 0 that it was refused. A
        // callback decides from this whether the material must lose its own texture.
        log.fake(gva::EngMaterialSetMemberTexture, [this](const CallLog::Call& c) { return refuse_attach ? 0u : c.arg[0]; });
        log.fake(gva::EngMaterialSetMemberTexture2, [this](const CallLog::Call& c) { return refuse_attach ? 0u : c.arg[0]; });
        // The engine's: the old texture released, the new one (0 here) stored.
        log.fake(gva::EngMaterialSetTexture, [](const CallLog::Call& c) {
            const GuestVa old = load32(c.arg[0]);
            if (old != 0) store32(old + kTexRefs, load32(old + kTexRefs) - 1);
            store32(c.arg[0], c.arg[1]);
            return c.arg[0];
        });
        log.fake(gva::EngEffectGetObjectWord96, [this](const CallLog::Call&) { return effect_word; });
        log.fake(gva::EngEffectSetKind4, [](const CallLog::Call& c) { return c.arg[0]; });
    }
    static constexpr GuestVa kMember = 0x00590000;
    // The layer callbacks choose by the name of the texture a material already carries, so a
    // placeholder is a material over a texture of the wanted name.
    GuestVa placeholder(const std::string& name) { return material(engine_texture(name)); }
    uint32_t bind(GuestVa routine, GuestVa mat) { return call_guest(routine, {mat, ctx}); }
    // The names of the textures attached, in order, and whether the material lost its own.
    std::vector<std::string> attached(GuestVa setter) const {
        std::vector<std::string> out;
        for (const CallLog::Call& c : log.calls_of(setter)) {
            EXPECT_EQ(c.arg[1], kMember);
            out.push_back(text_at(c.arg[2] + kTexName));
        }
        return out;
    }
    bool cleared() const { return log.count(gva::EngMaterialSetTexture) != 0; }

    GuestVa rec = 0, m = 0, look = 0, ctx = 0;
    uint32_t effect_word = 0;
    bool refuse_attach = false;
};

// The comparison ignores case: KIT takes name A and sOCKS takes name C. SleeveA belongs to layer
// 1, so layer 0 treats it like the unknown Boots and clears the material. effect_word stays 0
// here, so no kind-4 effect is set.
TEST_F(SideMaterials, LayerZerosFirstMatchingNameDecides) {
    struct Case {
        std::string placeholder;
        std::vector<std::string> attached;
    };
    const Case cases[] = {
        {"KIT", {"kit_a"}}, {"face", {"kit_d"}}, {"Shorts", {"kit_b"}}, {"sOCKS", {"kit_c"}}, {"Boots", {}}, {"SleeveA", {}},
    };
    for (const Case& c : cases) {
        log.clear();
        const GuestVa mat = placeholder(c.placeholder);
        const GuestVa t0 = load32(mat);
        EXPECT_EQ(bind(gva::BindMemberLayer0Material, mat), mat) << c.placeholder;
        EXPECT_EQ(attached(gva::EngMaterialSetMemberTexture), c.attached) << c.placeholder;
        // The attached texture's count must stand at 0x1000 after the bind. The faked attach takes
        // no reference, so one kept by the look-up would show here.
        for (const std::string& n : c.attached) EXPECT_EQ(load32(side_texture(current_dict, n) + kTexRefs), 0x1000u);
        // Unattached: the material loses its texture, which keeps 4095 references.
        EXPECT_EQ(cleared(), c.attached.empty()) << c.placeholder;
        EXPECT_EQ(load32(t0 + kTexRefs), c.attached.empty() ? 0xFFFu : 0x1000u) << c.placeholder;
    }
    EXPECT_EQ(log.count(gva::EngEffectSetKind4), 0u);
}

// Side 1 and member 4 from the context, put through the format nn%d_%d, give nn1_4. That texture
// goes to the second attach routine and to the effect, and both its address words become 3.
TEST_F(SideMaterials, TheKitNameOnAKindFourEffectAlsoTakesTheNameAndNumberTexture) {
    effect_word = 4;
    const GuestVa nn = side_texture(current_dict, "nn1_4");
    const GuestVa mat = placeholder("Kit");
    bind(gva::BindMemberLayer0Material, mat);
    EXPECT_EQ(attached(gva::EngMaterialSetMemberTexture), (std::vector<std::string>{"kit_a"}));
    EXPECT_EQ(attached(gva::EngMaterialSetMemberTexture2), (std::vector<std::string>{"nn1_4"}));
    ASSERT_EQ(log.count(gva::EngEffectSetKind4), 1u);
    const CallLog::Call set = log.calls_of(gva::EngEffectSetKind4)[0];
    EXPECT_EQ((std::vector<uint32_t>{set.arg[0], set.arg[1], set.arg[2], set.arg[3]}), (std::vector<uint32_t>{mat, nn, 5, 6}));
    EXPECT_EQ(load32(nn + kTexAddressU), 3u);
    EXPECT_EQ(load32(nn + kTexAddressV), 3u);
    EXPECT_EQ(load32(nn + kTexRefs), 0x1000u);
    // Only after the first name: a face on a kind-4 effect takes texture D only.
    log.clear();
    bind(gva::BindMemberLayer0Material, placeholder("Face"));
    EXPECT_EQ(log.count(gva::EngEffectSetKind4), 0u);

    // Texture A missing, the name-and-number texture alone keeps the material attached.
    log.clear();
    store32(m + kNameA, text("kit_x"));
    bind(gva::BindMemberLayer0Material, placeholder("Kit"));
    EXPECT_EQ(attached(gva::EngMaterialSetMemberTexture2), (std::vector<std::string>{"nn1_4"}));
    EXPECT_FALSE(cleared());
    // Refused attaches leave it unattached; the effect texture is still set.
    log.clear();
    // Name A is still kit_x, which the dictionary lacks, so the refused attach is the one of
    // nn1_4. With nothing attached the material is cleared.
    refuse_attach = true;
    bind(gva::BindMemberLayer0Material, placeholder("Kit"));
    EXPECT_TRUE(cleared());
    EXPECT_EQ(log.count(gva::EngEffectSetKind4), 1u);
}

// Layer 1 knows two names, SleeveA for name A and SleeveD for name D, again in any case. Layer 2
// looks at the last letter: hair_B takes word 3 of the look, while an ending outside a to d, such
// as hair_e or hair9, takes word 2.
TEST_F(SideMaterials, LayerOneTestsBothNamesAndLayerTwoPicksByTheLastLetter) {
    bind(gva::BindMemberLayer1Material, placeholder("sleevea"));
    EXPECT_EQ(attached(gva::EngMaterialSetMemberTexture), (std::vector<std::string>{"kit_a"}));
    log.clear();
    bind(gva::BindMemberLayer1Material, placeholder("SLEEVED"));
    EXPECT_EQ(attached(gva::EngMaterialSetMemberTexture), (std::vector<std::string>{"kit_d"}));
    log.clear();
    bind(gva::BindMemberLayer1Material, placeholder("Kit"));
    EXPECT_TRUE(cleared());

    struct Case {
        std::string placeholder, attached;
    };
    const Case cases[] = {
        {"hair_a", "look_2"}, {"hair_B", "look_3"}, {"hair_c", "look_4"}, {"hair_C", "look_4"},
        {"hair_D", "look_5"}, {"hair_e", "look_2"}, {"hair9", "look_2"},  {"", ""},
    };
    for (const Case& c : cases) {
        log.clear();
        bind(gva::BindMemberLayer2Material, placeholder(c.placeholder));
        const std::vector<std::string> got = attached(gva::EngMaterialSetMemberTexture);
        EXPECT_EQ(got, c.attached.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.attached}) << c.placeholder;
    }
    // A zero word, or a member without look, takes the placeholder's own name.
    store32(look + 4 * 3, 0);
    log.clear();
    // HAIR2B ends in B and so asks for word 3, just set to 0. The fallback look-up then finds
    // hair2b although the case differs.
    bind(gva::BindMemberLayer2Material, placeholder("HAIR2B"));
    EXPECT_EQ(attached(gva::EngMaterialSetMemberTexture), (std::vector<std::string>{"hair2b"}));
    store32(m + kLook, 0);
    log.clear();
    bind(gva::BindMemberLayer2Material, placeholder("hair2"));
    EXPECT_EQ(attached(gva::EngMaterialSetMemberTexture), (std::vector<std::string>{"hair2"}));
}

// A texture word of 0 leaves no name to compare. The callback must still clear the material and
// return it, but must not search the dictionary.
TEST_F(SideMaterials, AMaterialWithoutTextureIsClearedWithoutALookUp) {
    const GuestVa mat = material(0);
    EXPECT_EQ(bind(gva::BindMemberLayer2Material, mat), mat);
    EXPECT_TRUE(cleared());
    EXPECT_EQ(log.count(gva::EngTexDictFindTexture), 0u);
}

TEST_F(SideMaterials, EachPendingMembersLayersAreWalkedWithItsOwnOrItsOwnersRecord) {
    // Member 2 owns all three layers (records 0, 1, 2); member 4 owns layer 0 (record 3) and
    // shares layers 1 and 2 with member 2; member 5 is done.
    const GuestVa g = group(18, 4);
    // A non-zero key means the member has its own record for that layer; with key 0 the index
    // comes from the owner's entry. Member 4 shows both: key 2 gives its own record 3 for layer 0
    // although its owner word is 2, and its zero keys lead to member 2's records 1 and 2.
    const auto set = [&](uint32_t k, uint32_t key0, uint32_t key1, uint32_t key2, uint32_t owner, std::vector<int32_t> layers) {
        const GuestVa e = member_at(rec, k);
        store32(e + kPending, 1);
        store32(e + kKey0, key0), store32(e + kKey1, key1), store32(e + kKey2, key2);
        store32(e + kOwner0, owner), store32(e + kOwner1, owner), store32(e + kOwner2, owner);
        store32(e + kLayer0, static_cast<uint32_t>(layers[0]));
        store32(e + kLayer1, static_cast<uint32_t>(layers[1]));
        store32(e + kLayer2, static_cast<uint32_t>(layers[2]));
    };
    set(2, 1, 1, 1, 2, {0, 1, 2});
    set(4, 2, 0, 0, 2, {3, -1, -1});
    set(5, 3, 3, 3, 5, {0, 1, 2});
    // Member 5 is pending and has usable layer indexes, so the done word is what keeps it out of
    // the walk.
    store32(member_at(rec, 5) + kDone, 1);
    std::vector<std::vector<GuestVa>> mats(4);
    for (uint32_t i = 0; i < 4; ++i)
        for (uint32_t j = 0; j < 5; ++j) {
            mats[i].push_back(material(0));
            model(g, i, j, {mats[i].back()});
        }
    // A model without geometry is skipped.
    store32(model(g, 1, 3, {}) + 0x18, 0);

    struct Visit {
        GuestVa callback, material;
        uint32_t side, k, entry, member;
    };
    std::vector<Visit> visits;
    for (const GuestVa cb : {gva::BindMemberLayer0Material, gva::BindMemberLayer1Material, gva::BindMemberLayer2Material})
        log.fake(cb, [&visits, cb](const CallLog::Call& c) {
            // The context's words are copied during the call, so a later write by the walk to the
            // same block cannot change what was recorded.
            visits.push_back({cb, c.arg[0], load32(c.arg[1]), load32(c.arg[1] + 4), load32(c.arg[1] + 8), load32(c.arg[1] + 12)});
            return c.arg[0];
        });
    EXPECT_EQ(call_guest(gva::AttachSideMemberTextures, {rec, g, 1}), 0u);

    std::vector<Visit> expected;
    // Builds the visits in the required order: by member, then layer, then entry. Layer 0 has five
    // entries, layers 1 and 2 have four, and record 1 loses entry 3, whose geometry word was
    // zeroed. That is 5 + 3 + 4 = 12 visits a member, 24 for the two.
    const auto add = [&](uint32_t k, GuestVa cb, uint32_t record, uint32_t entries) {
        for (uint32_t j = 0; j < entries; ++j)
            if (!(record == 1 && j == 3)) expected.push_back({cb, mats[record][j], 1, k, member_at(rec, k), group_member(g, k)});
    };
    add(2, gva::BindMemberLayer0Material, 0, 5), add(2, gva::BindMemberLayer1Material, 1, 4), add(2, gva::BindMemberLayer2Material, 2, 4);
    add(4, gva::BindMemberLayer0Material, 3, 5), add(4, gva::BindMemberLayer1Material, 1, 4), add(4, gva::BindMemberLayer2Material, 2, 4);
    ASSERT_EQ(visits.size(), expected.size());
    for (size_t i = 0; i < visits.size(); ++i) {
        EXPECT_EQ(visits[i].callback, expected[i].callback) << i;
        EXPECT_EQ(visits[i].material, expected[i].material) << i;
        EXPECT_EQ((std::vector<uint32_t>{visits[i].side, visits[i].k, visits[i].entry, visits[i].member}),
                  (std::vector<uint32_t>{expected[i].side, expected[i].k, expected[i].entry, expected[i].member}))
            << i;
    }

    // A group without layer records walks nothing.
    visits.clear();
    EXPECT_EQ(call_guest(gva::AttachSideMemberTextures, {rec, group(18, 0), 1}), 0u);
    EXPECT_TRUE(visits.empty());
}

// A layer whose load failed keeps index -1. Member 2's layers 1 and 2 failed, and member 3 takes
// all three from member 2: only layer 0's record is walked, for both. The decoy models stand for
// the words before the group's record array, where the title looked for index -1's models.
TEST_F(SideMaterials, ALayerIndexOfMinusOneIsPassedOver) {
    const GuestVa g = group(18, 1);
    // Layers 1 and 2 get -1 for whichever member is set. Member 3 has key 0, so even its layer 0
    // must be resolved through member 2, which gives record 0.
    const auto set = [&](uint32_t k, uint32_t key, uint32_t owner, uint32_t layer0) {
        const GuestVa e = member_at(rec, k);
        store32(e + kPending, 1);
        store32(e + kKey0, key), store32(e + kKey1, key), store32(e + kKey2, key);
        store32(e + kOwner0, owner), store32(e + kOwner1, owner), store32(e + kOwner2, owner);
        store32(e + kLayer0, layer0), store32(e + kLayer1, 0xFFFFFFFF), store32(e + kLayer2, 0xFFFFFFFF);
    };
    set(2, 1, 2, 0);
    set(3, 0, 2, 0xFFFFFFFF);
    std::vector<GuestVa> walked, decoys;
    for (uint32_t j = 0; j < 5; ++j) {
        walked.push_back(material(0));
        model(g, 0, j, {walked.back()});
        decoys.push_back(material(0));
        // The decoy carries a real material, so a walk that used index -1 would put it in the
        // visited list and fail the comparison.
        model(g, 0xFFFFFFFF, j, {decoys.back()});
    }
    std::vector<GuestVa> visited;
    for (const GuestVa cb : {gva::BindMemberLayer0Material, gva::BindMemberLayer1Material, gva::BindMemberLayer2Material})
        log.fake(cb, [&visited](const CallLog::Call& c) {
            visited.push_back(c.arg[0]);
            return c.arg[0];
        });
    EXPECT_EQ(call_guest(gva::AttachSideMemberTextures, {rec, g, 1}), 0u);

    // Record 0's five materials come twice, once for member 2 and once for member 3 through its
    // owner.
    std::vector<GuestVa> expected = walked;
    expected.insert(expected.end(), walked.begin(), walked.end());
    EXPECT_EQ(visited, expected);
    // The visited list would miss a look-up whose result was dropped, so the model requests are
    // checked as well.
    for (const CallLog::Call& c : log.calls_of(gva::EngGroupGetSetModel)) EXPECT_NE(c.arg[2], 0xFFFFFFFFu);
}
}  // namespace
