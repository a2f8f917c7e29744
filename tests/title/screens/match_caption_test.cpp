/*
 * Runs the caption panel's draw routine and compares the lines it puts on screen, in order. The
 * text fakes append to one list, whether a text comes by id or as a string, so both kinds can be
 * checked together. Outside mode 3 the panel shows the set-up's two names, each split over two
 * items; in mode 3 it shows one side's card at fixed positions. draw() empties the lists, calls
 * the routine and checks the four current table pointers, which must be the same in both forms.
 */
#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_a_names.h"
#include "title/screens/screens_c_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(DrawTextById, 0x0F09D9)
GUEST_EXTERN(GetMatchSideWord20, 0x08845E)
GUEST_EXTERN(GetSetupId, 0x0EA5DA)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(LayoutTextById, 0x0F0A3F)
GUEST_EXTERN(SetupGetHalf58, 0x154D56)
GUEST_EXTERN(SetupGetHalf5A, 0x154D7E)

namespace {
using namespace screens;

constexpr GuestVa kTexts = kScreenScratch;

// A text drawn: by id (id set) or as a string, at (x, y) in a colour, alignment 1 checked.
struct Line {
    float x, y;
    std::string text;
    uint32_t colour;
    // Exact float comparison is sound here, as the expected coordinates are small whole numbers.
    bool operator==(const Line&) const = default;
};

// Texts of ids 5000 and up at kTexts + 64 x (id - 5000); the set-up's names are ids 5000 + 2 x
// setup and 5001 + 2 x setup; items of keys 64..69 at x = 10 x key, y = key.
class MatchCaptionTest : public ScreenTest {
protected:
    CallTrace trace;
    FindScreenItemFake find;
    std::vector<Line> lines;
    uint32_t setup = 0;
    void SetUp() override {
        ScreenTest::SetUp();
        trace.fake(gva::GetSetupId, 0, [this] { cpu.eax = setup; });
        // Set-up 99 plays the invalid one: both getters then answer text 690.
        trace.fake(gva::SetupGetHalf58, 0, [] { cpu.eax = stack_arg32(0) == 99 ? 690 : 5000 + 2 * stack_arg32(0); });
        trace.fake(gva::SetupGetHalf5A, 0, [] { cpu.eax = stack_arg32(0) == 99 ? 690 : 5001 + 2 * stack_arg32(0); });
        trace.fake(gva::GetTextForm0, 0, [] {
            const uint32_t id = stack_arg32(0);
            // Each text has 64 bytes. Set-up 3 has names 5006 and 5007, so they lie at kTexts +
            // 384 and kTexts + 448.
            cpu.eax = id == 690 ? kTexts + 0x1000 : kTexts + 64 * (id - 5000);
        });
        // The string is copied during the call, so a buffer the guest reuses for the next part
        // cannot alter a line already recorded.
        trace.fake(gva::DrawText, 0, [this] {
            EXPECT_EQ(stack_arg32(4), 1u);
            lines.push_back({f32_from_bits(stack_arg32(0)), f32_from_bits(stack_arg32(1)), text_at(stack_arg32(2)),
                             stack_arg32(3)});
        });
        // The # sets an id apart from a string with the same digits.
        trace.fake(gva::DrawTextById, 0, [this] {
            EXPECT_EQ(stack_arg32(4), 1u);
            lines.push_back({f32_from_bits(stack_arg32(0)), f32_from_bits(stack_arg32(1)),
                             "#" + std::to_string(stack_arg32(2)), stack_arg32(3)});
        });
        // Side 0 answers 2 and side 1 answers 3; these index the halfword table filled by the mode
        // 3 test.
        trace.fake(gva::GetMatchSideWord20, 0, [] { cpu.eax = 2 + stack_arg32(0); });
        // Keeps the team traceable in the drawn id: team 21 is drawn as text 7021.
        trace.fake(gva::TeamGetField08, 0, [] { cpu.eax = 7000 + stack_arg32(0); });
        for (GuestVa va : {gva::DrawScreenSprites, gva::LayoutTextById, gva::DrawScreenItemGroupAt}) trace.fake(va);
        put_text(kTexts + 0x1000, "UNKNOWN");
        std::vector<ItemRec> items;
        std::initializer_list<std::pair<uint16_t, uint16_t>> keys = {{0, 64}, {1, 65}, {2, 66}, {3, 67}, {4, 68}, {5, 69}};
        for (uint32_t k = 64; k < 70; ++k) {
            ItemRec item;
            item.x = 10.0f * static_cast<float>(k);
            item.y = static_cast<float>(k);
            write_item(0x288880 + 28 * (k - 64), item);
        }
        write_key_table(0x288A48, keys);
    }
    void draw() {
        trace.clear();
        lines.clear();
        call_guest_v(gva::DrawMatchCaptionPanel, {});
        // The tables are checked after each draw, also in mode 3, where no item positions from
        // them appear.
        EXPECT_EQ(std::vector<uint32_t>({load32(kCurrentStyles), load32(kCurrentItems), load32(kCurrentTextPairs),
                                         load32(kCurrentKeyPairs)}),
                  (std::vector<uint32_t>{0x2874E0, 0x288880, 0x288A40, 0x288A48}));
    }
};

// Only the first space splits, and it is dropped: SOUTH PARK ROAD gives SOUTH and PARK ROAD. A
// name without a space goes whole to the first item, one with a leading space leaves that item
// empty, and empty parts are still drawn as lines.
TEST_F(MatchCaptionTest, TheSetUpsNamesSplitAtTheirFirstSpace) {
    const struct {
        const char *first, *second;
        std::string a, b, c, d;
    } cases[] = {
        {"NORTH CITY", "SOUTH PARK ROAD", "NORTH", "CITY", "SOUTH", "PARK ROAD"},
        {"HARBOUR", " BAY", "HARBOUR", "", "", "BAY"},
        {"", "A B", "", "", "A", "B"},
    };
    setup = 3;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        put_text(kTexts + 64 * 6, c.first);
        put_text(kTexts + 64 * 7, c.second);
        draw();
        EXPECT_EQ(trace.calls()[0].va, gva::DrawScreenSprites);
        EXPECT_EQ(lines, (std::vector<Line>{{640, 64, "#158", 0},
                                            {650, 65, c.a, 5},
                                            {660, 66, c.b, 5},
                                            {670, 67, "#609", 7},
                                            {680, 68, c.c, 0},
                                            {690, 69, c.d, 0}}));
    }
    // An invalid set-up: the getters' text 690 for both names.
    setup = 99;
    draw();
    EXPECT_EQ(lines[1].text, "UNKNOWN");
    EXPECT_EQ(lines[4].text, "UNKNOWN");
}

