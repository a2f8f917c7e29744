// The dialog box's opener and its frame as traces of the drawing calls over a placed item table.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/files/storage_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_names.h"

// Opens dialog boxes through the guest's opener, runs RunScreenFrame on them and checks guest
// memory and the drawing calls. The opener leaves the box in guest globals, which the frame reads
// and sometimes corrects, so a test stores its own rows or arrow marks after open(), not before.
// The fixture's fakes reduce the drawing to short lists, item keys for quads and strings for laid
// out text. open() empties them, so what is compared afterwards comes from the frames run since.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)

using namespace screens::dialog;

namespace {
constexpr GuestVa kTransition = 0x343848, kRequested = 0x343898;
constexpr float kDx = 3.0f, kDy = 5.0f, kLineHeight = 10.0f, kDivisor = 2.0f, kShift = 0.75f;
// GetText(id, form) answers a guest address naming both.
constexpr GuestVa text_va(uint32_t id, uint32_t form) { return 0x600000 + 0x100 * id + form; }

class ScreenDialog : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<int32_t> quads;         // keys of the items drawn, in order
    std::vector<std::string> row_texts;  // LayoutText's texts, as drawn
    // One entry for each unit 0 to 8, read at call time, so tests can edit it after SetUp; higher
    // units count as not listed.
    std::vector<uint32_t> listed{1, 0, 0, 0, 0, 0, 0, 0, 0};

    void SetUp() override {
        ScreenTest::SetUp();
        // The order matters too: the title's item 16 is third, where PlainBox patches its x. The
        // expected positions put item k at y 1000 + k, such as 1018 for body item 18.
        write_dialog_items({1, 2, 16, 18, 39, 40, 55, 56, 32, 37, 34, 38, 33, 35, 36, 53, 48, 54, 50, 49, 51, 52,
                            64, 65, 80, 81, 82});
        guest_store<float>(0x359550, kLineHeight);
        guest_store<float>(0x2311DC, kDivisor);
        guest_store<float>(0x232508, kShift);
        guest_store<float>(0x23228C, 40.0f);
        guest_store<float>(0x232530, 20.0f);
        guest_store<float>(kNextTextScale, 1.25f);
        trace.fake(gva::UpdateTimedSlots);
        trace.fake(gva::DrawEffectList0);
        // The result is a struct returned through the pointer in the first argument, which also
        // goes back in eax. Its first two words are the offset that the frame adds to item
        // positions.
        trace.fake(gva::DrawScreenItemGroupAt, 0, [] {
            guest_store<float>(stack_arg32(0), kDx);
            guest_store<float>(stack_arg32(0) + 4, kDy);
            store32(stack_arg32(0) + 8, 0);
            store32(stack_arg32(0) + 12, 0);
            cpu.eax = stack_arg32(0);
        });
        trace.fake(gva::DrawScreenQuadAt, 0, [this] { quads.push_back(dialog_key_of(stack_arg32(0))); });
        trace.fake(gva::DrawTextByIdScaled);
        trace.fake(gva::LayoutText, 0, [this] {
            const GuestVa t = stack_arg32(2);
            // An address from text_va becomes "#id" with the form shifted out, as 0x603800 gives
            // "#56". Other text is copied during the call, because the frame can put the buffer
            // back after drawing.
            row_texts.push_back(t >= 0x600000 && t < 0x700000 ? "#" + std::to_string((t - 0x600000) >> 8) : text_at(t));
        });
        trace.fake(gva::GetText, 0, [] { cpu.eax = text_va(stack_arg32(0), stack_arg32(1)); });
        trace.fake(gva::StorageScreenStep);
        trace.fake(gva::IsStorageUnitListed, 0, [this] { cpu.eax = stack_arg32(0) < 9 ? listed[stack_arg32(0)] : 0; });
        trace.fake(gva::GetCameraBufferWidth, 640);
        trace.fake(gva::GetCameraBufferHeight, 480);
    }
    // A box as the opener leaves it.
    void open(uint32_t flags, uint32_t value = 0, uint32_t count = 0, GuestVa edit = 0) {
        // The guest takes the value before the flags, unlike this helper; 8 and 100 are the edit
        // limit and width.
        call_guest(gva::OpenScreenDialog, {0x500000, 0x500100, value, flags, count, edit, 8, f32_bits(100.0f)});
        trace.clear();
        quads.clear();
        row_texts.clear();
    }
    std::vector<GuestCall> layouts() const { return trace.of(gva::LayoutText); }
};

