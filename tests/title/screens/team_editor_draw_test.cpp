// The team editor's drawing, its overlays and the team save over a scripted storage stand-in,
// and the profile storage step, as traces from placed editor words.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/files/storage_names.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/text/text_names.h"

// The macro provides the gva name used below for each guest address, so a test can fake the
// routine there and find its calls in the trace.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(TitleGetTickCount, 0x072F4A)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(SideMemberGetObject, 0x159B41)
GUEST_EXTERN(RenderSidesPass, 0x1596C5)

using namespace screens;

namespace {
// The result is narrowed to float so that it compares exactly with the single precision literals
// in the tint check.
float lf(GuestVa va) { return static_cast<float>(loadf32(va)); }
// kItems holds 28-byte items. kKeys holds four-byte pairs, a key and then an item index, closed by
// the key 0xFFFF.
constexpr GuestVa kItems = 0x27F850, kKeys = 0x27FE18;
// These words carry the editor's state between frames. Zero in kTyping, kQuestion or kSwap means
// that the mode is closed; otherwise kSwap holds the slot number of the swap partner.
constexpr GuestVa kRow = 0x34AEF4, kSlot = 0x34AF08, kTyping = 0x34B4B4, kQuestion = 0x34B4B8, kSwap = 0x34AF58;
// kLeft and kRight are frame counters for the arrows, not positions. kRequest is a one-shot flag
// that the drawing clears once it has served it.
constexpr GuestVa kLeft = 0x34AF2C, kRight = 0x34AF3C, kRequest = 0x28B3A8, kPool = 0x34B000, kPending = 0x34B008;
// kSaveState picks the save's phase or message, kStep tells whether the operation has been
// started, and kBusy is nonzero while one is running.
constexpr GuestVa kSaveQuestion = 0x34AEF8, kSaveState = 0x34AF54, kBusy = 0x34AF20, kStep = 0x34AF1C;
constexpr GuestVa kTimeout = 0x34AF90, kUnit = 0x34AF0C, kRecord = 0x342A24;
// Objects lie 0x400 bytes apart, which leaves room for the three tint floats at offset 760 without
// touching the next member's object.
constexpr GuestVa object_of(uint32_t member) { return 0x580000 + 0x400 * member; }

// Fixture for one frame of the screen: the guest memory is filled with words that can be
// recognised again in the output, every callee is faked, and draw() runs the real routine against
// them.
class TeamEditor : public ScreenTest {
protected:
    CallTrace trace;
    // As signed values these give bars of 9, 10, 0, 0 and 4 segments, since 0xFFFFFFF6 is -10. The
    // 23 group draws expected in MainPage are their sum.
    std::vector<uint32_t> values{95, 100, 9, 0xFFFFFFF6, 40};  // rows 3..7
    std::vector<std::string> texts;  // DrawText's texts, as drawn
    std::vector<uint32_t> quads;     // keys of the DrawScreenQuad items
    // The fakes read these members at the moment of the call, so a test can change the clock, the
    // idle answer or the result between two frames without installing a fake again.
    uint32_t now = 1000, idle = 1, result = 11, start_answer = 1, sum = 0;
    std::map<uint32_t, GuestVa> saves;  // unit -> save header FindUnitSave answers

