// Screen 29, the cup's entries: the fresh cup of its set-up, the rows' items and texts, every
// button's rule (the teams of other entries skipped), the cup's creation and the dialog phases
// through the placed table, over fakes of the choice lists, the dialog and the drawing.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/files/storage_names.h"
#include "title/match/scene_models/scene_models_names.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

// The tests write guest memory (entries, cursor row, marks, phase, dialog state), call one guest
// function through call_guest, then check the memory it left and the calls that reached the fakes.
// The fixture's set-up installs those fakes with distinct, predictable answers, so an address, a
// position or a drawn text shows where it came from. State carries over from step to step inside a
// test: a button press through the helper clears the recorded calls first, but frame and draw
// calls add to them until the test clears the trace itself. Several later steps rely on values
// left by earlier ones, so their order matters.
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(GetChoiceCount, 0x15B9A0)
GUEST_EXTERN(TeamIdOfChoice, 0x15B9E1)
GUEST_EXTERN(ChoiceNameText, 0x15BA61)
GUEST_EXTERN(StartKnockoutTournament, 0x15BBE4)
GUEST_EXTERN(PlaySfx, 0x137A0E)

using namespace screens;
using namespace screens::cup;

namespace {
// The table holds one 4-byte code address per phase, starting at phase 1: phase 1 reads offset 0
// and phase 5 reads offset 16.
constexpr GuestVa kPhaseVa = kEntriesPhase, kPhaseTable = 0x0FD51F;
// The scratch regions must not overlap. The highest text slot starts at 0x100 + 0x40 * 99 + 0x20 =
// 0x19E0, below the team names at 0x3000, whose 16 slots of 16 bytes end at 0x3100, below the
// items at 0x4000.
constexpr GuestVa kTexts = kScreenScratch + 0x100, kItemsVa = kScreenScratch + 0x4000;
constexpr GuestVa kTeamNames = kScreenScratch + 0x3000;
// Float arguments compared as raw 32-bit patterns: 0x432A0000 is 170.0f and 0xBF800000 is -1.0f.
constexpr uint32_t kWidth = 0x432A0000, kMinusOne = 0xBF800000;
constexpr uint32_t kNone = 0xFFFFFFFF;

// Gives a text id a 64-byte slot, 32 bytes for each of the forms 0 and 1. Ids with the same last
// two digits share a slot (53 and 353, for example), so the ids given a text in the set-up must
// differ there: 459, 464, 463, 322, 353 and 355 use slots 59, 64, 63, 22, 53 and 55.
GuestVa text(uint32_t id, uint32_t form) { return kTexts + 0x40 * (id % 100) + 0x20 * form; }
GuestVa item(uint32_t key) { return kItemsVa + kItemBytes * key; }

class CupEntries : public ScreenTest {
protected:
    // The fakes capture the fixture and read the fields below at call time, so a test can change
    // an answer after the set-up and the next guest call sees it.
    CallTrace trace;
    uint32_t choices = 8;        // every list's count
    uint32_t load_started = 1;   // StartLoadSaveDialog's answer
    uint32_t step_after = 0;     // the variant step BuildScreenVariant leaves
    uint32_t run_frame = 0;      // RunScreenFrame's answer

    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::GetText, 0, [] { cpu.eax = text(stack_arg32(0), stack_arg32(1)); });
        trace.fake(gva::GetTextForm0, 0, [] { cpu.eax = text(stack_arg32(0), 0); });
        trace.fake(gva::GetScreenItem, 0, [] { cpu.eax = item(stack_arg32(0)); });
        trace.fake(gva::GetChoiceCount, 0, [this] { cpu.eax = choices; });
        // Every list holds teams 100, 101, ... in choice order, so entries can clash.
        trace.fake(gva::TeamIdOfChoice, 0, [] { cpu.eax = 100 + stack_arg32(0); });
        // The name depends on the choice alone, not on the list asked for: choice 2 is "T2" in
        // each of them. Names exist for choices 0 to 15, so a larger count would need more slots.
        trace.fake(gva::ChoiceNameText, 0, [] { cpu.eax = kTeamNames + 16 * stack_arg32(0); });
        trace.fake(gva::StartLoadSaveDialog, 0, [this] { cpu.eax = load_started; });
        // Stands in for one frame of a running load by writing the step itself. The guest code
        // reads that step afterwards to learn whether the load has ended.
        trace.fake(gva::BuildScreenVariant, 0, [this] { store32(kVariantStep, step_after); });
        trace.fake(gva::RunScreenFrame, 0, [this] { cpu.eax = run_frame; });
        // The text is copied while the call is running, because a pointer read after the guest
        // function returns would show whatever its buffer holds by then.
        trace.fake(gva::DrawText, 0, [this] {
            GuestCall c{gva::DrawText, {}};
            for (unsigned n = 0; n < 8; ++n) c.arg[n] = stack_arg32(n);
            drawn.push_back({c, text_at(c.arg[2])});
        });
        // These calls are recorded and have no effect. Dialog openers therefore leave the dialog's
        // state as the test set it, which several frame tests depend on.
        for (const GuestVa va :
             {gva::SetScreenItemShown, gva::StartKnockoutTournament, gva::SetSceneModelVisible,
              gva::PlaySfx, gva::RequestScreen, gva::OpenScreenDialogById, gva::StorageScreenStep,
              gva::ResetProfileAndPage, gva::ResetSceneModelsAndCamera, gva::ShowSceneModelAt,
              gva::ApplyTeamToSceneModel, gva::DrawScreenSprites, gva::DrawScreenTexts, gva::DrawProfileCaptionDefault,
              gva::DrawScreenScene, gva::DrawDialogNoteText, gva::DrawScreenTitle})
            trace.fake(va, 0);
        // Each item gets a position of its own, x = key and y = 1000 + key, so a drawn text can be
        // traced back to its item: item 0x37 lies at 55, 1055.
        for (uint32_t key = 0; key < 0x100; ++key) write_item(item(key), {kShown, 0, float(key), 1000.0f + key});
        for (uint32_t v = 0; v < 16; ++v) put_text(kTeamNames + 16 * v, "T" + std::to_string(v));
        // The sizes for settings 0, 1 and 2 become 16, 8 and 4.
        for (uint32_t s = 0; s < 3; ++s) store32(cup_size(s), 16u >> s);
        guest_store<float>(0x232544, 60.0f);
        // The formats show which one was used (they lie 4 or 8 bytes apart).
        const std::pair<GuestVa, const char*> formats[] = {
            {0x2B3F48, "c%s"}, {0x2B3F4C, "s%s"}, {0x2B3F50, "C%s"}, {0x2B3F54, "S%s"}, {0x2B3F60, "p%s%d"},
            {0x2B3F68, "t%s"}, {0x2B3F6C, "P%s%d"}, {0x2B3F74, "T%s"}, {0x2B3F78, "%d"}, {0x2B3F7C, "%dt"},
            {0x2B3F80, "[%s"}, {0x2B3F84, "%s/%s"}, {0x2B3F8C, "Nobody"}};
        // Each replacement with its terminating zero must fit the gap to the next format: "p%s%d"
        // takes 6 of 8 bytes, while "c%s" fills its 4 exactly. One more character there would run
        // into its neighbour.
        for (const auto& [va, f] : formats) put_text(va, f);
        // The texts name their own id, so a result such as "cx459" proves both the format and the
        // text used. Only form 0 is filled.
        for (const uint32_t id : {459u, 464u, 463u, 322u, 353u, 355u}) put_text(text(id, 0), "x" + std::to_string(id));
        // The phase table in case order.
        for (uint32_t p = 0; p < 5; ++p) store32(kPhaseTable + 4 * p, gva::ModeTwoEntriesFrame + 0x20 + 8 * p);
    }

    // Entries 0..n-1 holding the given choices (team 100 + choice).
    static void entries(std::initializer_list<uint32_t> held) {
        store32(kEntryCount, static_cast<uint32_t>(held.size()));
        uint32_t k = 0;
        for (const uint32_t c : held) {
            store32(entry(k) + kEntryChoice, c);
            store32(entry(k) + kEntryTeam, 100 + c);
            put_text(entry(k) + kEntryName, "E" + std::to_string(k));
            store32(entry(k) + kEntryKey, 0x50 + k);
            ++k;
        }
    }
    // Every DrawText call with its text as it stood during the call.
    struct Drawn {
        GuestCall call;
        std::string text;
    };
    std::vector<Drawn> drawn;
    std::vector<Drawn> draws() const { return drawn; }
    // The DrawText call at item `key` (by its x).
    Drawn draw_at(uint32_t key) const {
        for (const Drawn& d : drawn)
            if (d.call.argf(0) == float(key) && d.call.argf(1) == 1000.0f + key) return d;
        ADD_FAILURE() << "nothing drawn at item " << key;
        return {};
    }
    // Keeps the last value given to each item, which is what the player would see. Reading it with
    // at() also proves the item was set at all, since a missing key throws.
    std::map<uint32_t, uint32_t> shown() const {
        std::map<uint32_t, uint32_t> out;
        for (const GuestCall& c : trace.of(gva::SetScreenItemShown)) out[c.arg[0]] = c.arg[1];
        return out;
    }
    // Clears both records first, so the expectations after a press concern that press alone.
    uint32_t button(uint32_t code, uint32_t pad = 1) {
        trace.clear();
        drawn.clear();
        return call_guest(gva::ModeTwoEntriesButton, {code, pad});
    }
    // Counts the plays of one sound, and on the way checks the three other arguments of each play,
    // whatever its id.
    size_t sounds(uint32_t id) const {
        size_t n = 0;
        for (const GuestCall& c : trace.of(gva::PlaySfx)) {
            EXPECT_EQ(c.arg[1], 1u);
            EXPECT_EQ(c.arg[2], 10u);
            EXPECT_EQ(c.arg[3], 1u);
            n += c.arg[0] == id;
        }
        return n;
    }
    // Compares all eight arguments of the dialog call. The defaults suit a question without a text
    // field; the typed name passes its buffer and a maximum of 20 instead.
    static void expect_question(const GuestCall& c, uint32_t title, uint32_t body, uint32_t flags, GuestVa edit = 0,
                                uint32_t max = 12) {
        EXPECT_EQ(c.va, gva::OpenScreenDialogById);
        const uint32_t want[8] = {title, body, 0, flags, 0, edit, max, kWidth};
        for (unsigned n = 0; n < 8; ++n) EXPECT_EQ(c.arg[n], want[n]) << n;
    }
};

