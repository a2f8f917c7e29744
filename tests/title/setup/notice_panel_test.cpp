// The notice panel's sequence: the kinds' rows, the picture's path and dictionary, and the panel's
// cycles on a task under the flow tests' frames with scripted pad presses.
#include <bit>
#include <map>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/input/input_names.h"
#include "title/setup/notice_names.h"
#include "title/setup/setup_names.h"
#include "title/sound/sound_play.h"

GUEST_EXTERN(FillRectVertices2D, 0x0EBCE0)
GUEST_EXTERN(GetCameraBufferWidth, 0x099BC4)
GUEST_EXTERN(GetCameraBufferHeight, 0x099BFB)
GUEST_EXTERN(PlayCue, 0x13796D)
GUEST_EXTERN(PlaySfx, 0x137A0E)
GUEST_EXTERN(VolumeStepToLevel, 0x13EDD7)
GUEST_EXTERN(FindPadOfSide, 0x0B83C3)
GUEST_EXTERN(GetRefreshRate, 0x0E9C60)

namespace {
using namespace notice;

// Code addresses of the rows, one for each kind from 6 to 19: index 0 is kind 6 and index 12 is
// kind 18.
constexpr GuestVa kRowTargets[kKinds] = {0x133102, 0x133118, 0x13312E, 0x13315F, 0x133189, 0x1331B3, 0x1331E7,
                                         0x133211, 0x133242, 0x13327D, 0x1332AE, 0x1332D5, 0x133303, 0x133331};

// Fixture for choosing a kind and loading its picture. It fills the guest's jump table, which the
// selection reads from memory, and clears the panel's words so that nothing carries over between
// tests.
class NoticePanel : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        for (uint32_t i = 0; i < kKinds; ++i) store32(kKindTable + 4 * i, kRowTargets[i]);
        test_guest_clear(kDrawn, 0x2C);
        test_guest_clear(kTimed, 0x24);
    }
    std::vector<uint32_t> row() const {
        // The order is text box, texts A, B and C, box alpha, pages. The alpha is a single byte,
        // so it is loaded as one.
        return {load32(kTextBox), load32(kTextA), load32(kTextB), load32(kTextC), load8(kBoxAlpha), load32(kPages)};
    }
};

TEST_F(NoticePanel, EachKindSetsItsRowThroughTheJumpTableAfterTheDefaults) {
    struct Case {
        uint32_t kind;
        GuestVa picture;
        std::vector<uint32_t> row;
    };
    // Kinds 5 and 20 lie just outside the table. They return no picture and show the bare
    // defaults, which include two pages; kinds 6 and 19 differ from them in the page count alone.
    const Case cases[] = {
        {6, 0x2B7588, {0, 690, 690, 690, 120, 1}},   {8, 0x2B7518, {1, 164, 673, 690, 110, 2}},
        {11, 0x2B74F8, {1, 191, 671, 672, 120, 2}},  {14, 0x2B7508, {1, 165, 676, 677, 90, 2}},
        {18, 0x2B7558, {1, 197, 678, 690, 150, 2}},  {19, 0x2B7598, {0, 690, 690, 690, 120, 1}},
        {5, 0, {0, 690, 690, 690, 120, 2}},          {20, 0, {0, 690, 690, 690, 120, 2}},
    };
    for (const Case& c : cases) {
        // No expected row has these values in these places, so a word the selection failed to
        // write would be seen.
        store32(kTextBox, 7), store32(kTextA, 1), store32(kTextB, 1), store32(kTextC, 1), store8(kBoxAlpha, 1), store32(kPages, 9);
        EXPECT_EQ(call_guest(gva::SelectNoticeKind, {c.kind}), c.picture) << c.kind;
        EXPECT_EQ(row(), c.row) << c.kind;
    }
    // The table decides: kind 6 pointed at row 13's code takes row 13.
    store32(kKindTable, kRowTargets[12]);
    EXPECT_EQ(call_guest(gva::SelectNoticeKind, {6}), 0x2B7558u);
    EXPECT_EQ(row(), (std::vector<uint32_t>{1, 197, 678, 690, 150, 2}));
}

