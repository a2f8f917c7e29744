// The pause menu's highlight bar, the controller-lost and side-join panels as traces of their
// drawing calls, and the small screen helpers.
#include <array>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screen_effect_slots.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_font.h"
#include "title/text/text_names.h"

GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawTextByIdScaled, 0x0F0AB2)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(GetCameraViewCount, 0x0981E2)
GUEST_EXTERN(GetCameraViewWord, 0x098203)
GUEST_EXTERN(GetCameraViewDefs, 0x098060)
GUEST_EXTERN(StepCameraViewTransition, 0x09875C)
GUEST_EXTERN(TaskSetSolo, 0x12C205)
GUEST_EXTERN(SetFlowChoice4, 0x0EA9FD)
GUEST_EXTERN(StateBGetMode, 0x132796)
GUEST_EXTERN(PadGetButtonMask, 0x019513)
GUEST_EXTERN(PlaySfx, 0x137A0E)
GUEST_EXTERN(GetGameState, 0x06F4E0)
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetMatchSituation, 0x08AF60)
GUEST_EXTERN(RequestCameraView, 0x09829D)
GUEST_EXTERN(SetCameraWord850, 0x0981EC)
GUEST_EXTERN(SideListAddr, 0x0EA0DD)
GUEST_EXTERN(AssignSidePadsToPlayers, 0x0DD027)

using namespace screens;

namespace {
constexpr GuestVa kPauseItems = 0x288100, kPauseStyles = 0x2874E0, kPauseTextPairs = 0x28B35C,
                  kPauseKeyPairs = 0x2883A4;
constexpr GuestVa kJoinItems = 0x288610, kJoinKeyPairs = 0x288830, kJoinPanelGroup = 0x28C07C,
                  kJoinMarkerGroup = 0x28C0A4, kJoinChoice = 0x34B4BC;
constexpr GuestVa kTexts = 0x00410000;
// Guest arguments are 32-bit words, so a float crosses as its bit pattern: fbits packs one for a
// call and f unpacks it inside a fake.
uint32_t fbits(float f) { return std::bit_cast<uint32_t>(f); }
float f(uint32_t bits) { return std::bit_cast<float>(bits); }
float item_y(GuestVa items, uint32_t index) { return guest_load<float>(items + kItemBytes * index + kItemY); }

// Base fixture for the pause and join panels. It lays out eight pause items with known positions
// and offers helpers that place texts and keep the strings a call was given. Positions grow by
// (10, 20) from (100, 50), so a coordinate names its item: x 160 and y 170 are item 6.
class PausePanels : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Covers the pause items, the join items and the key tables of both; the text pairs at
        // 0x28B35C lie outside the cleared range.
        test_guest_clear(0x288000, 0x1000);
        // The pause screen: items 0..7, the bar (keys 1000-1003) on items 2..5, key 1004 on item 6,
        // key 99 on item 7; text pair entry 4 names item 1.
        for (uint32_t i = 0; i < 8; ++i) {
            ItemRec it;
            it.x = 100.0f + 10 * i;
            it.y = 50.0f + 20 * i;
            write_item(kPauseItems + kItemBytes * i, it);
        }
        write_key_table(kPauseKeyPairs, {{2, 1000}, {3, 1001}, {4, 1002}, {5, 1003}, {6, 1004}, {7, 99}});
        store16(0x28B36C, 1);
        guest_store<float>(0x232274, 1.5f);  // K; C1 is the fixture's 2.0 at 0x231288
    }
    // GetText(id, form) answers the text placed for the id, at a guest address of its own.
    void put_texts(std::vector<std::pair<uint32_t, std::string>> texts) {
        // A second call would start at kTexts again and overwrite the first call's texts while
        // their ids stay mapped, so one call has to carry all the texts a test needs. An id that
        // was never placed answers address 0.
        GuestVa va = kTexts;
        for (const auto& [id, text] : texts) {
            put_text(va, text);
            text_of[id] = va;
            // Rounds up to a multiple of 16 with at least one byte to spare for the terminator: 15
            // characters take 16 bytes and 16 take 32.
            va += (static_cast<uint32_t>(text.size()) + 16) & ~15u;
        }
        trace.fake(gva::GetText, 0, [this] { cpu.eax = text_of[stack_arg32(0)]; });
    }
    // Fakes that also keep the text of their string argument.
    void fake_with_text(GuestVa va, unsigned arg) {
        // The text is copied during the call, because the guest buffer may hold another line by
        // the time the test looks.
        trace.fake(va, 0, [this, arg] { strings.push_back(text_at(stack_arg32(arg))); });
    }
    CallTrace trace;
    FindScreenItemFake find;
    std::map<uint32_t, GuestVa> text_of;
    std::vector<std::string> strings;
};

TEST_F(PausePanels, TheHighlightBarMovesItsFourItems) {
    // The shift is added to the current y of the items behind keys 1000 to 1003, so passing the
    // negative amount is what puts the bar back: item 2 goes from 90 to 95.5 and then to 90 again.
    call_guest_v(gva::ShiftPauseHighlight, {fbits(5.5f)});
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(item_y(kPauseItems, i), 50.0f + 20 * i + (i >= 2 && i <= 5 ? 5.5f : 0.0f)) << i;
    // Always the pause screen's own tables, whatever screen is current.
    store32(kCurrentKeyPairs, 0x288500);
    write_key_table(0x288500, {{0, 1000}});
    call_guest_v(gva::ShiftPauseHighlight, {fbits(-5.5f)});
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(item_y(kPauseItems, i), 50.0f + 20 * i) << i;
    // A key the table lacks moves nothing.
    write_key_table(kPauseKeyPairs, {{2, 1000}, {3, 1001}});
    // Keys 1002 and 1003 are gone, so items 4 and 5 keep their place while 2 and 3 still move. A
    // failed lookup must not disturb the other keys or write to another item.
    call_guest_v(gva::ShiftPauseHighlight, {fbits(1.0f)});
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(item_y(kPauseItems, i), 50.0f + 20 * i + (i == 2 || i == 3 ? 1.0f : 0.0f)) << i;
}