TEST_F(CupEntries, SetupStartsAFreshCup) {
    // Leftovers of an earlier visit: four entries, a moved cursor, a mark on row 2 and an open
    // phase. A set-up that skipped one of them would fail below.
    entries({3, 4, 5, 6});
    store32(kEntryRow, 4);
    store32(kEntryMarks + 8, 1);
    store32(kPhaseVa, 5);
    put_text(0x36E54C, "");
    put_text(profile_name(0), "Ann");
    store32(profile_key(0), 0xABCD);
    EXPECT_EQ(call_guest(gva::ModeTwoEntriesSetup, {}), 1u);

    // The four table pointers shared by the screens must now point at this screen's own tables.
    EXPECT_EQ(load32(kCurrentTextPairs), 0x27B504u);
    EXPECT_EQ(load32(kCurrentItems), 0x27AD08u);
    EXPECT_EQ(load32(kCurrentStyles), 0x276998u);
    EXPECT_EQ(load32(kCurrentKeyPairs), 0x27B518u);
    EXPECT_EQ(load16(item_effect_id(3)), 102u);
    EXPECT_EQ(load16(item_effect_state(3)), 2u);
    EXPECT_EQ(load16(item_effect_id(4)), 106u);
    EXPECT_EQ(load32(kEntryRow), 0u);
    // Setting 2 is the last of the three sizes, 4 in this fixture, and the cup begins with a
    // single active entry.
    EXPECT_EQ(load32(kSetting), 2u);
    EXPECT_EQ(load32(kEntryCount), 1u);
    EXPECT_EQ(load32(kEntryMarks + 8), 0u);
    EXPECT_EQ(load32(kPhaseVa), 0u);
    // The scene reset has to come before the models are placed, so it must be the very first call
    // recorded.
    EXPECT_EQ(trace.calls().at(0).va, gva::ResetSceneModelsAndCamera);

    const auto models = trace.of(gva::ShowSceneModelAt);
    ASSERT_EQ(models.size(), 4u);
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(models[k].arg[0], k);
        // The models form a column: the third float falls by 60 per entry, giving 230, 170, 110
        // and 50, and the other two stay fixed.
        EXPECT_EQ(models[k].argf(1), -1275.0f);
        EXPECT_EQ(models[k].argf(2), 230.0f - 60.0f * k);
        EXPECT_EQ(models[k].argf(3), 520.0f);
        // Here each model is given the same value 2, although its entry holds team 100. The
        // entry's own team reaches its model in the draw function.
        EXPECT_EQ(trace.of(gva::ApplyTeamToSceneModel).at(k).arg[1], 2u);
        EXPECT_EQ(trace.of(gva::GetChoiceCount).at(k).arg[0], k);
        // All four entries share choice 0 and so the same team. That breaks no rule, because one
        // entry is active and a joining entry is given a free team when the count rises.
        EXPECT_EQ(load32(entry(k) + kEntryChoice), 0u);
        EXPECT_EQ(load32(entry(k) + kEntryTeam), 100u);
        if (k > 0) {
            EXPECT_EQ(text_at(entry(k) + kEntryName), "");
            EXPECT_EQ(load32(entry(k) + kEntryKey), 0u);
        }
    }
    // Profiles 1 to 3 are reset but profile 0 is not, since entry 0 takes its name and key from
    // it.
    const auto resets = trace.of(gva::ResetProfileAndPage);
    ASSERT_EQ(resets.size(), 3u);
    for (uint32_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(resets[k - 1].arg[0], k);
        EXPECT_EQ(resets[k - 1].arg[1], kNone);
    }
    EXPECT_EQ(text_at(entry(0) + kEntryName), "Ann");
    EXPECT_EQ(load32(entry(0) + kEntryKey), 0xABCDu);

    // Without a profile name entry 0 stays empty with no key.
    put_text(profile_name(0), "");
    call_guest(gva::ModeTwoEntriesSetup, {});
    EXPECT_EQ(text_at(entry(0) + kEntryName), "");
    EXPECT_EQ(load32(entry(0) + kEntryKey), 0u);
}