    void SetUp() override {
        ScreenTest::SetUp();
        for (GuestVa w : {kRow, kSlot, kTyping, kQuestion, kSwap, kLeft, kRight, kRequest, kPending, kSaveQuestion, kSaveState,
                          kBusy, kStep, 0x34AEFCu})
            store32(w, 0);
        // Values are stored at ten times the size shown, so this pool appears as 30 in the points
        // line.
        store32(kPool, 300);
        // Items by key at index key, at (10 key, 1000 + key).
        GuestVa pair = kKeys;
        // Key and index are equal here, so a key can be recovered from an item's address or from
        // its y position: item 16 lies at y 1016.
        for (uint16_t k = 0; k <= 40; ++k, pair += 4) {
            store16(pair, k);
            store16(pair + 2, k);
            write_item(kItems + 28 * k, {kShown, 0, 10.0f * k, 1000.0f + k});
        }
        // The loop leaves pair just past the last entry, which is where the terminator of the key
        // list belongs.
        store16(pair, 0xFFFF);
        // Member s stands in slot s, so a slot number can be used directly as the member number in
        // the expectations.
        for (uint32_t s = 0; s < 18; ++s) store32(0x34B1E8 + 4 * s, s);
        for (uint32_t r = 3; r <= 7; ++r) {
            // The table holds one getter address per row. Each points to a made-up address whose
            // fake returns that row's entry, so row 3 reads values[0] and row 7 reads values[4].
            store32(0x28B3EC + 4 * r, 0x150A00 + 0x10 * r);
            trace.fake(0x150A00 + 0x10 * r, 0, [this, r] { cpu.eax = values[r - 3]; });
        }
        for (GuestVa va : {gva::PlaceCursorEffects, gva::DrawScreenSprites, gva::DrawScreenTexts, gva::DrawProfileCaption,
                           gva::DrawScreenTitle, gva::EngSetRenderState, gva::RenderSidesPass, gva::LayoutText, gva::DrawScreenItemText,
                           gva::DrawTextById, gva::DrawScreenItemGroupAt, gva::OpenScreenDialog, gva::OpenScreenDialogById,
                           gva::RunScreenFrame, gva::StorageScreenStep, gva::UpdateTimedSlots, gva::DrawScreenItemGroup,
                           gva::DrawScreenItemTextAt, gva::DrawScreenQuadAt, gva::StartStorageOp})
            trace.fake(va);
        // A text's address is computed from its id with 16 bytes per text, so the strings placed
        // below must stay under 16 characters including their end.
        trace.fake(gva::GetTextForm0, 0, [] { cpu.eax = 0x600000 + 0x10 * stack_arg32(0); });
        trace.fake(gva::GetText, 0, [] { cpu.eax = 0x600000 + 0x10 * stack_arg32(0) + stack_arg32(1); });
        // Members 5 and 9 have no object, which makes the drawing prove that it skips a null
        // answer before writing a tint.
        trace.fake(gva::SideMemberGetObject, 0, [] {
            const uint32_t m = stack_arg32(1);
            cpu.eax = m == 5 || m == 9 ? 0 : object_of(m);
        });
        // The text is copied during the call because the drawing may format the next one into the
        // same buffer.
        trace.fake(gva::DrawText, 0, [this] { texts.push_back(text_at(stack_arg32(2))); });
        // The item pointer is turned back into its key: an item at kItems + 28 * 14 is recorded as
        // 14.
        trace.fake(gva::DrawScreenQuad, 0, [this] { quads.push_back((stack_arg32(0) - kItems) / 28); });
        trace.fake(gva::SumAttributeValues, 0, [this] { cpu.eax = sum; });
        trace.fake(gva::GetCameraBufferWidth, 640);
        trace.fake(gva::GetCameraBufferHeight, 480);
        trace.fake(gva::TitleGetTickCount, 0, [this] { cpu.eax = now; });
        trace.fake(gva::IsStorageIdle, 0, [this] { cpu.eax = idle; });
        trace.fake(gva::GetStorageResult, 0, [this] { cpu.eax = result; });
        trace.fake(gva::StartStorageOp5, 0, [this] { cpu.eax = start_answer; });
        // The count test comes first so that asking for an unknown unit does not insert an empty
        // entry into the map.
        trace.fake(gva::FindUnitSave, 0, [this] { cpu.eax = saves.count(stack_arg32(0)) ? saves[stack_arg32(0)] : 0; });
        // The formats: the main page's and the overlays' as plain texts with their conversions.
        const std::pair<GuestVa, const char*> formats[] = {
            {0x28BBC8, "%s/%s"}, {0x28BBD0, "%s %s"}, {0x28BBD8, "%s"}, {0x28BBDC, "%s"}, {0x28BBE0, "%d"},
            {0x28BBE4, "%s %s"}, {0x28BBEC, "%d,%d"}, {0x28BBF4, "%s:%s"}, {0x28BC00, "(%s)"}};
        for (const auto& [va, text] : formats) put_text(va, text);
        for (uint32_t id : {322u, 110u, 547u, 355u, 356u, 330u, 349u, 478u}) put_text(0x600000 + 0x10 * id, std::to_string(id));
        // This has to follow the loop above, which has just given id 330 its plain number; the
        // pending points notice needs a conversion here.
        put_text(0x600000 + 0x10 * 330, "%d");
        put_text(0x600000 + 0x10 * 209, "unit %d");
        put_text(0x600000 + 0x10 * 212, "again %d");
        put_text(0x600000 + 0x10 * 202, "%s on %d");
        put_text(0x34AFE0, "Team ");
        // Player entries are 24 bytes long with the shirt number in byte 13. Numbers from 200 to
        // 217 fit in a byte and cannot be mistaken for a slot number.
        for (uint32_t s = 0; s < 18; ++s) {
            put_text(0x34B038 + 24 * s, "P" + std::to_string(s));
            store8(0x34B038 + 24 * s + 13, static_cast<uint8_t>(200 + s));
        }
        put_text(kRecord, "Save");
    }
    // The records are emptied first, so every count and index in a test refers to the latest frame
    // alone.
    void draw() {
        texts.clear();
        quads.clear();
        trace.clear();
        call_guest_v(gva::DrawTeamEditorScreen, {});
    }
    size_t count(GuestVa va) const { return trace.of(va).size(); }
    bool drew(uint32_t key) const { return std::find(quads.begin(), quads.end(), key) != quads.end(); }
};

// The sum is 70 - 5 + 300 + 0 + 99 = 464. The negative word and the one above 100 would change the
// result if either were clamped, and the 1000s would show up if the stride were wrong.
TEST(TeamEditorSum, FiveWordsEightBytesApartUnclamped) {
    test_guest_window();
    guest_cpu_reset();
    cpu.esp = kScreenStackTop;
    const uint32_t v[5] = {70, 0xFFFFFFFB, 300, 0, 99};
    for (uint32_t k = 0; k < 5; ++k) {
        store32(0x34B010 + 8 * k, v[k]);
        store32(0x34B014 + 8 * k, 1000);  // the entry's second word is not summed
    }
    EXPECT_EQ(call_guest(gva::SumAttributeValues, {}), 464u);
}

// Covers the page without overlays: the cursor request, the render states around the models, the
// highlighted member, the header, the bars and the points line.
TEST_F(TeamEditor, MainPage) {
    store32(kRequest, 1);
    store32(0x34AFCC, 4);
    store32(kSlot, 3);
    draw();
    EXPECT_EQ(count(gva::PlaceCursorEffects), 1u);
    EXPECT_EQ(trace.of(gva::PlaceCursorEffects).at(0).arg[0], 0x28B640u);
    EXPECT_EQ(load32(kRequest), 0u);
    EXPECT_EQ(load32(0x34AFCC), 0u);
    // The first frame cleared the request, so a second one must not place the cursor effects
    // again.
    draw();
    EXPECT_EQ(count(gva::PlaceCursorEffects), 0u);
    // Render states 8 and 6 on around the sides' pass.
    std::vector<std::pair<uint32_t, uint32_t>> states;
    for (const auto& s : trace.of(gva::EngSetRenderState)) states.push_back({s.arg[0], s.arg[1]});
    EXPECT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{{8, 1}, {6, 1}, {6, 0}, {8, 0}}));
    for (uint32_t m = 0; m < 18; ++m) {
        // These two members have no object, so there is no tint to read.
        if (m == 5 || m == 9) continue;
        const GuestVa o = object_of(m) + 760;
        const std::vector<float> tint{lf(o), lf(o + 4), lf(o + 8)};
        // Slot 3 is selected and holds member 3, so that model alone gets the highlight tint; the
        // others are written as zero.
        EXPECT_EQ(tint, m == 3 ? (std::vector<float>{0.55f, 0.65f, 0.61f}) : (std::vector<float>{0, 0, 0})) << m;
    }
    EXPECT_EQ(texts.at(0), "322/110");
    // Bars of value / 10 segments: 95 -> 9, 100 -> 10, 9 -> 0, -10 -> none, 40 -> 4.
    EXPECT_EQ(count(gva::DrawScreenItemGroupAt), 23u);
    // The points line: (300 - 250) / 10 and 300 / 10.
    sum = 250;
    draw();
    EXPECT_EQ(texts.back(), "5,30");
    EXPECT_EQ(count(gva::RunScreenFrame), 0u);  // neither question open
}

