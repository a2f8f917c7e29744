// Screen 20, the result the player decides: the chooser by the draw rule, its two lines per
// value, the recorded pair before the result routine, the information box and the save question
// by mode, and the storage flow before the hub, over fakes of the dialog and the neighbours.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/cup_screens.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"

GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(FinishMatchForMode, 0x0EBBFB)
GUEST_EXTERN(OpenScreenForMode, 0x0EBC6F)

using namespace screens;

namespace {
constexpr GuestVa kPhase = 0x36D1D4, kDrawAllowed = 0x36846C, kScores = 0x368458, kTitleText = 0x36CE70;
constexpr GuestVa kTexts = kScreenScratch + 0x1000;
constexpr uint32_t kWidth = 0x432A0000;
GuestVa text(uint32_t id, uint32_t form) { return kTexts + 0x40 * (id % 200) + 0x20 * form; }

class ResultChoice : public ScreenTest {
protected:
    CallTrace trace;
    uint32_t in_use = 1, frame_open = 1;
    std::vector<std::string> lines;        // the dialog lines as drawn
    std::vector<std::string> titles;       // each OpenScreenDialog's title and body texts
    std::vector<uint32_t> scores_seen;     // the pair when the result routine ran
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::GetText, 0, [] { cpu.eax = text(stack_arg32(0), stack_arg32(1)); });
        for (const uint32_t id : {466u, 513u, 424u, 425u, 426u, 427u, 510u, 402u, 429u})
            put_text(text(id, 0), "t" + std::to_string(id));
        put_text(text(548, 1), "save %s?");
        put_text(0x2B3D54, "%s won");
        put_text(kResultInfoName, "Bob");
        put_text(profile_name(0), "Ann");
        const char* value_lines[] = {"win A", "A's line", "win B", "B's line"};
        const GuestVa at[] = {0x368350, 0x3683D0, 0x368390, 0x368410};
        for (int k = 0; k < 4; ++k) put_text(at[k], value_lines[k]);
        put_text(0x36D212, "draw line");
        trace.fake(gva::IsProfileInUse, 0, [this] { cpu.eax = in_use; });
        trace.fake(gva::RunScreenFrame, 0, [this] { cpu.eax = frame_open; });
        trace.fake(gva::FinishMatchForMode, 0, [this] {
            scores_seen = {load32(kScores), load32(kScores + 4)};
        });
        trace.fake(gva::OpenScreenDialog, 1, [this] {
            titles.push_back(text_at(stack_arg32(0)) + "|" + text_at(stack_arg32(1)));
        });
        for (const GuestVa va : {gva::DrawDialogRow0Text, gva::DrawDialogNoteText})
            trace.fake(va, 0, [this] { lines.push_back(text_at(stack_arg32(0))); });
        // Routines without a result leave eax as loud as any fake leaves it; the starters answer 1.
        for (const GuestVa va : {gva::InitScreenItemEffects, gva::OpenScreenForMode, gva::BuildScreenVariant,
                                 gva::ApplyProfilePart1, gva::ApplyProfilePart2, gva::ApplyProfilePart3})
            trace.fake(va);
        for (const GuestVa va :
             {gva::StartSaveModeOneDialog, gva::StartSaveModeTwoDialog, gva::StartSaveModeThreeDialog})
            trace.fake(va, 1);
        store32(kCompetitionMode, 1);
    }
    void answer(uint32_t phase, uint32_t state, uint32_t value) {
        trace.clear();
        titles.clear();
        store32(kPhase, phase);
        store32(dialog::kState, state);
        store32(dialog::kValue0, value);
        EXPECT_EQ(call_guest(gva::ResultChoiceFrame, {}), 1u);
    }
};

TEST_F(ResultChoice, SetupOpensTheChooser) {
    for (const auto& [allowed, count] : {std::pair{0u, 2u}, std::pair{5u, 3u}}) {
        trace.clear();
        store32(kDrawAllowed, allowed);
        store32(kVariantRequest, 4);
        store32(kPhase, 2);
        EXPECT_EQ(call_guest(gva::ResultChoiceSetup, {}), 1u);
        EXPECT_EQ(trace.calls().at(0).va, gva::InitScreenItemEffects);
        const GuestCall open = trace.of(gva::OpenScreenDialog).at(0);
        const uint32_t want[8] = {0x2B3D48, 0x2B3D38, 0, 4, count, 0, 12, kWidth};
        for (unsigned n = 0; n < 8; ++n) EXPECT_EQ(open.arg[n], want[n]) << n;
        EXPECT_EQ(load32(kVariantRequest), 0u);
        EXPECT_EQ(load32(kPhase), 0u);
    }
}

TEST_F(ResultChoice, DrawShowsTheChosenValuesLines) {
    for (uint32_t v = 0; v < 3; ++v) {
        store32(kPhase, 0);
        store32(dialog::kValue0, v);
        EXPECT_EQ(call_guest(gva::ResultChoiceDraw, {}), 1u);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"win A", "A's line", "win B", "B's line", "t466", "draw line"}));
    lines.clear();
    store32(kPhase, 1);
    call_guest(gva::ResultChoiceDraw, {});
    frame_open = 0;
    store32(kPhase, 0);
    call_guest(gva::ResultChoiceDraw, {});
    EXPECT_TRUE(lines.empty());
}

