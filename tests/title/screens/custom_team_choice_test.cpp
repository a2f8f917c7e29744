// The custom-team choice and team editor set-ups and the custom-team choice screen's drawing, as
// traces of their neighbours from placed state words and tables.
#include <bit>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/effects/effects_names.h"
#include "title/math/math_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/text/text_font.h"
#include "title/text/text_names.h"

GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(EngViewSetFarPlane, 0x1AC995)
GUEST_EXTERN(EngViewSetNearPlane, 0x1AC87D)
GUEST_EXTERN(GetCurrentCamera, 0x0982EC)
GUEST_EXTERN(SetCameraPointA, 0x098E19)
GUEST_EXTERN(SetCameraPointB, 0x098E38)
GUEST_EXTERN(SetCameraPointC, 0x098E57)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(SideMemberGetFlag, 0x159AF6)
GUEST_EXTERN(SideMemberGetObject, 0x159B41)
GUEST_EXTERN(SideObjectsRelease, 0x1598AE)
GUEST_EXTERN(LoadSideTeam, 0x155157)
GUEST_EXTERN(PlayerPositionAddr, 0x0DD12E)
GUEST_EXTERN(PlaceObjectNode, 0x0DD740)
GUEST_EXTERN(ObjClearFlags, 0x0DC96A)
GUEST_EXTERN(PickWeightedState, 0x0DAD43)

using namespace screens;