TEST_F(PausePanels, TheControllerLostPanel) {
    put_texts({{572, "Controller %d is missing"}, {571, "Reconnect controller %d"}});
    // Read inside the fake, since the shift lasts just for the sprite drawing and is undone by the
    // time the panel returns.
    std::vector<float> bar_during_sprites;
    trace.fake(gva::SetScreenItemShown);
    trace.fake(gva::DrawScreenSprites, 0, [&] { bar_during_sprites.push_back(item_y(kPauseItems, 2)); });
    fake_with_text(gva::DrawTextScaled, 2);
    fake_with_text(gva::LayoutText, 2);
    trace.fake(gva::UpdateTimedSlots);
    call_guest_v(gva::DrawControllerLostPanel, {3});

    EXPECT_EQ(load32(kCurrentStyles), kPauseStyles);
    EXPECT_EQ(load32(kCurrentItems), kPauseItems);
    EXPECT_EQ(load32(kCurrentTextPairs), kPauseTextPairs);
    EXPECT_EQ(load32(kCurrentKeyPairs), kPauseKeyPairs);
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::SetScreenItemShown, gva::DrawScreenSprites, gva::SetScreenItemShown,
                                                   gva::GetText, gva::DrawTextScaled, gva::GetText, gva::LayoutText,
                                                   gva::UpdateTimedSlots}));
    // The item with key 99 is hidden for the sprites and shown again straight after them, so the
    // panel leaves the item as shown.
    const auto shown = trace.of(gva::SetScreenItemShown);
    EXPECT_EQ((std::pair{shown[0].arg[0], shown[0].arg[1]}), (std::pair{99u, 0u}));
    EXPECT_EQ((std::pair{shown[1].arg[0], shown[1].arg[1]}), (std::pair{99u, 1u}));
    // Item 2 stands at 90, and adding 9999 takes the bar far out of view while the sprites are
    // drawn. The loop below checks that the positions are put back.
    EXPECT_EQ(bar_during_sprites, std::vector<float>{50.0f + 40 + 9999.0f});
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(item_y(kPauseItems, i), 50.0f + 20 * i) << i;
    for (const GuestCall& c : trace.of(gva::GetText)) EXPECT_EQ(c.arg[1], 1u);
    EXPECT_EQ(strings, (std::vector<std::string>{"Controller 3 is missing", "Reconnect controller 3"}));

    const GuestCall first = trace.of(gva::DrawTextScaled)[0];
    EXPECT_EQ(first.argf(0), 160.0f);  // item 6, key 1004
    EXPECT_EQ(first.argf(1), 170.0f);
    EXPECT_EQ(first.arg[3], 5u);
    EXPECT_EQ(first.argf(4), 1.0f);
    EXPECT_EQ(first.arg[5], 1u);
    const GuestCall second = trace.of(gva::LayoutText)[0];
    EXPECT_EQ(second.argf(0), 110.0f);  // item 1, raised by H x K x C1 = 10 x 1.5 x 2
    EXPECT_EQ(second.argf(1), 70.0f - 30.0f);
    EXPECT_EQ(second.arg[3], 0u);
    EXPECT_EQ(second.argf(4), 1.0f);
    EXPECT_EQ(second.arg[5], 1u);
    EXPECT_EQ(second.arg[6], 3u);
    EXPECT_EQ(second.argf(7), 256.0f);
}

TEST_F(PausePanels, AControllerLineLongerThanItsBufferIsCut) {
    // The panel can't hold 400 characters: 255 are expected, which is a 256-byte buffer with its
    // terminator. The %d lies past the cut, so this line shows no number, while the second line is
    // formatted in full.
    const std::string long_text(400, 'x');
    put_texts({{572, long_text + "%d"}, {571, "%d"}});
    for (const GuestVa va : {gva::SetScreenItemShown, gva::DrawScreenSprites, gva::UpdateTimedSlots}) trace.fake(va);
    fake_with_text(gva::DrawTextScaled, 2);
    fake_with_text(gva::LayoutText, 2);
    const GuestVa guard = kScreenStackTop - 0x1000;
    store32(guard, 0x600DF00D);
    call_guest_v(gva::DrawControllerLostPanel, {4});
    ASSERT_EQ(strings.size(), 2u);
    EXPECT_EQ(strings[0], std::string(255, 'x'));
    EXPECT_EQ(strings[1], "4");
    EXPECT_EQ(load32(guard), 0x600DF00Du);
}

// Fixture for the join panel, which has its own items and keys and takes its place from the camera
// buffer's size. The fakes read width and height when they are called, so a test can change the
// size between two draws.
class SideJoinPanel : public PausePanels {
protected:
    void SetUp() override {
        PausePanels::SetUp();
        // Items 0..3 with the keys 64, 65, 66, 1010.
        const float xs[4] = {10, 20, 60, 30}, ys[4] = {5, 40, 40, 80};
        for (uint32_t i = 0; i < 4; ++i) {
            ItemRec it;
            it.x = xs[i];
            it.y = ys[i];
            write_item(kJoinItems + kItemBytes * i, it);
        }
        write_key_table(kJoinKeyPairs, {{0, 64}, {1, 65}, {2, 66}, {3, 1010}});
        // Seven different values, so that a swapped pair would shift a coordinate. They enter the
        // expected sums as w / 2 + 8 and h / 4 + 16 - 6, and as the 3 and 1.25 added to the text
        // lines.
        const std::pair<GuestVa, float> constants[] = {{0x231280, 2.0f}, {0x23231C, 8.0f}, {0x2311DC, 4.0f},
                                                       {0x2322A8, 16.0f}, {0x232318, 6.0f}, {0x2313B4, 3.0f},
                                                       {0x2313EC, 1.25f}};
        for (const auto& [va, v] : constants) guest_store<float>(va, v);
        put_texts({{232, "Join the match?"}});
        trace.fake(gva::GetCameraBufferWidth, 0, [this] { cpu.eax = width; });
        trace.fake(gva::GetCameraBufferHeight, 0, [this] { cpu.eax = height; });
        // The group's anchor stands at (100, 50): the offset moves it onto (x, y).
        trace.fake(gva::DrawScreenItemGroupAt, 0, [] {
            // The result is a struct written to the address in the first argument, and that
            // address is repeated in eax. The first two of its four words are the offset: for
            // (328, 130) that is (228, 80).
            const GuestVa out = stack_arg32(0);
            guest_store<float>(out, f(stack_arg32(2)) - 100.0f);
            guest_store<float>(out + 4, f(stack_arg32(3)) - 50.0f);
            store32(out + 8, 0);
            store32(out + 12, 0);
            cpu.eax = out;
        });
        trace.fake(gva::LayoutText);
        trace.fake(gva::DrawScreenItemTextAt);
        trace.fake(gva::DrawTextByIdScaled);
        trace.fake(gva::DrawScreenItemGroup);
    }
    uint32_t width = 640, height = 480;
};

