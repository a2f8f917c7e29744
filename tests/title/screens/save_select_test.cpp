// Screen 39, the save select screen, over two placed units and their save lists: the draw's
// focus repair, rows and scroll bar, the buttons, and the frame's flows and dialog phases.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/system/system_names.h"
#include "title/files/save_names.h"
#include "title/files/storage_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(PlaySfx, 0x137A0E)
GUEST_EXTERN(DrawText, 0x0E36BE)

using namespace screens::profile;
using namespace storage;
namespace dialog = screens::dialog;

namespace {
// The focus column is 0 for the units, 1 for the save list and 2 for the content lines of the
// selected save. kCounts, kFirstRows and kArrows are pairs of words: the first belongs to the save
// list, the one at +4 to the content lines. kBusy becomes 1 when creating a save starts and 2 when
// loading starts. kPhase tells which box an answer belongs to.
constexpr GuestVa kColumn = 0x36D1DC, kLine = 0x36D1D8, kCounts = 0x36D1C0, kFirstRows = 0x36D1CC, kArrows = 0x36D200,
                  kBusy = 0x36D0B4, kPhase = 0x36D0B8, kName = 0x36D1E0, kMessage = 0x36D0C0;
// When a load ends, the frame reads the first two words to choose the next screen and stores its
// number in kRequested.
constexpr GuestVa kLoadFocusColumn = 0x389BD8, kLoadContentCategory = 0x3899B0, kRequested = 0x343898;
// place_unit gives each unit 0x1000 bytes of table and 0x8000 bytes of saves, which at 0x400 a
// save is room for 32 before the next unit's saves begin. The areas for items and the free-space
// text lie inside the 0x60000 bytes that SetUp clears.
constexpr GuestVa kTables = 0x700000, kSaves = 0x710000, kItems = 0x730000, kFreeText = 0x740000;
constexpr uint32_t kSaveBytes = 0x400;

// A drawn text: its x, the text (or "#id" for a text drawn by id) and its colour.
struct Drawn {
    float x;
    std::string text;
    uint32_t colour;
    // Floats are compared exactly here. That works because each x is passed to the draw call bit
    // for bit, with no arithmetic on the way.
    bool operator==(const Drawn&) const = default;
};

// Places listings in guest memory, calls the screen's entry points through draw, button and frame,
// and records what they ask of the faked functions. The fakes read the answer members at the time
// of the call, so a test changes an answer by assigning the member between two calls.
class SaveSelect : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<Drawn> drawn;
    // Holds the last state given for an item. Reading an item that was not set yields false, so an
    // expected false does not prove that the call was made.
    std::map<uint32_t, bool> shown;
    std::vector<std::tuple<bool, std::string, uint32_t, uint32_t>> boxes;  // by id, body, flags, edit
    std::vector<uint32_t> sounds, launch;
    uint32_t count_asks = 0, step_unit = 1, load_answer = 1, create_answer = 1, free_kb = 500, run_frame = 0;
    std::map<uint32_t, GuestVa> items;
    std::unique_ptr<ScopedFake> sys_launch;

