// Competition mode 1's screen group over placed jump tables: the dispatchers, the small set-ups,
// the arrow resets and pad-state handlers the list screens share, and the slot-name copies.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/text/tournament_mode_names.h"

namespace dialog = screens::dialog;

namespace {
// Screens 21..33 as the fixture's tables lay them out.
constexpr uint32_t kTeamChoice = 22, kListA = 23, kListB = 24, kSquad = 25, kGroups = 26, kStages = 27,
                   kTeamFixtures = 32, kPassThrough = 33;

class ModeOne : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<std::pair<uint32_t, bool>> shown;
    void SetUp() override {
        ScreenTest::SetUp();
        const GuestVa setup[13] = {0x0F8183, 0x0F818A, 0x0F8198, 0x0F81A4, 0x0F81B0, 0x0F81BC, 0x0F81C8,
                                   0x0F81E0, 0x0F81E0, 0x0F81E0, 0x0F81E0, 0x0F81D4, 0x0F8191};
        for (uint32_t i = 0; i < 13; ++i) store32(0x0F81E6 + 4 * i, setup[i]);
        place(0x0F8299, 0x0F8281, {0x0F8244, 0x0F824B, 0x0F8257, 0x0F8263, 0x0F826F, 0x0F827B},
              {0, 5, 5, 1, 2, 3, 5, 5, 5, 5, 4, 5});
        place(0x0F8375, 0x0F8359, {0x0F82D3, 0x0F82E5, 0x0F82F7, 0x0F830E, 0x0F8325, 0x0F833C, 0x0F8353},
              {0, 1, 6, 6, 2, 3, 4, 6, 6, 6, 6, 5, 6});
        place(0x0F8450, 0x0F8438, {0x0F83B0, 0x0F83C6, 0x0F83E1, 0x0F83FC, 0x0F8417, 0x0F8432},
              {0, 5, 5, 1, 2, 3, 5, 5, 5, 5, 4, 5});
        for (GuestVa va : {gva::ModeOneMenuSetup,       gva::ModeOneMenuButton,     gva::ModeOneMenuFrame,
                           gva::ModeOneTeamChoiceSetup, gva::ModeOneTeamChoiceDraw, gva::ModeOneTeamChoiceButton,
                           gva::SquadStatsSetup,        gva::SquadStatsDraw,        gva::SquadStatsButton,
                           gva::GroupTableSetup,        gva::GroupTableDraw,        gva::GroupTableButton,
                           gva::StageFixturesSetup,     gva::StageFixturesDraw,     gva::StageFixturesButton,
                           gva::TeamFixturesSetup,      gva::TeamFixturesDraw,      gva::TeamFixturesButton,
                           gva::SetupMatchSides,        gva::ClearAndRequestScreen, gva::SetCursorList,
                           gva::InitScreenItemEffects})
            trace.fake(va, 7);
        trace.fake(gva::SetScreenItemShown, 0, [this] { shown.emplace_back(stack_arg32(0), stack_arg32(1) != 0); });
    }
    static void place(GuestVa bytes, GuestVa targets, std::initializer_list<GuestVa> cases,
                      std::initializer_list<uint8_t> index) {
        uint32_t i = 0;
        for (const GuestVa c : cases) store32(targets + 4 * i++, c);
        i = 0;
        for (const uint8_t b : index) store8(bytes + i++, b);
    }
    GuestVa only_call() const { return trace.calls().size() == 1 ? trace.calls()[0].va : 0; }
};

TEST_F(ModeOne, NumbersOutsideTheGroupAnswerZero) {
    const GuestVa dispatchers[] = {gva::DispatchModeOneGroupSetup, gva::DispatchModeOneGroupDraw,
                                   gva::DispatchModeOneGroupButton, gva::DispatchModeOneGroupPadState,
                                   gva::DispatchModeOneGroupFrame};
    for (const uint32_t n : {20u, 28u, 29u, 30u, 31u, 34u, 0xFFFFFFFFu})
        for (const GuestVa d : dispatchers) EXPECT_EQ(call_guest(d, {n, 0, 0, 0}), 0u) << n;
    EXPECT_EQ(call_guest(gva::DispatchModeOneGroupDraw, {21}), 0u);
    EXPECT_EQ(call_guest(gva::DispatchModeOneGroupPadState, {21, 0, 0, 0}), 0u);
    EXPECT_TRUE(trace.calls().empty());
}