TEST_F(SideJoinPanel, PlacesThePanelFromTheFrameBuffer) {
    for (const auto& [w, h] : {std::pair{640u, 480u}, std::pair{1280u, 960u}}) {
        SCOPED_TRACE(w);
        width = w;
        height = h;
        store32(kJoinChoice, 1);
        trace.clear();
        call_guest_v(gva::DrawSideJoinPanel, {});
        // For 640 x 480 this gives x0 = 328 and y0 = 120 + 16 - 6 = 130, so dx = 228 and dy = 80.
        // For 1280 x 960 it gives 648 and 250, so 548 and 200. The texts and the marker below are
        // placed from this offset.
        const float x0 = w / 2.0f + 8.0f, y0 = h / 4.0f + 16.0f - 6.0f, dx = x0 - 100.0f, dy = y0 - 50.0f;
        const GuestCall group = trace.of(gva::DrawScreenItemGroupAt)[0];
        EXPECT_EQ(group.arg[1], kJoinPanelGroup);
        EXPECT_EQ(group.argf(2), x0);
        EXPECT_EQ(group.argf(3), y0);
        EXPECT_EQ(group.arg[4], 0u);
        const GuestCall question = trace.of(gva::LayoutText)[0];
        EXPECT_EQ(question.argf(0), dx + 10.0f);
        EXPECT_EQ(question.argf(1), dy + 5.0f + 3.0f);
        EXPECT_EQ(question.arg[2], text_of[232]);
        EXPECT_EQ(question.arg[3], 7u);
        EXPECT_EQ(question.argf(4), 1.5f);
        EXPECT_EQ(question.arg[5], 1u);
        EXPECT_EQ(question.arg[6], 3u);
        EXPECT_EQ(question.argf(7), 280.0f);
        const GuestCall text15 = trace.of(gva::DrawScreenItemTextAt)[0];
        EXPECT_EQ(text15.argf(0), dx);
        EXPECT_EQ(text15.argf(1), dy);
        EXPECT_EQ(text15.arg[4], kJoinItems + 3 * kItemBytes);
        EXPECT_EQ(text15.arg[5], 15u);
        const auto answers = trace.of(gva::DrawTextByIdScaled);
        ASSERT_EQ(answers.size(), 2u);
        const float answer_x[2] = {20, 60};
        for (uint32_t a = 0; a < 2; ++a) {
            EXPECT_EQ(answers[a].argf(0), dx + answer_x[a]);
            EXPECT_EQ(answers[a].argf(1), dy + 40.0f + 1.25f);
            EXPECT_EQ(answers[a].arg[2], 50u + a);
            EXPECT_EQ(answers[a].arg[3], 0u);
            EXPECT_EQ(answers[a].argf(4), 1.5f);
            EXPECT_EQ(answers[a].arg[5], 1u);
        }
        const GuestCall marker = trace.of(gva::DrawScreenItemGroup)[0];
        EXPECT_EQ(marker.arg[0], kJoinMarkerGroup);
        // Choice 1 is the first answer, and there the marker keeps the group's x without a further
        // shift.
        EXPECT_EQ(marker.argf(1), dx);
        EXPECT_EQ(marker.argf(2), dy + 2.0f);
        EXPECT_EQ(marker.arg[5], 0u);
        EXPECT_EQ(load32(kCurrentItems), 0u);  // the current screen is not touched
        EXPECT_EQ(load32(kCurrentKeyPairs), 0u);
    }
}

TEST_F(SideJoinPanel, TheMarkerMovesToTheSecondAnswer) {
    store32(kJoinChoice, 0);
    call_guest_v(gva::DrawSideJoinPanel, {});
    const float dx = 328.0f - 100.0f, dy = 130.0f - 50.0f;
    const GuestCall marker = trace.of(gva::DrawScreenItemGroup)[0];
    // Choice 0 is the second answer, so the marker moves by the distance between the two answer
    // items: 228 + 40 = 268.
    EXPECT_EQ(marker.argf(1), dx + (60.0f - 20.0f));
    EXPECT_EQ(marker.argf(2), dy + 2.0f);
}

TEST_F(PausePanels, SmallHelpers) {
    // The armed entry: period 0 and effect 112; its clock and mode stay.
    const GuestVa e = effect_slot(4);
    guest_store<float>(e + kSlotTime, 1.75f);
    guest_store<float>(e + kSlotPeriod, 3.0f);
    store16(e + kSlotState, 7);
    store16(e + kSlotEffect, 0xFFFF);
    store32(effect_slot(5) + kSlotPeriod, 0x12345678);
    call_guest_v(gva::ArmScreenEffectEntry, {4});
    EXPECT_EQ(guest_load<float>(e + kSlotTime), 1.75f);
    EXPECT_EQ(load32(e + kSlotPeriod), 0u);
    EXPECT_EQ(load16(e + kSlotState), 7u);
    EXPECT_EQ(load16(e + kSlotEffect), 112u);
    EXPECT_EQ(load32(effect_slot(5) + kSlotPeriod), 0x12345678u);

    for (uint32_t c = 0; c < 256; ++c) {
        const uint32_t expected = c >= 'a' && c <= 'z' ? c - 32 : c;
        // The bytes above the letter are filled with 0xABCD to show that the low byte alone
        // decides. 'a' (97) becomes 65, and values from 128 up come back unchanged.
        EXPECT_EQ(call_guest(gva::UpperCaseLetter, {c | 0xABCD00}) & 0xFF, expected) << c;
    }

    store32(kCurrentCursorList, 0x28BE6C);
    // The index and the flags hold known values because installing this list must not reset them,
    // unlike the SetCursorList fake further down, which sets the index to 0.
    store32(kCursorIndex, 3);
    store32(kCursorEntryFlags, 0x55);
    call_guest_v(gva::InstallPresetCursorList, {});
    EXPECT_EQ(load32(kCurrentCursorList), 0x28BFD4u);
    EXPECT_EQ(load32(kCursorIndex), 3u);
    EXPECT_EQ(load32(kCursorEntryFlags), 0x55u);
    // These two words are set together here and cleared together when the preset list is
    // confirmed. While 0x34E10C is 1, DrawPauseMenu draws nothing.
    EXPECT_EQ(load32(0x34E10C), 1u);
    EXPECT_EQ(load32(0x34B5DC), 1u);
}

