// The dialog box's input side: the kinds of box, the chooser's steps and rows, the text entry
// through a placed character set, and the pad state's opening delay and arrow marks.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/dialog_box.h"
#include "title/screens/screens_a_names.h"
#include "title/text/text_font.h"

// SetUp replaces these three routines with fakes, so a test sees which sound was asked for, and at
// what level, without running any sound code.
GUEST_EXTERN(PlaySfx, 0x137A0E)
GUEST_EXTERN(PlayCue, 0x13796D)
GUEST_EXTERN(VolumeStepToLevel, 0x13EDD7)

using namespace screens::dialog;

namespace {
constexpr GuestVa kEdit = kScreenScratch;

// A test puts the box's words in place with box(), sends a code with press(), then reads the guest
// words and the logged calls. The logged routines answer in eax; the volume routine answers on the
// x87 stack and so has a fake of its own.
class DialogInput : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<float> volume_asked;
    float width = 0;  // what TextWidth answers (as an integer)
    void SetUp() override {
        ScreenTest::SetUp();
        write_character_set("ABC XYZ@");
        // These guest constants feed the expected numbers: 2.0 scales the volume level, 10.0 is
        // taken off the edit width, 0.25 is what the opening timer loses per call, and 0.0 is the
        // bound it must fall below.
        guest_store<float>(0x2312D4, 2.0f);
        guest_store<float>(0x23128C, 10.0f);
        guest_store<float>(0x23224C, 0.25f);
        guest_store<float>(0x2311D8, 0.0f);
        store32(0x389AF8, 80);
        trace.fake(gva::PlaySfx);
        trace.fake(gva::PlayCue);
        trace.fake(gva::TextWidth, 0, [this] { cpu.eax = static_cast<uint32_t>(width); });
        // The argument is a float passed as raw bits on the stack, and the answer 0.5 goes back on
        // the x87 stack.
        fakes.push_back(std::make_unique<ScopedFake>(gva::VolumeStepToLevel, [this] {
            volume_asked.push_back(f32_from_bits(stack_arg32(0)));
            fld(0.5);
            ret();
        }));
        // There is one repeat word per pad. Starting them at -1 lets a test see whether a press
        // wrote a delay.
        for (uint32_t p = 0; p < 4; ++p) store32(kKeyRepeat + 4 * p, static_cast<uint32_t>(-1));
    }
    // A ScopedFake works only while it lives, so it is held here; one local to SetUp would be gone
    // before the test body runs.
    std::vector<std::unique_ptr<ScopedFake>> fakes;

    // Sets up an open box directly and clears the trace, so that sounds() covers only what
    // follows. The repeat words are left alone and carry over from one box to the next.
    void box(uint32_t flags, uint32_t value = 0, uint32_t count = 0) {
        store32(kState, kOpen);
        store32(kFlags, flags);
        store32(kValue0, value);
        store32(kCount0, count);
        store32(kValue1, 0);
        store32(kCount1, 0);
        store32(kRow, 0);
        store32(kArrow0, 0);
        store32(kArrow1, 0);
        store32(kEditText, kEdit);
        store32(kEditMax, 4);
        guest_store<float>(kEditWidth, 30.0f);
        trace.clear();
    }
    uint32_t press(uint32_t code, uint32_t pad = 1) {
        return call_guest(gva::NameEntryHandleInput, {code, pad});
    }
    // Keeps the first argument of each sound call in order and drops the TextWidth calls. A test
    // that must rule out measuring as well looks at trace.calls() itself.
    std::vector<uint32_t> sounds() const {
        std::vector<uint32_t> out;
        for (const GuestCall& c : trace.calls())
            if (c.va == gva::PlaySfx || c.va == gva::PlayCue) out.push_back(c.arg[0]);
        return out;
    }
};

TEST_F(DialogInput, NoBoxStoresThePadAndPassesOn) {
    store32(kState, 0);
    store32(kLastButtonPad, 9);
    EXPECT_EQ(press(0x41, 3), 0u);
    EXPECT_EQ(load32(kLastButtonPad), 3u);
    EXPECT_EQ(volume_asked, std::vector<float>{80.0f}) << "the level is computed on every call";
    EXPECT_EQ(call_guest(gva::DialogPadState, {0, 0, 0}), 0u);
}

