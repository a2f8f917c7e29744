// The notice panel's drawing as recorded render-state, draw and text sequences.
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/setup/setup_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/setup/notice_names.h"
#include "title/text/text_names.h"

GUEST_EXTERN(DrawTextScaledDefault, 0x0E36E4)
GUEST_EXTERN(GetText, 0x0F093B)

namespace {
using namespace notice;

// Reads an argument beyond the four that the fakes take from the logged call. At entry the return
// address lies at esp, so argument n, counted from zero, is at esp + 4 + 4n: number 4 is at esp +
// 20.
uint32_t stack_arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// Fixture that turns the drawing's engine calls into short event strings and its texts into
// records. A test sets the panel's words, runs the guest's drawing once and compares the
// sequences, so a reordered state change fails as surely as a missing one.
class NoticeDraw : public SetupTest {
protected:
    void SetUp() override {
        SetupTest::SetUp();
        test_guest_clear(kDrawn, 0x2C);
        store32(kPicture, 0xA1), store32(kIcon, 0xB2), store32(kTextBox, 1);
        // 690 in a text word stands for no text; a test overwrites the words it wants drawn.
        store32(kTextA, 690), store32(kTextB, 690), store32(kTextC, 690);
        const float box[] = {40.0f, 60.0f, 560.0f, 300.0f};
        for (uint32_t i = 0; i < 4; ++i) guest_store<float>(kBoxRect + 4 * i, box[i]);
        guest_store<float>(0x359550, 20.0f);
        guest_store<float>(0x2311DC, 2.0f);
        guest_store<float>(0x232274, 1.5f);
        guest_store<float>(0x231F9C, 0.5f);
        guest_store<float>(0x23EFB8, 100.0f);
        // This constant is a double, unlike its neighbours, and must be stored with all eight
        // bytes.
        guest_store<double>(0x23EFC0, 2.0);
        log.fake(gva::EngSetRenderState, [this](const CallLog::Call& c) {
            events.push_back("s" + std::to_string(c.arg[0]) + "=" + std::to_string(c.arg[1]));
            return 1u;
        });
        // The old state is answered as 7, so the "s2=7" at the end of a drawing shows that the
        // saved value is put back, not a fixed one.
        log.fake(gva::EngGetRenderState, [this](const CallLog::Call& c) {
            store32(c.arg[1], 7);
            events.push_back("get" + std::to_string(c.arg[0]));
            return 1u;
        });
        log.fake(gva::EngDraw2DIndexedPrimitive, [this](const CallLog::Call& c) {
            EXPECT_EQ(c.arg[0], 3u);
            EXPECT_EQ(c.arg[2], 4u);
            EXPECT_EQ(c.arg[3], 0x2B7704u);
            // Whatever is neither the picture's nor the box's quad is recorded as the icon.
            events.push_back(c.arg[1] == kPictureQuad ? "picture" : c.arg[1] == kBoxQuad ? "box" : "icon");
            return 1u;
        });
        log.fake(gva::GetText, [this](const CallLog::Call& c) {
            if (c.arg[0] == 330 && long_title) return text(std::string(300, 'x'));
            // Ids 260 and 261 yield format strings with one and two places. Other ids yield "t"
            // and their number, so a recorded text names the id it came from.
            const GuestVa t = text(c.arg[0] == 261 ? "%s+%s" : c.arg[0] == 260 ? "%s!" : "t" + std::to_string(c.arg[0]));
            return t;
        });
        log.fake(gva::LayoutText, [this](const CallLog::Call& c) {
            // Position and scale arrive as float bits in integer arguments, the colour as a plain
            // integer. The string is copied now, so later use of the guest's buffer cannot alter
            // the record.
            texts.push_back({text_at(c.arg[2]), std::bit_cast<float>(c.arg[0]), std::bit_cast<float>(c.arg[1]),
                             static_cast<float>(c.arg[3]), std::bit_cast<float>(stack_arg(4))});
            events.push_back("layout");
            return 0u;
        });
        log.fake(gva::DrawTextScaledDefault, [this](const CallLog::Call& c) {
            // The prompt's colour and scale are not recorded, hence the zeros in the expected
            // lists.
            texts.push_back({text_at(c.arg[2]), std::bit_cast<float>(c.arg[0]), std::bit_cast<float>(c.arg[1]), 0, 0});
            events.push_back("prompt");
            return 0u;
        });
        log.fake(gva::UpdateTimedSlots, [this](const CallLog::Call&) {
            events.push_back("slots");
            return 0u;
        });
    }
    struct Text {
        std::string s;
        float x, y, colour, scale;
        bool operator==(const Text&) const = default;
    };
    std::vector<std::string> events;
    std::vector<Text> texts;
    bool long_title = false;
    // The opening shared by every drawing that has a picture. State 2 is read before it is set to
    // 3, so that it can be restored at the end.
    const std::vector<std::string> kHead = {"s9=2",  "s14=0", "s6=0", "s8=0",  "s1=161", "s12=0",  "s10=2",
                                            "s11=1", "get2",  "s2=3", "s20=1", "picture", "s1=0", "s10=5", "s11=6"};
};

TEST_F(NoticeDraw, NoPanelClearsTheFlagAndTheTimedPhaseDrawsThePictureAlone) {
    // Starts as 1, so the zero below is written by the drawing.
    store32(kDrawn, 1);
    store32(kPicture, 0);
    call_guest(gva::DrawNoticePanel, {});
    EXPECT_EQ(load32(kDrawn), 0u);
    EXPECT_TRUE(events.empty());

    store32(kPicture, 0xA1);
    call_guest(gva::DrawNoticePanel, {});
    EXPECT_EQ(load32(kDrawn), 1u);
    std::vector<std::string> expected = kHead;
    expected.insert(expected.end(), {"s2=7", "s1=0"});
    EXPECT_EQ(events, expected);
}

TEST_F(NoticeDraw, PageOneDrawsTheBoxTitleTextsAndPrompt) {
    store32(kPage1, 1);
    store32(kTextA, 164);
    call_guest(gva::DrawNoticePanel, {});
    std::vector<std::string> expected = kHead;
    expected.insert(expected.end(), {"s12=1", "box", "s1=178", "icon", "s1=0", "s12=0", "s9=6", "layout", "layout", "layout",
                                     "prompt", "slots", "s2=7", "s1=0"});
    EXPECT_EQ(events, expected);
    // xc = 40 + 560 / 2 = 320; title y = 60 + 2 x 20 x 1.5 = 120; middle y = 60 + 150 - 40 = 170;
    // text A y = 60 + 0.5 x 300 = 210; the prompt at (220, 320).
    EXPECT_EQ(texts, (std::vector<Text>{{"t330", 320.0f, 120.0f, 5, 1.4f},
                                        {"t259", 320.0f, 170.0f, 0, 1.0f},
                                        {"t164", 320.0f, 210.0f, 7, 1.5f},
                                        {"t15", 220.0f, 320.0f, 0, 0}}));
}

TEST_F(NoticeDraw, ATextLongerThanTheBufferIsCutToFit) {
    store32(kPage1, 1);
    long_title = true;
    call_guest(gva::DrawNoticePanel, {});
    // 259 characters plus the terminator make 260 bytes. The next text is checked as well, to show
    // that the cut leaves it whole.
    EXPECT_EQ(texts.at(0).s, std::string(259, 'x'));
    EXPECT_EQ(texts.at(1).s, "t259");
}

TEST_F(NoticeDraw, PageTwoFormatsItsTextsByWhichAreSet) {
    store32(kPage2, 1);
    struct Case {
        uint32_t b, c;
        std::vector<std::string> page;
    };
    // Text B alone goes through the one-place format, B and C together through the two-place one.
    // With B unset nothing is drawn, even though C is set.
    const Case cases[] = {{673, 690, {"t673!"}}, {671, 672, {"t671+t672"}}, {690, 672, {}}};
    for (const Case& c : cases) {
        texts.clear();
        store32(kTextB, c.b), store32(kTextC, c.c);
        call_guest(gva::DrawNoticePanel, {});
        std::vector<std::string> got;
        // Skips the title at the front and the prompt at the back. Writing i + 1 on the left
        // avoids the wrap that size() - 1 would have on an empty list.
        for (size_t i = 1; i + 1 < texts.size(); ++i) got.push_back(texts[i].s);
        EXPECT_EQ(got, c.page) << c.b << " " << c.c;
        EXPECT_EQ(texts.back().s, "t15");
    }
}

TEST_F(NoticeDraw, APictureOnlyKindDrawsTheIconAndThePromptAtTheirPlaces) {
    store32(kTextBox, 0);
    // Without a text box the page word makes no difference: both values give the same events and a
    // single text.
    for (const uint32_t page : {0u, 1u}) {
        events.clear();
        texts.clear();
        store32(kPage1, page);
        call_guest(gva::DrawNoticePanel, {});
        std::vector<std::string> expected = kHead;
        expected.insert(expected.end(), {"s1=178", "icon", "s1=0", "s9=6", "prompt", "slots", "s2=7", "s1=0"});
        EXPECT_EQ(events, expected) << page;
        EXPECT_EQ(texts, (std::vector<Text>{{"t15", 433.0f, 435.0f, 0, 0}})) << page;
    }
}
}  // namespace