// The rows' seven items by state, the marks hiding an arrow, labels and values coloured by the
// cursor's row, and the entry items of rows beyond the count hidden.
TEST_F(CupEntries, RowsDrawnByState) {
    // Two active entries with the cursor on row 1, which is entry 0. The mark for that row sits at
    // offset 4, as marks take 4 bytes per row.
    entries({0, 1});
    store32(kEntryRow, 1);
    store32(kEntryMarks + 4, kMarkLeft);
    call_guest(gva::DrawModeTwoEntryRows, {});
    const auto s = shown();
    // The items 0x30 + 16 * row + i in three states. Items 2 to 4 belong to the cursor's row and 5
    // and 6 to the other active rows. Items 3 and 4 are the left and right arrows, and the left
    // mark turns item 3 off here. Rows 3 and 4 stand for entries 2 and 3, beyond the count, so
    // nothing of theirs shows.
    const uint32_t off[7] = {0, 0, 0, 0, 0, 0, 0}, on[7] = {1, 1, 0, 0, 0, 1, 1}, sel_left[7] = {1, 1, 1, 0, 1, 0, 0};
    for (uint32_t r = 0; r < 6; ++r) {
        const uint32_t* want = r == 1 ? sel_left : (r == 3 || r == 4) ? off : on;
        for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(s.at(0x30 + 16 * r + i), want[i]) << r << " " << i;
    }
    for (const uint32_t key : {0x14u, 0x16u, 0x67u, 0x77u}) EXPECT_EQ(s.at(key), 0u) << key;  // entries 2 and 3
    // Items 7 and 8 show while the cursor is on an entry row.
    EXPECT_EQ(s.at(7), 1u);
    EXPECT_EQ(s.at(8), 1u);

    // Upper-case formats and value 5 in the fourth argument mark the cursor's row; lower-case
    // formats and 7 mark the others. Rows 0 and 5 use those for their single label, an entry for
    // its numbered caption and its second label.
    EXPECT_EQ(draw_at(0x37).text, "cx459");
    EXPECT_EQ(draw_at(0x37).call.arg[3], 7u);
    EXPECT_EQ(draw_at(0x37).call.arg[4], 1u);
    EXPECT_EQ(draw_at(0x87).text, "sx464");
    // This is "P%s%d" filled with "x463" and 1: entries are numbered from 1 on the screen, so
    // entry 1 reads "px4632" below.
    EXPECT_EQ(draw_at(0x10).text, "Px4631");
    EXPECT_EQ(draw_at(0x10).call.arg[3], 5u);
    EXPECT_EQ(draw_at(0x10).call.arg[4], 2u);
    EXPECT_EQ(draw_at(0x47).text, "Tx322");
    EXPECT_EQ(draw_at(0x12).text, "px4632");
    EXPECT_EQ(draw_at(0x12).call.arg[3], 7u);
    EXPECT_EQ(draw_at(0x57).text, "tx322");
    // Two labels for rows 0 and 5 and two texts for each of the two active entries; inactive ones
    // draw nothing.
    EXPECT_EQ(draws().size(), 6u);

    // The cursor on row 5 with a right mark: its left arrow stays, its right one goes; no entry
    // row under the cursor hides items 7 and 8.
    trace.clear();
    drawn.clear();
    store32(kEntryRow, 5);
    store32(kEntryMarks + 20, kMarkRight);
    call_guest(gva::DrawModeTwoEntryRows, {});
    // Row 5 starts at 0x80, so its left arrow is item 0x83 and its right one 0x84.
    EXPECT_EQ(shown().at(0x30 + 80 + 3), 1u);
    EXPECT_EQ(shown().at(0x30 + 80 + 4), 0u);
    EXPECT_EQ(shown().at(7), 0u);
    EXPECT_EQ(draw_at(0x87).text, "Sx464");
    EXPECT_EQ(draw_at(0x87).call.arg[3], 5u);
}