// Yes/no toggles on left and right; message accepts only without a back bit; flags 0 swallow.
TEST_F(DialogInput, YesNoMessageAndPlain) {
    box(2);
    EXPECT_EQ(press(0x400), 1u);
    EXPECT_EQ(load32(kValue0), 1u);
    press(0x800);
    EXPECT_EQ(load32(kValue0), 0u);
    press(0x82);
    EXPECT_EQ(load32(kState), kCancelled);
    // The handler still takes input after the cancel, so this press replaces kCancelled with
    // kAccepted.
    press(0x41);
    EXPECT_EQ(load32(kState), kAccepted);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{5175, 5175, 5178, 5180}));

    box(1);
    // This code has a back bit next to 0x01, so the message box stays open.
    press(0x80 | 0x01);
    press(0x02);
    EXPECT_EQ(load32(kState), kOpen);
    press(0x40);
    EXPECT_EQ(load32(kState), kAccepted);
    box(0);
    for (const uint32_t code : {0x41u, 0x82u, 0x400u, 0x1000u}) EXPECT_EQ(press(code), 1u);
    EXPECT_EQ(load32(kState), kOpen);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(DialogInput, ChooserSteps) {
    struct Case {
        uint32_t flags, value, count, code;
        uint32_t want, arrow;
        bool sound;
    };
    const Case cases[] = {
        {4, 0, 3, 0x400, 0, 1, false},      // clamped at 0, silent, arrow set
        {4, 2, 3, 0x800, 2, 2, false},      // clamped at count - 1
        {4, 1, 3, 0x800, 2, 2, true},
        {0x1004, 0, 3, 0x400, 2, 1, true},  // wraps down
        {0x1004, 2, 3, 0x800, 0, 2, true},  // wraps up
        {4, 0, 0, 0x800, 0xFFFFFFFF, 2, true},  // a count of 0: 1 then -1
    };
    for (const Case& c : cases) {
        box(c.flags, c.value, c.count);
        press(c.code);
        EXPECT_EQ(load32(kValue0), c.want) << c.flags << " " << c.value;
        EXPECT_EQ(load32(kArrow0), c.arrow);
        EXPECT_EQ(sounds().size(), c.sound ? 1u : 0u);
        // Without 0x2000 in the flags a step leaves the pad's repeat word at the -1 from SetUp.
        EXPECT_EQ(load32(kKeyRepeat + 4), 0xFFFFFFFFu);
    }
    box(0x2004, 0, 3);
    press(0x800, 2);
    // Flag 0x2000 makes the step write a delay of 25 into the pressing pad's own word; pad 2 is at
    // offset 8.
    EXPECT_EQ(load32(kKeyRepeat + 8), 25u);

    // Rows only with 0x20: up at row 0 nothing, down row 1, then steps change row 1.
    box(4, 1, 3);
    press(0x2000);
    EXPECT_EQ(load32(kRow), 0u);
    box(0x24, 1, 3);
    store32(kCount1, 2);
    press(0x1000);
    EXPECT_TRUE(sounds().empty());
    press(0x2000);
    EXPECT_EQ(load32(kRow), 1u);
    // Already on the last row, so this press is silent. The two sounds expected below come from
    // the first move down and from the value step.
    press(0x2000);
    press(0x800);
    EXPECT_EQ(load32(kValue1), 1u);
    EXPECT_EQ(load32(kArrow1), 2u);
    EXPECT_EQ(load32(kArrow0), 0u);
    EXPECT_EQ(sounds(), (std::vector<uint32_t>{5175, 5175}));
    press(0x82);
    EXPECT_EQ(load32(kState), kCancelled);
}