TEST_F(ModeOne, HandlersThroughThePlacedTables) {
    struct Case {
        GuestVa dispatcher;
        uint32_t screen, answer;
        GuestVa handler;
    };
    const Case cases[] = {
        {gva::DispatchModeOneGroupSetup, 21, 7, gva::ModeOneMenuSetup},
        {gva::DispatchModeOneGroupSetup, kTeamChoice, 7, gva::ModeOneTeamChoiceSetup},
        {gva::DispatchModeOneGroupSetup, kSquad, 1, gva::SquadStatsSetup},
        {gva::DispatchModeOneGroupSetup, kGroups, 1, gva::GroupTableSetup},
        {gva::DispatchModeOneGroupSetup, kStages, 1, gva::StageFixturesSetup},
        {gva::DispatchModeOneGroupSetup, kTeamFixtures, 1, gva::TeamFixturesSetup},
        {gva::DispatchModeOneGroupDraw, kTeamChoice, 7, gva::ModeOneTeamChoiceDraw},
        {gva::DispatchModeOneGroupDraw, kSquad, 1, gva::SquadStatsDraw},
        {gva::DispatchModeOneGroupDraw, kGroups, 1, gva::GroupTableDraw},
        {gva::DispatchModeOneGroupDraw, kStages, 1, gva::StageFixturesDraw},
        {gva::DispatchModeOneGroupDraw, kTeamFixtures, 1, gva::TeamFixturesDraw},
        {gva::DispatchModeOneGroupButton, 21, 7, gva::ModeOneMenuButton},
        {gva::DispatchModeOneGroupButton, kTeamChoice, 7, gva::ModeOneTeamChoiceButton},
        {gva::DispatchModeOneGroupButton, kSquad, 1, gva::SquadStatsButton},
        {gva::DispatchModeOneGroupButton, kGroups, 1, gva::GroupTableButton},
        {gva::DispatchModeOneGroupButton, kStages, 1, gva::StageFixturesButton},
        {gva::DispatchModeOneGroupButton, kTeamFixtures, 1, gva::TeamFixturesButton},
        {gva::DispatchModeOneGroupFrame, 21, 7, gva::ModeOneMenuFrame},
    };
    for (const Case& c : cases) {
        trace.clear();
        EXPECT_EQ(call_guest(c.dispatcher, {c.screen, 0x800, 3, 0}), c.answer) << c.screen;
        EXPECT_EQ(only_call(), c.handler) << c.screen;
    }
    EXPECT_EQ(trace.of(gva::ModeOneMenuFrame).size(), 1u);
    trace.clear();
    call_guest(gva::DispatchModeOneGroupButton, {kStages, 0x800, 3});
    EXPECT_EQ(trace.calls()[0].arg[0], 0x800u);
    EXPECT_EQ(trace.calls()[0].arg[1], 3u);
    for (const uint32_t n : {kListA, kListB, kPassThrough}) {
        EXPECT_EQ(call_guest(gva::DispatchModeOneGroupDraw, {n}), 0u);
        EXPECT_EQ(call_guest(gva::DispatchModeOneGroupButton, {n, 1, 0}), 0u);
        EXPECT_EQ(call_guest(gva::DispatchModeOneGroupPadState, {n, 0, 0, 0}), 0u);
    }
    // The tables decide: the byte of screen 25 pointed at the group table's case.
    store8(0x0F8299 + 3, 2);
    trace.clear();
    call_guest(gva::DispatchModeOneGroupDraw, {kSquad});
    EXPECT_EQ(only_call(), gva::GroupTableDraw);
    // A target none of the cases: called with the dispatcher's arguments, its eax the answer.
    store32(0x0F81E6 + 4 * 2, 0x0F8F00);
    std::vector<uint32_t> args;
    ScopedFake other(0x0F8F00, [&] {
        args = {stack_arg32(0), stack_arg32(1)};
        cpu.eax = 42;
        ret();
    });
    EXPECT_EQ(call_guest(gva::DispatchModeOneGroupSetup, {kListA, 9}), 42u);
    EXPECT_EQ(args, (std::vector<uint32_t>{kListA, 9}));
}

