// The controller-slot panels as the draws they hand on: layout items placed at known points, the
// slots' side and page words, the pads, and every drawer faked and recorded in call order.
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/files/storage_names.h"
#include "title/input/input_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"
#include "title/screens/screens_e_names.h"
#include "title/text/text_names.h"

// Runs single frames of DrawControllerSlotPanels over guest memory filled by hand, then compares
// the calls made and the words left behind with lists built here. SetUp lays out items, key
// tables, page bodies and slot records and fakes the callees; a test sets side and page words,
// calls frame() and reads draws() or the trace. Slots run 0 to 3 and sides 0 to 1: label, text and
// prompt keys go by side, while names, pages and units go by slot. Guest memory lasts across the
// frames of a test, so sides, pages and counters carry over unless set again, but the trace
// restarts with each frame.
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(PlaySfx, 0x137A0E)

using namespace screens;

namespace {
constexpr GuestVa kItems = 0x27E830, kKeys = 0x27F680, kScreenKeys = kScreenScratch + 0x2000;
// kState, kUnit, kListPos, kName and kSides are slot 0's fields in a record of 904 bytes per slot,
// at offsets 0, 4, 8, 12 and 900. The page words lie apart, packed two bytes per slot. kChoice,
// kFirstCount and kSecondCount hold one 32-bit word per side.
constexpr GuestVa kPages = 0x34389C, kSides = 0x342D9C, kState = 0x342A18, kUnit = 0x342A1C, kListPos = 0x342A20,
                  kName = 0x342A24, kVariant = 0x34AF20, kProgress = 0x34AF1C, kFramework = 0x36D0A8,
                  kVariantState = 0x34AEF0, kPromptPage = 0x34AF84, kChoice = 0x34AEF8, kUnitWord = 0x34AF0C,
                  kFirstCount = 0x34AF2C, kSecondCount = 0x34AF3C, kScreen = 0x28B398, kBodyTable = 0xB4918;
constexpr GuestVa kProfiles = 0x389BE0, kBlocks = 0x3438F0;
// The block and the header fill the tail of a profile without a gap: 34188 + 7104 = 41292, and
// 41292 + 888 = 42180, the size of the whole profile.
constexpr uint32_t kProfileBytes = 42180, kProfileBlock = 34188, kProfileHeader = 41292, kBlockBytes = 7104;
// Page n runs entry n - 1, so kBodies[5] and kBodies[6] belong to pages 6 and 7. Page 0 has no
// entry here.
constexpr std::array<uint32_t, 7> kBodies{0xB333E, 0xB36D6, 0xB39DB, 0xB3E6E, 0xB3F9E, 0xB40DA, 0xB4592};
// The fixture's title constants: the "no point" value is the screen fixture's 0.0, the divisor
// its 2.0; the line step is the text height 10 times 1.5.
constexpr float kLineStep = 15.0f, kMarkerStep = 7.0f, kDx = 100.0f, kDy = 200.0f;
// The bits of 1.5f, kept as an integer because recorded arguments are compared as raw 32-bit
// words.
constexpr uint32_t kOneAndHalf = 0x3FC00000;

uint32_t b(float f) { return f32_bits(f); }
// In this and the helpers below, s is a side and k an index within that side's keys. The strides
// differ by table, so an address for one table can't be reused for another.
GuestVa group_panel(uint32_t s) { return 0x28B420 + 0x24 * s; }
GuestVa group_marker(uint32_t s) { return 0x28B468 + 0x1C * s; }
GuestVa group_list(uint32_t s) { return 0x28B4A0 + 0x30 * s; }
GuestVa group_empty(uint32_t s) { return 0x28B500 + 0x38 * s; }
GuestVa side_group(uint32_t s) { return 0x28B700 + 0x10 * s; }  // what the words at 0x28B61C hold
GuestVa label_key(uint32_t s, uint32_t k) { return 0x28B57C + 16 * s + 4 * k; }
// A side takes 24 bytes here, six words, of which the tests fill and use the first four.
GuestVa text_key(uint32_t s, uint32_t k) { return 0x28B59C + 24 * s + 4 * k; }
// These keys are 16 bits wide, unlike the 32-bit label and text keys, so they have to be read
// through prompt_item() and not item().
GuestVa prompt_key(uint32_t s, uint32_t k) { return 0x28B570 + 6 * s + 2 * k; }
GuestVa first_marker(uint32_t s) { return 0x28B5DC + 8 * s; }
GuestVa second_marker(uint32_t s) { return 0x28B5CC + 8 * s; }
GuestVa text15_key(uint32_t s) { return 0x28B624 + 4 * s; }
// Takes a slot, not a side: two slots on the same side still have separate names.
GuestVa name_of(uint32_t slot) { return kName + 904 * slot; }

// A recorded call: its address and the arguments that tell it (a result buffer on the stack reads
// as 0).
using Draw = std::vector<uint32_t>;

// Holds the fake guest world shared by the tests. The lambdas installed by SetUp read pads, saves,
// save_object and save_entry at call time, so a test can change these members between frames
// without installing the fakes again.
class SlotPanels : public ScreenTest {
protected:
    CallTrace trace;
    FindScreenItemFake find;
    // The type PadGetType reports for each slot; 0 stands for no pad.
    std::array<uint32_t, 4> pads{1, 1, 1, 1};
    // What the save fakes answer: saves is the count, save_object the returned record, and
    // save_entry the pointer written through the third argument. A zero save_entry leaves that
    // output word as the caller had it.
    uint32_t saves = 2, save_object = 0, save_entry = 0;
    // Finds the item placed for a key, so expected positions come from the same placement the code
    // under test looks up. Keys must stay unique across both tables.
    std::map<uint32_t, GuestVa> item_of_key;
    std::vector<Draw> applied;