// A row's text takes style 0 when it is the active one and 4 otherwise, and the quads around it
// switch along with the style.
TEST_F(TeamEditor, RowsAndTheirStyles) {
    struct Case {
        uint32_t row, question, swap;
        int name, player, number;  // styles of the three rows' texts
    };
    // An open question takes the highlight from rows 0 and 1, and an open swap takes it from row
    // 1. The number row keeps it under both, and row 5 lies outside the three text rows.
    for (const Case& c : {Case{0, 0, 0, 0, 4, 4}, Case{0, 1, 0, 4, 4, 4}, Case{1, 0, 0, 4, 0, 4}, Case{1, 1, 0, 4, 4, 4},
                          Case{1, 0, 12, 4, 4, 4}, Case{2, 1, 12, 4, 4, 0}, Case{5, 0, 0, 4, 4, 4}}) {
        store32(kRow, c.row);
        store32(kQuestion, c.question);
        store32(kSwap, c.swap);
        draw();
        // The three rows' texts at items 16, 26 and 31.
        std::vector<uint32_t> styles;
        // Looping over y outside and calls inside gives the order name, player, number, whatever
        // order the texts were drawn in.
        for (float y : {1016.0f, 1026.0f, 1031.0f})
            for (const auto& t : trace.of(gva::DrawText))
                if (t.argf(1) == y) styles.push_back(t.arg[3]);
        // Exactly one text per row is required before the three entries are indexed; a missing one
        // would shift the others.
        ASSERT_EQ(styles.size(), 3u);
        EXPECT_EQ(styles[0], static_cast<uint32_t>(c.name)) << c.row << c.question << c.swap;
        EXPECT_EQ(styles[1], static_cast<uint32_t>(c.player)) << c.row << c.question << c.swap;
        EXPECT_EQ(styles[2], static_cast<uint32_t>(c.number)) << c.row << c.question << c.swap;
        EXPECT_EQ(drew(14), c.name == 0);
        EXPECT_EQ(drew(15), c.name != 0);
        EXPECT_EQ(drew(21), c.player == 0);
        EXPECT_EQ(drew(22) && drew(23), c.player != 0);
        EXPECT_EQ(drew(27) && drew(28), c.number != 0);
    }
}

