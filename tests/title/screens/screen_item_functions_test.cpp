// The screen item functions over small key tables, and the scene and camera functions as traces
// of their neighbours' calls.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

// Builds small item and key tables in scratch memory, calls the guest's item functions on them,
// and reads back flags, positions and colours. Item functions find their targets through the
// current-table pointers that SetUp stores, so those must be set before a call. Drawing, scene,
// camera and team neighbours are replaced by fakes in one CallTrace; where a value exists only
// during a call, such as a vertex colour or a moved position, the fake's lambda copies it at that
// moment.
GUEST_EXTERN(SetCameraPointA, 0x098E19)
GUEST_EXTERN(SetCameraPointB, 0x098E38)
GUEST_EXTERN(SetCameraPointC, 0x098E57)
GUEST_EXTERN(EngStringFuncsInit, 0x1BFFA0)

using namespace screens;

namespace {
// The key table, the second key table at +0x800, the items and the styles lie apart in the scratch
// area, so growing one of them must not run into the next.
constexpr GuestVa kKeys = kScreenScratch, kItems = kScreenScratch + 0x1000, kStyles = kScreenScratch + 0x3000;
constexpr GuestVa kOtherKeys = kScreenScratch + 0x800;

class ScreenItemFunctions : public ScreenTest {
protected:
    CallTrace trace;
    void SetUp() override {
        ScreenTest::SetUp();
        // Items 0..4; keys: 7 -> 1, 9 -> 2, 7 again -> 3 (never found), 0xFFFE's index 0xFFFE
        // only in the other table, 12 -> 2 again (an item under two keys), 20 -> 4.
        write_items(kItems, {{0, 0, 1, 2}, {0, 0, 3, 4}, {kShown, 0, 5, 6}, {0, 0, 7, 8}, {0, 0, 9, 10}});
        // The pairs are written index first, then key. Item 0 has no key, so no lookup or range
        // through this table can reach it.
        write_key_table(kKeys, {{1, 7}, {2, 9}, {3, 7}, {2, 12}, {4, 20}});
        // A lookup given table 0 uses this table; the item functions that take only a key depend
        // on it too.
        store32(kCurrentKeyPairs, kKeys);
        store32(kCurrentItems, kItems);
        store32(kCurrentStyles, kStyles);
    }
    static GuestVa item(uint32_t i) { return kItems + kItemBytes * i; }
};

TEST_F(ScreenItemFunctions, FindScreenItemCases) {
    // The second pair has key 0xFFFF with index 0: only an index word of 0xFFFF ends a table, so
    // this key can still be found.
    write_key_table(kOtherKeys, {{0xFFFE, 5}, {0, 0xFFFF}});
    struct Case {
        uint32_t key;
        GuestVa table;
        uint32_t want;
    };
    const Case cases[] = {
        {7, 0, 1},                 // the first of two pairs wins
        {9, 0, 2},         {20, 0, 4},
        {8, 0, kNoItem},           // absent: walks to the end
        {0xFFFFFFFF, 0, kNoItem},  // -1 never matches a zero-extended key
        {65536, 0, kNoItem},       {5, kOtherKeys, 0xFFFE},  // the index word zero-extended
        {0xFFFF, kOtherKeys, 0},   {5, kScreenScratch + 0x900, kNoItem},
    };
    // The first index word already ends the table, although its key word is 5. Looking up 5 must
    // fail, so the end has to be tested before the key is compared.
    store16(kScreenScratch + 0x900, 0xFFFF);  // a table that ends at once
    store16(kScreenScratch + 0x902, 5);
    for (const Case& c : cases) EXPECT_EQ(call_guest(gva::FindScreenItem, {c.key, c.table}), c.want) << c.key;
    // The lookup's index becomes an address, 28 bytes per item. An absent key gives address 0, not
    // the address that index -1 would yield.
    EXPECT_EQ(call_guest(gva::GetScreenItem, {9}), item(2));
    EXPECT_EQ(call_guest(gva::GetScreenItem, {8}), 0u);
}

// Ranges walk every pair: an item listed twice changes twice, low above high changes nothing,
// the zero-extended key compared signed.
TEST_F(ScreenItemFunctions, KeyRanges) {
    EXPECT_EQ(call_guest(gva::SetScreenItemRangeFlags, {9, 7, 0x100}), 0u);
    // The answer counts the pairs changed, not the distinct items. Item 2 then holds exactly
    // kShown, which also shows that the reversed range before it left no 0x100 behind.
    EXPECT_EQ(call_guest(gva::SetScreenItemRangeShown, {8, 12, 1}), 2u);  // 9 and 12, both item 2
    EXPECT_EQ(load32(item(2)), kShown);
    EXPECT_EQ(call_guest(gva::MoveScreenItemRangeX, {9, 12, f32_bits(0.5f)}), 2u);
    // Keys 9 and 12 both name item 2, so 0.5 is added for each: 5.0 becomes 5.5, then 6.0.
    EXPECT_EQ(guest_load<float>(item(2) + kItemX), 6.0f) << "moved twice";
    EXPECT_EQ(call_guest(gva::MoveScreenItemRangeY, {20, 20, f32_bits(-1.0f)}), 1u);
    EXPECT_EQ(guest_load<float>(item(4) + kItemY), 9.0f);
    // As an unsigned bound 0xFFFFFFFF would lie above all the keys and match nothing. Signed, it
    // is -1, and both pairs of key 7 are changed, including item 3, which a lookup by key never
    // reaches.
    EXPECT_EQ(call_guest(gva::SetScreenItemRangeFlags, {0xFFFFFFFF, 7, 0x40}), 2u);  // -1 <= 7
    EXPECT_EQ(load32(item(1)), 0x40u);
    EXPECT_EQ(load32(item(3)), 0x40u);
    // Five pairs are walked, item 2 twice among them. The loop looks at the shown bit alone
    // because items 1 and 3 were given 0x40 above.
    EXPECT_EQ(call_guest(gva::SetScreenItemRangeShown, {0, 100, 0}), 5u);
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(load32(item(i)) & kShown, 0u);
}

TEST_F(ScreenItemFunctions, ShowAlignAndCopy) {
    call_guest_v(gva::SetScreenItemShown, {7, 1});
    EXPECT_EQ(load32(item(1)), kShown);
    // Starts with the bits 0xF00 set beside the shown bit, so that the call has old alignment bits
    // to clear.
    store32(item(1), 0xF01);
    call_guest_v(gva::SetScreenItemAlign, {7, 0x10200});
    // 0xF01 loses 0xF00 and keeps 0x01; or-ing in 0x10200 gives 0x10201. Bit 0x10000 lies outside
    // the cleared field and still gets in, so callers must pass alignment bits only.
    EXPECT_EQ(load32(item(1)), 0x10201u) << "bits not masked";
    store32(item(4) + kItemX, 0x7FC00001);  // raw copy keeps a NaN's bits
    // The destination key comes first, the source key second: item 4's position goes to item 1.
    call_guest_v(gva::CopyScreenItemPosition, {7, 20});
    EXPECT_EQ(load32(item(1) + kItemX), 0x7FC00001u);
    EXPECT_EQ(guest_load<float>(item(1) + kItemY), 10.0f);
    // A missing key on either side changes nothing, also before the item array.
    std::vector<uint32_t> before;
    // Starts one item before the array, because an absent key's index of -1, used without a check,
    // would address kItems - 28. Both snapshots therefore cover that stray place as well as the
    // five items.
    for (GuestVa va = kItems - 28; va < item(5); va += 4) before.push_back(load32(va));
    call_guest_v(gva::CopyScreenItemPosition, {8, 20});
    call_guest_v(gva::CopyScreenItemPosition, {9, 8});
    std::vector<uint32_t> after;
    for (GuestVa va = kItems - 28; va < item(5); va += 4) after.push_back(load32(va));
    EXPECT_EQ(before, after);
}

// The coloured draw: components truncated, packed a r g b, drawn once, the quad white after.
TEST_F(ScreenItemFunctions, DrawColouredAndAt) {
    std::vector<uint32_t> colours;
    // The colour is restored before the function returns, so it can be seen only from inside the
    // draw call.
    trace.fake(gva::DrawScreenQuad, 0, [&] { colours.push_back(load32(vertex(2) + kVertexColour)); });
    for (uint32_t k = 0; k < 4; ++k) store32(vertex(k) + kVertexColour, kOpaqueWhite);
    call_guest_v(gva::DrawScreenItemColoured, {9, f32_bits(255.9f), f32_bits(1.5f), f32_bits(0.99f), f32_bits(128.0f)});
    ASSERT_EQ(trace.calls().size(), 1u);
    EXPECT_EQ(trace.calls()[0].arg[0], item(2));
    EXPECT_EQ(trace.calls()[0].arg[1], kStyles);
    // Red 255.9 becomes FF, green 1.5 becomes 01, blue 0.99 becomes 00 and alpha 128 becomes 80.
    // Rounding instead of truncating would change green and blue.
    EXPECT_EQ(colours, std::vector<uint32_t>{0x80FF0100u});
    for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(load32(vertex(k) + kVertexColour), kOpaqueWhite);
    call_guest_v(gva::DrawScreenItemColoured, {8, 0, 0, 0, 0});
    call_guest_v(gva::DrawScreenItemColouredIfShown, {7, 0, 0, 0, 0});  // not shown
    // Still the one call from before: an absent key and an item that isn't shown both end without
    // drawing.
    EXPECT_EQ(trace.calls().size(), 1u);

    // At another place: drawn there, x and y restored bit for bit.
    std::vector<std::pair<float, float>> at;
    trace.clear();
    // Records item 2's place whichever item is drawn, so a draw for the hidden key 7 would show up
    // as an extra entry.
    trace.fake(gva::DrawScreenQuad, 0, [&] {
        at.emplace_back(guest_load<float>(item(2) + kItemX), guest_load<float>(item(2) + kItemY));
    });
    // Negative zero compares equal to 0.0f, so the float comparison below can't tell whether the
    // sign survived; the comparison of raw bits at the end can.
    store32(item(2) + kItemY, 0x80000000);  // -0.0
    call_guest_v(gva::DrawScreenItemAt, {9, f32_bits(100.25f), f32_bits(-3.0f)});
    call_guest_v(gva::DrawScreenItemAtIfShown, {7, 0, 0});  // not shown
    call_guest_v(gva::DrawScreenItemIfShown, {12});
    // The second entry comes from key 12, item 2's other key, and shows its own place again after
    // the temporary move.
    EXPECT_EQ(at, (std::vector<std::pair<float, float>>{{100.25f, -3.0f}, {5.0f, -0.0f}}));
    EXPECT_EQ(load32(item(2) + kItemY), 0x80000000u);
}

TEST_F(ScreenItemFunctions, ClearPendingAndItemEffects) {
    store32(0x34AEF0, 5);
    store32(0x36D0A8, 2);
    store32(0x36D0A4, 1);
    EXPECT_EQ(call_guest(gva::ScreenClearPending, {}), 1u);
    EXPECT_EQ(load32(0x34AEF0), 0u);
    EXPECT_EQ(load32(0x36D0A8), 0u);
    // The neighbouring word has to keep its value: only the other two are cleared.
    EXPECT_EQ(load32(0x36D0A4), 1u);

    write_key_table(kSharedKeyPairs, {{0, 5}, {1, 23}});
    // Key 23 names item 1 in the shared table. Filling its flags first shows that the whole word
    // is replaced by kShown, not merely one bit added.
    store32(kSharedItems + kItemBytes, 0xFFFF);
    std::vector<uint16_t> id3_at_start;
    // Reads effect 3's halfword at +10 while the start call runs. It must already be 102 by then,
    // so this entry has to be filled before the effect is started.
    trace.fake(gva::StartScreenItemEffect, 0, [&] { id3_at_start.push_back(load16(0x34A800 + 12 * 3 + 10)); });
    call_guest_v(gva::InitScreenItemEffects, {});
    // SetUp left these pointers on the fixture's own tables, so the four checks prove a switch to
    // the shared set. Later lookups by key depend on that switch.
    EXPECT_EQ(load32(kCurrentItems), kSharedItems);
    EXPECT_EQ(load32(kCurrentStyles), kSharedStyles);
    EXPECT_EQ(load32(kCurrentKeyPairs), kSharedKeyPairs);
    EXPECT_EQ(load32(kCurrentTextPairs), 0x275DACu);
    EXPECT_EQ(load32(kSharedItems + kItemBytes), kShown);
    const auto start = trace.of(gva::StartScreenItemEffect);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].arg[0], 3u);
    EXPECT_EQ(start[0].argf(1), -18.0f);
    EXPECT_EQ(start[0].argf(2), 16.0f);
    EXPECT_EQ(id3_at_start, std::vector<uint16_t>{102});
    // Effect entries are 12 bytes apart; entry 4, for example, begins at 0x34A830.
    const auto entry = [](uint32_t i) { return 0x34A800 + 12 * i; };
    EXPECT_EQ(load16(entry(2) + 10), 99u);
    EXPECT_EQ(load16(entry(4) + 10), 100u);
    EXPECT_EQ(load32(entry(4) + 4), 0x3F8CCCCDu);
    EXPECT_EQ(load16(entry(7) + 10), 101u);
    EXPECT_EQ(load32(entry(7) + 4), 0u);
    EXPECT_EQ(load16(entry(6) + 10), 102u);
    EXPECT_EQ(load16(entry(6) + 8), 2u);
}