// The pause menu's pages over a pause screen of 16 items (item i at y = 50 + 20 i): the bar on
// items 2..5, key 1004 on item 6, key 1010 on item 7; text pairs: the title on item 8, rows 0, 1, 2
// on items 9, 10, 15 (the last row), the description on item 11, text 15 on item 13.
class PauseMenu : public PausePanels {
protected:
    void SetUp() override {
        PausePanels::SetUp();
        for (uint32_t i = 0; i < 16; ++i) {
            ItemRec it;
            // The 0x100 bit is the plain state of a row's item; while the row under the cursor is
            // drawn, 0x200 takes its place.
            it.flags = kShown | 0x100;
            it.x = 100.0f + 10 * i;
            it.y = 50.0f + 20 * i;
            write_item(kPauseItems + kItemBytes * i, it);
        }
        write_key_table(kPauseKeyPairs, {{2, 1000}, {3, 1001}, {4, 1002}, {5, 1003}, {6, 1004}, {7, 1010}});
        write_key_table(kPauseTextPairs, {{8, 1}, {9, 2}, {10, 3}, {15, 4}, {11, 5}, {12, 6}, {13, 7}});
        write_key_table(0x28B324, {{8, 20}, {9, 21}, {10, 22}});
        guest_store<float>(0x232320, 40.0f);  // C2
        put_texts({{610, "views"}, {15, "back"}, {494, "cup"}, {491, "case 491"}, {492, "case 492"}, {493, "case 493"}});
        // The two formats lie four bytes apart, just enough for three characters and a terminator.
        // Their different first characters tell which of them made a line.
        put_text(0x28C0E4, "<%s");
        put_text(0x28C0E8, "[%s");
        // These fakes note the flags of item 10 (row 1) at the moment of the call, since the page
        // changes them again before it returns.
        for (const GuestVa va : {gva::DrawScreenTexts, gva::DrawTextById, gva::StepCameraViewTransition})
            trace.fake(va, 0, [this, va] { flags_at_call.push_back(load32(kPauseItems + kItemBytes * 10)); });
        trace.fake(gva::DrawScreenSprites, 0, [this] { bar_during_sprites.push_back(item_y(kPauseItems, 2)); });
        trace.fake(gva::DrawScreenItemText, 0, [this] {
            // The item's address is turned back into its index, so that tests can compare pairs of
            // item and text.
            item_texts.push_back({(stack_arg32(0) - kPauseItems) / kItemBytes, stack_arg32(1)});
            item_flags.push_back(load32(stack_arg32(0)));
        });
        fake_with_text(gva::DrawText, 2);
        fake_with_text(gva::DrawTextScaled, 2);
        // The page follows this pointer; a test writes the word at offset 12 behind it to choose a
        // description line.
        store32(0x292664, 0x00420000);
        store32(0x34E10C, 0);
    }
    // The cursor list (lists of the title lie side by side, so only the one drawn is written): a
    // header and rows of texts 301, 302, ...
    void draw(GuestVa list, uint32_t cursor) {
        store32(list, 300);
        for (uint32_t r = 0; r < 4; ++r) store32(list + 12 * (r + 1), 301 + r);
        store32(list + 12 * 5, 0xFFFFFFFF);
        store32(kCurrentCursorList, list);
        store32(kCursorIndex, cursor);
        // This empties the trace alone. flags_at_call, bar_during_sprites, item_texts and strings
        // keep growing, so a test that draws twice has to clear them itself where it reads them
        // from the start.
        trace.clear();
        call_guest_v(gva::DrawPauseMenu, {});
    }
    void expect_positions_kept() {
        for (uint32_t i = 0; i < 16; ++i) EXPECT_EQ(item_y(kPauseItems, i), 50.0f + 20 * i) << i;
    }
    std::vector<float> bar_during_sprites;
    std::vector<uint32_t> flags_at_call, item_flags;
    std::vector<std::pair<uint32_t, uint32_t>> item_texts;
};

TEST_F(PauseMenu, HiddenDrawsNothing) {
    // The hidden flag is looked at before the current tables are set, so the 0x1234 below stays.
    store32(0x34E10C, 1);
    store32(kCurrentItems, 0x1234);
    draw(0x28BFF0, 0);
    EXPECT_TRUE(trace.calls().empty());
    EXPECT_EQ(load32(kCurrentItems), 0x1234u);
}

TEST_F(PauseMenu, TheConfirmPage) {
    for (const uint32_t kind : {0u, 1u}) {
        SCOPED_TRACE(kind);
        store32(0x34B240, kind);
        // After a draw, item 10 carries 0x100 and 0x200 together, so its flags must be written
        // again before the second kind is drawn.
        store32(kPauseItems + kItemBytes * 10, kShown | 0x100);
        flags_at_call.clear();
        bar_during_sprites.clear();
        draw(0x28BE84, 1);  // row 1 of 0x28B324: item 10, 20 below the base row item 9
        EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::DrawScreenSprites,
                                                       gva::DrawScreenTexts, gva::DrawTextById}));
        // The bar moves by the distance between the cursor's item and the base row's, 250 - 230 =
        // 20.
        EXPECT_EQ(bar_during_sprites, std::vector<float>{90.0f + 20.0f});
        EXPECT_EQ(load32(kCurrentTextPairs), kind == 0 ? 0x28B324u : 0x28B338u);
        EXPECT_EQ(flags_at_call[0], kShown | 0x200u);
        EXPECT_EQ(load32(kPauseItems + kItemBytes * 10), kShown | 0x300u);
        const GuestCall hint = trace.of(gva::DrawTextById)[0];
        EXPECT_EQ(hint.argf(0), 320.0f);
        EXPECT_EQ(hint.argf(1), 170.0f);
        EXPECT_EQ(hint.arg[2], 119u);
        EXPECT_EQ(hint.arg[3], 5u);
        EXPECT_EQ(hint.arg[4], 1u);
        expect_positions_kept();
    }
}

TEST_F(PauseMenu, TheCameraViewPage) {
    constexpr GuestVa kDefs = 0x00430000;
    const std::vector<uint32_t> words = {1, 0, 1};
    for (uint32_t v = 0; v < 3; ++v) {
        put_text(kDefs + 0x1000 + 0x10 * v, "view " + std::to_string(v));
        store32(kDefs + 148 * v + 4, kDefs + 0x1000 + 0x10 * v);
    }
    trace.fake(gva::GetCameraViewDefs, kDefs);
    trace.fake(gva::GetCameraViewCount, 3);
    trace.fake(gva::GetCameraViewWord, 0, [words] { cpu.eax = words[stack_arg32(0)]; });
    draw(0x28BE6C, 2);
    EXPECT_EQ(trace.order().front(), gva::StepCameraViewTransition);
    // View 0 at 10 + 90 - C1 (2); the next shown view C2 - 2 C1 = 36 further down.
    EXPECT_EQ(strings, (std::vector<std::string>{"view 0", "view 2", "<views", "[back"}));
    const auto texts = trace.of(gva::DrawText);
    EXPECT_EQ(texts[0].argf(1), 98.0f);
    EXPECT_EQ(texts[0].arg[3], 0u);
    EXPECT_EQ(texts[1].argf(1), 134.0f);
    EXPECT_EQ(texts[1].arg[3], 5u);
    // View 2 is written at 134 and the bar stands 2 below it at 136, which is a shift of 46 from
    // its own y of 90. View 1, with the word 0, takes no line in the column.
    EXPECT_EQ(bar_during_sprites, std::vector<float>{90.0f + 46.0f});
    EXPECT_EQ(trace.of(gva::DrawTextById)[0].arg[2], 251u);
    const GuestCall title = trace.of(gva::DrawTextScaled)[0];
    EXPECT_EQ(title.argf(0), 160.0f);  // key 1004
    EXPECT_EQ(title.argf(4), 1.5f);
    EXPECT_EQ(texts[2].argf(0), 170.0f);  // key 1010
    EXPECT_EQ(texts[2].arg[4], 0u);
    expect_positions_kept();

    // No shown view at the cursor: no sprites.
    bar_during_sprites.clear();
    draw(0x28BE6C, 1);
    EXPECT_TRUE(bar_during_sprites.empty());
}