// Follows the name and arrow drawing through successive frames. The timers carry over from one
// draw to the next, so the order of the steps matters.
TEST_F(TeamEditor, TypingShowsTheCursorAndArrowsCountDown) {
    store32(kTyping, 1);
    store32(kRow, 0);
    draw();
    // While typing, a space at the end of the name is drawn as a bracket, so that "Team " becomes
    // "Team[" and the position stays visible.
    EXPECT_EQ(texts.at(2), "Team[");  // the name's last space
    EXPECT_FALSE(drew(14));
    // An empty name has no last character to replace, so the drawing must leave it empty.
    put_text(0x34AFE0, "");
    draw();
    EXPECT_EQ(texts.at(2), "");
    // The player row while typing: no arrows, quads 24 and 25.
    store32(kRow, 1);
    store32(kLeft, 2);
    draw();
    EXPECT_TRUE(drew(24) && drew(25));
    // While the name is being typed the timer stands still, so 2 is still there for the next step.
    EXPECT_EQ(load32(kLeft), 2u);
    // Not typing: quad 21 and the arrows, only the left timer counting with both set.
    store32(kTyping, 0);
    store32(kRight, 4);
    quads.clear();
    draw();
    EXPECT_TRUE(drew(21));
    EXPECT_TRUE(drew(25));
    EXPECT_FALSE(drew(24));
    // With 2 and 4 set, the left timer drops to 1 and the right one waits. Quad 24 is left out
    // while the left timer runs, and quad 25 while the right one does.
    EXPECT_EQ(load32(kLeft), 1u);
    EXPECT_EQ(load32(kRight), 4u);
    store32(kLeft, 0);
    draw();
    EXPECT_TRUE(drew(24));
    EXPECT_FALSE(drew(25));
    EXPECT_EQ(load32(kRight), 3u);
    // The number row's arrows 30 and 29.
    store32(kRow, 2);
    store32(kRight, 0);
    draw();
    EXPECT_TRUE(drew(30) && drew(29));
    // Slot 0 is selected, and its number byte was set to 200 + 0.
    EXPECT_EQ(texts.at(3), "200");
}