TEST_F(CupEntries, DrawShowsActiveEntriesAndTheirModels) {
    entries({2, 5});
    // With the rows' function faked, the recorded texts are the values drawn by the screen's own
    // draw function.
    trace.fake(gva::DrawModeTwoEntryRows);
    store32(entry(0) + kEntryTeam, 0);  // the team is taken again from the choice
    store32(kEntryRow, 2);
    // Setting 1 selects the second size, so the "8t" below proves that the value is looked up by
    // the setting and not printed from it.
    store32(kSetting, 1);
    store32(cup_size(1), 8);
    EXPECT_EQ(call_guest(gva::ModeTwoEntriesDraw, {}), 1u);
    EXPECT_EQ(trace.calls().at(0).va, gva::DrawModeTwoEntryRows);
    EXPECT_EQ(draw_at(0x38).text, "2");
    EXPECT_EQ(draw_at(0x38).call.arg[3], 4u);
    EXPECT_EQ(draw_at(0x88).text, "8t");
    EXPECT_EQ(draw_at(0x88).call.arg[4], 1u);
    EXPECT_EQ(draw_at(0x48).text, "[T2");
    // The fourth argument is 4 for a value off the cursor's row and 0 for the one on it; row 2 is
    // entry 1, hence the 0 for "[T5".
    EXPECT_EQ(draw_at(0x48).call.arg[3], 4u);
    EXPECT_EQ(draw_at(0x58).text, "[T5");
    EXPECT_EQ(draw_at(0x58).call.arg[3], 0u);
    // The name is passed as a pointer straight into the entry, with no format in between.
    EXPECT_EQ(draw_at(0x13).call.arg[2], entry(1) + kEntryName);
    EXPECT_EQ(draw_at(0x13).call.arg[4], 2u);
    // The zero written above is replaced by 100 + 2, so the stored choice is the source and the
    // team follows from it at each draw.
    EXPECT_EQ(load32(entry(0) + kEntryTeam), 102u);
    const auto visible = trace.of(gva::SetSceneModelVisible);
    ASSERT_EQ(visible.size(), 4u);
    // Visibility is set for all four models, so one whose entry has dropped out is hidden and not
    // merely left alone.
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(visible[k].arg[0], 101 + k);
        EXPECT_EQ(visible[k].arg[1], k < 2 ? 1u : 0u);
    }
    EXPECT_EQ(trace.of(gva::ApplyTeamToSceneModel).at(1).arg[1], 105u);
    EXPECT_EQ(trace.of(gva::DrawScreenTitle).at(0).arg[0], 401u);
    EXPECT_TRUE(trace.of(gva::DrawDialogNoteText).empty());

    // The help line only while the name is typed.
    for (const auto& [frame, phase, drawn] : {std::tuple{1u, 2u, true}, std::tuple{1u, 1u, false},
                                             std::tuple{0u, 2u, false}}) {
        trace.clear();
        run_frame = frame;
        store32(kPhaseVa, phase);
        call_guest(gva::ModeTwoEntriesDraw, {});
        EXPECT_EQ(trace.of(gva::DrawDialogNoteText).size(), drawn ? 1u : 0u);
    }
    trace.clear();
    run_frame = 1;
    store32(kPhaseVa, 2);
    call_guest(gva::ModeTwoEntriesDraw, {});
    EXPECT_EQ(trace.of(gva::DrawDialogNoteText).at(0).arg[0], 0x36CE70u);
    EXPECT_EQ(trace.of(gva::DrawDialogNoteText).at(0).arg[1], 7u);
    EXPECT_EQ(text_at(0x36CE70), "x353/x355");
}