    // Guest memory holds the state of the screen, so its words are set to zero here for each test
    // to start from the same unit, column and phase.
    void SetUp() override {
        ScreenTest::SetUp();
        test_guest_clear(kUnitLists, kListBytes * 9);
        test_guest_clear(kTables, 0x60000);
        for (GuestVa w :
             {kColumn, kLine, kCounts, kCounts + 4, kFirstRows, kFirstRows + 4, kArrows, kArrows + 4, kBusy, kPhase,
              kSelectUnit, kSelectIndex, kVariantKind, kVariantStep, kVariantRequest, dialog::kState, dialog::kFlags})
            store32(w, 0);
        // These have no handler and just leave a trace. Several tests read the arguments or the
        // number of their calls back through trace.of.
        for (GuestVa va : {gva::DrawScreenSprites, gva::DrawScreenTexts, gva::DrawProfileCaptionDefault,
                           gva::DrawScreenTitle, gva::StorageScreenStep, gva::ClearAndRequestScreen,
                           gva::StartScreenItemEffect, gva::BuildScreenVariant, gva::DrawDialogNoteText})
            trace.fake(va);
        // Each id has a slot of 0x40 bytes, and ids that differ by a multiple of 256 share one.
        // Text 567 carries a %d because the screen formats a number into it.
        trace.fake(gva::GetText, 0, [] {
            const GuestVa va = 0x5F0000 + 0x40 * (stack_arg32(0) % 256);
            const uint32_t id = stack_arg32(0);
            put_text(va, "T" + std::to_string(id) + (id == 567 ? "(%d)" : ""));
            cpu.eax = va;
        });
        // The text is copied at the time of the call, so a buffer the screen fills again for the
        // next row does not change what was recorded.
        trace.fake(gva::DrawText, 0, [this] {
            drawn.push_back({f32_from_bits(stack_arg32(0)), text_at(stack_arg32(2)), stack_arg32(3)});
        });
        trace.fake(gva::DrawTextById, 0, [this] {
            drawn.push_back({f32_from_bits(stack_arg32(0)), "#" + std::to_string(stack_arg32(2)), stack_arg32(3)});
        });
        trace.fake(gva::PlaySfx, 0, [this] { sounds.push_back(stack_arg32(0)); });
        trace.fake(gva::StepStorageUnit, 0, [this] { cpu.eax = step_unit; });
        trace.fake(gva::SetScreenItemShown, 0, [this] { shown[stack_arg32(0)] = stack_arg32(1) != 0; });
        fake_screen_items(trace, items);
        // The unit is the low byte of the argument. The count comes from the placed listing even
        // when that listing is not marked as listed, which the refusal in NewSaveButton relies on.
        trace.fake(gva::CountUnitSaves, 0, [this] {
            ++count_asks;
            const int32_t n = static_cast<int32_t>(load32(unit_list(stack_arg32(0) & 0xFF) + kListCount));
            cpu.eax = n < 0 ? 0 : static_cast<uint32_t>(n);
        });
        trace.fake(gva::RunScreenFrame, 0, [this] { cpu.eax = run_frame; });
        trace.fake(gva::GetStorageUnitInfo, 0, [] {
            store32(stack_arg32(1), 4);  // four free blocks
            put_text(kFreeText, "FREE");
            cpu.eax = kFreeText;
        });
        // Just the low byte matters. The launch test expects F0 sign-extended to 0xFFFFFFF0, so
        // the other bits are filled to show that they are dropped.
        trace.fake(gva::GetStorageUnitFlag, 0, [] { cpu.eax = 0x123456F0; });
        trace.fake(gva::GetUnitFreeKB, 0, [this] { cpu.eax = free_kb; });
        trace.fake(gva::GetSaveSizeKB, 176);
        trace.fake(gva::StartLoadSaveDialog, 0, [this] { cpu.eax = load_answer; });
        trace.fake(gva::StartCreateSaveDialog, 0, [this] { cpu.eax = create_answer; });
        // Both openers take the body in argument 1, as a text address or an id, the flags in
        // argument 3 and the edit buffer in argument 5. The box is then marked open in guest
        // memory, as the following draw or frame reads its state from there.
        const auto opener = [this](bool by_id) {
            return [this, by_id] {
                boxes.emplace_back(by_id, by_id ? std::to_string(stack_arg32(1)) : text_at(stack_arg32(1)),
                                   stack_arg32(3), stack_arg32(5));
                store32(dialog::kState, dialog::kOpen);
            };
        };
        trace.fake(gva::OpenScreenDialog, 1, opener(false));
        trace.fake(gva::OpenScreenDialogById, 1, opener(true));
        // Copies the four words behind the second argument, since that block may not outlive the
        // call. Unlike a real launch this one returns, taking its two arguments off the stack with
        // ret(8), so the code after the call runs too.
        sys_launch = std::make_unique<ScopedFake>(gva::SysLaunch, [this] {
            launch = {stack_arg32(0), load32(stack_arg32(1)), load32(stack_arg32(1) + 4), load32(stack_arg32(1) + 8),
                      load32(stack_arg32(1) + 12)};
            answer_eax(0);
            ret(8);
        });
        // Each format has a separator of its own, so the result shows which one was used:
        // "I/T543", "FREE+T564" and "T353&T355".
        put_text(0x2B3D1C, "%s/%s");
        put_text(0x2B3D14, "I");
        put_text(0x2B3D24, "%s+%s");
        put_text(0x2B3D2C, "%s&%s");
        put_text(0x2B3D34, "ASAVE");
        // The two ends of the scroll bar's travel, 100.3 apart. The ScrollBar test works out its
        // positions from the same numbers.
        guest_store<float>(0x2B3CE8, 10.0f);
        guest_store<float>(0x2B3CEC, 110.3f);
        guest_store<float>(screens::kMirroredBelow, 0.0f);
        // Nine rows are visible in each column. Save rows use the keys from 0xA00 at x 100 and
        // content rows those from 0xA01 at x 200, so the x alone tells rows_of which column a text
        // belongs to.
        for (uint32_t r = 0; r < 9; ++r) {
            item(0xA00 + 16 * r, 100.0f, static_cast<float>(r));
            item(0xA01 + 16 * r, 200.0f, static_cast<float>(r));
        }
    }
    // The address comes from the size of the map before the insertion, so add a key once: a
    // repeated key leaves the size as it is, and the next new key would get the same address.
    void item(uint32_t key, float x, float y) {
        const GuestVa va = kItems + 0x20 * static_cast<uint32_t>(items.size());
        guest_store<float>(va + 8, x);
        guest_store<float>(va + 12, y);
        items[key] = va;
    }
    // Unit u listed with saves named by `names` ("" an unreadable one); their part entries named
    // by `lines` (the content lines of each save).
    static void place_unit(uint32_t u, const std::vector<std::string>& names, uint32_t lines = 0) {
        const GuestVa list = unit_list(u), table = kTables + 0x1000 * u;
        store32(list + kListPresent, 1);
        store32(list + kListSettled, 1);
        store32(list + kListListed, 1);
        store32(list + kListCount, static_cast<uint32_t>(names.size()));
        store32(list + kListTable, table);
        for (uint32_t i = 0; i < names.size(); ++i) {
            // The table entry holds the listed name, such as "L1", and points to the header that
            // starts with the save's own name. A row therefore shows by its text which of the two
            // it was drawn from.
            const GuestVa s = kSaves + 0x8000 * u + kSaveBytes * i, e = table + saves::kListEntryBytes * i;
            test_guest_clear(s, kSaveBytes);
            put_text(e, "L" + std::to_string(i));
            store32(e + saves::kEntryHeader, s);
            put_text(s, names[i]);
            // A save counts as readable when its listing is usable, its key is not zero, its load
            // state is 1 and its name is not empty. The key and the load state are always set
            // here, which leaves the name to decide.
            store32(s + kHdrKey, 10 + i);
            store32(s + kHdrLoadState, 1);
            for (uint32_t k = 0; k < lines && k < 12; ++k) put_text(header_slot(s, 4 + k), "c" + std::to_string(k));
        }
    }
    // Drops the texts of the previous drawing first, so the rows a test compares come from one
    // call.
    std::vector<Drawn> draw() {
        drawn.clear();
        EXPECT_EQ(call_guest(gva::SaveSelectDraw, {}), 1u);
        return drawn;
    }
    std::vector<Drawn> rows_of(float x) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.x == x) out.push_back(d);
        return out;
    }
    uint32_t button(uint32_t code, uint32_t pad = 1) { return call_guest(gva::SaveSelectButton, {code, pad}); }
    void frame() { EXPECT_EQ(call_guest(gva::SaveSelectFrame, {}), 1u); }
};

