// The screens of competition mode 3: the group's dispatchers over a placed set-up table, the
// pass-through screen 37, and the hub menu (locks, questions, answers, the stage panel).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/common/common_names.h"
#include "title/flow/flow_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(RefreshChoiceList, 0x0ABD40)

using namespace screens::profile;
namespace dialog = screens::dialog;

namespace {
constexpr GuestVa kSetupCases = 0x0F6E7A;
constexpr GuestVa kCaseAddresses[4] = {0x0F6E53, 0x0F6E5A, 0x0F6E68, 0x0F6E61};  // 34, 35, 36, 37
constexpr GuestVa kPhase = 0x36D21C, kMode = 0x368338, kResultRecorded = 0x3685A8, kOpponent = 0x368340,
                  kInfoPending = 0x368554, kInfoShown = 0x368558, kInfoVariant = 0x368560;
constexpr GuestVa kCursor = 0x34AFCC, kEntryFlags = 0x34B244, kRecord = 0x600000;

class ModeThree : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<std::vector<uint32_t>> coloured;  // key, r, g, b, a as floats' integer values
    std::vector<std::pair<uint32_t, bool>> shown;
    std::vector<std::tuple<bool, std::string, std::string, uint32_t>> boxes;  // by id, title, body, flags
    uint32_t in_use = 1;

    void SetUp() override {
        ScreenTest::SetUp();
        for (uint32_t i = 0; i < 4; ++i) store32(kSetupCases + 4 * i, kCaseAddresses[i]);
        test_guest_clear(kRecord, 0x1000);
        store32(kPart3Pointer, kRecord);
        for (GuestVa w : {kPhase, kMode, kResultRecorded, kOpponent, kInfoPending, kInfoShown, kInfoVariant, kCursor,
                          kVariantRequest, kVariantKind, kVariantStep, kVariantState, dialog::kState})
            store32(w, 0);
        for (uint32_t i = 0; i < 6; ++i) store32(kEntryFlags + 4 * i, 0);
        for (GuestVa va : {gva::ModeThreeMenuDraw,
                           gva::TeamChoiceSetup,
                           gva::TeamChoiceDraw,
                           gva::TeamChoiceButton,
                           gva::TeamChoicePadState,
                           gva::StageChartSetup,
                           gva::StageChartDraw,
                           gva::StageChartButton,
                           gva::RefreshChoiceList,
                           gva::SetupMatchSides,
                           gva::ClearAndRequestScreen,
                           gva::StartScreenItemEffects,
                           gva::SetCursorList,
                           gva::InitScreenItemEffects,
                           gva::DrawScreenSprites,
                           gva::DrawScreenTexts,
                           gva::DrawCursorList,
                           gva::RunScreenFrame,
                           gva::StorageScreenStep,
                           gva::OpenScreen,
                           gva::StartSaveModeThreeDialog,
                           gva::BuildScreenVariant})
            trace.fake(va, 7);
        trace.fake(gva::IsProfileInUse, 0, [this] { cpu.eax = in_use; });
        trace.fake(gva::SetScreenItemShown, 0, [this] { shown.emplace_back(stack_arg32(0), stack_arg32(1) != 0); });
        trace.fake(gva::DrawScreenItemColoured, 0, [this] {
            std::vector<uint32_t> c = {stack_arg32(0)};
            for (unsigned n = 1; n <= 4; ++n) c.push_back(static_cast<uint32_t>(f32_from_bits(stack_arg32(n))));
            coloured.push_back(c);
        });
        trace.fake(gva::GetText, 0, [] {
            const GuestVa va = 0x5F0000 + 0x40 * (stack_arg32(0) % 256);
            put_text(va, std::to_string(stack_arg32(0)) + (stack_arg32(1) == 1 ? ":%s" : ""));
            cpu.eax = va;
        });
        const auto opener = [this](bool by_id) {
            return [this, by_id] {
                boxes.emplace_back(by_id, by_id ? std::to_string(stack_arg32(0)) : text_at(stack_arg32(0)),
                                   by_id ? std::to_string(stack_arg32(1)) : text_at(stack_arg32(1)), stack_arg32(3));
                store32(dialog::kState, dialog::kOpen);
            };
        };
        trace.fake(gva::OpenScreenDialog, 1, opener(false));
        trace.fake(gva::OpenScreenDialogById, 1, opener(true));
        put_text(descriptor(0), "PLAYER");
    }
    static void run(bool active, bool finished = false) {
        store32(kRecord + 4, active ? 1 : 0);
        store32(kRecord + 8, finished ? 1 : 0);
    }
    static bool disabled(uint32_t e) { return (load32(kEntryFlags + 4 * e) & 1) != 0; }
    uint32_t frame(uint32_t state, uint32_t value) {
        store32(dialog::kState, state);
        store32(dialog::kValue0, value);
        return call_guest(gva::ModeThreeMenuFrame, {});
    }
};