TEST_F(ScreenDialog, OpenerStoresEveryField) {
    // No 0x200 in the old flags and a requested screen together let the opener set the transition
    // to -1. The nonzero value, arrow and row show that it resets them.
    store32(kFlags, 0);
    store32(kRequested, 7);
    store32(kTransition, 0);
    store32(kValue1, 9);
    store32(kArrow0, 2);
    store32(kRow, 1);
    EXPECT_EQ(call_guest(gva::OpenScreenDialog, {0x500000, 0x500100, 3, 0x40, 4, 0x500200, 20, f32_bits(99.0f)}), 1u);
    EXPECT_EQ(load32(kTitleText), 0x500000u);
    EXPECT_EQ(load32(kBodyText), 0x500100u);
    EXPECT_EQ(load32(kValue0), 3u);
    EXPECT_EQ(load32(kCount0), 4u);
    // 0x40 gains 0x1000 and 4; further down 0x80 gains just the 4 and becomes 0x84.
    EXPECT_EQ(load32(kFlags), 0x1044u);
    EXPECT_EQ(load32(kState), 1u);
    EXPECT_EQ(guest_load<float>(kOpenTimer), 0.5f);
    EXPECT_EQ(load32(kEditText), 0x500200u);
    EXPECT_EQ(load32(kEditMax), 20u);
    EXPECT_EQ(guest_load<float>(kEditWidth), 99.0f);
    EXPECT_EQ(load32(kValue1), 0u);
    EXPECT_EQ(load32(kArrow0), 0u);
    EXPECT_EQ(load32(kRow), 0u);
    EXPECT_EQ(guest_load<float>(kX), 300.0f);
    EXPECT_EQ(guest_load<float>(kY), 230.0f);
    EXPECT_EQ(guest_load<float>(kTextScale), 1.25f);
    EXPECT_EQ(guest_load<float>(kTransition), -1.0f);

    // The previous box's 0x200, or no requested screen, leaves the transition alone.
    for (const auto& [previous, requested] : {std::pair{0x200u, 7u}, std::pair{0u, 0xFFFFFFFFu}}) {
        // Each pair breaks one of the two conditions and keeps the other, so either alone must
        // block the write.
        store32(kFlags, previous);
        store32(kRequested, requested);
        store32(kTransition, 0);
        call_guest(gva::OpenScreenDialog, {0, 0, 0, 0x80, 0, 0, 0, 0});
        EXPECT_EQ(load32(kTransition), 0u);
        EXPECT_EQ(load32(kFlags), 0x84u);
    }
    trace.clear();
    // With 0x100 the body is fetched in form 1 while the title stays in form 0.
    call_guest(gva::OpenScreenDialogById, {11, 12, 0, 0x100, 0, 0, 0, 0});
    EXPECT_EQ(load32(kBodyText), text_va(12, 1));
    EXPECT_EQ(load32(kTitleText), text_va(11, 0));
}

TEST_F(ScreenDialog, NoBoxTouchesNothing) {
    store32(kState, 0);
    EXPECT_EQ(call_guest(gva::RunScreenFrame, {}), 0u);
    EXPECT_TRUE(trace.calls().empty());
}