    void SetUp() override {
        ScreenTest::SetUp();
        storef32(0x232274, 1.5f);
        storef32(0x232270, kMarkerStep);
        // Every key word of both sides names its own item at x = 4 key, y = 1000 + 8 key; the
        // prompt's 16-bit keys are found through the current screen's table only.
        std::vector<std::pair<uint16_t, uint16_t>> pairs, screen_pairs;
        // One index runs through both key tables, since their items share the array at kItems. The
        // tables differ in which keys they list, not in where the items live.
        uint16_t index = 0;
        const auto place = [&](uint16_t key, bool screen_table) {
            // For example, key 0x10 (16) lands at x = 64, y = 1128 and key 0x50 (80) at x = 320, y
            // = 1640. Distinct points let a wrong key show up as a wrong coordinate.
            write_item(kItems + 28 * index, {kShown, 0, 4.0f * key, 1000.0f + 8.0f * key});
            (screen_table ? screen_pairs : pairs).push_back({index, key});
            // The index advances after the address is taken, so the pair pushed above and this map
            // entry name the same item.
            item_of_key[key] = kItems + 28 * index++;
        };
        for (uint32_t s = 0; s < 2; ++s) {
            // Side 0 uses keys 0x10 to 0x1E and side 1 uses 0x50 to 0x5E, so the two ranges can't
            // collide.
            const uint16_t base = static_cast<uint16_t>(0x10 + 0x40 * s);
            for (uint32_t k = 0; k < 4; ++k) {
                store32(label_key(s, k), base + k);
                place(static_cast<uint16_t>(base + k), false);
                store32(text_key(s, k), base + 4 + k);
                place(static_cast<uint16_t>(base + 4 + k), false);
            }
            store32(first_marker(s), base + 8u);
            store32(second_marker(s), base + 9u);
            store32(text15_key(s), base + 10u);
            for (uint16_t k = 8; k <= 11; ++k) place(static_cast<uint16_t>(base + k), false);
            for (uint32_t k = 0; k < 3; ++k) {
                store16(prompt_key(s, k), static_cast<uint16_t>(base + 12 + k));
                // Placed in the screen table alone: looking a prompt key up in kKeys would find
                // nothing.
                place(static_cast<uint16_t>(base + 12 + k), true);
            }
            // A panel group carries its own key table, item array and anchor key, which is how the
            // anchor is found when the caller gives no point.
            store32(group_panel(s), kKeys);  // anchor: key base + 11
            store32(group_panel(s) + 4, kItems);
            store16(group_panel(s) + 12, static_cast<uint16_t>(base + 11));
            // The side group is reached through a pointer word, so the made-up address from
            // side_group() has to be stored before a frame runs.
            store32(0x28B61C + 4 * s, side_group(s));
        }
        const auto write_pairs = [](GuestVa va, const std::vector<std::pair<uint16_t, uint16_t>>& list) {
            for (const auto& [i, key] : list) {
                store16(va, i);
                store16(va + 2, key);
                va += 4;
            }
            // 0xFFFF in the index half ends the list, which is why the pairs need no count.
            store16(va, 0xFFFF);
        };
        write_pairs(kKeys, pairs);
        write_pairs(kScreenKeys, screen_pairs);
        store32(kCurrentKeyPairs, kScreenKeys);
        write_bodies(kBodies);
        // Slots start with a pad, on no side (-1) and on page 0, a page that draws nothing. A test
        // then moves just the slots it needs.
        for (uint32_t slot = 0; slot < 4; ++slot) {
            set(slot, -1, 0);
            store32(kUnit + 904 * slot, 0);
            store32(kListPos + 904 * slot, 1);
        }
        // With the variant word at 0 the pages run normally and a commit goes through at once;
        // tests that need a waiting commit set it to 2.
        for (GuestVa w : {kVariant, kProgress, kFramework, kPromptPage, kChoice, kChoice + 4, kFirstCount, kFirstCount + 4,
                          kSecondCount, kSecondCount + 4})
            store32(w, 0);
        store32(kScreen, 6);

        trace.fake(gva::PadGetType, 0, [this] { cpu.eax = pads.at(stack_arg32(0)); });
        // Fills the caller's four-word result with (100, 200, 0, 0) and returns its address. The
        // page draws that follow add this shift, so expected points are the item's point plus
        // (kDx, kDy), and a draw that skipped the shift would be 100 or 200 off.
        trace.fake(gva::DrawScreenItemGroupAt, 0, [] {
            storef32(stack_arg32(0), kDx);
            storef32(stack_arg32(0) + 4, kDy);
            store32(stack_arg32(0) + 8, 0);
            store32(stack_arg32(0) + 12, 0);
            cpu.eax = stack_arg32(0);
        });
        // Returns an address made from the text id, so that a LayoutText call, which receives a
        // string and no id, still shows which text was asked for: id 70 becomes 0x600046.
        trace.fake(gva::GetTextForm0, 0, [] { cpu.eax = 0x600000 + stack_arg32(0); });
        // Half of 640 by 480 gives the point (320, 240) expected for the closing message.
        trace.fake(gva::GetCameraBufferWidth, 640);
        trace.fake(gva::GetCameraBufferHeight, 480);
        trace.fake(gva::CountUnitSaves, 0, [this] { cpu.eax = saves; });
        trace.fake(gva::CopyUnitSave, 0, [this] {
            if (save_entry != 0) store32(stack_arg32(2), save_entry);
            cpu.eax = save_object;
        });
        for (GuestVa va : {gva::StorageScreenStep, gva::DrawScreenItemGroup, gva::DrawScreenItemTextAt, gva::DrawScreenQuadAt,
                           gva::DrawTextById, gva::DrawTextByIdScaled, gva::DrawText, gva::LayoutText, gva::StartLoadSaveDialog,
                           gva::RunScreenFrame, gva::BuildScreenVariant, gva::ScreenClearPending, gva::PlaySfx})
            trace.fake(va);
    }