// A negative selector picks side 0, with team 21, and zero or more picks side 1, with team 22.
TEST_F(MatchCaptionTest, ModeThreeDrawsTheSelectedSidesCard) {
    store32(0x368338, 3);
    store32(0x34B4FC, 21);
    store32(0x34B5D4, 22);
    // The halfword is read as signed: 0xFFFE becomes -2, and the text id passed on is 0xFFFFFFFE,
    // not 65534.
    store16(0x2B4E7C + 2 * 2, 0xFFFE);  // side 0's word 2: text -2
    store16(0x2B4E7C + 2 * 3, 412);     // side 1's word 3
    const struct {
        int32_t selector;
        uint32_t name, text;
    } cases[] = {{-1, 7021, 0xFFFFFFFE}, {0, 7022, 412}, {5, 7022, 412}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector);
        store32(0x368460, static_cast<uint32_t>(c.selector));
        draw();
        EXPECT_TRUE(trace.of(gva::DrawScreenSprites).empty());
        EXPECT_EQ(lines, (std::vector<Line>{{165, 250, "#322", 0},
                                            {165, 270, "#" + std::to_string(c.name), 5},
                                            {165, 340, "#" + std::to_string(c.text), 7}}));
        const auto layout = trace.of(gva::LayoutTextById);
        ASSERT_EQ(layout.size(), 1u);
        EXPECT_EQ(std::vector<float>({layout[0].argf(0), layout[0].argf(1), layout[0].argf(6)}),
                  (std::vector<float>{165.0f, 322.0f, 120.0f}));
        // Arguments 2 to 5 are integers; the floats at 0, 1 and 6 are compared separately above.
        EXPECT_EQ(std::vector<uint32_t>(layout[0].arg + 2, layout[0].arg + 6), (std::vector<uint32_t>{301, 0, 1, 4}));
        const auto group = trace.of(gva::DrawScreenItemGroupAt);
        ASSERT_EQ(group.size(), 1u);
        EXPECT_EQ(group[0].arg[1], 0x28C4A0u);
        EXPECT_EQ(std::vector<float>({group[0].argf(2), group[0].argf(3)}), (std::vector<float>{118.0f, 265.0f}));
        EXPECT_EQ(group[0].arg[4], 0u);
    }
}
}  // namespace