TEST_F(PauseMenu, ADescribedPage) {
    // This word chooses the second description line: 0 gives text 427 and 1 gives text 426.
    store32(0x00420000 + 12, 0);
    draw(0x28BF5C, 0);
    // The header and three rows land on items 8, 9, 10 and 15, and text 15 on item 13. The list's
    // fourth row, 304, has no item on the page and is not drawn.
    EXPECT_EQ(item_texts, (std::vector<std::pair<uint32_t, uint32_t>>{{8, 300}, {9, 301}, {10, 302}, {15, 303}, {13, 15}}));
    // item_flags runs parallel to item_texts, so entry 1 belongs to item 9 and entry 2 to item 10,
    // drawn with the cursor on row 0.
    EXPECT_EQ(item_flags[1] & 0x300, 0x200u);  // row 0 highlighted while drawn
    EXPECT_EQ(item_flags[2] & 0x300, 0x100u);
    EXPECT_EQ(load32(kPauseItems + kItemBytes * 9) & 0x300, 0x100u);  // its flags put back
    EXPECT_NE(load32(kPauseItems + kItemBytes * 6) & 0x1000, 0u);
    const auto lines = trace.of(gva::DrawTextById);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].arg[2], 513u);
    EXPECT_EQ(lines[1].arg[2], 427u);
    EXPECT_EQ(lines[0].argf(0), 210.0f);  // item 11
    EXPECT_EQ(lines[0].argf(1), 270.0f);
    EXPECT_EQ(lines[1].argf(1), 270.0f + 15.0f);  // step = H x K
    EXPECT_EQ(lines[1].arg[3], 8u);
    expect_positions_kept();

    store32(0x00420000 + 12, 1);
    draw(0x28BF5C, 0);
    EXPECT_EQ(trace.of(gva::DrawTextById)[1].arg[2], 426u);
    // The description belongs to row 0 of this list; with the cursor on row 1 neither of its lines
    // is drawn.
    draw(0x28BF5C, 1);
    EXPECT_TRUE(trace.of(gva::DrawTextById).empty());
    item_texts.clear();
    draw(0x28BEA8, 0);
    EXPECT_TRUE(trace.of(gva::DrawTextById).empty());
    EXPECT_TRUE(trace.of(gva::DrawText).empty());
    EXPECT_EQ(item_texts.size(), 5u);
}

TEST_F(PauseMenu, TheSetUpPageChoosesItsCaseThroughTheTitlesTable) {
    store8(0x0C26D4 + 2, 1);
    store8(0x0C26D4 + 3, 3);
    put_text(0x368390, "user");
    put_text(0x368350, "other");
    // Setup 21 leads to text 491, while 22 and 40 both lead to text 494. The first string is the
    // setup's line and the last is the name at 0x368350, expected with 0x368460 at 0xFFFFFFFF. The
    // strings are cleared for each setup because both ends must come from the same draw.
    for (const auto& [setup, first] : {std::pair{21u, std::string("case 491")}, std::pair{22u, std::string("cup")},
                                       std::pair{40u, std::string("cup")}}) {
        SCOPED_TRACE(setup);
        store32(0x368474, setup);
        store32(0x368460, 0xFFFFFFFF);
        strings.clear();
        draw(0x28BF2C, 0);
        EXPECT_EQ(strings.front(), first);
        EXPECT_EQ(strings.back(), "other");
    }
    const GuestCall c = trace.of(gva::DrawText)[0];
    EXPECT_EQ(c.argf(1), 270.0f);
}

TEST_F(PauseMenu, ThePlainPage) {
    draw(0x28BFF0, 1);
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::DrawScreenSprites, gva::DrawScreenTexts}));
    // Row 1 is item 10 and the base row is item 9, so the bar moves by 20 as on the confirm page.
    // Here the texts come from kPauseTextPairs and no hint line follows.
    EXPECT_EQ(bar_during_sprites, std::vector<float>{90.0f + 20.0f});
    EXPECT_EQ(load32(kCurrentTextPairs), kPauseTextPairs);
    EXPECT_EQ(load32(kCurrentItems), kPauseItems);
    EXPECT_EQ(flags_at_call[0], kShown | 0x200u);
    EXPECT_EQ(load32(kPauseItems + kItemBytes * 10), kShown | 0x300u);
    EXPECT_NE(load32(kPauseItems + kItemBytes * 6) & 0x1000, 0u);
    expect_positions_kept();
}

TEST_F(PauseMenu, OpeningTheJoinPanelAndClosingWithChoice3) {
    trace.fake(gva::SetCursorList);
    trace.fake(gva::TaskSetSolo);
    trace.fake(gva::CloseInGameMenu);
    trace.fake(gva::SetFlowChoice4);
    store32(0x34E10C, 1);
    // The argument is the pad that is asked to join. It is kept at 0x28BD08, the menu is made
    // visible again and the main list becomes the current one.
    call_guest_v(gva::OpenSideJoinPanel, {2});
    EXPECT_EQ(load32(0x28BD08), 2u);
    EXPECT_EQ(load32(0x34E10C), 0u);
    EXPECT_EQ(trace.of(gva::SetCursorList)[0].arg[0], 0x28BFF0u);
    EXPECT_EQ(trace.of(gva::TaskSetSolo)[0].arg[0], 1u);
    trace.clear();
    call_guest_v(gva::ClosePauseMenuChoice3, {0});
    EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::CloseInGameMenu, gva::SetFlowChoice4}));
    EXPECT_EQ(trace.of(gva::SetFlowChoice4)[0].arg[0], 3u);
}

// ---- The input ----

constexpr GuestVa kOwner = 0x34AF9C, kJoinPad = 0x28BD08, kHeld = 0x34AED4, kConfirmChoice = 0x34AE10,
                  kConfirmKind = 0x34B240, kReturnList = 0x34B230, kPauseButtons = 0x389B0C, kResultDone = 0x36855C,
                  kViewSetting = 0x389AE8, kSlots = 0x342D9C, kSideLists = 0x00440000, kViewDefs = 0x00450000,
                  kHandler = 0xFE1F9100;
constexpr GuestVa kMainList = 0x28BFF0, kConfirmList = 0x28BE84, kPresetList = 0x28BFD4, kViewList = 0x28BE6C;