TEST_F(SaveSelect, SetupClearsTheScreensWords) {
    for (GuestVa w : {kSelectUnit, kSelectIndex, kPhase, kBusy, kFirstRows, kCounts + 4, kArrows + 4, kVariantKind})
        store32(w, 5);
    store32(kLine, 6);
    EXPECT_EQ(call_guest(gva::SaveSelectSetup, {}), 1u);
    EXPECT_EQ(load32(kColumn), 1u);
    for (GuestVa w : {kSelectUnit, kSelectIndex, kPhase, kBusy, kFirstRows, kCounts + 4, kArrows + 4, kVariantKind})
        EXPECT_EQ(load32(w), 0u) << std::hex << w;
    // The selected line is the one word set up here that the setup leaves alone. The draw puts it
    // back to 0 when it finds the unit unlisted.
    EXPECT_EQ(load32(kLine), 6u);
    EXPECT_EQ(load32(screens::kCurrentItems), 0x27A030u);
    EXPECT_EQ(load32(screens::kCurrentKeyPairs), 0x27AC80u);
    // The entries are 12 bytes long, so 36 and 48 are entries 3 and 4. The word at +8 is the one
    // the button tests find set to 2 on the entry they used.
    EXPECT_EQ(load16(0x34A800 + 36 + 10), 102u);
    EXPECT_EQ(load16(0x34A800 + 36 + 8), 2u);
    EXPECT_EQ(load16(0x34A800 + 48 + 10), 106u);
}

