// The official's layer materials resolved for the member against the scene dictionary.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/setup/setup_fixture.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/official_names.h"
#include "title/setup/setup_names.h"

namespace {
using namespace official;

// Checks how a placeholder texture on a material is exchanged for the member's real one. A
// callback takes the name of the material's texture, turns it into a name to look up, searches the
// scene dictionary and attaches the result for the member; when a step fails the material's
// texture is cleared. The first tests call the callbacks directly with a prepared dictionary slot.
// The last one calls BindLayerMaterials and replaces the geometry walk with a recorder, so it
// shows which callback and description each geometry gets without running them.
constexpr GuestVa kGroup = 0x00571000, kMember = 0x00572000;

class OfficialMaterials : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_official_scene();
        // The name tests below need a comparison that ignores case, and this guest word is given
        // the address of one.
        store32(0x3F3238, gva::CrtStricmp);
        // The fixed placeholder names: one for layer 0, two for layer 1. Layer 2 has none, as it
        // searches for the texture's own name.
        write_text(0x2B7474, "Body");
        write_text(0x2B747C, "ShirtA");
        write_text(0x2B7484, "ShirtB");
        // The offsets differ because the entries start at +8 and description 0 has five of them,
        // description 1 four: 8 + 5 * 4 = 28 and 8 + 4 * 4 = 24.
        store32(kLayerDesc0 + 28, text("kit_body"));
        store32(kLayerDesc1 + 24, text("kit_a"));
        store32(kLayerDesc1 + 28, text("kit_b"));
        for (const GuestVa desc : {kLayerDesc0, kLayerDesc1, kLayerDesc2}) store32(desc + kDescKey, 0x50);
        // The member word closes each description, so its offset differs too.
        store32(kLayerDesc0 + 40, kMember);
        store32(kLayerDesc1 + 36, kMember);
        store32(kLayerDesc2 + 32, kMember);
        for (const char* name : {"kit_body", "kit_a", "kit_b", "Face"}) dict[name] = texture_named(name);
        // Searches by the text in guest memory, and insists on slot 14, the value stored below.
        log.fake(gva::SlotObjectFindChild, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 14u);
            const auto it = dict.find(guest_text(c.arg[1]));
            return it == dict.end() ? 0u : it->second;
        });
        log.fake(gva::EngMaterialSetMemberTexture, [this](const CallLog::Call& c) { return refuse_attach ? 0u : c.arg[0]; });
        log.fake(gva::EngMaterialSetTexture, [](const CallLog::Call& c) { return c.arg[0]; });
        store32(kSceneDictSlot, 14);
    }
    static void write_text(GuestVa va, const std::string& s) {
        // Runs one step past the last character to write the terminating zero.
        for (size_t i = 0; i <= s.size(); ++i) store8(va + static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
    }
    static std::string guest_text(GuestVa va) {
        std::string s;
        for (uint8_t c; (c = load8(va)) != 0; ++va) s.push_back(static_cast<char>(c));
        return s;
    }
    // An engine texture: its name at +16, its reference count at +80.
    GuestVa texture_named(const std::string& name) {
        const GuestVa t = place(96);
        write_text(t + 16, name);
        // Starts at 1, so the 4096 expected later can only come from the code under test.
        store32(t + 80, 1);
        return t;
    }
    GuestVa material(GuestVa texture) {
        const GuestVa m = place(8);
        store32(m, texture);
        return m;
    }
    // The textures attached, as (material, member, texture), and the materials cleared.
    std::vector<std::vector<uint32_t>> attached() const {
        std::vector<std::vector<uint32_t>> out;
        for (const CallLog::Call& c : log.calls_of(gva::EngMaterialSetMemberTexture)) out.push_back({c.arg[0], c.arg[1], c.arg[2]});
        return out;
    }
    std::vector<GuestVa> cleared() const {
        std::vector<GuestVa> out;
        for (const CallLog::Call& c : log.calls_of(gva::EngMaterialSetTexture)) {
            // The callbacks use this call only to take a texture away, so any other value is an
            // error.
            EXPECT_EQ(c.arg[1], 0u);
            out.push_back(c.arg[0]);
        }
        return out;
    }

    std::map<std::string, GuestVa> dict;
    bool refuse_attach = false;
};