TEST_F(NoticePanel, ThePictureOfTheLanguageIsLoadedShownAndReleased) {
    put_text(kPathFormat, "%s\\%s.txd");
    // The folders are fixed-size entries indexed by language, so language 3 starts three entries
    // in.
    put_text(kFolders + kFolderBytes * 3, "D:\\lang3");
    // The picture's name is stored at the address that selecting kind 8 returns.
    put_text(0x2B7518, "notice_b");
    bool loads = true;
    std::vector<std::string> paths;
    // Captures by reference, so each case below can switch the loading on or off without a new
    // fake.
    log.fake(gva::SlotObjectLoad, [&](const CallLog::Call& c) {
        EXPECT_EQ(c.arg[0], 21u);
        EXPECT_EQ(c.arg[1], 2u);
        paths.push_back(text_at(c.arg[2]));
        return loads ? 0x5C0000u : 0u;
    });
    log.fake(gva::SlotObjectRelease);
    // The loop is replaced here, so showing the notice returns directly and needs no task or
    // frames.
    log.fake(gva::NoticePanelLoop);
    const uint32_t five = std::bit_cast<uint32_t>(5.0f);

    store32(kLanguage, 3);
    call_guest(gva::ShowNoticeObject, {8, five});
    EXPECT_EQ(paths, (std::vector<std::string>{"D:\\lang3\\notice_b.txd"}));
    ASSERT_EQ(log.count(gva::NoticePanelLoop), 1u);
    EXPECT_EQ(log.calls_of(gva::NoticePanelLoop)[0].arg[0], 0x2B7518u);
    EXPECT_EQ(log.calls_of(gva::NoticePanelLoop)[0].arg[1], five);
    // The slot that was loaded, 21, is released once the loop has returned, and the dictionary
    // word is cleared with it.
    EXPECT_EQ(log.calls_of(gva::SlotObjectRelease).at(0).arg[0], 21u);
    EXPECT_EQ(load32(kDict), 0u);

    struct Case {
        const char* what;
        uint32_t language, kind;
        bool loads;
        std::string folder;
        unsigned loaded;
    };
    // The last column counts load attempts. A dictionary that fails to load was still tried once;
    // the other cases stop before that. The long folder gives 60 + 13 = 73 characters with the
    // backslash, name and extension, more than the path may have.
    const Case cases[] = {
        {"language 5", 5, 8, true, "D:\\lang3", 0},
        {"kind 20", 3, 20, true, "D:\\lang3", 0},
        {"a dictionary that does not load", 3, 8, false, "D:\\lang3", 1},
        {"a path that does not fit", 3, 8, true, std::string(60, 'x'), 0},
    };
    for (const Case& c : cases) {
        log.clear();
        paths.clear();
        loads = c.loads;
        store32(kLanguage, c.language);
        put_text(kFolders + kFolderBytes * 3, c.folder);
        call_guest(gva::ShowNoticeObject, {c.kind, five});
        EXPECT_EQ(paths.size(), c.loaded) << c.what;
        EXPECT_EQ(log.count(gva::NoticePanelLoop), 0u) << c.what;
    }
}