// Rows: the selected readable save in colour 5 with its content lines beneath, the others in 0,
// unreadable ones in 2 with their listed name; the count asked again for every row.
TEST_F(SaveSelect, DrawsTheSaveListAndTheSelectedSavesLines) {
    place_unit(0, {"S0", "", "S2"}, 3);
    store32(kColumn, 2);
    store32(kLine, 1);
    store32(kSelectIndex, 2);
    draw();
    EXPECT_EQ(rows_of(100.0f), (std::vector<Drawn>{{100.0f, "S0", 0}, {100.0f, "L1", 2}, {100.0f, "S2", 5}}));
    EXPECT_EQ(rows_of(200.0f), (std::vector<Drawn>{{200.0f, "c0", 0}, {200.0f, "c1", 5}, {200.0f, "c2", 0}}));
    EXPECT_GE(count_asks, 4u);

    // Focus on the save list: no line highlighted; a first row past the top.
    store32(kColumn, 1);
    store32(kFirstRows, 1);
    draw();
    EXPECT_EQ(rows_of(100.0f), (std::vector<Drawn>{{100.0f, "L1", 2}, {100.0f, "S2", 5}}));
    EXPECT_EQ(rows_of(200.0f).at(1).colour, 0u);
    // The selected save not readable: no content rows.
    store32(kSelectIndex, 1);
    store32(kFirstRows, 0);
    draw();
    EXPECT_TRUE(rows_of(200.0f).empty());
    // A listing whose table is gone: every row by text 343.
    store32(unit_list(0) + kListTable, 0);
    // The count still says three, so three rows are drawn without any entry to read. The selected
    // row gets colour 2 like the others.
    draw();
    EXPECT_EQ(rows_of(100.0f), (std::vector<Drawn>(3, Drawn{100.0f, "#343", 2})));
}

TEST_F(SaveSelect, DrawRepairsTheFocus) {
    place_unit(0, {"S0", ""});
    // This is -2 as a signed number, a first row above the top, which the draw has to raise to 0.
    store32(kFirstRows, 0xFFFFFFFE);
    store32(kColumn, 2);
    store32(kSelectIndex, 1);
    draw();
    EXPECT_EQ(load32(kColumn), 1u) << "an unreadable save pulls the focus back to the list";
    EXPECT_EQ(load32(kFirstRows), 0u);
    store32(unit_list(0) + kListListed, 0);
    store32(kLine, 4);
    draw();
    EXPECT_EQ(load32(kColumn), 0u) << "an unlisted unit forces column 0";
    EXPECT_EQ(load32(kLine), 0u);
    draw();
    EXPECT_EQ(load32(kColumn), 0u) << "column 0 made 1 first, then 0 again";
}

// A unit that goes: the next unit (above 1 gives 0), the box closed, the selection reset.
TEST_F(SaveSelect, DrawSwitchesFromAUnitThatWent) {
    // Unit 0 is selected but not present, so the first draw has to ask for another unit and gets
    // 1.
    place_unit(1, {"S0"});
    store32(kColumn, 2);
    store32(kSelectIndex, 3);
    store32(kLine, 2);
    store32(dialog::kState, dialog::kOpen);
    draw();
    EXPECT_EQ(load32(kSelectUnit), 1u);
    EXPECT_EQ(load32(dialog::kState), 0u);
    EXPECT_EQ(load32(kSelectIndex), 0u);
    EXPECT_EQ(trace.of(gva::StepStorageUnit).at(0).arg[0], 0xFFFFFFFFu);
    store32(unit_list(1) + kListPresent, 0);
    // The screen has units 0 and 1 only, so an answer of 5 must end as unit 0 and not be stored as
    // it is.
    step_unit = 5;
    draw();
    EXPECT_EQ(load32(kSelectUnit), 0u);
    // While a flow runs the units are not watched.
    store32(kBusy, 2);
    // Had the draw asked for a unit in spite of the flow, this answer would show up as the
    // selected unit.
    step_unit = 1;
    draw();
    EXPECT_EQ(load32(kSelectUnit), 0u);
}