// Flags 0: title (colour 5, at the item plus the offset, cut to integers) and body (colour 0,
// the line step taken twice), no button.
TEST_F(ScreenDialog, PlainBox) {
    // Entries are 28 bytes with x at offset 8, and index 2 is the title's.
    guest_store<float>(0x27FF30 + 28 * 2 + 8, 160.7f);  // title item x
    open(0);
    EXPECT_EQ(call_guest(gva::RunScreenFrame, {}), 1u);
    EXPECT_EQ(trace.order().front(), gva::UpdateTimedSlots);
    EXPECT_EQ(load32(0x34B5CC), 1u);
    EXPECT_EQ(guest_load<float>(kDialogOffset), kDx);
    EXPECT_TRUE(quads.empty());
    const auto l = layouts();
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0].argf(0), 163.0f) << "160.7 + 3 cut to 163";
    EXPECT_EQ(l[0].argf(1), 1016.0f + kDy);
    EXPECT_EQ(l[0].arg[3], 5u);
    EXPECT_EQ(l[1].arg[2], 0x500100u);
    EXPECT_EQ(l[1].arg[3], 0u);
    EXPECT_EQ(l[1].argf(1), kDy + (1018.0f + 2 * (kLineHeight + kDivisor)));
    EXPECT_EQ(l[1].argf(4), 1.25f);
}

// Message: body colour 7, the button item and text 15 at item 2 plus the offset; the body line
// step once.
TEST_F(ScreenDialog, MessageAndYesNo) {
    open(1);
    call_guest(gva::RunScreenFrame, {});
    EXPECT_EQ(layouts().at(1).arg[3], 7u);
    // One step of 12 gives 1035, against 1047 in the plain box.
    EXPECT_EQ(layouts().at(1).argf(1), kDy + (1018.0f + kLineHeight + kDivisor));
    EXPECT_EQ(quads, std::vector<int32_t>{1});
    const auto label = trace.of(gva::DrawTextByIdScaled);
    ASSERT_EQ(label.size(), 1u);
    EXPECT_EQ(label[0].argf(0), 20.0f + kDx);
    EXPECT_EQ(label[0].argf(1), 1002.0f + kDy);
    EXPECT_EQ(label[0].arg[2], 15u);

    for (const uint32_t value : {0u, 1u}) {
        open(2, value);
        std::vector<float> dx;
        // Takes over from the fixture's fake, so quads stays empty here. It refers to this pass's
        // dx and must be installed again for each value.
        trace.fake(gva::DrawScreenQuadAt, 0, [&] { dx.push_back(f32_from_bits(stack_arg32(2))); });
        call_guest(gva::RunScreenFrame, {});
        // Value 0 moves the first three quads to 3.75; the fourth stays at 3 for both values.
        const float want = value == 0 ? kDx + kShift : kDx;
        EXPECT_EQ(dx, (std::vector<float>{want, want, want, kDx})) << value;
        const auto labels = trace.of(gva::DrawTextByIdScaled);
        ASSERT_EQ(labels.size(), 3u);
        EXPECT_EQ(labels[0].arg[2], 50u);
        EXPECT_EQ(labels[1].arg[2], 51u);
        EXPECT_EQ(labels[0].argf(4), 1.5f);
    }
}