TEST_F(ModeThree, GroupDispatch) {
    const GuestVa dispatchers[] = {gva::DispatchModeThreeGroupSetup, gva::DispatchModeThreeGroupDraw,
                                   gva::DispatchModeThreeGroupButton, gva::DispatchModeThreeGroupPadState,
                                   gva::DispatchModeThreeGroupFrame};
    for (const uint32_t n : {33u, 38u, 0u, 0xFFFFFFFFu})
        for (const GuestVa d : dispatchers) EXPECT_EQ(call_guest(d, {n, 0, 0, 0}), 0u) << n;
    EXPECT_TRUE(trace.calls().empty());
    // Set-up: the handlers' answers (7 from every fake) for 34 and 35, 1 for 36 and 37.
    struct Case {
        uint32_t screen, answer;
        GuestVa handler;
    };
    trace.fake(gva::ModeThreeMenuSetup, 7);
    trace.fake(gva::ModeThreeMatchStartSetup, 7);
    for (const Case& c : {Case{34, 7, gva::ModeThreeMenuSetup}, Case{35, 7, gva::TeamChoiceSetup},
                          Case{36, 1, gva::StageChartSetup}, Case{37, 1, gva::ModeThreeMatchStartSetup}}) {
        trace.clear();
        EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupSetup, {c.screen, 20}), c.answer) << c.screen;
        EXPECT_EQ(trace.order(), std::vector<GuestVa>{c.handler}) << c.screen;
    }
    // A target none of the cases: called through the dispatch table, its eax the answer.
    store32(kSetupCases + 4, 0x0F6F00);
    ScopedFake other(0x0F6F00, [] {
        cpu.eax = 42;
        ret();
    });
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupSetup, {35, 0}), 42u);

    // Draw, button, pad state, frame.
    trace.fake(gva::ModeThreeMenuButton, 0);
    trace.fake(gva::ModeThreeMenuFrame, 9);
    trace.fake(gva::ReturnOne, 1);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupDraw, {34}), 1u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupDraw, {35}), 7u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupDraw, {36}), 1u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupDraw, {37}), 0u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupButton, {34, 0x41, 1}), 0u) << "the default handling follows";
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupButton, {35, 0x41, 1}), 7u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupButton, {36, 0x41, 1}), 1u);
    EXPECT_EQ(trace.of(gva::TeamChoiceButton).back().arg[0], 0x41u);
    EXPECT_EQ(trace.of(gva::TeamChoiceButton).back().arg[1], 1u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupPadState, {34, 1, 2, 3}), 0u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupPadState, {35, 1, 2, 3}), 1u);
    EXPECT_EQ(trace.of(gva::TeamChoicePadState).back().arg[2], 3u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupPadState, {36, 1, 2, 3}), 1u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupFrame, {34}), 9u);
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupFrame, {35}), 0u) << "screen 35 has no frame case";
    EXPECT_EQ(call_guest(gva::DispatchModeThreeGroupFrame, {36}), 1u);
}

TEST_F(ModeThree, PassThroughScreen) {
    EXPECT_EQ(call_guest(gva::ModeThreeMatchStartSetup, {}), 1u);
    EXPECT_EQ(trace.order(),
              (std::vector<GuestVa>{gva::RefreshChoiceList, gva::SetupMatchSides, gva::ClearAndRequestScreen}));
    EXPECT_EQ(trace.of(gva::SetupMatchSides)[0].arg[0], 3u);
    EXPECT_EQ(trace.of(gva::SetupMatchSides)[0].arg[1], 0u);
    EXPECT_EQ(trace.of(gva::ClearAndRequestScreen)[0].arg[0], 31u);
}