    static void write_bodies(const std::array<uint32_t, 7>& bodies) {
        for (uint32_t i = 0; i < 7; ++i) store32(kBodyTable + 4 * i, bodies[i]);
    }
    // Both words are 16 bits wide. The cast stores -1 as 0xFFFF, and the signed loads in side_of()
    // and page_of() bring it back as -1.
    static void set(uint32_t slot, int32_t side, int32_t page) {
        store16(kSides + 904 * slot, static_cast<uint16_t>(side));
        store16(kPages + 2 * slot, static_cast<uint16_t>(page));
    }
    static int32_t side_of(uint32_t slot) { return load_s16(kSides + 904 * slot); }
    static int32_t page_of(uint32_t slot) { return load_s16(kPages + 2 * slot); }

    // Reads the key from guest memory at the time of the call. A test that overwrites a key word
    // must fetch the item first, since at() throws for a key that was not placed.
    GuestVa item(GuestVa key_word) const { return item_of_key.at(load32(key_word)); }
    GuestVa prompt_item(GuestVa key_word) const { return item_of_key.at(load16(key_word)); }
    static float x_of(GuestVa it) { return static_cast<float>(loadf32(it + 8)); }
    static float y_of(GuestVa it) { return static_cast<float>(loadf32(it + 12)); }
    float label_x(uint32_t s) const { return x_of(item(label_key(s, 0))); }
    // The anchor item of side s's panel group.
    GuestVa anchor(uint32_t s) const { return item_of_key.at(0x10 + 0x40 * s + 11); }

    // Clears the trace first, so draws() and trace.of() speak of the latest frame. The default
    // point (0, 0) counts as no point and makes the panels use their anchors.
    void frame(uint32_t count = 4, float x = 0.0f, float y = 0.0f) {
        trace.clear();
        call_guest_v(gva::DrawControllerSlotPanels, {count, b(x), b(y)});
    }
    // The calls that draw or act, in order, with the arguments that tell them.
    std::vector<Draw> draws() const {
        // Lists the calls to compare and how many arguments count for each. Queries such as
        // PadGetType, CountUnitSaves and the camera sizes are left out, so tests look for those in
        // the trace directly.
        static const std::map<GuestVa, unsigned> kArgs{
            {gva::DrawScreenItemGroupAt, 5}, {gva::DrawScreenItemGroup, 6}, {gva::DrawScreenItemTextAt, 6},
            {gva::DrawScreenQuadAt, 6},      {gva::DrawTextById, 5},        {gva::DrawTextByIdScaled, 6},
            {gva::DrawText, 5},              {gva::LayoutText, 8},          {gva::StartLoadSaveDialog, 7},
            {gva::RunScreenFrame, 0},        {gva::BuildScreenVariant, 0},  {gva::ScreenClearPending, 0},
            {gva::PlaySfx, 4},               {gva::ApplyProfile, 2}};
        std::vector<Draw> out;
        for (const GuestCall& c : trace.calls()) {
            const auto it = kArgs.find(c.va);
            if (it == kArgs.end()) continue;
            Draw d{c.va};
            for (unsigned n = 0; n < it->second; ++n) d.push_back(c.arg[n]);
            if (c.va == gva::DrawScreenItemGroupAt) d[1] = 0;
            out.push_back(d);
        }
        return out;
    }