TEST_F(SaveSelect, ScrollBar) {
    for (const uint32_t key : {0x74u, 0x75u}) item(key, 0, -5.0f);
    struct Case {
        uint32_t count, first, column, arrow;
    };
    for (const Case& c : {Case{9, 0, 2, 0}, Case{20, 3, 2, 1}, Case{20, 3, 1, 2}, Case{12, 0, 2, 2}}) {
        SCOPED_TRACE(c.count * 100 + c.column * 10 + c.arrow);
        store32(kCounts + 4, c.count);
        store32(kFirstRows + 4, c.first);
        // Keeps the selected line inside the visible rows. Otherwise the update would move the
        // first row before it works out the position.
        store32(kLine, c.first);
        store32(kColumn, c.column);
        store32(kArrows + 4, c.arrow);
        call_guest_v(gva::UpdateSaveContentScroll, {});
        // Nine lines fit without scrolling, so the bar appears from the tenth.
        const bool focused = c.column == 2, visible = c.count >= 10;
        EXPECT_EQ(shown[0x71], focused);
        EXPECT_EQ(shown[0x70], !focused);
        // Mark 1 is left by a step up and mark 2 by a step down, and each hides one of the two
        // arrow items while the column has the focus.
        EXPECT_EQ(shown[0x73], focused && c.arrow != 1);
        EXPECT_EQ(shown[0x72], focused && c.arrow != 2);
        EXPECT_EQ(shown[0x74], focused && visible);
        EXPECT_EQ(shown[0x75], !focused && visible);
        if (visible) {
            // Twenty lines have 20 - 9 = 11 first rows below the top, so a step is 100.3 / 11,
            // about 9.12, and first row 3 lies near 37.35. The comparison is exact, so the
            // division must stay ahead of the multiplication as in the screen's code.
            const float step = (110.3f - 10.0f) / static_cast<float>(c.count - 9);
            const float pos = 10.0f + static_cast<float>(c.first) * step;
            EXPECT_EQ(guest_load<float>(items[0x74] + 12), pos);
            EXPECT_EQ(guest_load<float>(items[0x75] + 12), pos);
        }
    }
    // The selected line kept among the nine rows shown.
    store32(kFirstRows + 4, 2);
    store32(kLine, 1);
    call_guest_v(gva::UpdateSaveContentScroll, {});
    EXPECT_EQ(load32(kFirstRows + 4), 1u);
    store32(kLine, 12);
    call_guest_v(gva::UpdateSaveContentScroll, {});
    EXPECT_EQ(load32(kFirstRows + 4), 4u);
}

TEST_F(SaveSelect, DrawClosesBoxesOfAnUnreadyUnitAndShowsTheHelpLine) {
    place_unit(0, {"S0"});
    // Result 7 marks a failed listing, which makes the unit not ready although it is still
    // present.
    store32(unit_list(0) + kListResult, 7);
    store32(dialog::kState, dialog::kOpen);
    draw();
    EXPECT_EQ(load32(dialog::kState), 0u);
    store32(unit_list(0) + kListResult, 0);
    run_frame = 1;
    store32(dialog::kFlags, 0x4004);
    // The trace adds up over both draws, so phase 1, which must show no note, has to come before
    // phase 0.
    for (const uint32_t phase : {1u, 0u}) {
        store32(kPhase, phase);
        draw();
        EXPECT_EQ(trace.of(gva::DrawDialogNoteText).size(), phase == 0 ? 1u : 0u);
    }
    EXPECT_EQ(text_at(0x36CE70), "T353&T355");
    EXPECT_EQ(trace.of(gva::DrawDialogNoteText)[0].arg[1], 7u);
    // The headers and the information lines.
    items[17] = kItems + 0x1000;
    // These addresses lie past the slots item() has handed out and hold zeros, which is why the
    // texts below are expected at x 0.
    items[19] = kItems + 0x1020;
    items[20] = kItems + 0x1040;
    draw();
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), Drawn{0, "#416", 7}), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), Drawn{0, "I/T543", 5}), drawn.end());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), Drawn{0, "FREE+T564", 0}), drawn.end());
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).back().arg[0], 53u);
}