TEST_F(ModeThree, LocksAsATable) {
    struct Case {
        bool record, active, finished, one, two;
    };
    for (const Case& c : {Case{false, true, false, true, true}, Case{true, false, false, true, true},
                          Case{true, true, true, true, false}, Case{true, true, false, false, false}}) {
        store32(kPart3Pointer, c.record ? kRecord : 0);
        run(c.active, c.finished);
        for (uint32_t i = 0; i < 6; ++i) store32(kEntryFlags + 4 * i, 0);
        store32(kCursor, 2);
        call_guest_v(gva::ModeThreeMenuLockEntries, {});
        EXPECT_EQ(disabled(1), c.one);
        EXPECT_EQ(disabled(2), c.two);
        EXPECT_EQ(load32(kCursor), c.two ? 0u : 2u);
    }
}

// The set-up installs its own item set for its first steps; after a result the save question,
// its wording by the opponent index, or without a profile the information box once.
TEST_F(ModeThree, SetupAfterAResult) {
    uint32_t items_at_effects = 0;
    trace.fake(gva::StartScreenItemEffects, 0, [&] { items_at_effects = load32(screens::kCurrentItems); });
    run(true);
    EXPECT_EQ(call_guest(gva::ModeThreeMenuSetup, {}), 1u);
    EXPECT_EQ(items_at_effects, 0x285DD0u);
    EXPECT_EQ(trace.of(gva::SetCursorList)[0].arg[0], 0x2B3D60u);
    EXPECT_EQ(shown.at(0), (std::pair<uint32_t, bool>{9, true}));
    EXPECT_TRUE(boxes.empty()) << "no result, no question";

    struct Case {
        uint32_t opponent;
        std::string title, body;
    };
    for (const Case& c : {Case{5, "429", "548:PLAYER"}, Case{0xFFFFFFFF, "419", "551:PLAYER"}}) {
        store32(kMode, 3);
        store32(kResultRecorded, 1);
        store32(kOpponent, c.opponent);
        call_guest(gva::ModeThreeMenuSetup, {});
        EXPECT_EQ(boxes.back(), std::make_tuple(false, c.title, c.body, 2u));
        EXPECT_EQ(load32(kPhase), 1u);
        EXPECT_EQ(load32(kResultRecorded), 0u);
    }
    in_use = 0;
    store32(kInfoPending, 1);
    store32(kInfoVariant, 1);
    store32(kResultRecorded, 1);
    call_guest(gva::ModeThreeMenuSetup, {});
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("425"), std::string("426"), 1u));
    EXPECT_EQ(load32(kPhase), 2u);
    store32(kResultRecorded, 1);
    call_guest(gva::ModeThreeMenuSetup, {});
    EXPECT_EQ(boxes.size(), 3u) << "the information box once per result";
}

