// The frame function: the order of its calls by game state and set-up id, the one-shot render
// skip, the set-up load that leaves a frame out, a failed begin-update and the present flag.
#include <algorithm>
#include <cstdint>

#include "tests/support/guest_window.h"
#include "tests/title/flow/app_shell_fixture.h"
#include "title/effects/marker_names.h"
#include "title/engine/driver/driver_names.h"
#include "title/engine/view/eng_view.h"
#include "title/flow/app_shell_names.h"
#include "title/text/text_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/screen_effect_names.h"
#include "title/screens/screens_b_names.h"
#include "title/screens/screens_c_names.h"
#include "title/setup/notice_names.h"
#include "title/setup/official_names.h"
#include "title/setup/side_names.h"

namespace {
using namespace app_shell;
// Two guest words the present flag depends on besides the game state. The first is compared as a
// signed number, the second counts only when it is exactly 1; ThePresentFlag has the rows.
constexpr GuestVa kScreenWord = 0x28B398, kFrameTextWord = 0x3B3E28;
constexpr uint32_t kCamera = 0x5000, kWorld = 0x6000;

// Runs the real FrameUpdate with the routines it calls replaced by fakes that log their name and
// arguments and return what answer holds for their address. A test changes one or two answers or
// guest words, calls frame() and compares the logged names with the sequences below, so order,
// omissions and repeats all count.
class FrameUpdateTest : public AppShellTest {
protected:
    void SetUp() override {
        AppShellTest::SetUp();
        store32(kRenderSkip, 0);
        store32(kScreenWord, 0);
        store32(kFrameTextWord, 0);
        // These strings are what called() returns, so they must match the Names sequences below
        // letter for letter. The list passes have one-letter names to keep the orders readable.
        fake({{gva::GetGameState, "GetGameState"},
              {gva::GetCurrentCamera, "GetCurrentCamera"},
              {gva::GetTitleWorld, "GetTitleWorld"},
              {gva::GetSetupId, "GetSetupId"},
              {gva::IsSetupLoading, "IsSetupLoading"},
              {gva::UpdateScreenCapture, "UpdateScreenCapture"},
              {gva::RecreateGfxResource, "RecreateGfxResource"},
              {gva::EngSetClearStencil, "EngSetClearStencil"},
              {gva::EngViewClear, "EngViewClear"},
              {gva::EngViewBeginUpdate, "EngViewBeginUpdate"},
              {gva::EngWorldRender, "EngWorldRender"},
              {gva::SetupGetWord54, "SetupGetWord54"},
              {gva::SetRenderState14To17, "SetRenderState14To17"},
              {gva::SetRenderState14, "SetRenderState14"},
              {gva::EngSetRenderState, "EngSetRenderState"},
              {gva::RenderListsPassA, "A"},
              {gva::RenderListsPassB, "B"},
              {gva::RenderListsPassC, "C"},
              {gva::RenderListsPassD, "D"},
              {gva::RenderExtraModelPass, "Extra"},
              {gva::RenderSidesPass, "RenderSidesPass"},
              {gva::RenderExtraPlayer, "RenderExtraPlayer"},
              {gva::RenderSceneModels, "RenderSceneModels"},
              {gva::RenderIm3DObjects, "RenderIm3DObjects"},
              {gva::RenderMatchModelGroup1, "RenderMatchModelGroup1"},
              {gva::RenderMatchModelGroup2, "RenderMatchModelGroup2"},
              {gva::DrawEffectList1, "DrawEffectList1"},
              {gva::DrawScreenFade, "DrawScreenFade"},
              {gva::DrawMarkers, "DrawMarkers"},
              {gva::DrawScreenEffects, "DrawScreenEffects"},
              {gva::DrawSetupMarker, "DrawSetupMarker"},
              {gva::DrawMatchScreen, "DrawMatchScreen"},
              {gva::DrawNoticePanel, "DrawNoticePanel"},
              {gva::EngViewEndUpdate, "EngViewEndUpdate"},
              {gva::EngViewShow, "EngViewShow"},
              {gva::UpdateMatchNodes, "UpdateMatchNodes"}});
        // The defaults describe a frame with nothing left out: a state outside 2 to 5, a camera, a
        // world, no set-up load and a begin-update that succeeds. Set-up 12 gives the order Extra,
        // C, B, and a zero word 54 keeps the state-14 calls away.
        answer[gva::GetGameState] = 7;
        answer[gva::GetCurrentCamera] = kCamera;
        answer[gva::GetTitleWorld] = kWorld;
        answer[gva::GetSetupId] = 12;
        answer[gva::IsSetupLoading] = 0;
        answer[gva::EngViewBeginUpdate] = 1;
        answer[gva::SetupGetWord54] = 0;
    }
    void frame() {
        // Clearing first makes each log cover one frame, so at(0) and count() in the tests refer
        // to the latest frame only.
        log.clear();
        call_guest_v(gva::FrameUpdate, {});
    }
    // The flag EngViewShow got, or -1 when nothing was presented.
    int64_t presented() const {
        // The wider signed type keeps -1 apart from any 32-bit flag the title could pass.
        const auto shows = log.calls_of(gva::EngViewShow);
        return shows.empty() ? -1 : int64_t{shows.at(0).arg[2]};
    }
};

// The queries made before anything is decided. A frame left out for a set-up load consists of
// exactly these five.
const Names kEntry = {"GetGameState", "GetCurrentCamera", "GetTitleWorld", "GetSetupId", "IsSetupLoading"};
const Names kClear = {"RecreateGfxResource", "EngSetClearStencil", "EngViewClear", "EngViewBeginUpdate"};
// The closing part of the view, which does not depend on the passes or on a successful
// begin-update. Its EngSetRenderState is a different call from the one in kPassHead.
const Names k2D = {"DrawScreenEffects", "DrawSetupMarker", "DrawMatchScreen", "DrawNoticePanel", "EngSetRenderState",
                   "EngViewEndUpdate"};
// GetSetupId is asked again here although kEntry already has it, so a full frame logs it twice.
const Names kPassHead = {"GetSetupId", "SetupGetWord54", "EngSetRenderState", "A"};
const Names kPassTail = {"RenderSidesPass",        "RenderExtraPlayer",      "RenderSceneModels",
                         "RenderIm3DObjects",      "RenderMatchModelGroup1", "RenderMatchModelGroup2",
                         "D",                      "DrawEffectList1",        "DrawScreenFade",
                         "DrawMarkers"};
const Names kEnd = {"EngViewShow", "UpdateMatchNodes"};

// Only B, C and Extra change places; A stays before them and D after. Set-up 18 puts B first, 39
// and 44 put Extra before B, and 12 and 19 use Extra, C, B. The row for 19 shows that 18 is
// matched alone and not as the start of a range.
TEST_F(FrameUpdateTest, TheListPassesFollowTheSetupId) {
    const struct {
        uint32_t setup;
        Names order;
    } cases[] = {
        {18, {"B", "Extra", "C"}}, {39, {"Extra", "B", "C"}}, {44, {"Extra", "B", "C"}},
        {12, {"Extra", "C", "B"}}, {19, {"Extra", "C", "B"}},
    };
    for (const auto& c : cases) {
        answer[gva::GetSetupId] = c.setup;
        frame();
        EXPECT_EQ(called(), kEntry + Names{"UpdateScreenCapture"} + kClear + Names{"EngWorldRender"} + kPassHead +
                                c.order + kPassTail + k2D + kEnd)
            << c.setup;
    }
    // The log now holds just the last frame, set-up 19. Its two state calls are the one in
    // kPassHead, state 20 to 1, and the one in k2D, state 1 to 0.
    const auto states = log.calls_of(gva::EngSetRenderState);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].arg[0], 20u);
    EXPECT_EQ(states[0].arg[1], 1u);
    EXPECT_EQ(states[1].arg[0], 1u);
    EXPECT_EQ(states[1].arg[1], 0u);
    const auto clear = log.calls_of(gva::EngViewClear).at(0);
    EXPECT_EQ(clear.arg[0], kCamera);
    EXPECT_EQ(clear.arg[1], kClearColour);
    EXPECT_EQ(clear.arg[2], 7u);
    EXPECT_EQ(log.calls_of(gva::EngWorldRender).at(0).arg[0], kWorld);
    EXPECT_EQ(log.calls_of(gva::DrawScreenFade).at(0).arg[0], kCamera);
    EXPECT_EQ(log.calls_of(gva::EngSetClearStencil).at(0).arg[0], 0u);
}