// Pending points come before everything else. The save, the swap and the question are all opened
// too, so a frame that went on past the notice would reach one of the calls listed at the end.
TEST_F(TeamEditor, PendingPointsShowOnlyTheNotice) {
    store32(kPending, 40);
    store32(kSaveState, 1);
    store32(kSwap, 12);
    store32(kQuestion, 1);
    draw();
    const auto box = trace.of(gva::OpenScreenDialog);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].arg[0], 0x28BBFCu);
    EXPECT_EQ(text_at(box[0].arg[1]), "4:349");  // 330 is "%d", formatted with 40 / 10
    EXPECT_EQ(box[0].arg[3], 0x8000u);
    EXPECT_EQ(count(gva::RunScreenFrame), 1u);
    for (GuestVa va : {gva::StorageScreenStep, gva::OpenScreenDialogById, gva::UpdateTimedSlots, gva::FindUnitSave, gva::StartStorageOp5})
        EXPECT_EQ(count(va), 0u);
}

// Opens the swap panel and both questions in one frame, then closes them all to show that the
// storage step comes back.
TEST_F(TeamEditor, DialogAndQuestions) {
    store32(kBusy, 4);
    store32(kSwap, 12);
    store32(kLeft, 1);
    store32(kRight, 1);
    // Each word holds its own distance from 0x28B570, 0x28B5CC for example holding 92, so a
    // coordinate taken from the wrong word gives a different number.
    for (GuestVa w : {0x28B624u, 0x28B59Cu, 0x28B57Cu, 0x28B580u, 0x28B5DCu, 0x28B5CCu}) store32(w, w - 0x28B570);
    store32(0x28B61C, 0x28B700);
    storef32(0x23122C, 80.0f);
    storef32(0x23228C, 40.0f);
    storef32(0x2311DC, 2.0f);
    storef32(0x23128C, 6.0f);
    store32(kQuestion, 1);
    store32(kSaveQuestion, 1);
    store32(0x34AEFC, 1);
    draw();
    EXPECT_EQ(count(gva::StorageScreenStep), 0u);  // busy
    const auto group = trace.of(gva::DrawScreenItemGroupAt).back();
    EXPECT_EQ(group.arg[1], 0x28B420u);
    // The panel is centred in the camera buffer: x is (640 - 40) / 2 = 300 and y is (480 - 80) / 2
    // = 200.
    EXPECT_EQ(group.argf(2), (640.0f - 40.0f) / 2.0f);
    EXPECT_EQ(group.argf(3), (480.0f - 80.0f) / 2.0f);
    EXPECT_EQ(trace.of(gva::DrawScreenItemGroup).at(0).arg[0], 0x28B700u);
    EXPECT_EQ(trace.of(gva::DrawScreenItemGroup).at(1).arg[0], 0x28B4A0u);
    EXPECT_EQ(trace.of(gva::DrawScreenItemTextAt).at(0).arg[5], 15u);
    EXPECT_EQ(trace.of(gva::DrawScreenItemTextAt).at(1).arg[5], 93u);
    // The swap word is used as a slot index, so 12 shows the name of slot 12.
    EXPECT_EQ(texts.back(), "P12");
    EXPECT_EQ(trace.of(gva::DrawScreenQuadAt).size(), 1u);
    // The swap panel follows the same timer rule as the rows: the left one counts to zero first
    // and the right one is left at 1.
    EXPECT_EQ(load32(kLeft), 0u);
    EXPECT_EQ(load32(kRight), 1u);
    const auto by_id = trace.of(gva::OpenScreenDialogById);
    ASSERT_EQ(by_id.size(), 1u);
    EXPECT_EQ(by_id[0].arg[0], 78u);
    EXPECT_EQ(by_id[0].arg[1], 326u);
    const auto save = trace.of(gva::OpenScreenDialog).at(0);
    EXPECT_EQ(save.arg[2], 1u);
    EXPECT_EQ(save.arg[3], 258u);
    // Each of the two open questions runs its own screen frame.
    EXPECT_EQ(count(gva::RunScreenFrame), 2u);
    store32(kBusy, 0);
    store32(kQuestion, 0);
    store32(kSaveQuestion, 0);
    store32(kSwap, 0);
    draw();
    EXPECT_EQ(count(gva::StorageScreenStep), 1u);
    EXPECT_EQ(count(gva::RunScreenFrame), 0u);
}

