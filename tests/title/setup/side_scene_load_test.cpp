// One side scene load end to end over the real stages (parts, layer models with their read
// callbacks, member models, rig, name-and-number textures, kit binding, pruning) and the set-up
// fixture's model of the engine's groups, textures and surfaces.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/fx/fx_effect_names.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/upper/group/group_names.h"
#include "title/engine/upper/group/group_view_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"
#include "title/setup/setup_names.h"
#include "title/setup/side_names.h"

// Runs LoadSideTeam once with its stages real and the pack, stream and engine calls beneath them
// answered by small models that keep state. A stream load passes a placeholder name to the read
// callback in force, wraps the texture it gets in a one-model carrier, and the later fakes hand
// that model on and install it in the group. Textures hung on materials are kept in two maps that
// the matching getters answer from. The test then compares the names left in the side's dictionary
// with the expected set.
GUEST_EXTERN(SideIsValidSide, 0x15AB69)
GUEST_EXTERN(PackLoadInMemory, 0x0747A1)
GUEST_EXTERN(PackFindEntry, 0x074B3B)
GUEST_EXTERN(PackFree, 0x074C23)
GUEST_EXTERN(LoadStreamObject, 0x16145D)
GUEST_EXTERN(EngObjectGetSkeleton, 0x19E615)
GUEST_EXTERN(EngObjectSetSkeleton, 0x19E5CE)
GUEST_EXTERN(EngSkeletonSetInterpScheme, 0x19E687)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(WrapString, 0x161328)
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)
GUEST_EXTERN(SetUpSidePlayer, 0x0DD5CF)
GUEST_EXTERN(UpdatePlayerBodyPoints, 0x0AA290)
GUEST_EXTERN(SetupGetWord40, 0x14FA8C)
GUEST_EXTERN(SetupGetEntry, 0x14FB1F)
GUEST_EXTERN(SetGameFlags, 0x0E9FB0)
GUEST_EXTERN(TaskCreate, 0x12BBDA)
GUEST_EXTERN(TaskExists, 0x12C035)
GUEST_EXTERN(TitleAlloc, 0x073D96)
GUEST_EXTERN(TitleFree, 0x073E11)

namespace {
using namespace side;

// A made-up handle that only has to be nonzero, as the fakes here do not read through it.
constexpr GuestVa kPack = 0x00580000;
constexpr uint32_t kTeam = 9;
// On entry to a faked routine esp points at the return address, so argument n lies 4 + 4 * n bytes
// above it. It has to be read before ret pops that address.
uint32_t stack_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

class SideSceneLoad : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        use_sides();
        write_title_data();
        // "unused" is named by none of the title data below, while "src" and the kit names are.
        // The test expects only kit_a and look_2 of these seven to survive the load.
        current_dict = side_dictionary({"kit_a", "kit_b", "kit_c", "kit_d", "look_2", "src", "unused"});
        const GuestVa src_surface = surface(64, 16, 8, 0, 64);
        // One byte per pixel, running 1 to 255, then 0, then round again, so neighbouring pixels
        // differ.
        for (uint32_t i = 0; i < 64 * 16; ++i) store8(load32(src_surface + kSurfPixels) + i, static_cast<uint8_t>(1 + i));
        store32(side_texture(current_dict, "src"), src_surface);
        // The side's dictionary is reached through SlotObjectLoad, so its handle is kept here.
        // Another dictionary is made current before the load, which lets the test see that the
        // load puts it back.
        side_dict = current_dict;
        saved_dict = side_dictionary({});
        current_dict = saved_dict;