TEST_F(SaveSelect, NewSaveButton) {
    // Space first: below one save's need the space question, whatever the count.
    place_unit(0, std::vector<std::string>(9, "X"));
    // One less than the 176 KB a save needs. The nine placed saves would be refused too, so
    // getting the space question proves which test comes first.
    free_kb = 175;
    EXPECT_EQ(button(4), 1u);
    EXPECT_EQ(load32(kPhase), 4u);
    EXPECT_EQ(std::get<1>(boxes.back()), "T566");
    EXPECT_EQ(std::get<2>(boxes.back()), 2u);
    EXPECT_EQ(sounds.back(), 5174u);
    EXPECT_EQ(load16(0x34A800 + 12 * 11 + 8), 2u);
    const GuestCall effect = trace.of(gva::StartScreenItemEffect).back();
    EXPECT_EQ(effect.arg[0], 11u);
    EXPECT_EQ(effect.argf(1), -130.0f);
    EXPECT_EQ(effect.argf(2), 26.0f);
    // Nine saves: refused.
    free_kb = 0xFFFFFFFF;  // -1: signed, still below; a listing must be present for the test
    // With the unit unlisted the space test is passed over, although -1 is below 176. The nine
    // saves are still counted, and text 441 refuses the new one.
    store32(unit_list(0) + kListListed, 0);
    button(4);
    EXPECT_EQ(load32(kPhase), 1u);
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("441"), 0x101u, 0u));
    // Fewer: the name entry with the first free default name.
    free_kb = 176;
    // The first letter of the default name is raised until no save has that name. A is taken, B is
    // taken by "bsave" since case is ignored, and C is free even though D is not.
    place_unit(0, {"ASAVE", "bsave", "DSAVE"});
    store32(kColumn, 2);
    button(4);
    EXPECT_EQ(load32(kPhase), 0u);
    EXPECT_EQ(text_at(kName), "CSAVE");
    EXPECT_EQ(load32(kColumn), 0u);
    EXPECT_EQ(boxes.back(), std::make_tuple(false, std::string("T443"), 0x4004u, kName));
    std::vector<std::string> all;
    for (char c = 'A'; c <= 'Z'; ++c) all.push_back(std::string(1, c) + "SAVE");
    all.resize(8);
    place_unit(0, all);
    button(4);
    EXPECT_EQ(text_at(kName), "ISAVE");
    put_text(0x2B3D34, "ZSAVE");
    place_unit(0, {"ZSAVE"});
    button(4);
    EXPECT_EQ(text_at(kName), "ZSAVE") << "the raise stops at Z";
}

TEST_F(SaveSelect, BackAcceptAndBusy) {
    place_unit(0, {"S0"});
    store32(kBusy, 1);
    // Code 0x41 joins two bits that the screen otherwise accepts on their own, yet while busy it
    // is answered with 1 and nothing else happens.
    EXPECT_EQ(button(0x41), 1u);
    EXPECT_TRUE(sounds.empty()) << "busy consumes everything";
    store32(kBusy, 0);
    button(0x80);
    EXPECT_EQ(sounds.back(), 5178u);
    EXPECT_EQ(trace.of(gva::ClearAndRequestScreen).back().arg[0], 38u);
    EXPECT_EQ(load16(0x34A800 + 12 + 8), 2u);
    store32(kColumn, 0);
    // Accept on the unit column only gives the refusal sound, as no save is chosen there.
    button(0x40);
    EXPECT_EQ(sounds.back(), 5180u);
    EXPECT_TRUE(trace.of(gva::StartLoadSaveDialog).empty());
    store32(kColumn, 1);
    load_answer = 0;
    button(0x01);
    EXPECT_EQ(load32(kBusy), 0u);
    EXPECT_EQ(load16(0x34A800 + 8), 2u) << "entry 0 marked, started or not";
    load_answer = 1;
    button(0x01);
    const GuestCall load = trace.of(gva::StartLoadSaveDialog).back();
    // 0xBF800000 is -1.0 as float bits.
    EXPECT_EQ(std::vector<uint32_t>(load.arg, load.arg + 7),
              (std::vector<uint32_t>{0, 0, 0, 0xBF800000, 0xBF800000, 0, 1}));
    EXPECT_EQ(load32(kBusy), 2u);
    EXPECT_EQ(sounds.back(), 5172u);
    EXPECT_EQ(trace.of(gva::ClearAndRequestScreen).back().arg[0], 0xFFFFFFFFu);
    EXPECT_EQ(load32(dialog::kLastButtonPad), 1u);
}