TEST_F(ScreenItemFunctions, SceneModelsAndCamera) {
    for (const GuestVa va : {gva::SetSceneModelVisible, gva::SetCameraPointA, gva::SetCameraPointB,
                             gva::SetCameraPointC, gva::SetSceneModelPosition, gva::UpdateSceneModels,
                             gva::RenderSceneModels, gva::EngSetRenderState})
        trace.fake(va);
    call_guest_v(gva::ResetSceneModelsAndCamera, {});
    const auto hidden = trace.of(gva::SetSceneModelVisible);
    ASSERT_EQ(hidden.size(), 50u);
    for (uint32_t n = 0; n < 50; ++n) {
        // Models are numbered from 101, so the 50 calls hide 101 to 150 in ascending order.
        EXPECT_EQ(hidden[n].arg[0], 101 + n);
        EXPECT_EQ(hidden[n].arg[1], 0u);
    }
    const GuestVa points[3] = {gva::SetCameraPointA, gva::SetCameraPointB, gva::SetCameraPointC};
    const float want[3][3] = {{200, 40, 0}, {0, 40, 0}, {0, 1, 0}};
    for (unsigned p = 0; p < 3; ++p)
        for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(trace.of(points[p]).at(0).argf(k), want[p][k]);
    // Point C comes last, after the models have been hidden and the other two points set.
    EXPECT_EQ(trace.order().back(), gva::SetCameraPointC);

    trace.clear();
    GuestVa position = 0;
    // Replaces the plain fake from above, because the pointer passed as second argument is needed
    // here.
    trace.fake(gva::SetSceneModelPosition, 0, [&] { position = stack_arg32(1); });
    call_guest_v(gva::ShowSceneModelAt, {4, f32_bits(-330.0f), f32_bits(60.0f), f32_bits(120.0f)});
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::SetSceneModelVisible, gva::SetSceneModelPosition}));
    EXPECT_EQ(trace.calls()[0].arg[0], 105u);
    EXPECT_EQ(trace.calls()[0].arg[1], 1u);
    EXPECT_EQ(trace.calls()[1].arg[0], 105u);
    // Four argument words end at the stack top, so the first lies at -16 and x at -12. The callee
    // gets a pointer to x, y and z where the caller put them, with no local copy.
    EXPECT_EQ(position, kScreenStackTop - 12) << "the argument's own address";

    trace.clear();
    call_guest_v(gva::DrawScreenScene, {});
    // Three states are set before the models are updated and rendered, and the same three
    // afterwards. Moving a state across the render call would change what the models are drawn
    // with.
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::EngSetRenderState, gva::EngSetRenderState,
                                                  gva::EngSetRenderState, gva::UpdateSceneModels, gva::RenderSceneModels,
                                                  gva::EngSetRenderState, gva::EngSetRenderState,
                                                  gva::EngSetRenderState}));
    std::vector<std::pair<uint32_t, uint32_t>> states;
    for (const GuestCall& c : trace.of(gva::EngSetRenderState)) states.emplace_back(c.arg[0], c.arg[1]);
    EXPECT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{{8, 1}, {6, 1}, {2, 1}, {8, 0}, {6, 0}, {2, 3}}));
}