namespace {
float lf(GuestVa va) { return static_cast<float>(loadf32(va)); }
constexpr GuestVa kLastEdited = 0x2B4E74, kMode = 0x343864, kChoice = 0x34AEF8, kIndex = 0x34AEFC;
constexpr GuestVa kCountdown = 0x34AE14, kLeft = 0x34AF2C, kRight = 0x34AF3C;
// Each key table starts behind its items, so an item index must stay low enough not to reach it.
// The choice screen has 0x276230 - 0x275E10 = 1056 bytes, room for 37 items of 28 bytes.
constexpr GuestVa kChoiceItems = 0x275E10, kChoiceKeys = 0x276230, kEditorItems = 0x27F850, kEditorKeys = 0x27FE18;
// Member k's object (when it has one) and the address PlayerPositionAddr gives for it.
constexpr GuestVa object_of(uint32_t k) { return 0x580000 + 0x100 * k; }

// {index, key} pairs with index = key for keys 0..1100 of a table.
void identity_keys(GuestVa va, uint32_t last) {
    // With index equal to key, a test can address an item by its key directly. The 0xFFFF written
    // after the last pair ends the table.
    for (uint32_t k = 0; k <= last; ++k, va += 4) {
        store16(va, static_cast<uint16_t>(k));
        store16(va + 2, static_cast<uint16_t>(k));
    }
    store16(va, 0xFFFF);
}

// Fixture for the two set-up routines. Camera, model and team routines are faked and traced, and
// the members' objects are invented addresses, so a set-up can be judged by its calls, the
// positions it passes on and the words it writes.
class CustomTeam : public ScreenTest {
protected:
    CallTrace trace;
    // Members who have an object. The list mixes the first eleven with later ones because the
    // editor places the two groups differently.
    std::vector<uint32_t> with_object{0, 2, 3, 6, 11, 12, 17};
    // Answer of the faked team copy. The fake reads it at call time, so a test can change it
    // between two set-ups.
    uint32_t copy_answer = 1;
    std::vector<std::vector<float>> positions;  // (member or slot object, x, y, z)
    void SetUp() override {
        ScreenTest::SetUp();
        // The last two addresses are the in-use words of the first and the last created-team
        // record: 0x3438F0 + 84 and 0x3438F0 + 592 * 11 + 84.
        for (GuestVa w : {kMode, kChoice, kIndex, kCountdown, kLeft, kRight, 0x343944u, 0x3452B4u}) store32(w, 0);
        store32(kLastEdited, 3);
        identity_keys(kChoiceKeys, 140);
        identity_keys(kEditorKeys, 40);
        // The constants differ from each other so that an expected position shows which of them
        // went into it: 30 is the spacing between members, 5, 7 and 9 shift the choice screen's
        // row, and 2, 100 and 50 appear in the editor's line-up.
        storef32(0x23207C, 30.0f);
        storef32(0x28BCF8, 5.0f);
        storef32(0x34AF8C, 7.0f);
        storef32(0x34AF88, 9.0f);
        storef32(0x231AD4, 12.0f);
        storef32(0x23128C, 2.0f);
        storef32(0x232288, 100.0f);
        storef32(0x23122C, 50.0f);
        for (GuestVa va : {gva::ApplyProfileToControllerSlot, gva::EngViewSetFarPlane, gva::EngViewSetNearPlane, gva::PlaceObjectNode,
                           gva::ResetSceneModelsAndCamera, gva::ShowSceneModelAt, gva::SideObjectsRelease, gva::SetCameraPointA,
                           gva::SetCameraPointB, gva::SetCameraPointC, gva::LoadSideTeam, gva::ObjClearFlags, gva::PickWeightedState})
            trace.fake(va);
        trace.fake(gva::GetCurrentCamera, 0x590000);
        trace.fake(gva::SideMemberGetFlag, 0, [this] {
            cpu.eax = stack_arg32(1) != 4 ? 1 : 0;  // member 4 has no flag
        });
        trace.fake(gva::SideMemberGetObject, 0, [this] {
            const uint32_t k = stack_arg32(1);
            cpu.eax = std::find(with_object.begin(), with_object.end(), k) != with_object.end() ? object_of(k) : 0;
        });
        trace.fake(gva::PlayerPositionAddr, 0, [] { cpu.eax = stack_arg32(0) + 0x40; });
        trace.fake(gva::Vec4Set, 0, [this] {
            // The first argument is the object's address + 0x40 from the fake above. Taking off
            // 0x40 and the base and dividing by 0x100 gives the member: 0x580340 is member 3.
            positions.push_back({static_cast<float>((stack_arg32(0) - 0x40 - 0x580000) / 0x100), f32_from_bits(stack_arg32(1)),
                                 f32_from_bits(stack_arg32(2)), f32_from_bits(stack_arg32(3))});
        });
        trace.fake(gva::TeamCopyRecord, 0, [this] { cpu.eax = copy_answer; });
    }
    // Works only with the identity key tables, where the key is also the item's index.
    uint32_t flag(GuestVa items, uint32_t key) const { return load32(items + 28 * key); }
};

TEST_F(CustomTeam, ChoiceSetup) {
    // Keys 5 and 6 start without bit 0 and the others with it, the opposite of what the set-up
    // should leave for the keys it touches. Each change then shows, and so does a key that must be
    // left alone.
    for (uint32_t key = 0; key < 20; ++key) store32(kChoiceItems + 28 * key, key == 5 || key == 6 ? 0x10 : 0x11);
    // 9 is none of the expected values, so the zeros checked below come from the set-up.
    for (GuestVa w : {kIndex, kChoice, kLeft, kRight, kMode, kCountdown}) store32(w, 9);
    call_guest_v(gva::SetupCustomTeamChoiceScreen, {});
    const auto page = trace.of(gva::ApplyProfileToControllerSlot).at(0);
    EXPECT_EQ(page.arg[0], 0u);
    EXPECT_EQ(page.arg[1], 0x3438F0u);
    EXPECT_EQ(page.arg[2], 0u);
    EXPECT_EQ(trace.of(gva::EngViewSetFarPlane).at(0).arg[0], 0x590000u);
    EXPECT_EQ(trace.of(gva::EngViewSetFarPlane).at(0).argf(1), 12500.0f);
    EXPECT_EQ(trace.of(gva::EngViewSetNearPlane).at(0).argf(1), 25.0f);
    // The last edited record 3 is stored as 3 + 1; the value 666 gives 0, as the second call at
    // the end shows.
    EXPECT_EQ(load32(0x34AEF4), 4u);
    // Members with a flag and an object, placed by their member number.
    std::vector<std::vector<float>> expect;
    // Members stand in a row around member 6: member 0 at -6 * 30 + 5 = -175, member 6 at 5,
    // member 17 at 335. The gap of a member without an object stays open.
    for (uint32_t k : with_object) expect.push_back({static_cast<float>(k), (static_cast<float>(k) - 6) * 30.0f + 5.0f, 7.0f, 9.0f});
    EXPECT_EQ(positions, expect);
    EXPECT_EQ(trace.of(gva::PlaceObjectNode).size(), with_object.size());
    // The flag is asked before the object: 18 members less member 4, who has no flag. Members with
    // a flag but no object are asked for and then not placed.
    EXPECT_EQ(trace.of(gva::SideMemberGetObject).size(), 17u);  // not asked for member 4
    for (GuestVa w : {kIndex, kChoice, kLeft, kRight, kMode, kCountdown}) EXPECT_EQ(load32(w), 0u);
    EXPECT_EQ(load32(kCurrentStyles), 0x275170u);
    EXPECT_EQ(load32(kCurrentItems), kChoiceItems);
    EXPECT_EQ(load32(kCurrentTextPairs), 0x27621Cu);
    EXPECT_EQ(load32(kCurrentKeyPairs), kChoiceKeys);
    for (uint32_t key = 0; key < 20; ++key) {
        // Bit 0 shows an item, so the set-up turns 0x10 into 0x11 for keys 5 and 6 and 0x11 into
        // 0x10 for the hidden ones. The other bits must survive.
        const bool on = key == 5 || key == 6, off = key == 7 || key == 8 || (key >= 10 && key <= 16);
        EXPECT_EQ(flag(kChoiceItems, key), on ? 0x11u : off ? 0x10u : 0x11u) << key;
    }
    // Slots are 12 bytes long, with the state at offset 8 and the effect id at offset 10.
    EXPECT_EQ(load16(0x34A800 + 12 * 6 + 10), 102u);
    EXPECT_EQ(load16(0x34A800 + 12 * 6 + 8), 2u);
    EXPECT_EQ(load16(0x34A800 + 12 * 7 + 10), 101u);
    EXPECT_EQ(lf(0x34A800 + 12 * 7 + 4), 0.0f);
    EXPECT_EQ(load16(0x34A800 + 12 * 4 + 10), 100u);
    EXPECT_EQ(load16(0x34A800 + 12 * 3 + 10), 99u);
    const auto model = trace.of(gva::ShowSceneModelAt).at(0);
    EXPECT_EQ(model.arg[0], 0u);
    EXPECT_EQ(model.argf(1), -330.0f);
    EXPECT_EQ(model.argf(2), 5.0f);
    EXPECT_EQ(model.argf(3), 170.0f);
    const auto order = trace.order();
    // Gives a call's first position in the trace. The scene must be reset before the model is
    // shown, as the checks below require, and the side's objects are released after that.
    const auto at = [&](GuestVa va) { return std::find(order.begin(), order.end(), va) - order.begin(); };
    EXPECT_LT(at(gva::ResetSceneModelsAndCamera), at(gva::ShowSceneModelAt));
    EXPECT_LT(at(gva::ShowSceneModelAt), at(gva::SideObjectsRelease));
    EXPECT_EQ(load32(0x28B3A0), 7u);

    store32(kLastEdited, 666);
    call_guest_v(gva::SetupCustomTeamChoiceScreen, {});
    EXPECT_EQ(load32(0x34AEF4), 0u);
}

TEST_F(CustomTeam, EditorSetup) {
    // The working team record starts at 0x34B260, so this is its word at offset 84, the base team,
    // and the next line fills its line-up at offset 520 with slot k holding member k.
    store32(0x34B2B4, 23);
    for (uint32_t k = 0; k < 18; ++k) store32(0x34B468 + 4 * k, k);
    // 0x31 tells three results apart: an untouched item keeps it, a hidden one loses bit 0 and
    // becomes 0x30, and a cleared one becomes 0.
    for (uint32_t key = 0; key <= 30; ++key) store32(kEditorItems + 28 * key, 0x31);
    for (GuestVa w : {0x34AEF4u, 0x34AF08u, kLeft, kRight, kIndex, kChoice, 0x34AF54u, 0x34AF58u, 0x34B4B8u, 0x34AF20u, 0x34AF1Cu})
        store32(w, 9);
    struct Case {
        uint32_t last;
        uint32_t copy;
        uint32_t team;
        size_t copies;
    };
    // A created team is copied into team 64, which is then loaded. If the copy answers 0, the base
    // team 23 is loaded instead. With 666 as the last edited record no copy is tried and team 23
    // is loaded directly.
    for (const Case& c : {Case{3, 1, 64, 1}, Case{3, 0, 23, 1}, Case{666, 1, 23, 0}}) {
        trace.clear();
        positions.clear();
        store32(kLastEdited, c.last);
        copy_answer = c.copy;
        call_guest_v(gva::SetupTeamEditorScreen, {});
        const auto copies = trace.of(gva::TeamCopyRecord);
        ASSERT_EQ(copies.size(), c.copies);
        if (c.copies) {
            EXPECT_EQ(copies[0].arg[0], 64u);
            EXPECT_EQ(copies[0].arg[1], 23u);
            EXPECT_EQ(copies[0].arg[2], 0x34B260u);
            // The copy gets three places in one record: its start at 0x34B260, the value pairs at
            // offset 44 and the squad at offset 88.
            EXPECT_EQ(copies[0].arg[3], 0x34B28Cu);
            EXPECT_EQ(copies[0].arg[4], 0x34B2B8u);
            EXPECT_EQ(copies[0].arg[5], 0u);
        }
        const auto load = trace.of(gva::LoadSideTeam).at(0);
        EXPECT_EQ(load.arg[0], c.team);
        // Arguments 1 to 5 must be 0, 1, 1, 1 and 18, the last being the full squad.
        for (uint32_t n = 1; n <= 5; ++n) EXPECT_EQ(load.arg[n], n == 1 ? 0u : n == 5 ? 18u : 1u);
    }
    // The trace was cleared before each case, so this and the checks below see the last set-up,
    // the one without a copy.
    const auto a = trace.of(gva::SetCameraPointA).at(0), b = trace.of(gva::SetCameraPointB).at(0), cc = trace.of(gva::SetCameraPointC).at(0);
    EXPECT_EQ(std::vector<float>({a.argf(0), a.argf(1), a.argf(2)}), (std::vector<float>{0, 10, 400}));
    EXPECT_EQ(std::vector<float>({b.argf(0), b.argf(1), b.argf(2)}), (std::vector<float>{0, -12, 0}));
    EXPECT_EQ(std::vector<float>({cc.argf(0), cc.argf(1), cc.argf(2)}), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(trace.of(gva::EngViewSetFarPlane).at(0).argf(1), 12500.0f);
    // Line-up slots by slot number, substitutes on one point; every placed object's flags and state.
    std::vector<std::vector<float>> expect;
    // The first eleven stand in a row: slot 0 at 40 - 180 - 2 = -142 and slot 6 at 38. From slot
    // 11 on they share the point (138, 50), so 11, 12 and 17 give the same position.
    for (uint32_t k : with_object) {
        if (k < 11) expect.push_back({static_cast<float>(k), 40.0f + (static_cast<float>(k) - 6) * 30.0f - 2.0f, 0, 0});
        else expect.push_back({static_cast<float>(k), 40.0f + 100.0f - 2.0f, 50.0f, 0});
    }
    EXPECT_EQ(positions, expect);
    EXPECT_EQ(trace.of(gva::ObjClearFlags).size(), with_object.size());
    EXPECT_EQ(trace.of(gva::ObjClearFlags).at(0).arg[1], 0x40000u);
    EXPECT_EQ(trace.of(gva::PickWeightedState).at(0).arg[1], 1u);
    for (uint32_t key = 0; key <= 30; ++key) {
        // Keys 17 to 20 have their whole flag word cleared, while the hidden ones lose bit 0 only
        // and keep 0x30.
        const bool zero = key >= 17 && key <= 20;
        const bool hidden = key == 14 || key == 15 || (key >= 21 && key <= 25) || key == 27 || key == 28 || key == 29 ||
                            key == 30 || key == 10 || key == 12;
        EXPECT_EQ(flag(kEditorItems, key), zero ? 0u : hidden ? 0x30u : 0x31u) << key;
    }
    for (GuestVa w : {0x34AEF4u, 0x34AF08u, kLeft, kRight, kIndex, kChoice, 0x34AF54u, 0x34AF58u, 0x34B4B8u, 0x34AF20u, 0x34AF1Cu})
        EXPECT_EQ(load32(w), 0u) << std::hex << w;
    EXPECT_EQ(load32(0x28B3A8), 1u);
    EXPECT_EQ(load32(0x28B3A4), 1u);
    EXPECT_EQ(load32(kCurrentItems), kEditorItems);
    EXPECT_EQ(load32(kCurrentKeyPairs), kEditorKeys);
    EXPECT_EQ(load16(0x34A800 + 12 * 6 + 10), 102u);
    EXPECT_EQ(load16(0x34A800 + 12 * 6 + 8), 2u);
}

// The drawing: item k of the screen at (10 k, 1000 + k).
class ChoiceDraw : public ScreenTest {
protected:
    // Item index for each key. The keys reach 1004 but the indexes only 26, so the identity tables
    // of the set-up tests cannot be used here.
    std::map<uint32_t, uint32_t> index_of;
    // The key has to be one that SetUp placed: the map's index operator would add any other key
    // with index 0 and return the first item.
    GuestVa item(uint32_t key) { return kChoiceItems + 28 * index_of[key]; }
    // The reverse way, from an item address in a traced call to its key; -1 stands for an address
    // that is not one of the placed items.
    int32_t key_of(GuestVa it) const {
        for (const auto& [key, index] : index_of)
            if (kChoiceItems + 28 * index == it) return static_cast<int32_t>(key);
        return -1;
    }
    CallTrace trace;
    std::vector<int32_t> quads;
    // Values on both sides of the rounding limits, with a 0 that must draw no bar at all. Together
    // they make 9 + 10 + 0 + 1 + 0 = 20 segments.
    std::vector<uint32_t> values{94, 95, 4, 5, 0};
    std::vector<std::vector<uint32_t>> getter_args;
    void SetUp() override {
        ScreenTest::SetUp();
        for (GuestVa w : {kMode, kChoice, kIndex, kCountdown, kLeft, kRight, 0x343944u, 0x3452B4u}) store32(w, 0);
        // The screen's keys at indexes 0..26 (its items end where its key table begins).
        store32(kCurrentKeyPairs, kChoiceKeys);
        std::vector<uint32_t> keys;
        for (uint32_t k = 0; k <= 16; ++k) keys.push_back(k);
        for (uint32_t k = 129; k <= 133; ++k) keys.push_back(k);
        for (uint32_t k = 1000; k <= 1004; ++k) keys.push_back(k);
        GuestVa pair = kChoiceKeys;
        // Indexes are handed out in order: keys 0 to 16 keep their number, 129 to 133 get 17 to
        // 21, and 1000 to 1004 get 22 to 26. Positions derive from the key, so an expected
        // coordinate names the item it came from.
        for (uint32_t i = 0; i < keys.size(); ++i, pair += 4) {
            store16(pair, static_cast<uint16_t>(i));
            store16(pair + 2, static_cast<uint16_t>(keys[i]));
            write_item(kChoiceItems + 28 * i, {0x10, 0, 10.0f * keys[i], 1000.0f + keys[i]});
            index_of[keys[i]] = i;
        }
        store16(pair, 0xFFFF);
        // The screen also looks up items in two other tables. Each gets a single pair: key 20
        // leads to item 3 at y 444, which the text layout uses, and key 7 to item 1 at (3, 4),
        // which offsets the wait box's title.
        key_table(0x275DB0, 20, 3);
        write_item(0x275AB8 + 28 * 3, {kShown, 0, 0, 444.0f});
        key_table(0x27F680, 7, 1);
        write_item(0x27E830 + 28, {kShown, 0, 3.0f, 4.0f});
        for (GuestVa w : {0x28B59Cu, 0x28B57Cu, 0x28B588u}) store32(w, 7);
        // 50 serves as the notice's offset and the wait box's height, 2 and 4 divide the effect's
        // offset and 1 and 3 shift it, 25 is the step between bar segments and 320 the width of
        // the wait box.
        storef32(0x23122C, 50.0f);
        storef32(0x2313C4, 2.0f);
        storef32(0x232248, 4.0f);
        storef32(0x232298, 1.0f);
        storef32(0x232294, 3.0f);
        storef32(0x232290, 25.0f);
        storef32(0x23228C, 320.0f);
        storef32(0x2311DC, 2.0f);
        for (GuestVa va : {gva::DrawScreenSprites, gva::DrawScreenTexts, gva::DrawProfileCaption, gva::DrawScreenTitle, gva::LayoutText,
                           gva::DrawTextById, gva::SetEffectPos, gva::DrawScreenItemText, gva::DrawText, gva::CrtSprintf,
                           gva::DrawTextScaled, gva::ApplyTeamToSceneModel, gva::DrawScreenScene, gva::UpdateTimedSlots,
                           gva::DrawTextByIdScaled})
            trace.fake(va);
        // The answer carries the text id, so a later call that receives the address shows which
        // text was fetched.
        trace.fake(gva::GetTextForm0, 0, [] { cpu.eax = 0x600000 + stack_arg32(0); });
        trace.fake(gva::GetText, 0, [] { cpu.eax = 0x600000 + stack_arg32(0); });
        trace.fake(gva::IsValidEffectId, 0x700000);
        trace.fake(gva::GetCameraBufferWidth, 640);
        trace.fake(gva::GetCameraBufferHeight, 480);
        trace.fake(gva::DrawScreenQuad, 0, [this] { quads.push_back(key_of(stack_arg32(0))); });
        // The first argument points to a position that the routine fills in. Placing (100, 200)
        // there lets the wait box test see that its title is set from this result.
        trace.fake(gva::DrawScreenItemGroupAt, 0, [] {
            storef32(stack_arg32(0), 100.0f);
            storef32(stack_arg32(0) + 4, 200.0f);
        });
        // The value getters: one address per entry of both tables.
        for (uint32_t k = 0; k < 5; ++k) {
            // Both tables lead to the same five fakes, so the modes are told apart by the
            // arguments: mode 1 passes a team number, mode 2 a page and an index.
            store32(0x28B3D0 + 4 * k, 0x150A00 + 0x10 * k);
            store32(0x28B3E4 + 4 * k, 0x150A00 + 0x10 * k);
            trace.fake(0x150A00 + 0x10 * k, 0, [this, k] {
                getter_args.push_back({k, stack_arg32(0), stack_arg32(1)});
                cpu.eax = values[k];
            });
        }
    }
    // Writes a table with one pair and its end mark. The key comes before the index in the
    // parameters but after it in memory.
    static void key_table(GuestVa va, uint16_t key, uint16_t index) {
        store16(va, index);
        store16(va + 2, key);
        store16(va + 4, 0xFFFF);
    }
    // Draws one frame and forgets the one before. Words in guest memory stay, which lets the
    // countdown tests run several frames in a row.
    void draw() {
        quads.clear();
        getter_args.clear();
        trace.clear();
        call_guest_v(gva::DrawCustomTeamChoiceScreen, {});
    }
    std::vector<GuestCall> segments() const { return trace.of(gva::DrawScreenItemGroupAt); }
};

TEST_F(ChoiceDraw, ModeZeroShowsTheChoices) {
    struct Case {
        uint32_t choice, record0, record11, notice;
    };
    // A notice explains why confirming would be refused: 346 for a new team when the last record
    // is in use, 348 for a created team when the first record is free. In the other two cases none
    // is drawn.
    for (const Case& c : {Case{0, 1, 1, 346}, Case{0, 1, 0, 0}, Case{1, 0, 1, 348}, Case{1, 1, 1, 0}}) {
        store32(kChoice, c.choice);
        store32(0x343944, c.record0);
        store32(0x3452B4, c.record11);
        // The countdown must be left alone in mode 0; it is checked to be still 2 after the frame.
        store32(kCountdown, 2);
        draw();
        EXPECT_EQ(load32(item(7)) & 1, c.choice == 0 ? 1u : 0u);
        EXPECT_EQ(load32(item(8)) & 1, c.choice == 1 ? 1u : 0u);
        const auto layout = trace.of(gva::LayoutText).at(0);
        EXPECT_EQ(layout.argf(0), 502.0f);
        EXPECT_EQ(layout.argf(1), 444.0f);
        EXPECT_EQ(layout.arg[2], 0x600000u + (c.choice == 0 ? 339 : 342));
        EXPECT_EQ(layout.arg[3], 7u);
        EXPECT_EQ(layout.arg[6], 3u);
        EXPECT_EQ(layout.argf(7), 230.4f);
        const auto notices = trace.of(gva::DrawTextById);
        ASSERT_EQ(notices.size(), c.notice ? 1u : 0u);
        if (c.notice) {
            EXPECT_EQ(notices[0].arg[2], c.notice);
            EXPECT_EQ(notices[0].argf(0), 40.0f);
            // The notice hangs 50 below the item of key 4, which lies at (40, 1004).
            EXPECT_EQ(notices[0].argf(1), 1004.0f + 50.0f);
            EXPECT_EQ(notices[0].arg[3], 5u);
        }
        EXPECT_EQ(lf(0x34A834), 1.1f);
        // Effect 100 at the choice's offset from item 7.
        const auto pos = trace.of(gva::SetEffectPos).at(0);
        EXPECT_EQ(pos.arg[0], 0x700000u);
        // Items 7 and 8 are 10 apart in x and 1 in y. Choice 1 therefore gives 10 / 2 + 1 = 6 and
        // 1 / 4 + 3 = 3.25, and choice 0 gives just the shifts 1 and 3.
        EXPECT_EQ(pos.argf(1), 10.0f * c.choice / 2.0f + 1.0f);
        EXPECT_EQ(pos.argf(2), 1.0f * c.choice / 4.0f + 3.0f);
        EXPECT_EQ(pos.argf(3), 0.0f);
        EXPECT_TRUE(quads.empty());
        EXPECT_TRUE(segments().empty());
        EXPECT_EQ(load32(kCountdown), 2u);
        EXPECT_EQ(trace.of(gva::ApplyTeamToSceneModel).size(), 0u);
    }
}

TEST_F(ChoiceDraw, ModeOneAndTwoShowTheTeam) {
    store32(kIndex, 4);
    put_text(0x3438F0 + 592 * 4, "Mine");
    for (uint32_t mode : {1u, 2u}) {
        store32(kMode, mode);
        store32(0x343944, 1);
        draw();
        EXPECT_EQ(lf(0x34A834), 0.0f);
        // Without a flash both arrows are drawn, 14 before 13. Items 15 and 16 follow only when
        // there is a team to show, as the last part of this test checks.
        EXPECT_EQ(quads, (std::vector<int32_t>{10, 11, 12, 14, 13, 15, 16}));
        const auto caption = trace.of(gva::DrawScreenItemText).at(0);
        EXPECT_EQ(caption.arg[0], item(3));
        EXPECT_EQ(caption.arg[1], mode == 1 ? 321u : 322u);
        if (mode == 1) {
            EXPECT_EQ(trace.of(gva::DrawTextById).at(0).arg[2], 624u);
        } else {
            EXPECT_EQ(trace.of(gva::DrawText).at(0).arg[2], 0x3438F0u + 592 * 4);
        }
        // The third and fourth labels use 688 before 687. The getters run in plain order 0 to 4,
        // so the text order belongs to the labels alone.
        const uint32_t texts[5] = {685, 686, 688, 687, 689};
        const GuestVa formats[5] = {0x28BBAC, 0x28BBB0, 0x28BBB4, 0x28BBB8, 0x28BBBC};
        const auto labels = trace.of(gva::CrtSprintf);
        ASSERT_EQ(labels.size(), 5u);
        for (uint32_t k = 0; k < 5; ++k) {
            EXPECT_EQ(labels[k].arg[1], formats[k]);
            EXPECT_EQ(labels[k].arg[2], 0x600000 + texts[k]);
            EXPECT_EQ(trace.of(gva::DrawTextScaled)[k].argf(0), 10.0f * (129 + k));
        }
        ASSERT_EQ(getter_args.size(), 5u);
        for (uint32_t k = 0; k < 5; ++k) {
            EXPECT_EQ(getter_args[k][0], k);
            // Index 4 is base team 5 in mode 1, whose numbers start at 1, but record 4 of page 0
            // in mode 2.
            if (mode == 1) EXPECT_EQ(getter_args[k][1], 5u);
            else EXPECT_EQ((std::vector<uint32_t>{getter_args[k][1], getter_args[k][2]}), (std::vector<uint32_t>{0, 4}));
        }
        // (v + 5) / 10 segments: 94 -> 9, 95 -> 10, 4 -> 0, 5 -> 1, stepping left.
        const auto bars = segments();
        ASSERT_EQ(bars.size(), 20u);
        EXPECT_EQ(bars[0].arg[1], 0x28B40Cu);
        EXPECT_EQ(bars[0].argf(2), 10000.0f);
        EXPECT_EQ(bars[1].argf(2), 10000.0f - 25.0f);
        EXPECT_EQ(bars[8].argf(2), 10000.0f - 8 * 25.0f);
        // The first value took bars 0 to 8, so bar 9 starts the second row at the item of key
        // 1001, (10010, 2001), without any step to the left.
        EXPECT_EQ(bars[9].argf(2), 10010.0f);
        EXPECT_EQ(bars[9].argf(3), 2001.0f);
        // Bars 9 to 18 belong to the value 95 and the value 4 draws none, so bar 19 is the single
        // segment of the fourth value, at key 1003.
        EXPECT_EQ(bars[19].argf(2), 10030.0f);
        const auto model = trace.of(gva::ApplyTeamToSceneModel).at(0);
        // Mode 2 gives the model team 64, the place of a created team, whichever record is
        // selected. Mode 1 gives the base team's own number.
        EXPECT_EQ(model.arg[1], mode == 1 ? 5u : 64u);
        EXPECT_EQ(trace.order().back(), gva::DrawScreenScene);
    }
    // Mode 2 without a created team: caption only, no name, labels or bars; the model still 64.
    store32(0x343944, 0);
    // The mode is still 2 from the loop's last round, and only the first record's in-use word has
    // changed.
    draw();
    EXPECT_EQ(trace.of(gva::DrawText).size(), 0u);
    EXPECT_EQ(trace.of(gva::CrtSprintf).size(), 0u);
    EXPECT_TRUE(segments().empty());
    EXPECT_EQ(quads, (std::vector<int32_t>{10, 11, 12, 14, 13}));
    EXPECT_EQ(trace.of(gva::ApplyTeamToSceneModel).at(0).arg[1], 64u);
}

TEST_F(ChoiceDraw, ArrowsAndTheWaitBox) {
    store32(kMode, 1);
    // Both flashes are set at once to show that they run one after the other: the left counter
    // falls to 0 while the right one waits at 3, and the next frame takes the right one to 2.
    store32(kLeft, 1);
    store32(kRight, 3);
    draw();
    EXPECT_EQ(std::vector<int32_t>(quads.begin(), quads.begin() + 4), (std::vector<int32_t>{10, 11, 12, 14}));
    EXPECT_EQ(load32(kLeft), 0u);
    EXPECT_EQ(load32(kRight), 3u);
    draw();
    // With the left flash over and the right one running, arrow 13 moves into fourth place, where
    // 14 stood before.
    EXPECT_EQ(std::vector<int32_t>(quads.begin(), quads.begin() + 4), (std::vector<int32_t>{10, 11, 12, 13}));
    EXPECT_EQ(load32(kRight), 2u);
    EXPECT_TRUE(trace.of(gva::UpdateTimedSlots).empty());

    store32(kRight, 0);
    // Two is the value that confirming a team stores, so the frames below follow a hand-over from
    // its start: 2, then 1, then the request value.
    store32(kCountdown, 2);
    draw();
    EXPECT_EQ(load32(kCountdown), 1u);
    const auto box = segments().back();
    EXPECT_EQ(box.arg[1], 0x28B420u);
    // The box is centred in the camera buffer: (640 - 320) / 2 = 160 and (480 - 50) / 2 = 215.
    EXPECT_EQ(box.argf(2), (640.0f - 320.0f) / 2.0f);
    EXPECT_EQ(box.argf(3), (480.0f - 50.0f) / 2.0f);
    const auto title = trace.of(gva::DrawTextById).back();
    EXPECT_EQ(title.arg[2], 78u);
    // The position filled in by the item group's fake plus the second table's item: 100 + 3 and
    // 200 + 4.
    EXPECT_EQ(title.argf(0), 103.0f);
    EXPECT_EQ(title.argf(1), 204.0f);
    EXPECT_EQ(trace.of(gva::CrtSprintf).back().arg[1], 0x28BBC0u);
    EXPECT_EQ(trace.of(gva::CrtSprintf).back().arg[2], 0x600000u + 200);
    EXPECT_EQ(trace.of(gva::DrawTextScaled).back().argf(4), 1.5f);
    EXPECT_EQ(trace.of(gva::DrawTextByIdScaled).at(0).arg[2], 62u);
    // This frame finds the countdown at 1 and stores -420000 in place of 0. The word is read as
    // unsigned, hence the cast of the expected value.
    draw();
    EXPECT_EQ(load32(kCountdown), static_cast<uint32_t>(-420000));
    // The request is stored again on every frame until the task opens the editor.
    draw();
    // The wait box is still drawn while the request stands, and the value does not count down any
    // further.
    EXPECT_EQ(trace.of(gva::DrawTextByIdScaled).size(), 1u);
    EXPECT_EQ(load32(kCountdown), static_cast<uint32_t>(-420000));
    // Starting again from 1 reaches the same value in one frame, so it does not depend on the
    // frames before.
    store32(kCountdown, 1);
    draw();
    EXPECT_EQ(load32(kCountdown), static_cast<uint32_t>(-420000));
}
}  // namespace