// Fixture for the save with everything in place for a start: state 1, a unit with a list, a
// matching save header and an operation that answers 1. Each test then spoils one condition.
class TeamSave : public TeamEditor {
protected:
    static constexpr GuestVa kSave = 0x5A0000;
    void SetUp() override {
        TeamEditor::SetUp();
        // The bodies for states 1..5: running, then 209, 212, 202 and the empty one.
        const GuestVa bodies[5] = {0xB6FD3, 0xB71D9, 0xB7235, 0xB728E, 0xB72EA};
        // The table is indexed by state minus one, so state 1 takes the first address and state 5
        // the last.
        for (uint32_t k = 0; k < 5; ++k) store32(0xB780A + 4 * k, bodies[k]);
        store32(kSaveState, 1);
        store32(kUnit, 1);
        store32(0x33D8E8 + 36, 1);
        store8(0x342A40, 1);
        store32(0x342A44, 77);
        // This word has to equal the one at offset 36 of the save header; a record with 2 against
        // the header's 1 fails before anything is started.
        store32(kRecord + 36, 1);
        store8(0x34AF28, 5);
        put_text(kSave, "S");
        store32(kSave + 32, 1);
        store32(kSave + 36, 1);
        saves[1] = kSave;
    }
};

// The first frame does the checks and the start together. The later cases show which of the checks
// ends in which state.
TEST_F(TeamSave, FirstFrameAndTheUnitChecks) {
    draw();
    EXPECT_EQ(load32(kBusy), 4u);
    // The countdown is set to 3600 and already loses one in the frame that starts the operation.
    EXPECT_EQ(load32(kTimeout), 3599u);
    EXPECT_EQ(load32(kStep), 1u);
    const auto start = trace.of(gva::StartStorageOp5).at(0);
    EXPECT_EQ(std::vector<uint32_t>(start.arg, start.arg + 4), (std::vector<uint32_t>{kRecord, 0x34B260, 5, 1}));
    EXPECT_EQ(trace.of(gva::FindUnitSave).at(0).arg[1], 77u);
    EXPECT_EQ(trace.of(gva::OpenScreenDialog).at(0).arg[1], 0x36CF98u);
    EXPECT_EQ(text_at(0x36CF98), "(478)");
    EXPECT_EQ(count(gva::RunScreenFrame), 1u);

    struct Case {
        const char* what;
        uint32_t list;
        std::map<uint32_t, GuestVa> found;
        uint32_t state, unit_after;
    };
    // When unit 1 lacks the save, the unit byte moves to 0 before the second search. It stays 0
    // even when that search fails as well, and an empty list ends the step before the byte is
    // touched.
    for (const Case& c : {Case{"empty list", 0, {{1, kSave}}, 4, 1}, Case{"on neither unit", 1, {}, 5, 0},
                          Case{"on the partner unit", 1, {{0, kSave}}, 1, 0}}) {
        store32(kSaveState, 1);
        store32(kBusy, 0);
        store32(kStep, 0);
        store8(0x342A40, 1);
        store32(0x33D8E8 + 36, c.list);
        saves = c.found;
        draw();
        EXPECT_EQ(load32(kSaveState), c.state) << c.what;
        EXPECT_EQ(load8(0x342A40), c.unit_after) << c.what;
        EXPECT_EQ(load32(kBusy), c.state == 1 ? 4u : 0u) << c.what;
        EXPECT_EQ(count(gva::StartStorageOp5), c.state == 1 ? 1u : 0u) << c.what;
    }
}