// The option button wins over every other bit, and only on entry rows; every code is consumed.
TEST_F(CupEntries, OptionButtonAsksForTheNameSource) {
    entries({0, 1});
    store32(kEntryRow, 2);
    // One press carrying the option bit together with accept, back, right and up bits. A single
    // recorded call proves that none of the others acted.
    EXPECT_EQ(button(4 | 0x41 | 0x82 | 0x800 | 0x1000), 1u);
    ASSERT_EQ(trace.of(gva::OpenScreenDialogById).size(), 1u);
    expect_question(trace.of(gva::OpenScreenDialogById)[0], 53, 465, 0x102);
    EXPECT_EQ(load32(kPhaseVa), 1u);
    EXPECT_EQ(trace.calls().size(), 1u);
    EXPECT_EQ(load32(dialog::kLastButtonPad), 1u);
    for (const uint32_t r : {0u, 5u}) {
        store32(kEntryRow, r);
        store32(kPhaseVa, 0);
        // On rows 0 and 5 the option bit does nothing itself, yet it still keeps the accept bits
        // in the same code from acting. The pad is stored all the same.
        EXPECT_EQ(button(4 | 0x41, 2), 1u);
        EXPECT_TRUE(trace.calls().empty());
        EXPECT_EQ(load32(kPhaseVa), 0u);
        EXPECT_EQ(load32(dialog::kLastButtonPad), 2u);
    }
    // A code with no bit the screen handles still returns 1.
    EXPECT_EQ(button(0x10000), 1u);
    EXPECT_TRUE(trace.calls().empty());
}