TEST_F(OfficialMaterials, LayerZeroResolvesItsFixedNameInAnyCaseAndPinsBothTextures) {
    const GuestVa placeholder = texture_named("BODY"), m = material(placeholder);
    EXPECT_EQ(call_guest(gva::BindLayer0Material, {m, kLayerDesc0}), m);
    EXPECT_EQ(attached(), (std::vector<std::vector<uint32_t>>{{m, kMember, dict["kit_body"]}}));
    EXPECT_TRUE(cleared().empty());
    // The count goes from 1 to 4096 on both textures, the replaced placeholder included.
    EXPECT_EQ(load32(dict["kit_body"] + 80), 4096u);
    EXPECT_EQ(load32(placeholder + 80), 4096u);
}

TEST_F(OfficialMaterials, UnresolvedMaterialsLoseTheirTexture) {
    {
        SCOPED_TRACE("another name");
        // Begins like the fixed name but is longer: the whole name has to match. The placeholder
        // is pinned all the same, while the dictionary's texture keeps its count of 1.
        const GuestVa placeholder = texture_named("Bodyx"), m = material(placeholder);
        EXPECT_EQ(call_guest(gva::BindLayer0Material, {m, kLayerDesc0}), m);
        EXPECT_TRUE(attached().empty());
        EXPECT_EQ(cleared(), (std::vector<GuestVa>{m}));
        EXPECT_EQ(load32(placeholder + 80), 4096u);
        EXPECT_EQ(load32(dict["kit_body"] + 80), 1u);
    }
    {
        SCOPED_TRACE("the dictionary lacks the named texture");
        log.clear();
        // Now the name test passes and the search fails, which ends in the same clearing.
        dict.erase("kit_body");
        const GuestVa m = material(texture_named("body"));
        call_guest(gva::BindLayer0Material, {m, kLayerDesc0});
        EXPECT_TRUE(attached().empty());
        EXPECT_EQ(cleared(), (std::vector<GuestVa>{m}));
    }
    {
        SCOPED_TRACE("a material without texture is only cleared");
        log.clear();
        const GuestVa m = material(0);
        for (const GuestVa fn : {gva::BindLayer0Material, gva::BindLayer1Material, gva::BindLayer2Material})
            EXPECT_EQ(call_guest(fn, {m, fn == gva::BindLayer0Material ? kLayerDesc0 : fn == gva::BindLayer1Material ? kLayerDesc1 : kLayerDesc2}), m);
        EXPECT_EQ(cleared(), (std::vector<GuestVa>{m, m, m}));
        // Without a texture there is no name, so the dictionary is not searched at all.
        EXPECT_EQ(log.count(gva::SlotObjectFindChild), 0u);
    }
    {
        SCOPED_TRACE("a refused attachment");
        log.clear();
        refuse_attach = true;
        // Matches layer 1's second name, so kit_b is found and pinned; the refusal comes too late
        // to undo the pin, and the material is still cleared.
        const GuestVa m = material(texture_named("shirtb"));
        call_guest(gva::BindLayer1Material, {m, kLayerDesc1});
        EXPECT_EQ(attached().size(), 1u);
        EXPECT_EQ(cleared(), (std::vector<GuestVa>{m}));
        EXPECT_EQ(load32(dict["kit_b"] + 80), 4096u);
    }
}

TEST_F(OfficialMaterials, LayerOneMakesBothTestsAndLayerTwoLooksUpItsOwnName) {
    const GuestVa a = material(texture_named("shirta")), b = material(texture_named("SHIRTB"));
    call_guest(gva::BindLayer1Material, {a, kLayerDesc1});
    call_guest(gva::BindLayer1Material, {b, kLayerDesc1});
    EXPECT_EQ(attached(), (std::vector<std::vector<uint32_t>>{{a, kMember, dict["kit_a"]}, {b, kMember, dict["kit_b"]}}));
    // One search for each material: a name test that fails costs none.
    EXPECT_EQ(log.count(gva::SlotObjectFindChild), 2u);

    log.clear();
    // Hair is not in the dictionary, so only the Face material can be resolved.
    const GuestVa face = material(texture_named("Face")), other = material(texture_named("Hair"));
    call_guest(gva::BindLayer2Material, {face, kLayerDesc2});
    call_guest(gva::BindLayer2Material, {other, kLayerDesc2});
    EXPECT_EQ(attached(), (std::vector<std::vector<uint32_t>>{{face, kMember, dict["Face"]}}));
    EXPECT_EQ(cleared(), (std::vector<GuestVa>{other}));
    EXPECT_EQ(load32(dict["Face"] + 80), 4096u);
}