// The team's model: 0x8000 and 0x8005 are team 64, invalid teams and teams without a short name
// nothing; the name is prefix + short name in upper case, stopped at 31 characters.
TEST_F(ScreenItemFunctions, ApplyTeamToSceneModel) {
    call_guest(gva::EngStringFuncsInit, {});
    put_text(0x2B3C60, "tm_");
    put_text(kScreenScratch + 0x4000, "gold");
    put_text(kScreenScratch + 0x4100, std::string(40, 'x'));
    // The fakes capture this by reference, so pointing it at the long name later needs no new
    // fake.
    uint32_t short_name = kScreenScratch + 0x4000;
    std::vector<std::string> names;
    // Only ids below 66 count as valid here. Team 0 passes this test but gets no short name from
    // the next fake, which keeps the two reasons for doing nothing apart.
    trace.fake(gva::IsValidTeamId, 0, [] { cpu.eax = stack_arg32(0) < 66 ? 1 : 0; });
    trace.fake(gva::TeamGetField04, 0, [&] { cpu.eax = stack_arg32(0) == 0 ? 0 : short_name; });
    trace.fake(gva::SlotObjectFindChild, 0x500000, [&] { names.push_back(text_at(stack_arg32(1))); });
    trace.fake(gva::SetSceneModelFlagTexture);

    for (const uint32_t team : {0x8000u, 0x8005u}) {
        trace.clear();
        call_guest_v(gva::ApplyTeamToSceneModel, {2, team});
        EXPECT_EQ(trace.of(gva::IsValidTeamId).at(0).arg[0], 64u);
        // The name is looked up in slot 7. The model index passed in counts from 101, so index 2
        // dresses model 103.
        EXPECT_EQ(trace.of(gva::SlotObjectFindChild).at(0).arg[0], 7u);
        ASSERT_EQ(trace.of(gva::SetSceneModelFlagTexture).size(), 1u);
        EXPECT_EQ(trace.of(gva::SetSceneModelFlagTexture)[0].arg[0], 103u);
        EXPECT_EQ(trace.of(gva::SetSceneModelFlagTexture)[0].arg[1], 0x500000u);
    }
    EXPECT_EQ(names.back(), "TM_GOLD");
    // Team 0 is valid but nameless, team 66 is invalid. Both must stop before the texture lookup.
    for (const uint32_t team : {0u, 66u}) {
        trace.clear();
        call_guest_v(gva::ApplyTeamToSceneModel, {2, team});
        EXPECT_TRUE(trace.of(gva::SlotObjectFindChild).empty()) << team;
    }
    short_name = kScreenScratch + 0x4100;
    const uint32_t guard = load32(kScreenStackTop - 0x10000);
    call_guest_v(gva::ApplyTeamToSceneModel, {0, 0x8000});
    // The three characters of the prefix leave room for 28 of the 40, 31 in all.
    EXPECT_EQ(names.back(), "TM_" + std::string(28, 'X'));
    // The word 64 KB below the stack top has to keep its value while the overlong name is built.
    EXPECT_EQ(load32(kScreenStackTop - 0x10000), guard);
}
// The sides' models: side 0 plays team 64 (side 1: 65) only in the custom group with a profile
// holding created teams, else its team word; each side with its own prefix and model; an invalid
// team or a missing child changes nothing; a long created name stops at 31 characters.
TEST_F(ScreenItemFunctions, ApplySideTeamTexturesDressesModels101And102) {
    call_guest(gva::EngStringFuncsInit, {});
    put_text(0x28BB9C, "ha_");
    put_text(0x28BBA4, "aw_");
    put_text(kScreenScratch + 0x4000, "gold");
    put_text(kScreenScratch + 0x4100, std::string(40, 'x'));
    uint32_t short_name = kScreenScratch + 0x4000;
    uint32_t child = 0x500000;
    std::vector<std::string> names;
    // The subtraction is unsigned, so 0 wraps to a huge number and fails; ids 1 to 65 pass, and
    // 0xFFFFFFFF fails too.
    trace.fake(gva::IsValidTeamId, 0, [] { cpu.eax = stack_arg32(0) - 1 < 65 ? 1 : 0; });
    trace.fake(gva::TeamGetField04, 0, [&] { cpu.eax = short_name; });
    trace.fake(gva::SlotObjectFindChild, 0, [&] {
        names.push_back(text_at(stack_arg32(1)));
        cpu.eax = child;
    });
    trace.fake(gva::SetSceneModelFlagTexture);

    struct Case {
        uint32_t stage0, stage1;
        uint8_t page0, page1;  // first byte of the created teams of profiles 2 and 1
        uint16_t word0, word1;
        std::vector<uint32_t> teams;  // asked of IsValidTeamId
        std::vector<uint32_t> models;
    };
    const Case cases[] = {
        {7, 0, 1, 1, 5, 12, {64, 12}, {101, 102}},
        {7, 7, 0, 1, 5, 12, {5, 65}, {101, 102}},  // an empty page uses the word
        {3, 2, 1, 1, 99, 0xFFFF, {99, 0xFFFFFFFF}, {}},
    };
    // Side 0 uses profile 2 and side 1 profile 1, so a page picked by side number instead of
    // profile would be the wrong one. Pages lie 42180 bytes apart.
    store32(0x34AFD0, 2);
    store32(0x34B238, 1);
    for (const Case& c : cases) {
        trace.clear();
        store32(0x34386C, c.stage0);
        store32(0x343878, c.stage1);
        store8(0x39216C + 42180 * 2, c.page0);
        store8(0x39216C + 42180 * 1, c.page1);
        store16(0x34B4FC, c.word0);
        store16(0x34B5D4, c.word1);
        call_guest_v(gva::ApplySideTeamTextures, {});
        std::vector<uint32_t> teams, models;
        for (const GuestCall& v : trace.of(gva::IsValidTeamId)) teams.push_back(v.arg[0]);
        for (const GuestCall& a : trace.of(gva::SetSceneModelFlagTexture)) {
            models.push_back(a.arg[0]);
            EXPECT_EQ(a.arg[1], 0x500000u);
        }
        EXPECT_EQ(teams, c.teams) << c.stage0;
        EXPECT_EQ(models, c.models) << c.stage0;
    }
    // Two names from each of the first two cases. The third adds none, because an invalid team
    // ends its side before a name is built.
    EXPECT_EQ(names, (std::vector<std::string>{"HA_GOLD", "AW_GOLD", "HA_GOLD", "AW_GOLD"}));

    trace.clear();
    child = 0;
    // Side 0 now has a valid team while side 1 keeps 0xFFFF from the last case, so exactly one
    // lookup is expected.
    store16(0x34B4FC, 4);
    call_guest_v(gva::ApplySideTeamTextures, {});
    EXPECT_EQ(trace.of(gva::SlotObjectFindChild).size(), 1u);
    EXPECT_TRUE(trace.of(gva::SetSceneModelFlagTexture).empty()) << "no child bears the name";

    child = 0x500000;
    short_name = kScreenScratch + 0x4100;
    const uint32_t guard = load32(kScreenStackTop - 0x10000);
    call_guest_v(gva::ApplySideTeamTextures, {});
    // Side 1 is still invalid, so the last name recorded is side 0's: its prefix and 28
    // characters.
    EXPECT_EQ(names.back(), "HA_" + std::string(28, 'X'));
    EXPECT_EQ(load32(kScreenStackTop - 0x10000), guard);
}
}  // namespace