TEST_F(CupEntries, AcceptCreatesTheCupOrAsksAndBackLeaves) {
    // A single entry leaves nothing to confirm, so accept creates the cup at once. Bits 0x01 and
    // 0x40 both count as accept.
    entries({3});
    store32(kSetting, 0);
    store32(cup_size(0), 16);
    store32(kOpponentIndex, 2);
    EXPECT_EQ(button(0x01), 1u);
    EXPECT_EQ(sounds(0x143C), 1u);
    EXPECT_EQ(load16(item_effect_state(0)), 2u);
    ASSERT_EQ(trace.of(gva::StartKnockoutTournament).size(), 1u);
    const GuestCall start = trace.of(gva::StartKnockoutTournament)[0];
    EXPECT_EQ(start.arg[0], 0x36D2C0u);
    // The entry count and the size picked by the setting: 1 entry in a cup of 16.
    EXPECT_EQ(start.arg[1], 1u);
    EXPECT_EQ(start.arg[2], 16u);
    EXPECT_EQ(load32(kCompetitionMode), 2u);
    EXPECT_EQ(load32(kResultRecorded), 1u);
    // The old opponent index 2 is cleared, so the new cup does not begin with a selection from
    // before.
    EXPECT_EQ(load32(kOpponentIndex), kNone);
    EXPECT_EQ(trace.of(gva::RequestScreen).at(0).arg[0], 28u);
    EXPECT_TRUE(trace.of(gva::OpenScreenDialogById).empty());

    entries({3, 4});
    // With two entries nothing is created yet: the question opens and phase 5 creates the cup when
    // it is answered with 1.
    EXPECT_EQ(button(0x40), 1u);
    EXPECT_TRUE(trace.of(gva::StartKnockoutTournament).empty());
    expect_question(trace.of(gva::OpenScreenDialogById).at(0), 401, 541, 0x102);
    EXPECT_EQ(load32(kPhaseVa), 5u);

    // Back leads to the same screen 28 as a created cup, but without the tournament call and with
    // its own sound and item effect.
    EXPECT_EQ(button(0x02), 1u);
    EXPECT_EQ(sounds(0x143A), 1u);
    EXPECT_EQ(load16(item_effect_state(1)), 2u);
    EXPECT_EQ(trace.of(gva::RequestScreen).at(0).arg[0], 28u);
    EXPECT_TRUE(trace.of(gva::StartKnockoutTournament).empty());
}

// Rows 0 and 5 held at their ends with the repeat set; the count's right step resets the entry
// that joins (also at 4); an entry's team skips the other active entries' and wraps.
TEST_F(CupEntries, LeftAndRightChangeTheRowsValue) {
    struct Case {
        uint32_t row, code;
        std::initializer_list<uint32_t> held;
        uint32_t setting;
        uint32_t want;  // the count, the setting or the entry's choice
        // A left step that changes the value leaves 1, a right one 2.
        uint32_t mark;  // 0: unchanged, no sound
    };
    const Case cases[] = {
        {0, 0x400, {0}, 2, 1, 0},          {0, 0x800, {0, 1}, 2, 3, 2},    {0, 0x800, {0, 1, 2, 3}, 2, 4, 0},
        {0, 0x400, {0, 1, 2}, 2, 2, 1},    {5, 0x800, {0}, 2, 2, 0},       {5, 0x400, {0}, 2, 1, 1},
        {5, 0x400, {0}, 0, 0, 0},          {4, 0x800, {1, 2, 3, 0}, 2, 4, 2},  // jumps over 1, 2 and 3
        {4, 0x400, {1, 2, 3, 4}, 2, 0, 1},  {4, 0x400, {1, 2, 3, 0}, 2, 7, 1},  // wraps below 0
        {1, 0x800, {7, 2}, 2, 0, 2},        // wraps at the list's end
        {2, 0x800, {0, 5, 6}, 2, 7, 2},
    };
    for (const Case& c : cases) {
        entries(c.held);
        store32(kEntryRow, c.row);
        store32(kSetting, c.setting);
        for (uint32_t r = 0; r < 6; ++r) store32(kEntryMarks + 4 * r, 0);
        // The repeat counter of pad 1, the helper's default pad. Rows 0 and 5 set it to 25 even
        // when the value is already at its end; entry rows leave the 3.
        store32(dialog::kKeyRepeat + 4, 3);
        EXPECT_EQ(button(c.code), 1u);
        // Row 0 is the count and row 5 the setting; rows 1 to 4 edit entries 0 to 3, hence the row
        // minus one.
        const uint32_t got = c.row == 0   ? load32(kEntryCount)
                             : c.row == 5 ? load32(kSetting)
                                          : load32(entry(c.row - 1) + kEntryChoice);
        EXPECT_EQ(got, c.want) << c.row << " " << c.code;
        EXPECT_EQ(load32(kEntryMarks + 4 * c.row), c.mark) << c.row << " " << c.code;
        EXPECT_EQ(sounds(0x1437), c.mark != 0 ? 1u : 0u);
        EXPECT_EQ(load32(dialog::kKeyRepeat + 4), c.row == 0 || c.row == 5 ? 25u : 3u);
        if (c.row >= 1 && c.row <= 4) {
            // The choice and the team must move together, as later clash checks compare teams.
            EXPECT_EQ(load32(entry(c.row - 1) + kEntryTeam), 100 + c.want);
        }
    }

    // An entry beyond the count holds no team.
    entries({0, 5});
    // Entry 2 lies past the count of 2, so its team 106 must not block entry 1 on its step from
    // choice 5 to 6.
    store32(entry(2) + kEntryTeam, 106);
    store32(kEntryRow, 2);
    button(0x800);
    EXPECT_EQ(load32(entry(1) + kEntryChoice), 6u);

    // The joining entry: no name, no key, the lowest team no entry before it holds.
    entries({0, 2, 1, 5});
    store32(kEntryRow, 0);
    button(0x800);
    EXPECT_EQ(text_at(entry(3) + kEntryName), "");
    EXPECT_EQ(load32(entry(3) + kEntryKey), 0u);
    EXPECT_EQ(load32(entry(3) + kEntryChoice), 3u);
    EXPECT_EQ(load32(entry(3) + kEntryTeam), 103u);
    EXPECT_EQ(text_at(entry(2) + kEntryName), "E2");
    // A left step resets nothing.
    entries({0, 2, 1, 5});
    button(0x400);
    EXPECT_EQ(text_at(entry(3) + kEntryName), "E3");
    EXPECT_EQ(load32(kEntryCount), 3u);

    // A list whose only free team is the entry's own: unchanged, no sound.
    choices = 2;
    // Entry 1 holds choice 0; choice 1 belongs to entry 0, so the search wraps back to its
    // starting point. It has to stop there, or it would go round for ever.
    entries({1, 0});
    store32(kEntryRow, 2);
    button(0x800);
    EXPECT_EQ(load32(entry(1) + kEntryChoice), 0u);
    EXPECT_EQ(sounds(0x1437), 0u);
}