TEST_F(OfficialMaterials, ThePassesWalkThePresentDescriptionsLayersForTheMember) {
    // The layer numbers are crossed on purpose of the check: descriptions 0, 1 and 2 name layers
    // 2, 0 and 1, so a mix-up of the two numberings would show in the walks.
    store32(kLayerDesc0 + 36, 2);
    store32(kLayerDesc1 + 32, 0);
    store32(kLayerDesc1 + kDescKey, 0);  // absent in this load
    store32(kLayerDesc2 + 28, 1);
    // Emptied so that the 14 expected below must be written by the call itself.
    store32(kSceneDictSlot, 0);
    std::vector<std::vector<uint32_t>> walks;  // (geometry, callback, description)
    log.fake(gva::EngGroupGetPart96, [](const CallLog::Call& c) { return c.arg[0] + 96; });
    // Differs from the kMember stored in SetUp, so the check of the member words shows that they
    // were overwritten.
    log.fake(gva::EngGroupGetMember, kMember + 252);
    // Entry j of layer l is a model whose geometry is (l << 8 | j), none for entry 1.
    log.fake(gva::EngGroupGetSetModel, [this](const CallLog::Call& c) {
        // A gap in the middle of a layer: it must be skipped without ending the pass.
        if (c.arg[1] == 1) return 0u;
        const GuestVa model = place(28);
        // The shift binds tighter than the or: layer 2, entry 3 gives 0x203.
        store32(model + 24, c.arg[2] << 8 | c.arg[1]);
        return model;
    });
    log.fake(gva::EngGeometryForAllMaterials, [&walks](const CallLog::Call& c) {
        walks.push_back({c.arg[0], c.arg[1], c.arg[2]});
        return c.arg[0];
    });

    // The answer is 0 here and also when nothing is bound, so it does not tell the two apart.
    EXPECT_EQ(call_guest(gva::BindLayerMaterials, {kGroup, 0x99}), 0u);

    EXPECT_EQ(load32(kSceneDictSlot), 14u);
    // The absent description 1 gets its member word as well.
    for (const GuestVa word : {kLayerDesc0 + 40, kLayerDesc1 + 36, kLayerDesc2 + 32}) EXPECT_EQ(load32(word), kMember + 252);
    const GuestVa b0 = gva::BindLayer0Material, b2 = gva::BindLayer2Material;
    // Description 0 covers entries 0 to 4 and description 2 entries 0 to 3; less entry 1, that
    // makes four and three walks.
    EXPECT_EQ(walks, (std::vector<std::vector<uint32_t>>{{0x200, b0, kLayerDesc0}, {0x202, b0, kLayerDesc0},
                                                         {0x203, b0, kLayerDesc0}, {0x204, b0, kLayerDesc0},
                                                         {0x100, b2, kLayerDesc2}, {0x102, b2, kLayerDesc2},
                                                         {0x103, b2, kLayerDesc2}}));
    for (const CallLog::Call& c : log.calls_of(gva::EngGroupGetSetModel)) EXPECT_EQ(c.arg[0], kGroup + 96);

    // A group without its model store binds nothing.
    log.fake(gva::EngGroupGetPart96, 0);
    store32(kSceneDictSlot, 0);
    walks.clear();
    EXPECT_EQ(call_guest(gva::BindLayerMaterials, {kGroup, 0}), 0u);
    EXPECT_TRUE(walks.empty());
    // Still 0: the model store is tested before the dictionary slot is written.
    EXPECT_EQ(load32(kSceneDictSlot), 0u);
}
}  // namespace