        // The packs and streams: each pack entry reads as a carrier of one model whose material
        // takes its texture through the read callback in force, as the engine's model read does.
        stub(gva::SideIsValidSide, [] { return 1u; });
        stub(gva::PackLoadInMemory, [] { return kPack; });
        stub(gva::PackFree, [] { return 1u; });
        // The third argument receives two words. The first would be the entry's data but holds the
        // pointer to its name, so the stream fake below can tell which model is being read.
        stub(gva::PackFindEntry, [] {
            store32(stack_arg(2), stack_arg(1));
            store32(stack_arg(2) + 4, 64);
            return 1u;
        });
        log.fake(gva::SlotObjectLoad, [this](const CallLog::Call&) { return side_dict; });
        log.fake(gva::EngTexDictSetCurrent, [this](const CallLog::Call& c) {
            current_dict = c.arg[0];
            return c.arg[0];
        });
        stub(gva::EngTextureGetReadCallback, [this] { return read_callback; });
        stub(gva::EngTextureSetReadCallback, [this] {
            read_callback = stack_arg(0);
            return 1u;
        });
        // The name's prefix picks the placeholder texture: "body3" gives Kit, "kit1" gives SleeveA
        // and anything else, such as "head0", gives hair_a. A read callback must be in force by
        // now, since it is called without a check.
        stub(gva::LoadStreamObject, [this] {
            const std::string name = text_at(load32(stack_arg(1)));
            const char* placeholder = name.rfind("body", 0) == 0 ? "Kit" : name.rfind("kit", 0) == 0 ? "SleeveA" : "hair_a";
            guest::HostRoutine rt;
            const GuestVa texture = call_cdecl_indirect(rt, read_callback, 0, {text(placeholder), 0});
            const GuestVa carrier = place(8), node = place(8);
            store32(node, place(16));  // a skeleton
            store32(carrier + 4, node);
            // The model is remembered by its carrier, and the visitor fake below looks it up with
            // at(), which throws for a carrier that was not made here.
            carrier_models[carrier] = loose_model({material(texture)});
            return carrier;
        });
        stub(gva::EngModelGroupForAllModels, [this] {
            guest::HostRoutine rt;
            call_cdecl_indirect(rt, stack_arg(1), 0, {carrier_models.at(stack_arg(0)), stack_arg(2)});
            return stack_arg(0);
        });
        stub(gva::EngGroupBuildModel, [this] {
            // The first argument points 96 bytes into the group, so subtracting 96 gives the group
            // that the model is installed in.
            install(stack_arg(0) - 96, stack_arg(4), stack_arg(3), stack_arg(1));
            return stack_arg(0);
        });
        stub(gva::EngModelGroupDestroy, [] { return 1u; });
        stub(gva::EngObjectGetSkeleton, [] { return load32(stack_arg(0)); });
        stub(gva::EngSkeletonCreateCopy, [this] { return place(16); });
        log.fake(gva::EngGroupCreate, [this](const CallLog::Call& c) {
            made_group = group(c.arg[0], c.arg[1]);
            return made_group;
        });

        // The member models and the rig (whose set-up entry is missing: it is not built).
        for (const GuestVa va : {gva::EngSkeletonSetInterpScheme, gva::EngNodeAddChild, gva::EngObjectSetSkeleton,
                                 gva::EngGroupMemberAssignSet, gva::WrapString, gva::EngGroupSetEnabled, gva::EngObjSetWord20,
                                 gva::EngGroupMemberSetCallbacks, gva::EngNodeTranslate, gva::EngNodeDestroy,
                                 gva::SetupGetEntry, gva::UpdatePlayerBodyPoints, gva::EngGroupApplyFlags, gva::SetGameFlags,
                                 gva::TaskExists, gva::TaskCreate, gva::EngEffectSetKind4, gva::EngEffectGetType4Word,
                                 gva::TitleFree})
            stub(va, [] { return 0u; });
        stub(gva::EngNodeCreate, [this] { return place(16); });
        stub(gva::SetupGetWord40, [] { return 4u; });
        // Logged, unlike the stubs around it, because the test counts its calls.
        log.fake(gva::EngGroupMemberSetNode);
        // Argument 3 times 11 plus argument 4 picks the player, so on side 0 member k gets
        // player(k), as the test expects.
        stub(gva::SetUpSidePlayer, [] { return player(11 * stack_arg(3) + stack_arg(4)); });
        stub(gva::PlayerPositionAddr, [] { return stack_arg(0) + 236; });

        // The members' names and numbers.
        const GuestVa name = text("AB");
        stub(gva::TeamGetMember, [name] { return name; });
        // Adding 1 makes the numbers start at 1, so index 10 gives the two-digit 11.
        stub(gva::TeamMemberGetByte13, [] { return stack_arg(1) + 1; });
        stub(gva::TeamMemberGetByte15, [] { return 1u; });