// Fixture for PauseMenuHandleInput, which takes a pad number and finds its state in guest words.
// The members at the end are the answers of the faked queries, so a test describes the match and
// the pads by setting them and then calls press. kOwner holds the owner's pad + 1; it is 0 while
// the menu is closed, 6 when any pad may drive it, and the negated owner while the menu is
// closing.
class PauseInput : public PausePanels {
protected:
    void SetUp() override {
        PausePanels::SetUp();
        for (const GuestVa va : {kOwner, kHeld, kHeld + 4, kHeld + 8, kHeld + 12, kConfirmChoice, kConfirmKind,
                                 kResultDone, kViewSetting, GuestVa{0x34E10C}, GuestVa{0x34B5DC}, kJoinChoice})
            store32(va, 0);
        // As a signed word this is -1, no pad being asked to join. The 0xFFFF written to each
        // pad's slot below is the 16-bit -1, no side.
        store32(kJoinPad, 0xFFFFFFFF);
        store32(kPauseButtons, 0x10);
        for (uint32_t pad = 0; pad < 4; ++pad) store16(kSlots + 904 * pad, 0xFFFF);
        trace.fake(gva::StateBGetMode, 0, [this] { cpu.eax = mode; });
        trace.fake(gva::PadGetButtonMask, 0, [this] { cpu.eax = buttons[stack_arg32(0) & 3]; });
        trace.fake(gva::PlaySfx, 0, [this] { sounds.push_back(stack_arg32(0)); });
        trace.fake(gva::SetCursorList, 0, [] {
            // The fake does what later checks rely on: it makes the list current and puts the
            // cursor on row 0.
            store32(kCurrentCursorList, stack_arg32(0));
            store32(kCursorIndex, 0);
        });
        for (const GuestVa va : {gva::CloseInGameMenuForSituation, gva::CloseInGameMenu, gva::OpenInGameMenu,
                                 gva::SetFlowChoice4, gva::TaskSetSolo, gva::RequestCameraView, gva::SetCameraWord850,
                                 gva::SetControllerSide, gva::SetControllerSlotWord2, gva::AssignSidePadsToPlayers,
                                 kHandler})
            trace.fake(va);
        trace.fake(gva::GetGameState, 0, [this] { cpu.eax = game_state; });
        trace.fake(gva::GetCameraViewCount, 0, [this] { cpu.eax = static_cast<uint32_t>(view_words.size()); });
        trace.fake(gva::GetCameraViewWord, 0, [this] {
            const uint32_t i = stack_arg32(0);
            cpu.eax = i < view_words.size() ? view_words[i] : 0;
        });
        trace.fake(gva::GetCameraViewDefs, kViewDefs);
        for (uint32_t v = 0; v < 8; ++v) store32(kViewDefs + 148 * v, 40 + v);
        trace.fake(gva::GetMatchPeriod, 0, [this] { cpu.eax = period; });
        trace.fake(gva::GetMatchSituation, 0, [this] { cpu.eax = situation; });
        trace.fake(gva::GetControllerSide, 0, [this] { cpu.eax = static_cast<uint32_t>(sides[stack_arg32(0) & 3]); });
        trace.fake(gva::GetControllerSlotWord2, 0, [this] { cpu.eax = words2[stack_arg32(0) & 3]; });
        trace.fake(gva::SideListAddr, 0, [] { cpu.eax = kSideLists + 16 * stack_arg32(0); });
        // The main list: rows 301 (handler with 77), 215 (resume), 303.
        put_list(kMainList, {301, 215, 303});
        store32(kCurrentCursorList, kMainList);
        store32(kCursorIndex, 0);
    }
    static void put_list(GuestVa list, std::vector<uint32_t> rows) {
        store32(list, 300);
        for (uint32_t r = 0; r < rows.size(); ++r) {
            // A row is twelve bytes: the text, the handler's address and the argument for the
            // handler, which is 77 for row 0 and one more for each further row.
            store32(list + 12 * (r + 1), rows[r]);
            store32(list + 12 * (r + 1) + 4, kHandler);
            store32(list + 12 * (r + 1) + 8, 77 + r);
        }
        store32(list + 12 * (rows.size() + 1), 0xFFFFFFFF);
    }
    // A frame in which `pad` alone shows `b`, after a frame of no buttons.
    void press(uint32_t pad, uint32_t b) {
        // Actions come from a change of the buttons, so a frame without any has to go first, or a
        // second press of the same button would count as held. The trace and the sounds are
        // cleared after that frame, so a test sees the calls of the pressed frame alone.
        buttons = {0, 0, 0, 0};
        call_guest_v(gva::PauseMenuHandleInput, {pad});
        buttons[pad] = b;
        trace.clear();
        sounds.clear();
        call_guest_v(gva::PauseMenuHandleInput, {pad});
    }
    unsigned count(GuestVa va) const { return static_cast<unsigned>(trace.of(va).size()); }

    uint32_t mode = 0, game_state = 7, period = 1, situation = 0;
    std::array<uint32_t, 4> buttons{}, words2{};
    std::array<int32_t, 4> sides{-1, -1, -1, -1};
    std::vector<uint32_t> view_words, sounds;
};

TEST_F(PauseInput, TheStateObjectsModesIgnoreInput) {
    store32(kOwner, 1);
    for (const uint32_t m : {1u, 2u}) {
        mode = m;
        press(0, 0x2000);
        EXPECT_EQ(count(gva::PadGetButtonMask), 0u);
        EXPECT_EQ(load32(kCursorIndex), 0u);
    }
}

TEST_F(PauseInput, OneActionPerPress) {
    store32(kOwner, 1);
    press(0, 0x2000);
    EXPECT_EQ(load32(kCursorIndex), 1u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5176});
    call_guest_v(gva::PauseMenuHandleInput, {0});  // still held
    EXPECT_EQ(load32(kCursorIndex), 1u);
    press(0, 0x2000);
    EXPECT_EQ(load32(kCursorIndex), 2u);
    // Unlike the options screens, which play their sound even at the end of the list, this menu is
    // silent when the cursor can't move.
    press(0, 0x2000);  // the last row: nothing, no sound
    EXPECT_EQ(load32(kCursorIndex), 2u);
    EXPECT_TRUE(sounds.empty());
    store32(kCursorIndex, 0);
    press(0, 0x1000);  // back on row 0: nothing
    EXPECT_EQ(load32(kCursorIndex), 0u);
    EXPECT_TRUE(sounds.empty());
    press(1, 0x2000);  // not the owner's pad
    EXPECT_EQ(load32(kCursorIndex), 0u);
    store32(kOwner, 6);  // every pad drives
    press(1, 0x2000);
    EXPECT_EQ(load32(kCursorIndex), 1u);
}

