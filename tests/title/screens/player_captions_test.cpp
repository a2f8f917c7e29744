/*
 * Runs the guest routines that draw player captions and compares each text they draw with an
 * expected list. Faked getters supply players, teams, names and texts, built so that the resulting
 * string shows which ids and arguments were used. The fakes read the fixture's members at the time
 * of the call, so a test changes a member and then calls draw(), which clears the records, runs
 * the routine and checks the tables it selects. The scorer caption also has its badge quad
 * followed through placing, rendering and putting back.
 */
#include <algorithm>
#include <functional>

#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screen_quads.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"
#include "title/text/text_font.h"

GUEST_EXTERN(GetBallWord130, 0x098014)
GUEST_EXTERN(GetFlowWordE, 0x0E9CA7)
GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetRestartCountedPlayer, 0x0E9E66)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(GetTextForm0, 0x0F0B1C)
GUEST_EXTERN(IsPlayer, 0x0DC99A)

namespace {
using namespace screens;

constexpr GuestVa kPlayer = kScreenScratch, kTexts = kScreenScratch + 0x1000, kNames = kScreenScratch + 0x2000;

// A text drawn: where, what, colour, scale and alignment.
struct Drawn {
    // The fields follow the argument order of DrawTextScaled, so a record can be filled straight
    // from the stack. Comparing whole vectors also checks the number and order of the lines.
    float x, y;
    std::string text;
    uint32_t colour;
    float scale;
    uint32_t align;
    bool operator==(const Drawn&) const = default;
};

// Texts by id at kTexts + 16 x id ("T<id>"), member m of team t named "P<t>-<m>" with number
// 7 + m; the name may be shown unless `hidden`.
class PlayerCaptionsTest : public ScreenTest {
public:
    CallTrace trace;
    std::vector<Drawn> drawn;
    // These are the answers of the fakes below. The lambdas capture `this`, so a new value takes
    // effect at the next call without installing the fake again.
    uint32_t counted = 5, is_player = 1, flow_word_e = 1, ball_word = 3;
    bool hidden = false;
    void SetUp() override {
        ScreenTest::SetUp();
        const auto text_of = [] {
            const uint32_t id = stack_arg32(0);
            // Each id gets its own cell modulo 1024, so two texts used in one line, such as 591
            // and 606, are both intact when the line is formatted.
            put_text(kTexts + 16 * (id % 1024), "T" + std::to_string(id));
            cpu.eax = kTexts + 16 * (id % 1024);
        };
        trace.fake(gva::GetText, 0, text_of);
        trace.fake(gva::GetTextForm0, 0, text_of);
        // Side 1 becomes team 41, which then shows up in the name as "P41-3".
        trace.fake(gva::GetSideTeamId, 0, [] { cpu.eax = 40 + stack_arg32(0); });
        trace.fake(gva::GetRestartCountedPlayer, 0, [this] { cpu.eax = counted; });
        trace.fake(gva::GetBallWord130, 0, [this] { cpu.eax = ball_word; });
        trace.fake(gva::GetPlayer, kPlayer);
        trace.fake(gva::IsPlayer, 0, [this] { cpu.eax = is_player; });
        trace.fake(gva::GetFlowWordE, 0, [this] { cpu.eax = flow_word_e; });
        trace.fake(gva::TeamMemberGetByte15, 0, [this] { cpu.eax = hidden ? 0 : 1; });
        // Argument 1 is the member: member 3 gets number 10 and member 9 gets number 16, the
        // numbers in the expected captions.
        trace.fake(gva::TeamMemberGetByte13, 0, [] { cpu.eax = 7 + stack_arg32(1); });
        trace.fake(gva::TeamGetMember, 0, [] {
            // The address depends on the member alone. The text is written anew at each call, so
            // it still carries the team asked for.
            const GuestVa at = kNames + 32 * stack_arg32(1);
            put_text(at, "P" + std::to_string(stack_arg32(0)) + "-" + std::to_string(stack_arg32(1)));
            cpu.eax = at;
        });
        trace.fake(gva::DrawTextScaled, 0, [this] {
            // The string is copied out of guest memory during the call, so a later line formatted
            // into the same buffer cannot change what was recorded.
            drawn.push_back({f32_from_bits(stack_arg32(0)), f32_from_bits(stack_arg32(1)), text_at(stack_arg32(2)),
                             stack_arg32(3), f32_from_bits(stack_arg32(4)), stack_arg32(5)});
        });
        for (GuestVa va : {gva::DrawScreenSprites, gva::PlaceScreenQuad, gva::RenderScreenQuad}) trace.fake(va);
        // The name formats and their fallbacks (8 bytes apart): "<letter>%d %s".
        for (const auto& [va, tag] : std::vector<std::pair<GuestVa, std::string>>{
                 {0x28C5DC, "A"}, {0x28C5D4, "B"}, {0x28C5EC, "C"}, {0x28C5E4, "D"},
                 {0x28C5FC, "E"}, {0x28C5F4, "G"}, {0x28C60C, "H"}, {0x28C604, "J"}})
            put_text(va, tag + "%d %s");
        // The scorer's second line: for "T591 2 T606 61:30" the five values are text 591, the
        // player's word at +600, text 606, and the words 61 and 30 set in that test.
        put_text(0x28C614, "%s %d %s %d:%d");
        store32(kPlayer, 14);        // own index: member 14 mod 11 = 3
        store32(kPlayer + 688, 1);   // side 1: team 41
        store32(kPlayer + 600, 2);
    }
    // Checks what the captions share: the four current-table words are set and the sprites are
    // drawn first, even when no text follows. The assertion guards the index into the call list;
    // if it fails it leaves this helper, not the calling test.
    void draw(GuestVa routine) {
        trace.clear();
        drawn.clear();
        call_guest_v(routine, {});
        EXPECT_EQ(load32(kCurrentStyles), 0x2874E0u);
        EXPECT_EQ(load32(kCurrentItems), 0x2892B8u);
        EXPECT_EQ(load32(kCurrentTextPairs), 0x289328u);
        EXPECT_EQ(load32(kCurrentKeyPairs), 0x28932Cu);
        ASSERT_FALSE(trace.calls().empty());
        EXPECT_EQ(trace.calls()[0].va, gva::DrawScreenSprites);
    }
};

TEST_F(PlayerCaptionsTest, TheFourCaptions) {
    store32(0x34B5B4, 0);  // the slot-12 caption: side 0 (team 40), member 9
    store32(0x34B538, 9);
    const struct {
        const char* name;
        GuestVa routine;
        // The setup gets the fixture as an argument because the table is built once, while the
        // members it changes are reset before each case.
        std::function<void(PlayerCaptionsTest&)> setup;
        std::vector<Drawn> drawn;
    } cases[] = {
        {"slot 10, flow word E 1", gva::DrawSlot10PlayerCaption, [](PlayerCaptionsTest&) {},
         {{320, 365, "A10 P41-3", 4, 1.5f, 1}, {320, 388, "T573", 2, 1.5f, 1}}},
        {"slot 10, flow word E 0", gva::DrawSlot10PlayerCaption, [](PlayerCaptionsTest& t) { t.flow_word_e = 0; },
         {{320, 365, "A10 P41-3", 4, 1.5f, 1}, {320, 388, "T574", 5, 1.5f, 1}}},
        {"slot 10, flow word E 2, the name hidden", gva::DrawSlot10PlayerCaption,
         [](PlayerCaptionsTest& t) { t.flow_word_e = 2; t.hidden = true; },
         {{320, 365, "B10 T463", 4, 1.5f, 1}, {320, 388, "T575", 0, 1.5f, 1}}},
        {"slot 10, not a player", gva::DrawSlot10PlayerCaption, [](PlayerCaptionsTest& t) { t.is_player = 0; }, {}},
        {"slot 13", gva::DrawSlot13PlayerCaption, [](PlayerCaptionsTest&) {},
         {{320, 365, "C10 P41-3", 4, 1.5f, 1}, {320, 388, "T287", 0, 1.5f, 1}}},
        {"slot 13, no target", gva::DrawSlot13PlayerCaption, [](PlayerCaptionsTest& t) { t.ball_word = 0xFFFFFFFF; }, {}},
        {"slot 12", gva::DrawSlot12PlayerCaption, [](PlayerCaptionsTest&) {}, {{320, 378, "E16 P40-9", 4, 1.5f, 1}}},
        {"slot 12, the name hidden", gva::DrawSlot12PlayerCaption, [](PlayerCaptionsTest& t) { t.hidden = true; },
         {{320, 378, "G16 T463", 4, 1.5f, 1}}},
    };
    for (const auto& c : cases) {
        // The members are shared by the cases, so they go back to their defaults first. Otherwise
        // `hidden` from the third case would reach slot 13 and give T463 in place of P41-3.
        SCOPED_TRACE(c.name);
        flow_word_e = 1;
        is_player = 1;
        ball_word = 3;
        hidden = false;
        c.setup(*this);
        draw(c.routine);
        // An empty expected list means that no text may be drawn, while draw() has still required
        // the sprites.
        EXPECT_EQ(drawn, c.drawn);
    }
    // Slot 13 without a target asks for no player at all.
    ball_word = 0xFFFFFFFF;
    draw(gva::DrawSlot13PlayerCaption);
    EXPECT_TRUE(trace.of(gva::GetPlayer).empty());
}

TEST_F(PlayerCaptionsTest, TheScorerWithTheBadgeAndTheMinute) {
    store32(0x34E070, kPlayer);
    store32(0x34B4E8, 61);
    store32(0x34B5B0, 30);
    // The badge's resting positions, 48 bytes apart: 0x28C320 belongs to quad 3 and 0x28C2F0 to
    // quad 2. Different numbers in each show which one was read.
    guest_store<float>(0x28C320, 11.0f);
    guest_store<float>(0x28C324, 12.0f);
    guest_store<float>(0x28C2F0, 21.0f);
    guest_store<float>(0x28C2F4, 22.0f);
    for (const uint32_t side : {1u, 0u}) {
        SCOPED_TRACE(side);
        store32(kPlayer + 688, side);
        draw(gva::DrawScorerCaption);
        // Side 1 uses quad 3 and side 0 uses quad 2; both run so that a fixed choice would fail.
        const uint32_t badge = side != 0 ? 3 : 2;
        const float home_x = side != 0 ? 11.0f : 21.0f, home_y = side != 0 ? 12.0f : 22.0f;
        // Two placements are expected: one at (190, 364) for the caption, then one back at the
        // resting position, so the quad does not stay moved for whoever draws it next.
        const auto placed = trace.of(gva::PlaceScreenQuad);
        ASSERT_EQ(placed.size(), 2u);
        EXPECT_EQ(std::vector<float>({static_cast<float>(placed[0].arg[0]), placed[0].argf(1), placed[0].argf(2)}),
                  (std::vector<float>{static_cast<float>(badge), 190.0f, 364.0f}));
        EXPECT_EQ(std::vector<float>({static_cast<float>(placed[1].arg[0]), placed[1].argf(1), placed[1].argf(2)}),
                  (std::vector<float>{static_cast<float>(badge), home_x, home_y}));
        ASSERT_EQ(trace.of(gva::RenderScreenQuad).size(), 1u);
        EXPECT_EQ(trace.of(gva::RenderScreenQuad)[0].arg[0], quad(badge));
        const std::string team = std::to_string(40 + side);
        EXPECT_EQ(drawn, (std::vector<Drawn>{{240, 365, "H10 P" + team + "-3", 4, 1.5f, 0},
                                             {200, 388, "T591 2 T606 61:30", 4, 1.5f, 0}}));
        // The badge is placed, drawn and put back before the lines.
        const auto order = trace.order();
        EXPECT_LT(std::find(order.begin(), order.end(), gva::RenderScreenQuad) - order.begin(),
                  std::find(order.begin(), order.end(), gva::DrawTextScaled) - order.begin());
    }
}
}  // namespace