TEST_F(FrameUpdateTest, TheSetupsWordFiftyFourBracketsThePassesWithStateFourteen) {
    answer[gva::SetupGetWord54] = 1;
    frame();
    const Names calls = called();
    // Gives the index of the first call with that name. SetRenderState14 is logged twice, so the
    // comparisons below are about its first call.
    auto at = [&](const char* n) { return std::find(calls.begin(), calls.end(), n) - calls.begin(); };
    EXPECT_LT(at("SetupGetWord54"), at("SetRenderState14To17"));
    EXPECT_LT(at("SetRenderState14To17"), at("SetRenderState14"));
    EXPECT_LT(at("SetRenderState14"), at("A"));
    // The state is switched on with 1 and put back with 0, so a frame has to make both calls.
    const auto s14 = log.calls_of(gva::SetRenderState14);
    ASSERT_EQ(s14.size(), 2u);
    EXPECT_EQ(s14[0].arg[0], 1u);
    EXPECT_EQ(s14[1].arg[0], 0u);
    EXPECT_EQ(log.calls_of(gva::SetupGetWord54).at(0).arg[0], 12u);
}

TEST_F(FrameUpdateTest, GameStatesTwoToFiveDrawTheWorldButNoPasses) {
    for (uint32_t state : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 10u, 11u}) {
        answer[gva::GetGameState] = state;
        frame();
        // States 2 to 5 drop the whole block from kPassHead to kPassTail, while the world render
        // before it and the 2D layers after it stay.
        const bool passes = state < 2 || state > 5;
        // State 5 alone also goes without the screen capture; 2, 3 and 4 still make it.
        const Names screen = state == 5 ? Names{} : Names{"UpdateScreenCapture"};
        const Names middle = passes ? kPassHead + Names{"Extra", "C", "B"} + kPassTail : Names{};
        EXPECT_EQ(called(), kEntry + screen + kClear + Names{"EngWorldRender"} + middle + k2D + kEnd) << state;
    }
    // Without a world nothing is rendered through it.
    answer[gva::GetTitleWorld] = 0;
    // The game state is still 11 from the last turn of the loop, so the missing world is the only
    // thing that can stop the render.
    frame();
    EXPECT_EQ(log.count(gva::EngWorldRender), 0u);
}