    // The draws as the pages make them, with the shift (dx, dy) unless given.
    static Draw group_at(GuestVa g, float x, float y) { return {gva::DrawScreenItemGroupAt, 0, g, b(x), b(y), 0}; }
    static Draw group(GuestVa g, float dx = kDx) { return {gva::DrawScreenItemGroup, g, b(dx), b(kDy), 0, 0, 0}; }
    // The four shift words come before the item and the text id here, while group() and quad() put
    // their target first.
    static Draw item_text(GuestVa it, uint32_t id) { return {gva::DrawScreenItemTextAt, b(kDx), b(kDy), 0, 0, it, id}; }
    static Draw quad(GuestVa it) { return {gva::DrawScreenQuadAt, it, 0x27CE10, b(kDx), b(kDy), 0, 0}; }
    static Draw by_id(float x, float y, uint32_t id, uint32_t align) { return {gva::DrawTextById, b(x), b(y), id, align, 1}; }
    // Draws at the item's point plus the shift. A caller can pass another dy to expect the text at
    // a different height with the same x.
    static Draw by_id_at(GuestVa it, uint32_t id, uint32_t align, float dy = kDy) {
        return by_id(x_of(it) + kDx, y_of(it) + dy, id, align);
    }
    static Draw scaled(float x, float y, uint32_t id) { return {gva::DrawTextByIdScaled, b(x), b(y), id, 0, kOneAndHalf, 1}; }
    static Draw scaled_at(GuestVa it, uint32_t id, float dy = kDy) { return scaled(x_of(it) + kDx, y_of(it) + dy, id); }
    static Draw text(float x, float y, GuestVa s, uint32_t align) { return {gva::DrawText, b(x), b(y), s, align, 1}; }
    // The second argument after the point is the string address produced by the GetTextForm0 fake,
    // hence 0x600000 + id. The scale is fixed at 1.0.
    static Draw layout(float x, float y, uint32_t id, uint32_t align, uint32_t vmode, float width) {
        return {gva::LayoutText, b(x), b(y), 0x600000 + id, align, b(1.0f), 1, vmode, b(width)};
    }
};

// Checks the pass that settles the side words. Without a pad a slot goes to side -2 and page 0,
// unless it is on page 5, which keeps both. With a pad, -2 becomes -1 and other sides stay. The
// closing message, text 48, appears when no slot is left with a pad or a commit under way.
TEST_F(SlotPanels, FrameKeepsTheSidesByPadAndPage) {
    const struct {
        const char* name;
        std::array<uint32_t, 4> pads;
        std::array<int32_t, 4> sides, pages;
        std::array<int32_t, 4> sides_after, pages_after;
        bool closing;
    } cases[] = {
        {"no pad anywhere", {0, 0, 0, 0}, {0, 1, -1, -99}, {0, 0, 0, 0}, {-2, -2, -2, -2}, {0, 0, 0, 0}, true},
        {"the commit page outlives its pad", {0, 0, 0, 0}, {0, -2, -2, -2}, {5, 0, 0, 0}, {0, -2, -2, -2}, {5, 0, 0, 0}, false},
        {"a prompt page does not", {1, 0, 1, 1}, {-1, 1, -1, -1}, {0, 2, 0, 0}, {-1, -2, -1, -1}, {0, 0, 0, 0}, false},
        {"a pad plugged in goes on no side", {1, 0, 0, 0}, {-2, -2, -2, -2}, {0, 0, 0, 0}, {-1, -2, -2, -2}, {0, 0, 0, 0}, false},
        {"a pad on no page keeps its side", {0, 1, 0, 0}, {-2, 1, -2, -2}, {0, 0, 0, 0}, {-2, 1, -2, -2}, {0, 0, 0, 0}, false},
    };
    store32(kVariant, 2);  // the commit page waits on it
    store32(kProgress, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pads = c.pads;
        for (uint32_t slot = 0; slot < 4; ++slot) set(slot, c.sides[slot], c.pages[slot]);
        frame();
        for (uint32_t slot = 0; slot < 4; ++slot) {
            EXPECT_EQ(side_of(slot), c.sides_after[slot]) << slot;
            EXPECT_EQ(page_of(slot), c.pages_after[slot]) << slot;
        }
        std::vector<Draw> expect;
        // A waiting commit runs the screen frame and builds the variant, and draws no panel of its
        // own.
        if (c.pages[0] == 5) expect = {{gva::RunScreenFrame}, {gva::BuildScreenVariant}};
        if (c.closing) expect.push_back(scaled(320.0f, 240.0f, 48));
        EXPECT_EQ(draws(), expect);
    }
    // The closing message asks for the height first; no variant: the storage step runs once.
    store32(kVariant, 0);
    pads = {0, 0, 0, 0};
    frame();
    EXPECT_EQ(trace.of(gva::StorageScreenStep).size(), 1u);
    const auto order = trace.order();
    const auto at = [&](GuestVa va) { return std::find(order.begin(), order.end(), va) - order.begin(); };
    EXPECT_LT(at(gva::GetCameraBufferHeight), at(gva::GetCameraBufferWidth));
    // With a count of 0 no slot is looked at, so no pad is queried, yet the closing message is
    // still drawn.
    frame(0);
    EXPECT_EQ(draws(), std::vector<Draw>{scaled(320.0f, 240.0f, 48)});
    EXPECT_TRUE(trace.of(gva::PadGetType).empty());
}

// While the variant word is set, the storage step is skipped and pages 1 to 3 show just the panel,
// text 53 and the waiting text 62. Page words outside the table, such as 9 and -3, get the same
// header. Pages 4, 6 and 7 still run their own bodies, recognised here by the absence of text 53.
TEST_F(SlotPanels, VariantFreezesPagesOneToThree) {
    store32(kVariant, 2);
    store32(kProgress, 10);
    const std::pair<int32_t, bool> cases[] = {{1, true}, {2, true}, {3, true}, {9, true}, {-3, true},
                                              {4, false}, {6, false}, {7, false}};
    for (const auto& [page, header] : cases) {
        SCOPED_TRACE(page);
        set(1, 1, page);
        frame();
        EXPECT_TRUE(trace.of(gva::StorageScreenStep).empty());
        const std::vector<Draw> d = draws();
        ASSERT_FALSE(d.empty());
        const auto texts = trace.of(gva::DrawTextById);
        if (header) {
            EXPECT_EQ(d, (std::vector<Draw>{group_at(group_panel(1), x_of(anchor(1)), y_of(anchor(1))),
                                            by_id_at(item(text_key(1, 0)), 53, 5), scaled_at(item(label_key(1, 1)), 62)}));
        } else {
            EXPECT_TRUE(std::none_of(texts.begin(), texts.end(), [](const GuestCall& t) { return t.arg[2] == 53; }));
        }
    }
}

// One nonzero coordinate is enough to make the given point count: (0, 5) is used as it stands,
// without taking x from the anchor. Both sides then get the same point. Slot 3 sits on side 1,
// which also shows that the group is chosen by side and not by slot.
TEST_F(SlotPanels, PanelPointFromTheArgumentsOrTheAnchor) {
    set(0, 0, 7);
    set(3, 1, 7);
    const GuestVa anchor0 = anchor(0), anchor1 = anchor(1);
    const struct {
        float x, y;
        float x0, y0, x1, y1;
    } cases[] = {
        {0.0f, 0.0f, x_of(anchor0), y_of(anchor0), x_of(anchor1), y_of(anchor1)},
        {0.0f, 5.0f, 0.0f, 5.0f, 0.0f, 5.0f},
        {6.0f, 0.0f, 6.0f, 0.0f, 6.0f, 0.0f},
    };
    for (const auto& c : cases) {
        frame(4, c.x, c.y);
        const auto groups = trace.of(gva::DrawScreenItemGroupAt);
        ASSERT_EQ(groups.size(), 2u);
        // Argument 0 is the result buffer, so the group is argument 1 and the point arguments 2
        // and 3.
        EXPECT_EQ(groups[0].arg[1], group_panel(0));
        EXPECT_EQ(std::make_pair(groups[0].argf(2), groups[0].argf(3)), std::make_pair(c.x0, c.y0));
        EXPECT_EQ(groups[1].arg[1], group_panel(1));
        EXPECT_EQ(std::make_pair(groups[1].argf(2), groups[1].argf(3)), std::make_pair(c.x1, c.y1));
    }
}

TEST_F(SlotPanels, PromptPages) {
    set(2, 1, 1);
    store32(kChoice + 4, 1);
    frame();
    const GuestVa title = item(text_key(1, 0));
    // Page 1 in call order. The name comes from slot 2 while the positions come from side 1. Text
    // 70 sits one line step below its item: key 0x57 gives y = 1696, plus 200 and 15 makes 1911.
    // Text 49 is two steps, 30 units, below text 361.
    const std::vector<Draw> page1{
        group_at(group_panel(1), x_of(anchor(1)), y_of(anchor(1))),
        group(side_group(1)),
        item_text(item(text15_key(1)), 15),
        layout(label_x(1) + kDx, y_of(item(text_key(1, 3))) + kDy + kLineStep, 70, 0, 3, 300.0f),
        by_id_at(title, 361, 5),
        by_id(x_of(title) + kDx, y_of(title) + kDy + 2 * kLineStep, 49, 7),
        text(label_x(1) + kDx, y_of(item(text_key(1, 1))) + kDy + kLineStep + 10.0f, name_of(2), 5),
        scaled_at(prompt_item(prompt_key(1, 1)), 50),
        scaled_at(prompt_item(prompt_key(1, 2)), 51),
        group(group_marker(1)),
    };
    EXPECT_EQ(draws(), page1);
    EXPECT_EQ(load32(kPromptPage), 0u);

    set(2, 1, 2);
    frame();
    // Page 2 places text 70 one line step higher than page 1, at 1896, drops text 49 and the name,
    // and draws text 52 at the first prompt key. The entries taken from page1 are expected
    // unchanged.
    const std::vector<Draw> page2{
        page1[0], page1[1], page1[2],
        layout(label_x(1) + kDx, y_of(item(text_key(1, 3))) + kDy, 70, 0, 3, 300.0f),
        page1[4],
        item_text(prompt_item(prompt_key(1, 0)), 52),
        page1[7], page1[8], page1[9],
    };
    EXPECT_EQ(draws(), page2);
    EXPECT_EQ(load32(kPromptPage), 1u);

    // The marker moves along x only while the side's choice is 0; any other value counts as 1.
    for (const auto& [choice, dx] : {std::pair{0u, kDx + kMarkerStep}, std::pair{5u, kDx}}) {
        store32(kChoice + 4, choice);
        frame();
        // The marker group comes last and the step is added to its x alone: 107 for choice 0, 100
        // otherwise. The draw before it must stay as it was, so the step doesn't leak into the
        // prompt texts.
        EXPECT_EQ(draws().back(), group(group_marker(1), dx));
        EXPECT_EQ(draws()[draws().size() - 2], page1[8]);
    }
}

// The prompt word is shared by both sides, and slots run in ascending order, so slot 2 overwrites
// what slot 0 stored: pages (1, 2) leave 1 and pages (2, 1) leave 0. The seed 7 shows that the
// word was written.
TEST_F(SlotPanels, LastPromptPageDecidesThePromptWord) {
    for (const auto& [first, third, word] : {std::tuple{1, 2, 1u}, std::tuple{2, 1, 0u}}) {
        set(0, 0, first);
        set(2, 1, third);
        store32(kPromptPage, 7);
        frame();
        EXPECT_EQ(load32(kPromptPage), word);
    }
}

// Page 4 passes the unit, list position and slot to the dialog, then moves to page 5 in the same
// frame without drawing a panel. Screen 17 gets the fixed point (0, -1); screen 6 gets the side's
// anchor, even though the frame was given (5, 6). The last two flags swap between the two screens.
TEST_F(SlotPanels, LoadStartHandsTheSaveOnAndMovesToCommit) {
    store32(kUnit + 904 * 3, 0);
    store32(kListPos + 904 * 3, 9);  // names no save: the dialog opens nothing
    const GuestVa anchor = this->anchor(1);
    const struct {
        int32_t screen;
        Draw call;
    } cases[] = {
        {17, {gva::StartLoadSaveDialog, 0, 9, 3, b(0.0f), b(-1.0f), 0, 1}},
        {6, {gva::StartLoadSaveDialog, 0, 9, 3, b(x_of(anchor)), b(y_of(anchor)), 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.screen);
        store32(kScreen, static_cast<uint32_t>(c.screen));
        set(3, 1, 4);
        frame(4, 5.0f, 6.0f);
        EXPECT_EQ(draws(), std::vector<Draw>{c.call});
        EXPECT_EQ(page_of(3), 5);
        EXPECT_EQ(load32(kVariant), 0u);
    }
}

// The row shows the save's own name when that name is not empty, its key word at +32 is nonzero
// and its word at +36 is 1; that case also adds the side group and text 15. Failing any one of
// these, the entry text is drawn with alignment 2. With neither entry nor save, text 343 takes its
// place.
TEST_F(SlotPanels, ListPageRows) {
    constexpr GuestVa kSave = kScreenScratch + 0x100, kEntry = kScreenScratch + 0x200;
    put_text(kEntry, "entry");
    const GuestVa row_item = item(label_key(0, 1));
    const float row_x = label_x(0) + kDx, row_y = y_of(row_item) + kDy;
    const std::vector<Draw> head{group_at(group_panel(0), x_of(anchor(0)), y_of(anchor(0))),
                                 item_text(item(text_key(0, 0)), 53), item_text(item(text_key(0, 2)), 47)};
    // Both counters are 0 throughout these cases, so both markers are expected in each frame.
    const std::vector<Draw> list{group(group_list(0)), quad(item(first_marker(0))), quad(item(second_marker(0)))};
    const struct {
        const char* name;
        const char* save_name;
        uint32_t key, in_use;
        bool entry;
        std::vector<Draw> row;
    } cases[] = {
        {"an in-use save", "kept", 5, 1, true, {text(row_x, row_y, kSave, 0), group(side_group(0)), item_text(item(text15_key(0)), 15)}},
        {"no key", "kept", 0, 1, true, {text(row_x, row_y, kEntry, 2)}},
        {"no name", "", 5, 1, true, {text(row_x, row_y, kEntry, 2)}},
        {"not in use", "kept", 5, 2, true, {text(row_x, row_y, kEntry, 2)}},
        {"beyond the list", "kept", 5, 1, false, {by_id(row_x, row_y, 343, 2)}},
    };
    set(0, 0, 3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put_text(kSave, c.save_name);
        store32(kSave + 32, c.key);
        store32(kSave + 36, c.in_use);
        save_entry = c.entry ? kEntry : 0;
        save_object = c.entry ? kSave : 0;
        // Seeded with 7 so that the 0 read back after the frame proves a write.
        store32(kUnitWord, 7);
        frame();
        std::vector<Draw> expect = head;
        expect.insert(expect.end(), list.begin(), list.end());
        expect.insert(expect.end(), c.row.begin(), c.row.end());
        EXPECT_EQ(draws(), expect);
        EXPECT_EQ(load32(kUnitWord), 0u);
        const auto copy = trace.of(gva::CopyUnitSave).at(0);
        // The copy is asked for with the slot's unit 0 and list position 1, the values SetUp
        // stored.
        EXPECT_EQ(std::make_pair(copy.arg[0], copy.arg[1]), std::make_pair(0u, 1u));
    }
    // No saves: the empty group and text 56, the counters untouched.
    saves = 0;
    // A list with saves would draw the first marker alone and count this down to 2; the empty page
    // has to leave it at 3.
    store32(kFirstCount, 3);
    frame();
    std::vector<Draw> expect = head;
    expect.push_back(group(group_empty(0)));
    expect.push_back(by_id(row_x, row_y, 56, 4));
    EXPECT_EQ(draws(), expect);
    EXPECT_EQ(load32(kFirstCount), 3u);
    EXPECT_TRUE(trace.of(gva::CopyUnitSave).empty());
}

// A nonzero first counter draws the first marker alone and drops by one; only when it is 0 does
// the second counter do the same for its marker; with both at 0 both are drawn. Starting from 3
// and 5, that gives three frames of the first, five of the second, then both. The second counter
// holds still while the first runs.
TEST_F(SlotPanels, ListMarkersFollowTheirCounters) {
    set(1, 1, 3);
    const GuestVa first = item(first_marker(1)), second = item(second_marker(1));
    const auto markers = [&] {
        std::vector<GuestVa> out;
        for (const GuestCall& c : trace.of(gva::DrawScreenQuadAt)) out.push_back(c.arg[0]);
        return out;
    };
    store32(kFirstCount + 4, 3);
    store32(kSecondCount + 4, 5);
    std::vector<std::vector<GuestVa>> seen;
    for (int f = 0; f < 9; ++f) {
        frame();
        seen.push_back(markers());
    }
    std::vector<std::vector<GuestVa>> expect(3, {first});
    expect.insert(expect.end(), 5, {second});
    expect.push_back({first, second});
    EXPECT_EQ(seen, expect);
    EXPECT_EQ(load32(kFirstCount + 4), 0u);
    EXPECT_EQ(load32(kSecondCount + 4), 0u);
    // A negative counter runs too.
    store32(kSecondCount + 4, static_cast<uint32_t>(-1));
    frame();
    EXPECT_EQ(markers(), std::vector<GuestVa>{second});
    EXPECT_EQ(load_s32(kSecondCount + 4), -2);
}

// The commit needs both conditions at once: progress 98 in state 3 still waits, and so do 99 and
// 120 in state 2, while 99 in state 3 finishes. Finishing clears both variant words, plays the
// sound and sends the slot back to page 3.
TEST_F(SlotPanels, CommitWaitsForTheVariantThenReturnsToTheList) {
    set(1, 0, 5);
    store32(kVariant, 2);
    const struct {
        int32_t progress;
        uint32_t state;
        bool done;
    } cases[] = {{98, 3, false}, {99, 2, false}, {120, 2, false}, {99, 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        store32(kProgress, static_cast<uint32_t>(c.progress));
        store32(kFramework, c.state);
        // Seeded nonzero so that the clearing at the end of the wait can be seen.
        store32(kVariantState, 4);
        frame();
        if (!c.done) {
            EXPECT_EQ(draws(), (std::vector<Draw>{{gva::RunScreenFrame}, {gva::BuildScreenVariant}}));
            EXPECT_EQ(page_of(1), 5);
            continue;
        }
        EXPECT_EQ(draws(), (std::vector<Draw>{{gva::ScreenClearPending}, {gva::PlaySfx, 5177, 1, 10, 1}}));
        EXPECT_EQ(load32(kVariantState), 0u);
        EXPECT_EQ(load32(kVariant), 0u);
        EXPECT_EQ(page_of(1), 3);
    }
    // The next frame draws the list.
    frame();
    EXPECT_EQ(trace.of(gva::CountUnitSaves).size(), 1u);
}

// With the variant word at 0, page 5 installs at once. In these cases the profile is copied over
// profile 0 and applied when the committing slot is not 0 and no lower slot holds the other side.
// The header and block are copied to the slot's own areas either way.
TEST_F(SlotPanels, CommitInstallsTheProfile) {
    // Profile k holds k + 1 in every byte but its header and block, which hold 0x10 + k and
    // 0x20 + k.
    const auto fill = [] {
        // The whole profile is filled first, then its header and block are overwritten, so a byte
        // tells both which profile and which part it came from. Profile 2 reads 3, 0x12 in the
        // header and 0x22 in the block.
        for (uint32_t k = 0; k < 4; ++k) {
            const GuestVa p = kProfiles + kProfileBytes * k;
            for (uint32_t n = 0; n < kProfileBytes; ++n) store8(p + n, static_cast<uint8_t>(k + 1));
            for (uint32_t n = 0; n < 888; ++n) store8(p + kProfileHeader + n, static_cast<uint8_t>(0x10 + k));
            for (uint32_t n = 0; n < kBlockBytes; ++n) store8(p + kProfileBlock + n, static_cast<uint8_t>(0x20 + k));
        }
    };
    const struct {
        const char* name;
        uint32_t slot;
        std::array<int32_t, 4> sides;
        bool copied;
    } cases[] = {
        {"same 2, other -1", 2, {-1, -1, 0, -1}, true},
        {"same 1, other 3", 1, {-1, 0, -1, 1}, true},
        {"other 0", 1, {1, 0, -1, -1}, false},
        {"same 3, other 1", 3, {-1, 1, -1, 0}, false},
        {"same 0", 0, {0, -1, -1, -1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        for (uint32_t slot = 0; slot < 4; ++slot) set(slot, c.sides[slot], slot == c.slot ? 5 : 0);
        store16(kState + 904 * c.slot, 0);
        uint8_t live_at_apply = 0;
        // Recreated for each case so that its call count starts at 0. It samples profile 0 during
        // the call, which tells a copy made before the apply from one made after it.
        ScopedFake apply(gva::ApplyProfile, [&] {
            live_at_apply = load8(kProfiles);
            // A profile not in use: its words go to 0.
            store16(kState + 904 * stack_arg32(0), 0);
            store16(kPages + 2 * stack_arg32(0), 0);
            ret();
        });
        frame();
        const uint32_t s = c.slot;
        EXPECT_EQ(apply.calls(), c.copied ? 1u : 0u);
        if (c.copied) {
            EXPECT_EQ(live_at_apply, s + 1);  // the profile was copied over profile 0 first
        }
        // Where nothing is copied, profile 0 keeps its own fill value 1.
        EXPECT_EQ(load8(kProfiles + 100), c.copied ? s + 1 : 1u);
        // The fake set the state and page words to 0, so reading 6 in both shows that they are
        // written after the apply. Writing them earlier would lose them.
        EXPECT_EQ(load16(kState + 904 * s), 6u);
        EXPECT_EQ(page_of(s), 6);
        // Checks the first and last of the 888 header bytes, which would show a copy that is too
        // short or misplaced.
        for (uint32_t n : {0u, 887u}) EXPECT_EQ(load8(name_of(s) + n), 0x10 + s);
        // The side word lies directly after those 888 bytes, at kName + 888, so a header copy that
        // ran on too far would destroy it.
        EXPECT_EQ(side_of(s), c.sides[s]);
        for (uint32_t n : {0u, kBlockBytes - 1}) EXPECT_EQ(load8(kBlocks + kBlockBytes * s + n), 0x20 + s);
    }
}

// Slots 1 and 3 share side 0. Slot 1's commit already applies slot 3, the highest on that side,
// and slot 3 applies itself again on its own turn, so the same call is expected twice.
TEST_F(SlotPanels, CommitTakesTheHighestSlotOfItsSide) {
    set(1, 0, 5);
    set(3, 0, 5);
    std::vector<std::pair<uint32_t, uint32_t>> applies;
    ScopedFake apply(gva::ApplyProfile, [&] {
        applies.emplace_back(stack_arg32(0), stack_arg32(1));
        ret();
    });
    frame();
    EXPECT_EQ(applies, (std::vector<std::pair<uint32_t, uint32_t>>{{3, 0}, {3, 0}}));
}

// Slot 1 waits while a slot on the other side still has its pad and is on a page other than 6 or
// 7. A lost pad ends the wait within the same frame, because the side words are settled before the
// pages draw. Waiting shows text 62 and leaves out the side group and text 15; otherwise text 63
// is shown.
TEST_F(SlotPanels, ReadyPages) {
    const GuestVa title = item(text_key(1, 0));
    const Draw panel = group_at(group_panel(1), x_of(anchor(1)), y_of(anchor(1)));
    // The status line takes its x from label 2 and its height from label 3. scaled_at() adds label
    // 2's y, so this difference cancels it: 1656 + 200 + 1664 - 1656 = 1864.
    const float status_dy = kDy + y_of(item(label_key(1, 3))) - y_of(item(label_key(1, 2)));
    const struct {
        const char* name;
        int32_t other_side, other_page;
        uint32_t other_pad;
        bool waits;
    } cases[] = {
        {"no other slot", -1, 0, 1, false},
        {"other on page 6", 0, 6, 1, false},
        {"other on page 7", 0, 7, 1, false},
        {"other choosing", 0, 0, 1, true},
        {"other outside the pages", 0, 9, 1, true},
        {"other has lost its pad", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pads = {c.other_pad, 1, 1, 1};
        set(0, c.other_side, c.other_page);
        for (const uint32_t prompt_page : {0u, 1u}) {
            store32(kPromptPage, prompt_page);
            set(1, 1, 6);
            frame();
            // The prompt word chooses the wording: 0 gives text 61 and 1 gives text 74.
            std::vector<Draw> expect{panel, layout(x_of(item(text_key(1, 2))) + kDx, y_of(item(text_key(1, 2))) + kDy,
                                                   prompt_page != 0 ? 74 : 61, 7, 4, 280.0f),
                                     text(label_x(1) + kDx, y_of(item(text_key(1, 3))) + kDy, name_of(1), 5)};
            if (c.waits) {
                expect.push_back(by_id_at(title, 361, 5));
            } else {
                expect.push_back(group(side_group(1)));
                expect.push_back(by_id_at(title, 361, 5));
                expect.push_back(item_text(item(text15_key(1)), 15));
            }
            expect.push_back(scaled_at(item(label_key(1, 2)), c.waits ? 62 : 63, status_dy));
            std::vector<Draw> got = draws();
            // On page 6 or 7 slot 0 draws its own panel before slot 1, so only the tail of the
            // list is compared. On page 0 or 9 slot 0 draws nothing here, and the whole list must
            // match.
            if (c.other_page == 6 || c.other_page == 7) got.erase(got.begin(), got.end() - static_cast<long>(expect.size()));
            EXPECT_EQ(got, expect);
        }
        set(1, 1, 7);
        frame();
        std::vector<Draw> expect{panel, scaled_at(item(label_key(1, 1)), c.waits ? 62 : 63), by_id_at(title, 361, 5)};
        if (!c.waits) {
            expect.push_back(group(side_group(1)));
            expect.push_back(item_text(item(text15_key(1)), 15));
            // Text 361 is expected twice on page 7 once the wait is over: before the side group
            // and again after text 15.
            expect.push_back(by_id_at(title, 361, 5));
        }
        std::vector<Draw> got = draws();
        if (c.other_page == 6 || c.other_page == 7) got.erase(got.begin(), got.end() - static_cast<long>(expect.size()));
        EXPECT_EQ(got, expect);
    }
}

// Shows that the page word goes through the table in guest memory and is not tied to fixed bodies.
// With the last two entries swapped, page 6 must draw page 7's status line right after the panel
// and lay out no text.
TEST_F(SlotPanels, PagesComeFromTheTitlesTable) {
    // Pages 6 and 7 swapped: page word 6 runs the second ready page, whose status line comes first.
    write_bodies({kBodies[0], kBodies[1], kBodies[2], kBodies[3], kBodies[4], kBodies[6], kBodies[5]});
    set(1, 1, 6);
    frame();
    const std::vector<Draw> d = draws();
    ASSERT_GE(d.size(), 2u);
    EXPECT_EQ(d[1], scaled_at(item(label_key(1, 1)), 63));
    EXPECT_TRUE(trace.of(gva::LayoutText).empty());
}

// A failed lookup skips just the elements placed at that item, and the rest of the page still
// draws.
TEST_F(SlotPanels, KeyWithoutAnItemLeavesItsElementOut) {
    // Side 1's text-361 key and its label key name nothing: page 7 leaves text 361 out, page 1
    // also the lines placed at the label.
    store32(text_key(1, 0), 0x7777);
    set(1, 1, 7);
    frame();
    for (const GuestCall& c : trace.of(gva::DrawTextById)) EXPECT_NE(c.arg[2], 361u);
    // Text 15 hangs on another key, so it has to survive.
    EXPECT_EQ(trace.of(gva::DrawScreenItemTextAt).size(), 1u);
    store32(label_key(1, 0), 0x7778);
    set(1, 1, 1);
    frame();
    EXPECT_TRUE(trace.of(gva::LayoutText).empty());
    EXPECT_TRUE(trace.of(gva::DrawText).empty());
    // Texts 361 and 49 are both placed from the title item, so the one bad title key removes them
    // both.
    EXPECT_TRUE(trace.of(gva::DrawTextById).empty());
    // What remains of page 1 depends on neither key: texts 50 and 51 at their prompt keys, and the
    // side and marker groups.
    EXPECT_EQ(trace.of(gva::DrawTextByIdScaled).size(), 2u);
    EXPECT_EQ(trace.of(gva::DrawScreenItemGroup).size(), 2u);
}
}  // namespace