// The three small set-ups, inline in the set-up dispatcher and at their own addresses; the
// previous screen has no effect.
TEST_F(ModeOne, SmallSetups) {
    for (const bool direct : {false, true}) {
        for (const uint32_t previous : {0u, 99u}) {
            trace.clear();
            if (direct)
                EXPECT_EQ(call_guest(gva::ModeOneMatchStartSetup, {}), 1u);
            else
                EXPECT_EQ(call_guest(gva::DispatchModeOneGroupSetup, {kPassThrough, previous}), 1u);
            EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::SetupMatchSides, gva::ClearAndRequestScreen}));
            EXPECT_EQ(trace.calls()[0].arg[0], 1u);
            EXPECT_EQ(trace.calls()[0].arg[1], 0u);
            EXPECT_EQ(trace.calls()[1].arg[0], 31u);
        }
        for (const auto& [screen, list] : {std::pair{kListA, 0x2B3E10u}, std::pair{kListB, 0x2B3E4Cu}}) {
            trace.clear();
            if (direct)
                call_guest_v(screen == kListA ? gva::ModeOneListMenuASetup : gva::ModeOneListMenuBSetup, {});
            else
                EXPECT_EQ(call_guest(gva::DispatchModeOneGroupSetup, {screen, 0}), 1u);
            EXPECT_EQ(trace.order(), (std::vector<GuestVa>{gva::SetCursorList, gva::InitScreenItemEffects}));
            EXPECT_EQ(trace.calls()[0].arg[0], list);
        }
    }
}

TEST_F(ModeOne, ArrowResetsAndPadStates) {
    using Shown = std::vector<std::pair<uint32_t, bool>>;
    const Shown list = {{0x23, false}, {0x22, false}, {0x21, true}};
    for (const GuestVa reset : {gva::ResetSquadStatsArrows, gva::ResetGroupTableArrows, gva::ResetStageFixturesArrows,
                                gva::ResetTeamFixturesArrows}) {
        shown.clear();
        call_guest_v(reset, {});
        EXPECT_EQ(shown, list);
    }
    shown.clear();
    call_guest_v(gva::ResetModeOneChoiceArrows, {});
    EXPECT_EQ(shown, (Shown{{0x42, false}, {0x41, false}, {0x40, true}}));

    // The pad state resets only for the last button's pad, with nothing held and no repeat
    // pending; the dispatcher runs the same body.
    store32(dialog::kLastButtonPad, 2);
    struct Case {
        uint32_t held, pad, repeat;
        bool reset;
    };
    for (const Case& c : {Case{0, 2, 0xFFFFFFFF, true}, Case{0, 1, 0xFFFFFFFF, false}, Case{1, 2, 0xFFFFFFFF, false},
                          Case{0, 2, 0, false}}) {
        store32(dialog::kKeyRepeat + 4 * c.pad, c.repeat);
        shown.clear();
        EXPECT_EQ(call_guest(gva::SquadStatsPadState, {c.held, 0, c.pad}), 1u);
        EXPECT_EQ(shown, c.reset ? list : Shown{}) << c.held << c.pad;
        shown.clear();
        EXPECT_EQ(call_guest(gva::DispatchModeOneGroupPadState, {kGroups, c.held, 0, c.pad}), 1u);
        EXPECT_EQ(shown, c.reset ? list : Shown{});
    }
    shown.clear();
    store32(dialog::kKeyRepeat + 8, 0xFFFFFFFF);
    call_guest(gva::DispatchModeOneGroupPadState, {kTeamChoice, 0, 0, 2});
    EXPECT_EQ(shown.back(), (std::pair<uint32_t, bool>{0x40, true}));
    for (const GuestVa pad_state : {gva::ModeOneTeamChoicePadState, gva::GroupTablePadState, gva::StageFixturesPadState,
                                    gva::TeamFixturesPadState})
        EXPECT_EQ(call_guest(pad_state, {0, 0, 2}), 1u);
}

TEST_F(ModeOne, SlotNameCopies) {
    trace.fake(gva::GetGroupSlotName, 0, [] {
        put_text(0x5E0000, "SLOT" + std::to_string(stack_arg32(0)));
        cpu.eax = 0x5E0000;
    });
    for (const GuestVa copy : {gva::CopyGroupSlotName, gva::CopyGroupSlotNameB}) {
        call_guest_v(copy, {17, kScreenScratch});
        EXPECT_EQ(text_at(kScreenScratch), "SLOT17");
        put_text(kScreenScratch, "");
    }
}
}  // namespace