TEST_F(ModeThree, QuestionsAndAnswers) {
    run(true);
    store32(kMode, 3);
    store32(kInfoPending, 1);
    EXPECT_EQ(call_guest(gva::ModeThreeMenuButton, {0x41, 0}), 0u);
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("419"), std::string("420"), 0x102u));
    EXPECT_EQ(load32(kPhase), 0u);
    // Yes opens screen 35, only while the cursor is on entry 0.
    store32(kCursor, 1);
    EXPECT_EQ(frame(3, 1), 0u);
    EXPECT_TRUE(trace.of(gva::OpenScreen).empty());
    EXPECT_EQ(load32(dialog::kState), 3u);
    store32(kCursor, 0);
    frame(3, 1);
    EXPECT_EQ(trace.of(gva::OpenScreen).at(0).arg[0], 35u);
    EXPECT_EQ(load32(dialog::kState), 0u);
    // Finished or on another entry: no question.
    boxes.clear();
    store32(kCursor, 1);
    call_guest(gva::ModeThreeMenuButton, {0x41, 0});
    store32(kCursor, 0);
    run(true, true);
    call_guest(gva::ModeThreeMenuButton, {0x01, 0});
    call_guest(gva::ModeThreeMenuButton, {0x82, 0});
    EXPECT_TRUE(boxes.empty());

    // The save question: back refused, no shows the box, yes starts the save.
    store32(kPhase, 1);
    frame(4, 1);
    EXPECT_EQ(load32(dialog::kState), 2u);
    frame(3, 0);
    EXPECT_EQ(boxes.back(), std::make_tuple(true, std::string("425"), std::string("427"), 1u));
    EXPECT_EQ(load32(kPhase), 2u);
    frame(4, 0);
    EXPECT_EQ(load32(dialog::kState), 2u) << "the information box is not cancelled";
    frame(3, 0);
    EXPECT_EQ(load32(dialog::kState), 0u);
    store32(kPhase, 1);
    frame(3, 1);
    EXPECT_EQ(trace.of(gva::StartSaveModeThreeDialog).size(), 1u);

    // The save runs: 1 while it does; its end opens the information box.
    store32(kInfoShown, 0);
    store32(kVariantRequest, 8);
    store32(kVariantKind, 8);
    EXPECT_EQ(frame(0, 0), 1u);
    EXPECT_EQ(trace.of(gva::BuildScreenVariant).size(), 1u);
    store32(kVariantKind, 0);
    const size_t before = boxes.size();
    EXPECT_EQ(frame(0, 0), 1u);
    EXPECT_EQ(load32(kVariantRequest), 0u);
    EXPECT_EQ(boxes.size(), before + 1);
    EXPECT_EQ(std::get<1>(boxes.back()), "425");
}

// The panel: the four table words kept, the background black, the stages by state, the legend and
// texts only while a competition runs.
TEST_F(ModeThree, StagePanel) {
    const GuestVa words[4] = {screens::kCurrentItems, screens::kCurrentStyles, screens::kCurrentTextPairs,
                              screens::kCurrentKeyPairs};
    for (uint32_t i = 0; i < 4; ++i) store32(words[i], 0x1110 + i);
    uint32_t items_at_sprites = 0;
    trace.fake(gva::DrawScreenSprites, 0, [&] { items_at_sprites = load32(screens::kCurrentItems); });
    run(true);
    const uint32_t states[7] = {0, 1, 2, 3, 0, 0xFFFFFFFF, 1};
    for (uint32_t i = 0; i < 7; ++i) store32(kRecord + 0xDE4 + 20 * i, states[i]);
    call_guest_v(gva::DrawModeThreePanel, {1});
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(words[i]), 0x1110 + i);
    EXPECT_EQ(items_at_sprites, 0x285DD0u);
    const std::vector<std::vector<uint32_t>> want = {
        {0x99, 0, 0, 0, 255},         {0x9102, 133, 16, 17, 172}, {0xA102, 58, 86, 36, 172},
        {0xB102, 100, 100, 100, 172}, {0xD102, 133, 16, 17, 172}, {0xF102, 58, 86, 36, 172},
        {0x100, 133, 16, 17, 172},    {0x101, 58, 86, 36, 172},   {0x102, 100, 100, 100, 172}};
    EXPECT_EQ(coloured, want);
    EXPECT_EQ(trace.of(gva::DrawScreenTexts).size(), 1u);
    EXPECT_EQ(shown.front(), (std::pair<uint32_t, bool>{0x120, true}));

    for (const bool show : {false, true}) {
        coloured.clear();
        shown.clear();
        run(show ? false : true);
        call_guest_v(gva::DrawModeThreePanel, {show ? 1u : 0u});
        EXPECT_EQ(coloured, (std::vector<std::vector<uint32_t>>{{0x99, 0, 0, 0, 255}}));
        EXPECT_EQ(shown.front(), (std::pair<uint32_t, bool>{0x120, false}));
        EXPECT_EQ(shown.back(), (std::pair<uint32_t, bool>{9, false}));
    }
    EXPECT_EQ(trace.of(gva::DrawScreenTexts).size(), 1u);
}
}  // namespace