// Fixture that runs the real panel loop on a task, one cycle a frame. Pads, refresh rate and the
// dictionary's children are scripted through members that the fakes read at call time, so a test
// may change them after the set-up.
class NoticeLoop : public NoticePanel {
protected:
    void SetUp() override {
        NoticePanel::SetUp();
        store32(kDict, 0x5C0000);
        put_text(kIconName, "icon");
        picture = place(16), icon = place(16);
        // The first word of each child is what the panel keeps as its picture and icon, so 0xA1
        // and 0xB2 identify them later.
        store32(picture, 0xA1), store32(icon, 0xB2);
        log.fake(gva::SlotObjectFindChild, [this](const CallLog::Call& c) {
            const std::string n = text_at(c.arg[1]);
            return n == "pic" && have_picture ? picture : n == "icon" ? icon : 0u;
        });
        log.fake(gva::GetCameraBufferWidth, 640);
        log.fake(gva::GetCameraBufferHeight, 480);
        log.fake(gva::FillRectVertices2D, [this](const CallLog::Call& c) {
            std::vector<float> r;
            for (uint32_t i = 0; i < 4; ++i) r.push_back(guest_load<float>(c.arg[1] + 4 * i));
            // Keyed by quad address, so a later fill of the same quad replaces the earlier one.
            rects[c.arg[0]] = r;
            return 0u;
        });
        log.fake(gva::GetRefreshRate, [this](const CallLog::Call&) { return rate; });
        log.fake(gva::FindPadOfSide, [this](const CallLog::Call& c) { return c.arg[0] == 0 ? pad0 : pad1; });
        log.fake(gva::PadGetStateMask, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[1], 2u);
            // A press exists for one frame and one pad; any other query answers zero.
            return presses.count(frame_number()) != 0 && c.arg[0] == pressing_pad ? mask : 0u;
        });
        log.fake(gva::PlayCue, 0xC0E);
        log.fake(gva::PlaySfx);
        log.fake(gva::SndInstanceRelease);
        const std::pair<GuestVa, float> constants[] = {{0x2311D8, 0.0f},    {0x23EFD4, 40.0f},  {0x23EFD0, 60.0f},
                                                       {0x23EFCC, 560.0f},  {0x232244, 300.0f}, {0x232350, 500.0f},
                                                       {0x23EFC8, 320.0f},  {0x2313C0, 32.0f}};
        for (const auto& [va, v] : constants) guest_store<float>(va, v);
        put_text(0x2B7518, "pic");
    }
    void start(uint32_t kind) {
        // The kind is selected before the task exists, because the loop works from the row that
        // the selection leaves in memory.
        call_guest(gva::SelectNoticeKind, {kind});
        create_task(5, [] { task_call(gva::NoticePanelLoop, {0x2B7518, std::bit_cast<uint32_t>(5.0f)}); });
    }
    // Frames until the panel ends (its picture word cleared), at most `limit`.
    int run(int limit) {
        for (int f = 0; f < limit; ++f) {
            frame();
            // Tested after a frame, since the picture word is zero until the loop's first cycle.
            // The result is the number of the frame that ended the panel, not how many this call
            // ran.
            if (load32(kPicture) == 0) return frame_number();
        }
        return -1;
    }
    GuestVa picture = 0, icon = 0;
    bool have_picture = true;
    uint32_t rate = 60, pad0 = 1, pad1 = 2, pressing_pad = 1, mask = 0x40;
    std::set<int> presses;
    std::map<GuestVa, std::vector<float>> rects;
    // The level is returned as a float on the x87 stack, which the plain fakes' integer result
    // cannot express. The 0.75 comes back as the cue's fourth argument.
    ScopedFake level{gva::VolumeStepToLevel, [] {
                         fld(0.75);
                         ret();
                     }};
};