TEST_F(PauseInput, ConfirmingARowRunsItsHandlerOrStartsClosing) {
    store32(kOwner, 2);
    press(1, 0x41);
    ASSERT_EQ(count(kHandler), 1u);
    EXPECT_EQ(trace.of(kHandler)[0].arg[0], 77u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5172});
    store32(kCursorIndex, 1);  // text 215
    press(1, 0x01);
    // The owner word is negated, from 2 to -2, so the menu still knows its owner while it waits
    // for the release.
    EXPECT_EQ(load_s32(kOwner), -2);
    EXPECT_EQ(count(kHandler), 0u);
    // While closing, the owner's release of 0x41 resumes; other pads and a held 0x41 do not.
    trace.clear();
    // 0x40 is part of 0x41 and counts as still held, so this frame must not resume the match.
    buttons = {0, 0x40, 0, 0};
    call_guest_v(gva::PauseMenuHandleInput, {1});
    buttons = {0, 0, 0, 0};
    call_guest_v(gva::PauseMenuHandleInput, {0});
    EXPECT_EQ(count(gva::CloseInGameMenuForSituation), 0u);
    call_guest_v(gva::PauseMenuHandleInput, {1});
    EXPECT_EQ(count(gva::CloseInGameMenuForSituation), 1u);
}

TEST_F(PauseInput, TheConfirmList) {
    struct Case {
        const char* what;
        uint32_t choice, kind, b;
        uint32_t cursor_after, choice_after;
        std::vector<uint32_t> sounds;
        bool ended, quit, returned;
    };
    // The answer comes from kConfirmChoice and not from the cursor: every case starts with the
    // cursor at 1, yet choice 1 returns. Choice 2 ends the match for kind 0 (done word 1, flow
    // choice 3) and quits for kind 1 (flow choice 1), both without a sound. Choice 1 goes back to
    // the list in kReturnList and resets the kind.
    const Case cases[] = {
        {"back", 2, 0, 0x1000, 0, 1, {5241}, false, false, false},
        {"forward", 1, 0, 0x2000, 1, 2, {5176}, false, false, false},
        {"second row ends the match", 2, 0, 0x41, 1, 2, {}, true, false, false},
        {"a pause button on it too", 2, 0, 0x10, 1, 2, {}, true, false, false},
        {"second row of kind 1 quits", 2, 1, 0x41, 1, 2, {}, false, true, false},
        {"first row returns", 1, 1, 0x41, 0, 1, {5172}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kOwner, 1);
        store32(kCurrentCursorList, kConfirmList);
        store32(kCursorIndex, 1);
        store32(kConfirmChoice, c.choice);
        store32(kConfirmKind, c.kind);
        store32(kReturnList, 0x28BF08);
        store32(kResultDone, 0);
        press(0, c.b);
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(load32(kResultDone), c.ended ? 1u : 0u);
        const auto choices = trace.of(gva::SetFlowChoice4);
        EXPECT_EQ(choices.size(), c.ended || c.quit ? 1u : 0u);
        if (!choices.empty()) {
            EXPECT_EQ(choices[0].arg[0], c.ended ? 3u : 1u);
        }
        EXPECT_EQ(count(gva::CloseInGameMenu), c.ended || c.quit ? 1u : 0u);
        if (c.returned) {
            EXPECT_EQ(load32(kCurrentCursorList), 0x28BF08u);
            EXPECT_EQ(load32(kConfirmKind), 0u);
        } else {
            EXPECT_EQ(load32(kCursorIndex), c.cursor_after);
            EXPECT_EQ(load32(kConfirmChoice), c.choice_after);
        }
    }
}

TEST_F(PauseInput, ThePresetListReturnsOnConfirmOnly) {
    store32(kOwner, 1);
    store32(kCurrentCursorList, kPresetList);
    store32(0x34E10C, 1);
    store32(0x34B5DC, 1);
    // Moving does nothing in this list, not even a sound. Confirming brings back the main list and
    // clears the two words that InstallPresetCursorList sets.
    press(0, 0x2000);
    EXPECT_EQ(load32(kCurrentCursorList), kPresetList);
    EXPECT_TRUE(sounds.empty());
    press(0, 0x40);
    EXPECT_EQ(load32(kCurrentCursorList), kMainList);
    EXPECT_EQ(load32(0x34E10C), 0u);
    EXPECT_EQ(load32(0x34B5DC), 0u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5172});
}

TEST_F(PauseInput, TheCameraViewsCycle) {
    store32(kOwner, 1);
    view_words = {1, 0, 1, 0};
    // The list is set again for each step while the cursor carries over, so the first three steps
    // form one walk: 0 to 2, 2 to 0 and 0 to 2, passing the views whose word is 0.
    const auto step = [&](uint32_t b) {
        store32(kCurrentCursorList, kViewList);
        press(0, b);
        return load32(kCursorIndex);
    };
    store32(kCursorIndex, 0);
    EXPECT_EQ(step(0x2000), 2u);
    EXPECT_EQ(trace.of(gva::RequestCameraView)[0].arg[0], 42u);
    EXPECT_EQ(trace.of(gva::SetCameraWord850)[0].arg[0], 1u);
    EXPECT_EQ(load32(kViewSetting), 42u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5176});
    EXPECT_EQ(step(0x2000), 0u);  // wraps forward
    EXPECT_EQ(step(0x1000), 2u);  // wraps back
    EXPECT_EQ(sounds, std::vector<uint32_t>{5241});
    // A period of 4 or a situation of 5 is enough by itself to hold back the camera request, and
    // the stored view setting then stays at 0 too.
    for (const auto& [p, s] : {std::pair{4u, 0u}, std::pair{1u, 5u}}) {
        period = p;
        situation = s;
        store32(kViewSetting, 0);
        store32(kCursorIndex, 2);
        EXPECT_EQ(step(0x2000), 0u);  // the cursor moves, no view is asked for
        EXPECT_EQ(count(gva::RequestCameraView), 0u);
        EXPECT_EQ(load32(kViewSetting), 0u);
    }
    // No view whose word is 1: the cycle gives up and the cursor stays.
    period = 1;
    situation = 0;
    // A word has to be exactly 1, so the 2 does not count. With nothing to find, the search must
    // end by itself after a round, or the frame would never finish.
    view_words = {0, 0, 2};
    store32(kCursorIndex, 1);
    EXPECT_EQ(step(0x2000), 1u);
    EXPECT_EQ(step(0x1000), 1u);
    EXPECT_EQ(count(gva::RequestCameraView), 0u);
    store32(kCurrentCursorList, kViewList);
    press(0, 0x41);
    EXPECT_EQ(load32(kCurrentCursorList), kMainList);
}