        // The kit: what is hung on the materials, as the engine's group records would answer it.
        stub(gva::EngMaterialSetMemberTexture, [this] {
            attached[{stack_arg(0), stack_arg(1)}] = stack_arg(2);
            return stack_arg(0);
        });
        stub(gva::EngMaterialSetMemberTexture2, [this] {
            attached2[{stack_arg(0), stack_arg(1)}] = stack_arg(2);
            return stack_arg(0);
        });
        stub(gva::EngMaterialGetMemberTexture, [this] {
            const auto it = attached.find({stack_arg(0), stack_arg(1)});
            // With nothing hung for this member the material's own texture, its first word, is the
            // answer. The second texture below has no such fallback and answers 0.
            return it != attached.end() ? it->second : load32(stack_arg(0));
        });
        stub(gva::EngMaterialGetMemberTexture2, [this] {
            const auto it = attached2.find({stack_arg(0), stack_arg(1)});
            return it != attached2.end() ? it->second : 0u;
        });
        stub(gva::EngEffectGetObjectWord96, [] {
            const GuestVa t = load32(stack_arg(0));
            // The null check comes first because the name is read through the texture pointer. The
            // answer follows the texture the material holds now, so it changes when
            // EngMaterialSetTexture replaces it.
            return t != 0 && text_at(t + kTexName) == "Kit" ? 4u : 0u;
        });
        stub(gva::EngMaterialSetTexture, [] {
            store32(stack_arg(0), stack_arg(1));
            return stack_arg(0);
        });
        // The size is the second argument. Blocks come from the fixture, and the TitleFree stub
        // releases nothing.
        stub(gva::TitleAlloc, [this] { return place(stack_arg(1)); });
    }

    void stub(GuestVa va, std::function<uint32_t()> answer) {
        // The answer is captured by value because the parameter is gone when this returns. The
        // vector owns the fake and so keeps it installed as long as the fixture lives.
        stubs.push_back(std::make_unique<ScopedFake>(va, [answer] {
            answer_eax(answer());
            ret();
        }));
    }

    // The team's scene entry, part entries, layer tables, style, look, name set, glyphs and the
    // title's fixed names.
    void write_title_data() {
        // Scene entries are 16 bytes each, so team 9's lies 144 bytes into the table, at 0x2F0F50.
        const GuestVa entry = 0x2F0EC0 + 16 * kTeam, parts = place(kPartBytes * kMembers);
        store32(entry + kScenePack, text("team9.pak"));
        store32(entry + kSceneDictEntry, text("team9.txd"));
        store32(entry + kSceneParts, parts);
        // Each member gets the same keys, style and look, so the members can share one set of
        // parts. That is why the group below is made with 3 parts and not 33.
        for (uint32_t k = 0; k < kMembers; ++k)
            for (const uint32_t w : {kPartKey0A, kPartKey0B, kPartStyle, kPartKey1A, kPartKey1B, kPartLook})
                store32(parts + kPartBytes * k + w, 1);
        for (uint32_t k = 1; k <= 5; ++k) {
            // Row k starts with 1 and k, so row 3 holds 1, 3, "body3" and 2.
            const GuestVa e = kLayer0Table + kLayer0Bytes * (k - 1);
            store32(e + 0, 1), store32(e + 4, k), store32(e + 12, text("body" + std::to_string(k))), store32(e + 20, k - 1);
        }
        for (uint32_t k = 1; k <= 4; ++k) {
            // These rows keep the name at 8 and the index at 16, where the first table has them at
            // 12 and 20.
            const GuestVa e = kLayer1Table + kLayer1Bytes * (k - 1);
            store32(e + 0, 1), store32(e + 4, k), store32(e + 8, text("kit" + std::to_string(k))), store32(e + 16, k - 1);
        }
        // Row 1 of the styles, to match the 1 in the members' style word. The look and the name
        // set below are also written at index 1.
        const GuestVa style = kStyles + kStyleBytes;
        const GuestVa glyphs = place(10 * 13);
        const char chars[] = "AB0123456789";
        // Each glyph record is 10 bytes. The word at 2 steps by 5, so 'A' has 0, 'B' 5 and '9' 55,
        // which with a width of 5 stays inside the 64-pixel source.
        for (uint32_t i = 0; i < 12; ++i) {
            store16(glyphs + 10 * i + 2, static_cast<uint16_t>(5 * i)), store16(glyphs + 10 * i + 4, 5);
            store16(glyphs + 10 * i + 6, 8), store8(glyphs + 10 * i + 8, static_cast<uint8_t>(chars[i]));
        }
        // Both A names, both B names and both sources are the same text, so the result does not
        // depend on which of a pair is read.
        const std::pair<uint32_t, std::string> style_names[] = {{kStyleNameA, "kit_a"}, {kStyleNameA2, "kit_a"}, {kStyleSource, "src"},
                                                                {kStyleSource2, "src"}, {kStyleNameB, "kit_b"}, {kStyleNameB2, "kit_b"},
                                                                {kStyleNameC, "kit_c"}};
        for (const auto& [w, n] : style_names) store32(style + w, text(n));
        store32(style + kStyleGlyphs, glyphs);
        const GuestVa look = place(32);
        store32(look + kLookKey, 1);
        // Of these names only look_2 is in the starting dictionary.
        for (uint32_t w = 2; w <= 5; ++w) store32(look + 4 * w, text("look_" + std::to_string(w)));
        store32(look + kLookNameD, text("kit_d")), store32(look + kLookNameD10, text("kit_d"));
        store32(kLooks + 4, look);
        for (uint32_t j = 0; j < 4; ++j) store32(kNameSets + kNameSetBytes + 4 * j, text("head" + std::to_string(j)));
        // The title reads these strings at fixed addresses. The pattern "s%d_m%d" gives the member
        // textures their names, "s0_m7" for side 0 and member 7.
        const std::pair<GuestVa, const char*> fixed[] = {
            {0x2FBBB4, "hd_"},     {0x2FBBBC, "none"},    {0x2FBBC8, "nohead"}, {0x2FBBF0, "Kit"},   {0x2FBC04, "Face"},
            {0x2FBC0C, "Shorts"},  {0x2FBC18, "Socks"},   {0x2FBC20, "SleeveA"}, {0x2FBC28, "SleeveD"}, {0x2FBBF8, "s%d_m%d"},
            {0x2FBC34, "s%d_m%d"}, {0x2FBC30, "%d"}};
        for (const auto& [va, t] : fixed) put_text(va, t);
    }

    std::vector<std::unique_ptr<ScopedFake>> stubs;
    GuestVa side_dict = 0, saved_dict = 0, made_group = 0, read_callback = 0;
    std::map<GuestVa, GuestVa> carrier_models;
    // Keyed by the material and then the member record, so one shared material can carry a
    // different texture for each member.
    std::map<std::pair<GuestVa, GuestVa>, GuestVa> attached, attached2;
};