// Two conditions must hold together: the storage is idle, and at least 1100 ms have passed since
// the start.
TEST_F(TeamSave, TheOperationEndsWhenIdleAfter1100ms) {
    draw();  // started at 1000
    idle = 0;
    now = 1500;
    draw();
    EXPECT_EQ(load32(kSaveState), 1u);
    idle = 1;
    now = 1500;  // idle after 500 ms: still running
    draw();
    EXPECT_EQ(load32(kSaveState), 1u);
    // Three frames have run since the start, the waiting ones included, so 3600 has become 3597.
    EXPECT_EQ(load32(kTimeout), 3597u);
    // 2100 - 1000 is exactly 1100, so the limit itself is enough.
    now = 2100;
    draw();
    EXPECT_EQ(load32(kSaveState), 2u);
    EXPECT_EQ(load32(kBusy), 0u);
    const auto box = trace.of(gva::OpenScreenDialogById);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].arg[0], 479u);
    EXPECT_EQ(box[0].arg[1], 211u);
    // State 2 runs the table's body for it, a message; the saved box is not opened again.
    draw();
    EXPECT_EQ(count(gva::OpenScreenDialogById), 0u);
    // The unit is counted from one in messages, so unit 1 reads as 2.
    EXPECT_EQ(text_at(trace.of(gva::OpenScreenDialog).at(0).arg[1]), "unit 2");
}

// Four ways to fail: a result other than 11, a timeout, a refused start and a header that does not
// match. All of them end in state 3.
TEST_F(TeamSave, FailuresEndInStateThree) {
    // Another result.
    result = 4;
    draw();
    now += 1100;
    draw();
    EXPECT_EQ(load32(kSaveState), 3u);
    // 3600 frames busy.
    store32(kSaveState, 1);
    store32(kBusy, 0);
    store32(kStep, 0);
    idle = 0;
    // The clock stands still and the storage stays busy, so only the frame countdown can end this:
    // it reaches zero on the 3600th draw.
    for (int i = 0; i < 3600; ++i) draw();
    EXPECT_EQ(load32(kSaveState), 3u);
    EXPECT_EQ(load32(kBusy), 0u);
    // An operation that does not start, though the last result was a success.
    idle = 1;
    result = 11;
    for (int c = 0; c < 2; ++c) {
        store32(kSaveState, 1);
        store32(kBusy, 0);
        store32(kStep, 0);
        // In the first pass the start is tried and refused. In the second the words at offset 36
        // differ, so the start is not even tried.
        start_answer = c == 0 ? 0 : 1;
        store32(kRecord + 36, c == 0 ? 1 : 2);
        saves[1] = kSave;
        draw();
        EXPECT_EQ(load32(kSaveState), 3u) << c;
        EXPECT_EQ(count(gva::OpenScreenDialogById), 0u) << c;
        EXPECT_EQ(count(gva::StartStorageOp5), c == 0 ? 1u : 0u) << c;
    }
}