TEST_F(PauseInput, APauseButtonOpensTheMenuOrOffersTheJoin) {
    struct Case {
        const char* what;
        int16_t slot_side;
        std::array<int32_t, 4> sides;
        uint32_t game_state;
        bool opens, offers;
    };
    // A side in the pad's slot opens the menu. With -1 the pad is offered a place when exactly one
    // pad has a side; two sided pads, or a slot of -99, give nothing. Game state 6 blocks even a
    // pad with a side.
    const Case cases[] = {
        {"a sided pad", 1, {-1, -1, 1, -1}, 7, true, false},
        {"no side, one sided pad", -1, {0, -1, -1, -1}, 7, false, true},
        {"no side, two sided pads", -1, {0, 1, -1, -1}, 7, false, false},
        {"never a side", -99, {-1, -1, -1, -1}, 7, false, false},
        {"not in a match", 1, {-1, -1, -1, -1}, 6, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kOwner, 0);
        store32(kJoinPad, 0xFFFFFFFF);
        store16(kSlots + 904 * 2, static_cast<uint16_t>(c.slot_side));
        sides = c.sides;
        game_state = c.game_state;
        press(2, 0x10);
        EXPECT_EQ(count(gva::OpenInGameMenu), c.opens ? 1u : 0u);
        if (c.opens) {
            EXPECT_EQ(trace.of(gva::OpenInGameMenu)[0].arg[0], 2u);
        }
        EXPECT_EQ(load_s32(kJoinPad), c.offers ? 2 : -1);
    }
    // Buttons that are not a pause button do nothing.
    store16(kSlots + 904 * 2, 1);
    game_state = 7;
    press(2, 0x41);
    EXPECT_EQ(count(gva::OpenInGameMenu), 0u);
}

TEST_F(PauseInput, TheSideJoin) {
    store32(kJoinPad, 2);
    // 0x400 chooses 1, which joins, and 0x800 chooses 0, which declines. A pad other than the one
    // asked changes nothing.
    press(2, 0x400);
    EXPECT_EQ(load32(kJoinChoice), 1u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5175});
    press(2, 0x800);
    EXPECT_EQ(load32(kJoinChoice), 0u);
    EXPECT_EQ(sounds, std::vector<uint32_t>{5245});
    press(1, 0x400);  // another pad
    EXPECT_EQ(load32(kJoinChoice), 0u);
    struct Case {
        const char* what;
        uint32_t choice;
        std::array<int32_t, 4> sides;
        std::array<uint32_t, 4> words;
        int32_t side, word;  // -1: nothing set
    };
    // The joining pad gets the side and the word that the seated pad does not have: against side 1
    // with word 0 it gets side 0 with word 1. With nobody seated it gets 0 and 0. Two seated pads
    // leave no place, so accepting then sets nothing.
    const Case cases[] = {
        {"nobody on a side", 1, {-1, -1, -1, -1}, {0, 0, 0, 0}, 0, 0},
        {"one pad on side 1", 1, {-1, 1, -1, -1}, {0, 0, 0, 0}, 0, 1},
        {"one pad on side 0", 1, {-1, -1, -1, 0}, {0, 0, 0, 1}, 1, 0},
        {"two pads", 1, {0, 1, -1, -1}, {0, 0, 0, 0}, -1, -1},
        {"declined", 0, {-1, -1, -1, -1}, {0, 0, 0, 0}, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kJoinPad, 2);
        store32(kJoinChoice, c.choice);
        sides = c.sides;
        words2 = c.words;
        // The side given becomes the pad's (the accessor's fake reads it back after the set).
        trace.fake(gva::SetControllerSide, 0, [this] { sides[stack_arg32(0) & 3] = static_cast<int32_t>(stack_arg32(1)); });
        // 0xEE marks the first word of both side lists, so the store of pad 2 into the chosen
        // side's list can be seen.
        store32(kSideLists, 0xEE);
        store32(kSideLists + 16, 0xEE);
        press(2, 0x41);
        const auto set_side = trace.of(gva::SetControllerSide);
        const auto set_word = trace.of(gva::SetControllerSlotWord2);
        if (c.side < 0) {
            EXPECT_TRUE(set_side.empty());
            EXPECT_TRUE(set_word.empty());
            EXPECT_EQ(count(gva::AssignSidePadsToPlayers), 0u);
        } else {
            ASSERT_EQ(set_side.size(), 1u);
            EXPECT_EQ(set_side[0].arg[0], 2u);
            EXPECT_EQ(set_side[0].arg[1], static_cast<uint32_t>(c.side));
            EXPECT_EQ(set_word[0].arg[1], static_cast<uint32_t>(c.word));
            EXPECT_EQ(load32(kSideLists + 16 * static_cast<uint32_t>(c.side)), 2u);
            EXPECT_EQ(trace.of(gva::AssignSidePadsToPlayers)[0].arg[0], static_cast<uint32_t>(c.side));
        }
        // Whether the pad joined, found no place or declined, the end is the same: the choice is
        // cleared, no pad is asked any more, the menu closes and the accept sound plays.
        EXPECT_EQ(load32(kJoinChoice), 0u);
        EXPECT_EQ(load_s32(kJoinPad), -1);
        EXPECT_EQ(count(gva::CloseInGameMenuForSituation), 1u);
        EXPECT_EQ(sounds, std::vector<uint32_t>{5172});
    }
}

TEST_F(PauseInput, ThePadCountsInnerEntriesGoOnOnTheRunningFrame) {
    struct Case {
        GuestVa entry;
        uint32_t pad, counted;
        std::array<int32_t, 4> sides;
        bool offers;
    };
    // NextPad goes on with the pad after c.pad, and CountPad begins with c.pad itself. An offer
    // needs a total of one: in the second case the 1 already counted and the side of pad 3 make
    // two.
    const Case cases[] = {
        {gva::PauseMenuHandleInputNextPad, 0, 0, {0, -1, -1, 1}, true},   // pads 1..3: one sided
        {gva::PauseMenuHandleInputNextPad, 0, 1, {0, -1, -1, 1}, false},  // two with the one counted
        {gva::PauseMenuHandleInputCountPad, 0, 0, {0, -1, 1, -1}, false}, // pad 0 counted, then pad 2
        {gva::PauseMenuHandleInputCountPad, 2, 0, {-1, -1, 1, -1}, true}, // pad 2 counted, pad 3 none
    };
    for (const Case& c : cases) {
        sides = c.sides;
        store32(kJoinPad, 0xFFFFFFFF);
        trace.clear();
        cpu.esp = kScreenStackTop;
        // The frame is built by hand as the start of the routine would leave it: argument, return
        // address, saved ebp, then 28 bytes of locals with the loop's pad at bp - 12 and the count
        // at bp - 16. The entries continue in the middle of the routine, so both words must be set
        // before the jump.
        push32(3);  // the pad argument
        push32(kTestReturn);
        push32(0xEBEB0000);
        const GuestVa bp = cpu.esp;
        set_ebp(bp);
        cpu.esp = bp - 28;
        store32(bp - 12, c.pad);
        store32(bp - 16, c.counted);
        dispatch_lookup(c.entry)();
        // Leaving pops the saved ebp and the return address, 8 bytes in all, and keeps the
        // argument for the caller to remove.
        EXPECT_EQ(cpu.esp, bp + 8);
        EXPECT_EQ(cpu.ebp, 0xEBEB0000u);
        EXPECT_EQ(load_s32(kJoinPad), c.offers ? 3 : -1);
        EXPECT_EQ(load32(bp - 12), 4u);
    }
}
}  // namespace