// Chooser rows and arrows by mark; row 1 with 0x20; the text entry's last space drawn as '['.
TEST_F(ScreenDialog, ChooserAndTextEntry) {
    struct Case {
        uint32_t mark;
        std::vector<int32_t> want;
    };
    // Bit 0 of the mark hides item 35 and bit 1 hides item 36, so 3 leaves no arrows.
    for (const Case& c : {Case{0, {32, 34, 33, 35, 36, 1}}, Case{1, {32, 34, 33, 36, 1}}, Case{2, {32, 34, 33, 35, 1}},
                          Case{3, {32, 34, 33, 1}}}) {
        open(4, 0, 3);
        store32(kArrow0, c.mark);
        call_guest(gva::RunScreenFrame, {});
        EXPECT_EQ(quads, c.want) << c.mark;
    }
    open(0x24, 0, 3);
    store32(kCount1, 2);
    store32(kRow, 1);
    // Mark 1 leaves 52 without 51 on the second row, as it leaves 36 without 35 on the first,
    // whose own mark is still 0.
    store32(kArrow1, 1);
    call_guest(gva::RunScreenFrame, {});
    EXPECT_EQ(quads, (std::vector<int32_t>{37, 38, 35, 36, 48, 50, 49, 52, 1}));

    put_text(kScreenScratch, "AB ");
    open(0x4004, 0, 1, kScreenScratch);
    call_guest(gva::RunScreenFrame, {});
    EXPECT_EQ(quads, (std::vector<int32_t>{32, 34, 35, 36, 1}));
    EXPECT_EQ(row_texts.back(), "AB[");
    // The '[' must not stay in the caller's edit buffer.
    EXPECT_EQ(text_at(kScreenScratch), "AB ");
    put_text(kScreenScratch, "");
    open(0x4004, 0, 1, kScreenScratch);
    call_guest(gva::RunScreenFrame, {});
    EXPECT_EQ(layouts().size(), 2u) << "title and chooser text only";
}

// The saves chooser: no listed unit, a value equal to the count and above it.
TEST_F(ScreenDialog, UnitSavesChooser) {
    listed.assign(9, 0);
    // With no unit listed the frame takes 0x20 out of the flags and sets both counts to 1.
    open(0x60, 0, 0);
    call_guest(gva::RunScreenFrame, {});
    EXPECT_EQ(std::vector<std::string>(row_texts.end() - 2, row_texts.end()), (std::vector<std::string>{"#56", "#57"}));
    EXPECT_EQ(load32(kFlags), 0x1044u);
    EXPECT_EQ(load32(kCount0), 1u);
    EXPECT_EQ(load32(kCount1), 1u);

    listed[4] = 1;
    trace.fake(gva::CountUnitSaves, 2);
    std::vector<uint32_t> asked;
    // The second argument is the save index; the 0 returned makes the row show text 470.
    trace.fake(gva::GetUnitSave, 0, [&] { asked.push_back(stack_arg32(1)); });
    // Of two saves, value 2 equals the count and is kept, while 3 is past it and goes back to 0.
    for (const auto& [value, want] : {std::pair{2u, 2u}, std::pair{3u, 0u}}) {
        open(0x40, value, 0);
        call_guest(gva::RunScreenFrame, {});
        EXPECT_EQ(load32(kValue0), want);
        EXPECT_EQ(asked.back(), want);
        EXPECT_EQ(row_texts.back(), "#470");
        EXPECT_EQ(load32(kCount0), 2u);
    }
    // A readable save shows its name.
    put_text(kScreenScratch + 0x100, "Season");
    store32(kScreenScratch + 0x100 + 32, 5);
    store32(kScreenScratch + 0x100 + 36, 1);
    // A record address in place of 0 makes the row show the string at the record's start.
    trace.fake(gva::GetUnitSave, kScreenScratch + 0x100);
    open(0x40, 1, 0);
    call_guest(gva::RunScreenFrame, {});
    EXPECT_EQ(row_texts.back(), "Season");
}

// The unit chooser moves an unlisted value forward to the next listed unit, wrapping after 8.
TEST_F(ScreenDialog, UnitChooser) {
    listed.assign(9, 0);
    listed[1] = 1;
    put_text(0x2B3C68, "%d saves");
    // Unit records are 36 bytes apart with the number shown at offset 12, so this is unit 1's.
    store32(0x33D8F4 + 36 * 1 + 12, 6);
    // From 7 the search passes 8 and 0 and stops at 1.
    open(0x80, 7, 0);
    call_guest(gva::RunScreenFrame, {});
    EXPECT_EQ(load32(kValue0), 1u);
    EXPECT_EQ(row_texts.back(), "6 saves");
    EXPECT_EQ(load32(kCount0), 1u);
}
}  // namespace
