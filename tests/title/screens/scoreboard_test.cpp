// The score and clock board by its two option bits and the match period, as one log of what it
// draws and places; its quads are drawn by the real RenderScreenQuad over the engine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_d_names.h"

// Runs the guest's DrawScoreboard with its helpers faked and compares one ordered log of strings.
// The text and placement fakes append to the same log as the quad engine's render lines, so the
// order between the kinds of call is checked too. A test sets the period where it matters, calls
// run() with the option flags and compares the log with kScore, the clock() lines or the line for
// no score.
GUEST_EXTERN(GetMatchPeriod, 0x0EA42A)
GUEST_EXTERN(GetSideScore, 0x0EA6FB)
GUEST_EXTERN(UnpackFlowStamp, 0x0EA20C)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextDefault, 0x0E369F)

namespace {
constexpr GuestVa kOptionFlags = 0x389BD4, kTexts = 0x600000;
// Each id owns 0x100 bytes, so a faked text may hold 255 characters and its terminator.
constexpr GuestVa text_of(uint32_t id) { return kTexts + 0x100 * id; }

using Log = std::vector<std::string>;

class Scoreboard : public ScreenTest {
protected:
    CallTrace trace;
    Log log;
    // Writes into log, so it is declared after it and destroyed first.
    std::unique_ptr<PanelQuadEngine> quads;
    uint32_t period = 0;

    void SetUp() override {
        ScreenTest::SetUp();
        quads = std::make_unique<PanelQuadEngine>(log);
        // Reads the member at call time, so a test can change the period between runs.
        trace.fake(gva::GetMatchPeriod, 0, [this] { cpu.eax = period; });
        // Side 0 gives 3 and side 1 gives 4, hence "3-4" in kScore.
        trace.fake(gva::GetSideScore, 0, [] { cpu.eax = 3 + stack_arg32(0); });
        // 12 and 7 come out as "12:" and "07"; the 999 must not show up in the log.
        trace.fake(gva::UnpackFlowStamp, 0, [] {
            store32(stack_arg32(0), 12);
            store32(stack_arg32(1), 7);
            store32(stack_arg32(2), 999);
        });
        trace.fake(gva::GetText, 0, [] { cpu.eax = text_of(stack_arg32(0)) + stack_arg32(1); });
        trace.fake(gva::DrawText, 0, [this] { text("text", 5); });
        trace.fake(gva::DrawTextDefault, 0, [this] { text("default", 4); });
        trace.fake(gva::PlaceScreenQuad, 0, [this] { place("place"); });
        trace.fake(gva::PlaceScreenQuadMirrored, 0, [this] { place("mirror"); });

        // Each format has the room to the next one's address, as in the title's data.
        put_text(0x28C570, "%d-%d");
        put_text(0x28C578, "--");
        put_text(0x28C57C, "%d:");
        put_text(0x28C584, "%02d");
        put_text(0x28C58C, "1");
        put_text(0x28C590, "2H");
        put_text(0x28C594, "%s");
        put_text(0x28C598, "E%s");
        put_text(0x28C59C, "%s");
        put_text(text_of(539), "ET");
        put_text(text_of(540), "P");
        storef32(0x232334, 600.0f);
    }
    void text(const char* what, unsigned args) {
        std::string s = std::string(what) + " " + float_text(f32_from_bits(stack_arg32(0))) + "," +
                        float_text(f32_from_bits(stack_arg32(1))) + " \"" + text_at(stack_arg32(2)) + "\" " +
                        std::to_string(stack_arg32(3));
        // DrawTextDefault is read as four arguments, so the fifth slot is left alone for it.
        if (args == 5) s += " " + std::to_string(stack_arg32(4));
        log.push_back(s);
    }
    void place(const char* what) {
        log.push_back(std::string(what) + " " + std::to_string(stack_arg32(0)) + " " +
                      float_text(f32_from_bits(stack_arg32(1))) + "," + float_text(f32_from_bits(stack_arg32(2))));
    }
    // Clears before the call and not after it, so log and trace still hold this run when a test
    // looks at them.
    Log run(uint32_t flags) {
        store32(kOptionFlags, flags);
        log.clear();
        trace.clear();
        call_guest_v(gva::DrawScoreboard, {});
        return log;
    }
};

const Log kScore = {"text 105,42 \"3-4\" 0 1", "mirror 1 -84,32", "render 1", "render 2", "render 3"};
Log clock(const std::string& period_text, float x) {
    return {"text 552,42 \"12:\" 0 2", "default 552,42 \"07\" 0", "text " + float_text(x) + ",42 \"" + period_text + "\" 5 0",
            "place 1 469,32", "render 1"};
}
Log operator+(Log a, const Log& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Scoreboard, EachHalfByItsOptionBit) {
    // Drawn in place of the score whenever 0x80 is clear, even with the clock on.
    const Log none = {"default 0,0 \"--\" 5"};
    struct Case {
        uint32_t flags;
        Log drawn;
    };
    const Case cases[] = {
        {0, none},
        {0xFF3F, none},  // the other bits do not count
        {0x80, kScore},
        {0x40, none + clock("1", 600)},
        {0xC0, kScore + clock("1", 600)},  // quad 1 drawn twice: mirrored, then plain
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(run(c.flags), c.drawn);
    }
}

TEST_F(Scoreboard, PeriodTextAndItsShift) {
    struct Case {
        uint32_t period;
        std::string text;
        float x;
    };
    // Period 3 puts the same text 539 as period 2 through "E%s", so "ET" becomes "EET"; from 4 up
    // x is back at 600.
    const Case cases[] = {{0, "1", 600}, {1, "2H", 595}, {2, "ET", 595}, {3, "EET", 595}, {4, "P", 600}, {9, "P", 600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period);
        period = c.period;
        EXPECT_EQ(run(0x40), Log{"default 0,0 \"--\" 5"} + clock(c.text, c.x));
        const auto texts = trace.of(gva::GetText);
        // Periods 0 and 1 use fixed strings and must not ask for a text.
        ASSERT_EQ(texts.size(), c.period >= 2 ? 1u : 0u);
        if (!texts.empty()) {
            EXPECT_EQ(texts[0].arg[0], c.period < 4 ? 539u : 540u);
        }
    }
}

TEST_F(Scoreboard, ALongPeriodTextIsCutToItsBuffer) {
    period = 2;
    put_text(text_of(539), std::string(100, 'x'));
    run(0x40);
    // One line for the missing score and five from clock(), so the period text is at index 3.
    ASSERT_EQ(log.size(), 6u);
    // 63 characters and the terminator fill 64 bytes.
    EXPECT_EQ(log[3], "text 595,42 \"" + std::string(63, 'x') + "\" 5 0");
    EXPECT_EQ(log[4], "place 1 469,32");
}
}  // namespace