TEST_F(CupEntries, UpAndDownSkipInactiveEntries) {
    struct Case {
        uint32_t count, row, code, want;
    };
    // The cursor moves in a ring over row 0, the active entries' rows and row 5. With two entries,
    // down from row 2 skips 3 and 4 to reach 5, and up from 5 returns to 2.
    const Case cases[] = {
        {2, 2, 0x2000, 5}, {2, 5, 0x1000, 2}, {2, 5, 0x2000, 0}, {2, 0, 0x1000, 5},
        {4, 3, 0x2000, 4}, {1, 1, 0x2000, 5}, {1, 0, 0x2000, 1}, {2, 1, 0x1000 | 0x400, 1},  // a direction bit wins
    };
    for (const Case& c : cases) {
        store32(kEntryCount, c.count);
        store32(kEntryRow, c.row);
        button(c.code);
        EXPECT_EQ(load32(kEntryRow), c.want) << c.count << " " << c.row;
        // The left step acts on an entry this test never filled, so whether it makes a sound is
        // not settled here.
        if (c.code & 0x400) continue;
        EXPECT_EQ(sounds(0x1437), 1u);
    }
}

// The phases' rules through the placed table, the entry being edited under the cursor.
TEST_F(CupEntries, NameSourceAndTypedName) {
    entries({0, 1});
    store32(kEntryRow, 2);
    store32(kPhaseVa, 1);
    // Dialog state 3 means accepted, 4 cancelled and 2 still open. The first value is the chosen
    // answer, 0 here for typing a name.
    store32(dialog::kState, 3);
    store32(dialog::kValue0, 0);
    EXPECT_EQ(call_guest(gva::ModeTwoEntriesFrame, {}), 1u);
    EXPECT_EQ(trace.of(gva::StorageScreenStep).size(), 1u);
    expect_question(trace.of(gva::OpenScreenDialogById).at(0), 462, 467, 0x4004, 0x36D290, 20);
    // The edit buffer starts with the entry's present name, so accepting it unchanged keeps that
    // name.
    EXPECT_EQ(text_at(kNameBuffer), "E1");
    EXPECT_EQ(load32(kPhaseVa), 2u);

    // An entry without a name is offered the default one.
    trace.clear();
    put_text(entry(1) + kEntryName, "");
    store32(kPhaseVa, 1);
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_EQ(text_at(kNameBuffer), "Nobody");

    // The name typed and accepted.
    put_text(kNameBuffer, "Zed");
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_EQ(text_at(entry(1) + kEntryName), "Zed");
    EXPECT_EQ(load32(kPhaseVa), kNone);
    EXPECT_EQ(load32(dialog::kState), 0u);
    // Cancelled: the name stays.
    store32(kPhaseVa, 2);
    // The buffer differs from the entry on purpose, so a copy made in spite of the cancel would
    // show.
    put_text(kNameBuffer, "Other");
    store32(dialog::kState, 4);
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_EQ(text_at(entry(1) + kEntryName), "Zed");
    EXPECT_EQ(load32(kPhaseVa), kNone);

    // The second answer opens the unit chooser; a cancel closes the question.
    trace.clear();
    store32(kPhaseVa, 1);
    store32(dialog::kState, 3);
    store32(dialog::kValue0, 1);
    call_guest(gva::ModeTwoEntriesFrame, {});
    expect_question(trace.of(gva::OpenScreenDialogById).at(0), 53, 47, 0x40);
    EXPECT_EQ(load32(kPhaseVa), 3u);
    store32(kPhaseVa, 1);
    store32(dialog::kState, 4);
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_EQ(load32(kPhaseVa), kNone);
    EXPECT_EQ(load32(dialog::kState), 0u);
}

