/*
 * Checks how LayoutText splits a text into lines, balances a break, places the block of lines on y
 * and cuts what exceeds its limits. The LayoutTest cases put the text in guest memory, call the
 * routine and compare the lines that reach a faked DrawTextScaled, so widths come from the real
 * measurement but nothing is queued. The last test leaves the drawing real and reads the queued
 * quads instead.
 */
#include "tests/title/text/text_fixture.h"

GUEST_EXTERN(LayoutText, 0x0E3E89)

namespace {
using namespace textfont;

// One draw call as the fake saw it. The text is copied out during the call, so it does not depend
// on what the guest buffer holds later.
struct Line {
    std::string text;
    float y;
};

// LayoutText over the real measurement (letters measure 8, a space 10 at scale 1.0; a line is
// 15 high), with DrawTextScaled recording the lines it is handed.
class LayoutTest : public TextTest {
protected:
    std::vector<Line> lines;
    std::vector<RecordedCall> draws;
    CallRecorder rec;
    void SetUp() override {
        TextTest::SetUp();
        rec.fake(gva::DrawTextScaled, 0, [this] {
            lines.push_back({text_at(stack_arg32(2)), f32_from_bits(stack_arg32(1))});
        });
    }
    // Runs one case at x 100, y 50, colour 3 and scale 1.0. Both records are emptied first, so a
    // test may call this repeatedly and see only the latest lines; the fake itself stays in place.
    void layout(const std::string& text, float max_width, uint32_t vertical = 0, uint32_t align = 1) {
        lines.clear();
        rec.clear();
        put_text(kTextScratch, text);
        call_guest_v(gva::LayoutText,
                     {fw(100), fw(50), kTextScratch, 3, kScale1, align, vertical, f32_bits(max_width)});
        EXPECT_EQ(text_at(kTextScratch), text) << "the caller's text is only read";
    }
};

// Widths are sums of 8 per letter and 10 per space: "ab cd" is 16 + 10 + 16 = 42 and just fits 42,
// while "abc defg" is 24 + 10 + 32 = 66 and breaks at 40. A word wider than the limit is not
// split.
TEST_F(LayoutTest, BreaksAndBalancesLines) {
    struct Case {
        const char* name;
        std::string text;
        float max_width;
        std::vector<std::string> lines;
    } const cases[] = {
        {"fits", "ab cd", 100, {"ab cd"}},
        {"fits exactly", "ab cd", 42, {"ab cd"}},
        {"two words over the width", "abc defg", 40, {"abc", "defg"}},
        {"too wide a word stays whole", "abcdefgh", 20, {"abcdefgh"}},
        // "aaaaa bb " fits 76, so 66 + 16 breaks 2 + 1; 40 against 42 is closer.
        {"rebalanced", "aaaaa bb cc", 76, {"aaaaa", "bb cc"}},
        // 42 + 80 breaks 2 + 1; 16 against 106 is further apart: kept.
        {"not rebalanced when no closer", "aa bb cccccccccc", 60, {"aa bb", "cccccccccc"}},
        {"line feeds are the writer's", "aaaaa bb\ncc", 1000, {"aaaaa bb", "cc"}},
        // "abc  " fits 50; the break drops the run of spaces from both lines.
        {"spaces at a break", "abc   defg", 50, {"abc", "defg"}},
        {"a long first word then a wrap", "abcdefgh ab", 20, {"abcdefgh", "ab"}},
    };
    for (const auto& c : cases) {
        layout(c.text, c.max_width);
        std::vector<std::string> got;
        for (const auto& l : lines) got.push_back(l.text);
        EXPECT_EQ(got, c.lines) << c.name;
    }
}

TEST_F(LayoutTest, EveryLineGoesToDrawTextScaledWithTheCallersWords) {
    // Width 40 forces two lines, so the unchanged arguments are checked on a later line as well as
    // on the first.
    layout("abc defg", 40, 0, 2);
    ASSERT_EQ(rec.calls().size(), 2u);
    for (const auto& c : rec.calls()) {
        EXPECT_EQ(c.arg[0], fw(100));
        EXPECT_EQ(c.arg[3], 3u);
        EXPECT_EQ(c.arg[4], kScale1);
        EXPECT_EQ(c.arg[5], 2u);
    }
}

// Lines are 15 apart. Mode 4 puts the last line on y, so three lines start at 50 - 30 = 20. Mode 1
// moves the block up by whole lines only: one for three lines, none for two. The other modes
// listed start at y.
TEST_F(LayoutTest, VerticalAlignmentPlacesTheBlockOnY) {
    struct Case {
        std::string text;
        uint32_t vertical;
        std::vector<float> ys;
    } const cases[] = {
        {"a\nb\nc", 1, {35, 50, 65}}, {"a\nb", 1, {50, 65}},   {"a\nb", 0, {50, 65}},
        {"a\nb", 2, {50, 65}},        {"a\nb", 3, {50, 65}},   {"a\nb\nc", 4, {20, 35, 50}},
        // Empty lines keep their place: the last line of "\nab" is at y.
        {"\nab", 4, {50}},            {"a\n\nb", 0, {50, 80}},
    };
    for (const auto& c : cases) {
        layout(c.text, 1000, c.vertical);
        std::vector<float> got;
        for (const auto& l : lines) got.push_back(l.y);
        EXPECT_EQ(got, c.ys) << c.text << " vertical " << c.vertical;
    }
}

TEST_F(LayoutTest, ScaledLinesUseTheLineGap) {
    lines.clear();
    put_text(kTextScratch, "a\nb\nc");
    call_guest_v(gva::LayoutText, {fw(100), fw(50), kTextScratch, 0, kScale2, 0, 1, fw(1000)});
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].y, 28.0f);  // a line is 2 + 2 * 10 high
    EXPECT_EQ(lines[2].y, 72.0f);
}

TEST_F(LayoutTest, OneLineFeedIsTwoEmptyLinesAndDrawsNothing) {
    for (uint32_t vertical : {0u, 4u}) {
        layout("\n", 1000, vertical);
        EXPECT_TRUE(lines.empty());
    }
    layout("", 1000);
    EXPECT_TRUE(lines.empty());
}

TEST_F(LayoutTest, TextsBeyondTheLineTablesAreCutAtTheirLimits) {
    std::string many;
    for (int i = 0; i < 30; ++i) many += std::string(1, static_cast<char>('a' + i % 26)) + "\n";
    layout(many, 1000);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[20].text, "u");
    EXPECT_EQ(lines[20].y, 50.0f + 20 * 15);

    std::string words;
    // Each word is 16 wide and two with their space are 42, so width 20 gives every word its own
    // line and wrapping meets the same limit of 21 as line feeds do.
    for (int i = 0; i < 30; ++i) words += "ab ";
    layout(words, 20);
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[20].text, "ab");

    layout(std::string(300, 'a'), 100000);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, std::string(255, 'a'));
}

// Uses the base fixture, without the DrawTextScaled fake, so that the four characters really
// become quads.
TEST_F(TextTest, LayoutLeavesTheCallersRightQuotesAlone) {
    put_text(kTextScratch, "it\x92s");
    call_guest_v(gva::LayoutText, {fw(100), fw(50), kTextScratch, 0, kScale1, 1, 0, fw(1000)});
    EXPECT_EQ(load8(kTextScratch + 2), 0x92);
    ASSERT_EQ(queue_count(), 4u);
    EXPECT_EQ(quad(2).glyph, kApostropheGlyph);  // the copy was measured and so changed
}
}  // namespace