TEST_F(NoticeLoop, ATextBoxKindCountsDownThenTwoPressesCloseItsPages) {
    // The presses at 305 and 320 each close one of the two pages.
    presses = {100, 305, 320};  // the first falls in the timed phase
    start(8);
    frame();
    EXPECT_EQ(load32(kPicture), 0xA1u);
    EXPECT_EQ(load32(kIcon), 0xB2u);
    EXPECT_EQ(load32(kCountdown), 299u);  // 300, one cycle run
    // The tops of the three quads lie 13 below the stored constants: 0 becomes 13, 60 becomes 73
    // and 320 becomes 333.
    EXPECT_EQ(rects[kPictureQuad], (std::vector<float>{0.0f, 13.0f, 640.0f, 480.0f}));
    EXPECT_EQ(rects[kBoxQuad], (std::vector<float>{40.0f, 73.0f, 560.0f, 300.0f}));
    EXPECT_EQ(rects[kIconQuad], (std::vector<float>{500.0f, 333.0f, 32.0f, 32.0f}));
    EXPECT_EQ(guest_load<float>(kBoxRect + 12), 300.0f);
    const CallLog::Call cue = log.calls_of(gva::PlayCue).at(0);
    EXPECT_EQ((std::vector<uint32_t>{cue.arg[0], cue.arg[1], cue.arg[2], cue.arg[3]}),
              (std::vector<uint32_t>{5295, 0xFFFF, 1, std::bit_cast<uint32_t>(0.75f)}));
    // With the first frame this makes 300 cycles, and the page must still be closed.
    frames(299);
    EXPECT_EQ(load32(kPage1), 0u);
    frame();  // the 301st cycle ends the timed phase
    EXPECT_EQ(load32(kPage1), 1u);
    EXPECT_EQ(load32(kTimed), 0u);
    // The press at frame 100 made no click, so presses in the timed phase are ignored and not
    // saved for later.
    EXPECT_EQ(log.count(gva::PlaySfx), 0u);
    EXPECT_EQ(run(100), 321);  // the end follows the wait of the closing cycle
    EXPECT_EQ(log.count(gva::PlaySfx), 2u);
    const CallLog::Call click = log.calls_of(gva::PlaySfx).at(0);
    EXPECT_EQ((std::vector<uint32_t>{click.arg[0], click.arg[1], click.arg[2], click.arg[3]}), (std::vector<uint32_t>{5172, 1, 10, 1}));
    // 0xC0E is what the faked cue start returned: the panel kept that handle and releases the same
    // one.
    EXPECT_EQ(log.calls_of(gva::SndInstanceRelease).at(0).arg[0], 0xC0Eu);
    EXPECT_EQ((std::vector<uint32_t>{load32(kCue), load32(kIcon), load32(kPage1), load32(kPage2)}),
              (std::vector<uint32_t>{0, 0, 0, 0}));
}

TEST_F(NoticeLoop, APictureOnlyKindOpensAfterTwoCyclesAndOnePressOnSideOnesPadClosesIt) {
    rate = 50;
    // Side zero has no controller, so the press comes from side one's pad, and with another button
    // bit than in the other tests.
    pad0 = 0xFFFFFFFF, pressing_pad = 2, mask = 0x01;
    // The press at frame 2 falls in the short timed phase and does nothing. The one at frame 5
    // closes the single page, and the panel ends a frame later, at 6.
    presses = {2, 5};
    store32(kCue, 0x77);  // a cue held already: not started again, released at the end
    start(6);
    EXPECT_EQ(run(50), 6);
    EXPECT_EQ(log.count(gva::PlayCue), 0u);
    EXPECT_EQ(log.calls_of(gva::SndInstanceRelease).at(0).arg[0], 0x77u);
    EXPECT_EQ(log.count(gva::PlaySfx), 1u);
    EXPECT_EQ(rects[kIconQuad], (std::vector<float>{400.0f, 425.0f, 32.0f, 32.0f}));
}

TEST_F(NoticeLoop, TheCountdownFollowsTheRefreshRateAndNoControllerMeansAnyPad) {
    rate = 50;
    // Neither side has a controller, and pad 3 belongs to neither, yet its presses count.
    pad0 = pad1 = 0xFFFFFFFF, pressing_pad = 3;
    presses = {260, 270};
    start(8);
    frame();
    // 5 seconds x 50 = 250 cycles, less the one just run. The phase ends at frame 251, so the
    // presses at 260 and 270 both fall on open pages.
    EXPECT_EQ(load32(kCountdown), 249u);
    EXPECT_EQ(run(400), 271);
}

TEST_F(NoticeLoop, AMissingPictureEndsAtOnceReleasingTheCue) {
    have_picture = false;
    store32(kCue, 0x77);
    start(8);
    frame();
    EXPECT_EQ(load32(kCue), 0u);
    EXPECT_EQ(log.count(gva::SndInstanceRelease), 1u);
    // The loop gives up before it builds any quad, though the icon could have been found.
    EXPECT_EQ(log.count(gva::FillRectVertices2D), 0u);
    EXPECT_EQ(load32(kIcon), 0u);
}
}  // namespace