TEST_F(SideSceneLoad, ElevenMembersAreBuiltAndTheDictionaryKeepsExactlyTheTexturesInUse) {
    EXPECT_EQ(call_guest(gva::LoadSideTeam, {kTeam, 0, 1, 1, 7, 11}), 1u);
    const GuestVa rec = side_at(0);
    ASSERT_NE(made_group, 0u);
    EXPECT_EQ(load32(rec), made_group);
    EXPECT_EQ(log.calls_of(gva::EngGroupCreate).at(0).arg[1], 3u);  // member 0 owns the three parts
    EXPECT_NE(load32(rec + kSkeletonTemplate), 0u);
    EXPECT_EQ(log.count(gva::EngGroupMemberSetNode), 11u);
    for (uint32_t k = 0; k < 11; ++k) {
        EXPECT_EQ(load32(member_at(rec, k) + kObject), player(k)) << k;
        EXPECT_EQ(load32(member_at(rec, k) + kDone), 1u) << k;
    }
    // Member 11 is the first past the count of 11 and must stay without an object.
    EXPECT_EQ(load32(member_at(rec, 11) + kObject), 0u);
    EXPECT_EQ(current_dict, saved_dict);
    EXPECT_EQ(load32(kSideSceneLoading), 0u);

    std::set<std::string> kept;
    for (const GuestVa t : side_textures(side_dict)) kept.insert(text_at(t + kTexName));
    // Kit, SleeveA and hd_a were not in the starting dictionary, so the load itself brought them
    // in. With the eleven member textures, s0_m0 to s0_m10, the set has 16 names, and kit_b,
    // kit_c, kit_d, src and unused must be gone.
    std::set<std::string> expected = {"Kit", "SleeveA", "hd_a", "kit_a", "look_2"};
    for (uint32_t k = 0; k < 11; ++k) expected.insert("s0_m" + std::to_string(k));
    EXPECT_EQ(kept, expected);
    // Member 7's name-and-number texture hangs on a kit material for member record 7.
    const GuestVa nn7 = side_texture(side_dict, "s0_m7");
    bool found = false;
    // The test does not know which material the kit binding chose, so it searches the map by
    // texture and member record.
    for (const auto& [key, t] : attached2) found = found || (t == nn7 && key.second == group_member(made_group, 7));
    EXPECT_TRUE(found);
}
}  // namespace