// Text entry through the set "ABC XYZ@": up and down step the last character (A <-> @ at the
// ring's ends), a one-character text steps over the space; left removes but never the last
// character; right repeats while the width measured before adding is within the limit.
TEST_F(DialogInput, TextEntry) {
    struct Case {
        std::string text;
        uint32_t code;
        std::string want;
    };
    const Case cases[] = {
        {"AB", 0x1000, "AC"}, {"AC", 0x1000, "A "}, {"C", 0x1000, "X"}, {"X", 0x2000, "C"},
        {"@", 0x1000, "A"},   {"A", 0x2000, "@"},   {"A@", 0x1000, "AA"}, {"AB", 0x400, "A"},
        {"A", 0x400, "A"},    {"A#", 0x1000, "AA"}, {"A#", 0x2000, "A@"},  // outside the set
    };
    for (const Case& c : cases) {
        box(0x4004);
        put_text(kEdit, c.text);
        // The 9 shows that the press itself writes the 4, even when left finds a single character
        // and changes nothing.
        store32(kKeyRepeat + 4, 9);
        press(c.code);
        EXPECT_EQ(text_at(kEdit), c.want) << c.text << " " << c.code;
        EXPECT_EQ(load32(kKeyRepeat + 4), 4u);
        const bool silent = c.code == 0x400 && c.text.size() == 1;
        EXPECT_EQ(sounds().size(), silent ? 0u : 1u) << c.text;
    }
    box(0x4004);
    put_text(kEdit, "AB");
    press(0x1000);
    const auto cue = trace.of(gva::PlayCue).at(0);
    EXPECT_EQ(cue.arg[0], 5178u);
    EXPECT_EQ(cue.argf(3), 1.0f) << "level 0.5 x 2";

    // Right: the limit is 30 - 10 = 20.
    for (const auto& [w, want, cue_id] : {std::tuple{20.0f, "ABB", 0u}, std::tuple{21.0f, "AB", 5182u}}) {
        box(0x4004);
        put_text(kEdit, "AB");
        // A width of 20 equals the limit and still passes, so AB repeats its last character
        // without a sound. 21 is over it, so the text stays and cue 5182 plays.
        width = w;
        press(0x800);
        EXPECT_EQ(text_at(kEdit), want);
        EXPECT_EQ(sounds(), cue_id ? std::vector<uint32_t>{cue_id} : std::vector<uint32_t>{});
    }
    box(0x4004);
    // Four characters already fill kEditMax, so the press ends before the width is measured and
    // not even TextWidth is called.
    put_text(kEdit, "ABCD");
    width = 0;
    press(0x800);
    EXPECT_EQ(text_at(kEdit), "ABCD");
    EXPECT_TRUE(trace.calls().empty());
    press(0x41);
    EXPECT_EQ(load32(kState), kAccepted);
}

TEST_F(DialogInput, PadState) {
    store32(kState, kOpening);
    // Each call takes off 0.25 whichever pad asks: 0.5 goes to 0.25, then 0.0, then -0.25, the
    // first value below the bound.
    guest_store<float>(kOpenTimer, 0.5f);
    EXPECT_EQ(call_guest(gva::DialogPadState, {0, 0, 0}), 1u);
    EXPECT_EQ(load32(kState), kOpening);
    call_guest(gva::DialogPadState, {0, 0, 1});
    EXPECT_EQ(load32(kState), kOpening) << "0.0 is not below the bound";
    call_guest(gva::DialogPadState, {0, 0, 2});
    EXPECT_EQ(load32(kState), kOpen);
    EXPECT_EQ(guest_load<float>(kOpenTimer), -0.25f);

    struct Case {
        uint32_t last_pad, repeat, held;
        bool cleared;
    };
    // The arrows are cleared only when the asking pad 1 is also the last pad, its repeat word is
    // -1 and nothing is held. Each later case breaks one of these conditions.
    for (const Case& c : {Case{1, 0xFFFFFFFF, 0, true}, Case{2, 0xFFFFFFFF, 0, false}, Case{1, 0, 0, false},
                          Case{1, 0xFFFFFFFF, 0x10, false}}) {
        store32(kState, kOpen);
        store32(kFlags, 4);
        store32(kArrow0, 1);
        store32(kArrow1, 2);
        store32(kLastButtonPad, c.last_pad);
        store32(kKeyRepeat + 4, c.repeat);
        call_guest(gva::DialogPadState, {c.held, 0, 1});
        EXPECT_EQ(load32(kArrow0), c.cleared ? 0u : 1u);
        EXPECT_EQ(load32(kArrow1), c.cleared ? 0u : 2u);
    }
}
}  // namespace