TEST_F(FrameUpdateTest, RenderSkipLeavesOutExactlyOnePresent) {
    // The request is a word set to 1, which the next completed frame puts back to 0. That frame
    // loses only EngViewShow: the view is still closed and the match nodes are still updated.
    call_guest_v(gva::SkipNextPresent, {});
    EXPECT_EQ(load32(kRenderSkip), 1u);
    frame();
    EXPECT_EQ(presented(), -1);
    EXPECT_EQ(load32(kRenderSkip), 0u);
    EXPECT_EQ(log.count(gva::EngViewEndUpdate), 1u);  // drawn all the same
    EXPECT_EQ(log.count(gva::UpdateMatchNodes), 1u);
    frame();
    EXPECT_NE(presented(), -1);
}

TEST_F(FrameUpdateTest, ASetupLoadLeavesTheFrameOutAndKeepsTheSkip) {
    // The frame returns right after the entry queries, before the skip word is looked at. A skip
    // asked for during a load therefore stays pending for the first frame that really runs.
    store32(kRenderSkip, 1);
    answer[gva::IsSetupLoading] = 1;
    frame();
    EXPECT_EQ(called(), kEntry);
    EXPECT_EQ(load32(kRenderSkip), 1u);
}

TEST_F(FrameUpdateTest, AFailedBeginUpdateStillDrawsTheLayersClosesAndPresents) {
    // A begin-update that returns 0 drops the world render and all passes, but EngViewEndUpdate is
    // still called with the camera and the frame is still shown.
    answer[gva::EngViewBeginUpdate] = 0;
    frame();
    EXPECT_EQ(called(), kEntry + Names{"UpdateScreenCapture"} + kClear + k2D + kEnd);
    EXPECT_EQ(log.calls_of(gva::EngViewEndUpdate).at(0).arg[0], kCamera);
}

TEST_F(FrameUpdateTest, WithoutACameraNothingIsDrawnOrPresentedButTheSkipIsTaken) {
    answer[gva::GetCurrentCamera] = 0;
    store32(kRenderSkip, 1);
    // The first frame clears the skip although there was nothing to present. The second runs with
    // the skip at 0 and logs the same calls, which shows that the missing camera keeps the present
    // away and not the skip.
    frame();
    EXPECT_EQ(called(), (kEntry + Names{"UpdateScreenCapture", "UpdateMatchNodes"}));
    EXPECT_EQ(load32(kRenderSkip), 0u);
    frame();
    EXPECT_EQ(called(), (kEntry + Names{"UpdateScreenCapture", "UpdateMatchNodes"}));
}

// The rows give 1 when the text word is exactly 1, or when the screen word is at least 5 and the
// game state is not 5. So state 7 with screen 5 gives 1 and with screen 4 gives 0, state 5 with
// screen 39 gives 0, and text word 2 does not count.
TEST_F(FrameUpdateTest, ThePresentFlag) {
    const struct {
        uint32_t state;
        int32_t screen;
        uint32_t text;
        uint32_t flag;
    } cases[] = {
        {7, 5, 0, 1},  {7, 39, 0, 1}, {7, 4, 0, 0}, {7, -1, 0, 0}, {7, 4, 1, 1}, {7, 0, 2, 0},
        {5, 39, 0, 0}, {5, 5, 1, 1},  {5, 0, 1, 1}, {2, 5, 0, 1},
    };
    for (const auto& c : cases) {
        answer[gva::GetGameState] = c.state;
        // Screen -1 is stored as 0xFFFFFFFF. Its row expects 0, which an unsigned comparison with
        // 5 would turn into 1.
        store32(kScreenWord, static_cast<uint32_t>(c.screen));
        store32(kFrameTextWord, c.text);
        frame();
        EXPECT_EQ(presented(), c.flag) << c.state << " " << c.screen << " " << c.text;
        const auto show = log.calls_of(gva::EngViewShow).at(0);
        EXPECT_EQ(show.arg[0], kCamera);
        EXPECT_EQ(show.arg[1], 0u);
    }
}
}  // namespace