// States 3 to 5 each reach their own body. The one for state 5 opens no box but still runs the
// screen frame.
TEST_F(TeamSave, MessageBodiesThroughTheTable) {
    struct Case {
        uint32_t state;
        const char* text;
    };
    for (const Case& c : {Case{3, "again 2"}, Case{4, "Save on 2"}, Case{5, nullptr}}) {
        store32(kSaveState, c.state);
        draw();
        const auto box = trace.of(gva::OpenScreenDialog);
        ASSERT_EQ(box.size(), c.text ? 1u : 0u) << c.state;
        if (c.text) {
            EXPECT_EQ(text_at(box[0].arg[1]), c.text);
            EXPECT_EQ(box[0].arg[0], 0x600000u + 0x10 * 479);
            EXPECT_EQ(box[0].arg[3], 0x8000u);
        }
        EXPECT_EQ(count(gva::RunScreenFrame), 1u);
    }
    // Values outside 1 to 5 must not index the table. 0xFFFFFFFF covers the side below the range.
    for (uint32_t state : {6u, 0xFFFFFFFFu}) {
        store32(kSaveState, state);
        draw();
        EXPECT_EQ(count(gva::OpenScreenDialog) + count(gva::OpenScreenDialogById), 0u);
        EXPECT_EQ(count(gva::RunScreenFrame), 1u);
    }
}

// Step 0 copies the unit and value into the profile and starts the operation, step 1 waits for
// idle, and any other step does nothing. Profiles are 904 bytes apart, so argument 2 works at
// offset 1808.
TEST_F(TeamEditor, ProfileStorageStep) {
    store8(kUnit, 3);
    store32(0x34AF14, 0x1234);
    store32(kStep, 0);
    call_guest_v(gva::StepProfileStorage, {2});
    EXPECT_EQ(load8(0x342A40 + 904 * 2), 3u);
    EXPECT_EQ(load32(0x342A44 + 904 * 2), 0x1234u);
    const auto start = trace.of(gva::StartStorageOp).at(0);
    EXPECT_EQ(start.arg[0], 0x342A24u + 904 * 2);
    EXPECT_EQ(start.arg[1], 2u);
    EXPECT_EQ(load32(kStep), 1u);
    store32(kBusy, 5);
    // While the storage is working the step must leave both words alone, so that the next frame
    // asks again.
    idle = 0;
    call_guest_v(gva::StepProfileStorage, {2});
    EXPECT_EQ(load32(kBusy), 5u);
    EXPECT_EQ(load32(kStep), 1u);
    idle = 1;
    call_guest_v(gva::StepProfileStorage, {2});
    EXPECT_EQ(load32(kBusy), 0u);
    EXPECT_EQ(load32(kStep), 0u);
    store32(kStep, 7);
    trace.clear();
    call_guest_v(gva::StepProfileStorage, {2});
    EXPECT_TRUE(trace.calls().empty());
    // A second operation takes the current unit and value.
    store32(kStep, 0);
    store8(kUnit, 1);
    store32(0x34AF14, 9);
    call_guest_v(gva::StepProfileStorage, {0});
    EXPECT_EQ(load8(0x342A40), 1u);
    EXPECT_EQ(load32(0x342A44), 9u);
}
}  // namespace