TEST_F(CupEntries, ProfileLoadGivesTheEntryItsNameAndKey) {
    entries({0, 1, 2});
    // Row 3 is entry 2, and the load uses the profile of the same index, 2.
    store32(kEntryRow, 3);
    put_text(profile_name(2), "Cat");
    store32(profile_key(2), 0x77);
    store32(kPhaseVa, 3);
    store32(dialog::kState, 3);
    // The two values of the chooser's answer become the first two arguments of the load, followed
    // by the profile index.
    store32(dialog::kValue0, 4);
    store32(dialog::kValue1, 6);
    call_guest(gva::ModeTwoEntriesFrame, {});
    const GuestCall load = trace.of(gva::StartLoadSaveDialog).at(0);
    const uint32_t want[7] = {4, 6, 2, kMinusOne, kMinusOne, 0, 1};
    for (unsigned n = 0; n < 7; ++n) EXPECT_EQ(load.arg[n], want[n]) << n;
    EXPECT_EQ(load32(kPhaseVa), 4u);
    EXPECT_EQ(load32(dialog::kState), 0u);

    // The load runs every frame, with or without a box, until its step is 0 again.
    store32(kVariantStep, 5);
    step_after = 7;
    call_guest(gva::ModeTwoEntriesFrame, {});
    step_after = 99;
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), 2u);
    EXPECT_EQ(text_at(entry(2) + kEntryName), "E2");
    EXPECT_EQ(load32(kPhaseVa), 4u);
    // An open box makes no difference: the step reaches 0 in this frame, and name and key are
    // taken from the profile together.
    store32(dialog::kState, 2);
    step_after = 0;
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_EQ(text_at(entry(2) + kEntryName), "Cat");
    EXPECT_EQ(load32(entry(2) + kEntryKey), 0x77u);
    EXPECT_EQ(load32(kPhaseVa), kNone);
    EXPECT_EQ(load32(dialog::kState), 0u);

    // Finished and accepted without the step coming back: the flow ends, the entry unchanged.
    entries({0, 1, 2});
    store32(kPhaseVa, 4);
    store32(kVariantStep, 99);
    store32(dialog::kState, 3);
    // With the variant in state 3 and the dialog accepted, the frame clears the variant's kind and
    // state without building it again.
    store32(kVariantState, 3);
    store32(kVariantKind, 2);
    trace.clear();
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_TRUE(trace.of(gva::BuildScreenVariant).empty());
    EXPECT_EQ(load32(kVariantKind), 0u);
    EXPECT_EQ(load32(kVariantState), 0u);
    EXPECT_EQ(load32(kPhaseVa), kNone);
    EXPECT_EQ(text_at(entry(2) + kEntryName), "E2");

    // A load that cannot start closes the flow and leaves the entry alone.
    load_started = 0;
    store32(kPhaseVa, 3);
    store32(dialog::kState, 3);
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_EQ(load32(kPhaseVa), kNone);
    EXPECT_EQ(text_at(entry(2) + kEntryName), "E2");
    EXPECT_EQ(load32(entry(2) + kEntryKey), 0x52u);
}

TEST_F(CupEntries, StartQuestionAndClosingWithoutAPhase) {
    struct Case {
        uint32_t phase, state, value;
        bool starts, closes;
    };
    const Case cases[] = {
        {5, 3, 1, true, true}, {5, 3, 0, false, true}, {5, 4, 1, false, true}, {5, 2, 1, false, false},
        {0, 3, 1, false, true}, {kNone, 4, 0, false, true}, {kNone, 2, 0, false, false}, {9, 3, 0, false, true},
    };
    for (const Case& c : cases) {
        entries({0, 1});
        trace.clear();
        store32(kPhaseVa, c.phase);
        store32(dialog::kState, c.state);
        store32(dialog::kValue0, c.value);
        EXPECT_EQ(call_guest(gva::ModeTwoEntriesFrame, {}), 1u);
        EXPECT_EQ(trace.of(gva::StartKnockoutTournament).size(), c.starts ? 1u : 0u) << c.phase << " " << c.state;
        EXPECT_EQ(load32(dialog::kState), c.closes ? 0u : c.state);
        EXPECT_EQ(load32(kPhaseVa), c.closes ? kNone : c.phase);
    }
    // No box and no load running: nothing at all.
    trace.clear();
    // Phase 1 needs a dialog to act on, so with state 0 the frame returns before even the storage
    // step. Phase 4 is the exception, as its load runs without a box.
    store32(kPhaseVa, 1);
    store32(dialog::kState, 0);
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_TRUE(trace.calls().empty());

    // The table decides: phases 1 and 5 swapped, phase 1 creates the cup.
    store32(kPhaseTable, gva::ModeTwoEntriesFrame + 0x20 + 8 * 4);
    store32(kPhaseTable + 16, gva::ModeTwoEntriesFrame + 0x20);
    store32(kPhaseVa, 1);
    store32(dialog::kState, 3);
    store32(dialog::kValue0, 1);
    call_guest(gva::ModeTwoEntriesFrame, {});
    EXPECT_EQ(trace.of(gva::StartKnockoutTournament).size(), 1u);
}
}  // namespace