TEST_F(SaveSelect, StepsWithinAndBetweenColumns) {
    place_unit(0, {"S0", "", "S2", ""}, 4);
    // The repeat counts are one word per pad, and button() sends pad 1 unless told otherwise.
    const GuestVa repeat = dialog::kKeyRepeat + 4;
    // Column 0: units 0 and 1.
    button(0x2000);
    EXPECT_EQ(load32(kSelectUnit), 1u);
    button(0x2000);
    EXPECT_EQ(load32(kSelectUnit), 1u);
    sounds.clear();
    button(0x1000);
    EXPECT_EQ(load32(kSelectUnit), 0u);
    EXPECT_EQ(sounds.size(), 1u);
    // Column 1: the next readable save; a step towards nothing readable still sounds.
    store32(kColumn, 1);
    button(0x2000);
    EXPECT_EQ(load32(kSelectIndex), 2u);
    EXPECT_EQ(load32(kArrows), 2u);
    sounds.clear();
    // The index could move on to 3, so the sound plays, but save 3 is unreadable and the search
    // ends back at 2. At index 0 a step up is clamped before any search and stays silent.
    button(0x2000);
    EXPECT_EQ(load32(kSelectIndex), 2u);
    EXPECT_EQ(sounds.size(), 1u);
    button(0x1000);
    EXPECT_EQ(load32(kSelectIndex), 0u);
    EXPECT_EQ(load32(kArrows), 1u);
    sounds.clear();
    button(0x1000);
    EXPECT_TRUE(sounds.empty()) << "clamped at 0: nothing moved";
    // Column 2: lines clamped, the repeat count halved.
    store32(kColumn, 2);
    // Halving rounds towards zero, so -7 becomes -3. An arithmetic shift would give -4 and fail
    // the check below.
    store32(repeat, 0xFFFFFFF9);  // -7
    button(0x2000);
    EXPECT_EQ(load32(kLine), 1u);
    EXPECT_EQ(load32(kArrows + 4), 2u);
    EXPECT_EQ(static_cast<int32_t>(load32(repeat)), -3);
    store32(kLine, 3);
    sounds.clear();
    button(0x2000);
    EXPECT_EQ(load32(kLine), 3u);
    EXPECT_TRUE(sounds.empty());
    // Left and right: never column 0; the repeat count set when allowed.
    store32(kColumn, 1);
    store32(repeat, 0);
    // Left on column 1 stays there, but it still counts as allowed and sets the repeat count to
    // 25. A refused move leaves the count at 0, which is how the cases below tell the two apart.
    button(0x400);
    EXPECT_EQ(load32(kColumn), 1u);
    EXPECT_EQ(load32(repeat), 25u);
    store32(kSelectIndex, 1);
    store32(repeat, 0);
    button(0x800);
    EXPECT_EQ(load32(kColumn), 1u) << "an unreadable save is not entered";
    EXPECT_EQ(load32(repeat), 0u);
    store32(kSelectIndex, 0);
    button(0x800);
    EXPECT_EQ(load32(kColumn), 2u);
    store32(unit_list(0) + kListListed, 0);
    store32(kColumn, 2);
    store32(repeat, 0);
    button(0x400);
    EXPECT_EQ(load32(kColumn), 2u) << "column 1 needs a listed unit";
    EXPECT_EQ(load32(repeat), 0u);
    // The pad state clears the arrow marks once the last button's pad lets go.
    store32(kArrows, 1);
    store32(kArrows + 4, 2);
    store32(repeat, 0xFFFFFFFF);
    // The third argument is the pad. The marks go only when it is the pad of the last button, here
    // 1, and its first argument is 0.
    EXPECT_EQ(call_guest(gva::SaveSelectPadState, {0, 0, 0}), 1u);
    EXPECT_EQ(load32(kArrows), 1u) << "another pad";
    EXPECT_EQ(call_guest(gva::SaveSelectPadState, {0x10, 0, 1}), 1u);
    EXPECT_EQ(load32(kArrows), 1u) << "still held";
    call_guest(gva::SaveSelectPadState, {0, 0, 1});
    EXPECT_EQ(load32(kArrows), 0u);
    EXPECT_EQ(load32(kArrows + 4), 0u);
}