// The pair is written before the result routine; then, with no news and no profile, the hub.
TEST_F(ResultChoice, ChooserAcceptRecordsTheResult) {
    in_use = 0;
    const std::vector<uint32_t> pairs[3] = {{2, 0}, {0, 2}, {2, 2}};
    for (uint32_t v = 0; v < 3; ++v) {
        store32(kResultInfoPending, 0);
        answer(0, 3, v);
        EXPECT_EQ(scores_seen, pairs[v]);
        EXPECT_EQ(load32(dialog::kState), 0u);
        EXPECT_EQ(trace.of(gva::OpenScreenForMode).size(), 1u);
    }
    // Back reopens the chooser from value 0.
    answer(0, 4, 1);
    EXPECT_TRUE(trace.of(gva::FinishMatchForMode).empty());
    EXPECT_EQ(trace.of(gva::OpenScreenDialog).at(0).arg[2], 0u);
    EXPECT_EQ(trace.of(gva::OpenScreenDialog).at(0).arg[3], 4u);
    EXPECT_EQ(load32(kPhase), 0u);
    // No box: nothing.
    answer(0, 0, 1);
    EXPECT_TRUE(trace.calls().empty());
}

TEST_F(ResultChoice, InformationBoxByMode) {
    struct Case {
        uint32_t mode, variant;
        const char* box;
    };
    const Case cases[] = {{1, 0, "t513|t427"}, {1, 1, "t513|t426"}, {2, 0, "t424|t427"},
                          {2, 1, "t424|Bob won"}, {3, 1, "t425|t426"}};
    for (const Case& c : cases) {
        titles.clear();
        store32(kCompetitionMode, c.mode);
        store32(kResultInfoPending, 1);
        store32(kResultInfoVariant, c.variant);
        call_guest(gva::ShowResultInfo, {});
        EXPECT_EQ(titles, std::vector<std::string>{c.box});
        EXPECT_EQ(load32(kPhase), 1u);
        EXPECT_EQ(trace.of(gva::OpenScreenDialog).back().arg[0], kTitleText);
        EXPECT_EQ(trace.of(gva::OpenScreenDialog).back().arg[3], 1u);
    }
    // Accepted: the save question follows.
    answer(1, 3, 0);
    EXPECT_EQ(titles, std::vector<std::string>{"t429|save Ann?"});
    EXPECT_EQ(load32(kPhase), 2u);
    // Cancelling the box does nothing here (the box takes only accept).
    answer(1, 4, 0);
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(load32(dialog::kState), 4u);
}

TEST_F(ResultChoice, SaveQuestionByMode) {
    const char* asks[3] = {"t510|save Ann?", "t402|save Ann?", "t429|save Ann?"};
    const GuestVa restores[3] = {gva::ApplyProfilePart1, gva::ApplyProfilePart2, gva::ApplyProfilePart3};
    const GuestVa saves[3] = {gva::StartSaveModeOneDialog, gva::StartSaveModeTwoDialog, gva::StartSaveModeThreeDialog};
    for (uint32_t m = 1; m <= 3; ++m) {
        store32(kCompetitionMode, m);
        titles.clear();
        call_guest(gva::AskSaveCompetition, {});
        EXPECT_EQ(titles, std::vector<std::string>{asks[m - 1]});
        EXPECT_EQ(trace.of(gva::OpenScreenDialog).back().arg[3], 2u);
        EXPECT_EQ(load32(kPhase), 2u);

        answer(2, 3, 0);  // no: the record back as the profile holds it, then the hub
        EXPECT_EQ(trace.order(), (std::vector<GuestVa>{restores[m - 1], gva::OpenScreenForMode}));
        answer(2, 3, 1);  // yes: the save's storage flow
        EXPECT_EQ(trace.order(), std::vector<GuestVa>{saves[m - 1]});
        answer(2, 4, 1);  // back refused
        EXPECT_EQ(load32(dialog::kState), 2u);
        EXPECT_TRUE(trace.calls().empty());
    }
    // Without a profile: straight to the hub.
    in_use = 0;
    trace.clear();
    titles.clear();
    store32(kPhase, 1);
    call_guest(gva::AskSaveCompetition, {});
    EXPECT_TRUE(titles.empty());
    EXPECT_EQ(trace.of(gva::OpenScreenForMode).size(), 1u);
    EXPECT_EQ(load32(kPhase), 1u);
}

// The save's storage flow runs alone, answering 1 on each of its paths whatever its last callee
// left in eax; once its kind is back to 0 the hub opens.
TEST_F(ResultChoice, StorageFlowThenTheHub) {
    store32(kVariantRequest, 6);
    store32(kVariantKind, 6);
    store32(kVariantStep, 50);
    store32(dialog::kState, 3);
    EXPECT_EQ(call_guest(gva::ResultChoiceFrame, {}), 1u);
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::BuildScreenVariant});
    store32(kVariantStep, 99);
    store32(kVariantState, 3);
    trace.clear();
    EXPECT_EQ(call_guest(gva::ResultChoiceFrame, {}), 1u);
    EXPECT_TRUE(trace.calls().empty());
    EXPECT_EQ(load32(kVariantKind), 0u);
    EXPECT_EQ(load32(kVariantState), 0u);
    EXPECT_EQ(load32(dialog::kState), 0u);
    EXPECT_EQ(call_guest(gva::ResultChoiceFrame, {}), 1u);
    EXPECT_EQ(load32(kVariantRequest), 0u);
    EXPECT_EQ(trace.order(), std::vector<GuestVa>{gva::OpenScreenForMode});
}
}  // namespace