// The flows end: the load's next screen through the placed table, or 6.
TEST_F(SaveSelect, FrameEndsTheFlows) {
    constexpr GuestVa kTable = 0x0F6837;
    const GuestVa cases[4] = {0x0F6434, 0x0F6440, 0x0F644C, 0x0F6458};
    // With the order reversed, category 0 goes through the last address and 3 through the first.
    // The expected screens come out right only if the table in memory is really read.
    for (uint32_t i = 0; i < 4; ++i) store32(kTable + 4 * i, cases[3 - i]);  // reversed
    place_unit(0, {"S0"});
    struct Case {
        uint32_t focus, category, screen;
    };
    // Focus 1 leads to screen 6 whatever the category, and so do categories outside 0 to 3, with 4
    // and -1 trying both sides of the range.
    for (const Case& c :
         {Case{2, 0, 28}, Case{0, 3, 8}, Case{2, 1, 21}, Case{1, 0, 6}, Case{2, 4, 6}, Case{2, 0xFFFFFFFF, 6}}) {
        store32(kBusy, 2);
        store32(kVariantKind, 0);
        store32(kLoadFocusColumn, c.focus);
        store32(kLoadContentCategory, c.category);
        store32(kRequested, 0xEE);
        frame();
        EXPECT_EQ(load32(kRequested), c.screen) << c.focus << " " << c.category;
        EXPECT_EQ(load32(kBusy), 0u);
    }
    EXPECT_EQ(load32(kCounts), 1u);
    // Running, then closed on step 99 and above with the box accepted.
    for (const uint32_t busy : {1u, 2u}) {
        // Three frames finish a flow. At step 98 the variant is just built, at 99 it is closed
        // together with the accepted box, and the next frame finds no variant running and clears
        // the busy word.
        store32(kBusy, busy);
        store32(kVariantKind, busy);
        store32(kVariantStep, 98);
        store32(dialog::kState, dialog::kAccepted);
        const size_t built = trace.of(gva::BuildScreenVariant).size();
        frame();
        EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), built + 1);
        store32(kVariantStep, 99);
        store32(0x28B398, 0);
        frame();
        EXPECT_EQ(load32(kVariantKind), 0u);
        EXPECT_EQ(load32(dialog::kState), 0u);
        // Only the load, busy 2, leaves 39 here, the number of this very screen.
        EXPECT_EQ(load32(0x28B398), busy == 2 ? 39u : 0u);
        frame();
        EXPECT_EQ(load32(kBusy), 0u);
    }
}

TEST_F(SaveSelect, FrameAnswersTheDialogPhases) {
    place_unit(0, {"S0"});
    // Puts a box in the given phase with its outcome already set and runs one frame. State 2 is a
    // box still open, 3 an accepted one and 4 one left by back.
    const auto answer = [&](uint32_t phase, uint32_t state, uint32_t value) {
        store32(kPhase, phase);
        store32(dialog::kState, state);
        store32(dialog::kValue0, value);
        frame();
    };
    // Name entry: accepted and taken, then the entry again with the same name; accepted and free.
    create_answer = 0;
    store32(dialog::kEditText, kName);
    answer(0, 3, 0);
    EXPECT_EQ(load32(kPhase), 2u);
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("442"), 0x111u, 0u));
    EXPECT_EQ(trace.of(gva::StartCreateSaveDialog).back().arg[1], kName);
    // Once the notice about the taken name is accepted, the entry opens again on the same buffer,
    // so the typed name is kept. Its flags are 0x4104 here against 0x4004 for a first entry.
    answer(2, 3, 0);
    EXPECT_EQ(load32(kPhase), 0u);
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("443"), 0x4104u, kName));
    create_answer = 1;
    answer(0, 3, 0);
    EXPECT_EQ(load32(kBusy), 1u);
    EXPECT_EQ(sounds.back(), 5172u);
    store32(kBusy, 0);
    answer(0, 4, 0);
    EXPECT_EQ(load32(dialog::kState), 0u);
    // The two calls are those of the taken and the free name. Leaving the entry by back adds none.
    EXPECT_EQ(trace.of(gva::StartCreateSaveDialog).size(), 2u);
    answer(0, 2, 0);
    EXPECT_EQ(load32(dialog::kState), 2u) << "an open box waits";
    // Space: the value decides, also on back.
    answer(4, 4, 1);
    // Back with value 1 goes on to the next question, while accept with value 0 closes the box.
    // The chosen value counts, not the button.
    EXPECT_EQ(load32(kPhase), 41u);
    EXPECT_EQ(std::get<1>(boxes.back()), "T505");
    answer(4, 3, 0);
    EXPECT_EQ(load32(dialog::kState), 0u);
    answer(41, 4, 1);
    EXPECT_EQ(load32(kPhase), 411u);
    EXPECT_EQ(text_at(kMessage), "T567(7)");
    EXPECT_EQ(std::get<2>(boxes.back()), 1u);
    answer(411, 3, 0);
    // The first number is the call's first argument and the rest are the four words of its block.
    // The 7 is the same number the message just showed.
    EXPECT_EQ(launch, (std::vector<uint32_t>{0, 2, 0, 0xFFFFFFF0, 7}));
    // The launch came back: the box closed, the name entry's phase again.
    EXPECT_EQ(load32(dialog::kState), 0u);
    EXPECT_EQ(load32(kPhase), 0u);
    launch.clear();
    // Runs one more frame to prove that the closed box and the reset phase keep the launch from
    // being repeated.
    frame();
    EXPECT_TRUE(launch.empty());
}
}  // namespace
