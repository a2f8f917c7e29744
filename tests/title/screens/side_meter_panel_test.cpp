// The in-match side panels: what is drawn in which order, who the featured player is, the bar and
// the gauge, and the effects and crowd cues a rising side meter starts.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/title/screens/screen_fixture.h"
#include "title/effects/effects_names.h"
#include "title/screens/screens_d_names.h"
#include "title/setup/setup_names.h"

GUEST_EXTERN(GetPlayer, 0x08AEC0)
GUEST_EXTERN(GetMatchSideWord04, 0x088410)
GUEST_EXTERN(GetBallOwnerPlayer, 0x0DC9E5)
GUEST_EXTERN(IsPlayer, 0x0DC99A)
GUEST_EXTERN(NearestFreePlayerToBall, 0x0DAFA7)
GUEST_EXTERN(CountControlledSidePlayers, 0x0DD0B4)
GUEST_EXTERN(GetSideTeamId, 0x0EA565)
GUEST_EXTERN(GetSideMeter, 0x0E9E1C)
GUEST_EXTERN(GetText, 0x0F093B)
GUEST_EXTERN(DrawText, 0x0E36BE)
GUEST_EXTERN(PlayMatchClockCues, 0x13BFE0)

namespace {
// State the panel keeps in guest memory between draws: a flag byte, then one latched player
// pointer per side and one previous meter value per side, each pair 4 bytes apart. The name line
// is formatted into the text buffer.
constexpr GuestVa kPanelDrawn = 0x34E120, kControlled = 0x34B518, kPrevious = 0x34E0E8, kTextBuffer = 0x34E138;
constexpr GuestVa kStyles = 0x2874E0, kSetupTexts = 0x28C65C;
// Guest addresses the fakes use for their own players, names and effects, spaced so that the 22
// player records of 0x400 bytes end below the member names.
constexpr GuestVa kPlayers = 0x500000, kMembers = 0x540000, kNoName = 0x560000, kSetupText0 = 0x562000,
                  kEffects = 0x580000;
constexpr uint32_t kTeam0 = 40, kNoTeam = 99;
constexpr float kT1 = 25.0f, kT2 = 50.0f, kT3 = 75.0f, kT4 = 100.0f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();
GuestVa player(uint32_t i) { return kPlayers + 0x400 * i; }
GuestVa member(uint32_t team, uint32_t k) { return kMembers + 0x100 * (team - kTeam0) + 24 * k; }
// Styles are 44 bytes each with the width at +16, and key 1000 is style 0: key 1013 reads at 13 *
// 44 + 16 = 588 from the start.
float style_width(uint32_t key) { return guest_load<float>(kStyles + 44 * (key - 1000) + 16); }

// One quad draw as DrawScreenQuad saw its item: key, first style's width, x and scale.
struct QuadDraw {
    // The values are copied while the draw is being called, because the panel changes widths, x
    // and scale for a single draw and puts widths and x back afterwards. The scale is kept as raw
    // bits, so 1.0 is 0x3F800000 and -1.0 is 0xBF800000.
    uint32_t key;
    float width, x;
    uint32_t scale;
    bool operator==(const QuadDraw&) const = default;
};

// Fakes the player, team, meter, text, quad and effect calls, so one draw() becomes an ordered log
// of strings. Tests set the fields below, which the fakes read at call time, and then call draw().
class SidePanel : public ScreenTest {
protected:
    CallTrace trace;
    std::vector<std::string> log;  // "Q<key>", "T<key>", "E<effect id>", "C<side>" in call order
    std::vector<QuadDraw> quads;
    std::vector<std::string> texts;  // the name lines drawn, side 0 then side 1
    // The pad number of each of the 22 players, -1 for none; players 0 to 10 are side 0 and 11 to
    // 21 side 1.
    int32_t pads[22];
    GuestVa owner = 0, nearest[2] = {0, 0};
    uint32_t controlled_count[2] = {0, 0}, setup[2] = {2, 3}, team[2] = {kTeam0, kTeam0 + 1}, named = 1;
    float meter[2] = {0, 0};
    // Set when player 0 is fetched with the drawn flag already 1, which shows that the flag is
    // stored before the players are walked.
    bool drawn_flag_first = false;

    void SetUp() override {
        ScreenTest::SetUp();
        write_side_panel_items();
        for (int32_t& p : pads) p = -1;
        // The four gauge thresholds are read from guest memory, so the test puts its own 25, 50,
        // 75 and 100 there.
        storef32(0x2313B4, kT1);
        storef32(0x231F4C, kT2);
        storef32(0x232338, kT3);
        storef32(0x23122C, kT4);
        // Each format begins with its own letter, so the finished line tells which one was used:
        // lower case for side 0, upper case for side 1. Only the c and C lines have no number.
        const std::pair<GuestVa, const char*> strings[] = {
            {0x28C674, "b%d%s"}, {0x28C67C, "a%d%s"}, {0x28C684, "c%s"}, {0x28C688, "d%d%s"}, {0x28C690, "e%d%s"},
            {0x28C6A8, "B%d%s"}, {0x28C6B0, "A%d%s"}, {0x28C6B8, "C%s"}, {0x28C6BC, "D%d%s"}, {0x28C6C4, "E%d%s"},
            {0x28C698, "L1"},    {0x28C69C, "L2"},    {0x28C6A0, "L3"},  {0x28C6A4, "L4"},
            {0x28C6CC, "M1"},    {0x28C6D0, "M2"},    {0x28C6D4, "M3"},  {0x28C6D8, "M4"},
            {kNoName, "anon"}};
        for (const auto& [va, s] : strings) put_text(va, s);
        for (uint32_t w = 0; w < 6; ++w) {
            store32(kSetupTexts + 4 * w, kSetupText0 + 16 * w);
            put_text(kSetupText0 + 16 * w, "setup" + std::to_string(w));
        }
        for (uint32_t t = 0; t < 2; ++t)
            for (uint32_t k = 0; k < 11; ++k) put_text(member(kTeam0 + t, k), "N" + std::to_string(t) + std::to_string(k));
        // The latches and previous meters outlast a draw, so every test starts with them at zero.
        store32(kControlled, 0);
        store32(kControlled + 4, 0);
        storef32(kPrevious, 0.0f);
        storef32(kPrevious + 4, 0.0f);
        store8(kPanelDrawn, 0);

        // Fills in a player record when it is asked for: the index at 0, the side (i / 11) at 688
        // and the pad at 692. Player 15 thus gets side 1.
        trace.fake(gva::GetPlayer, 0, [this] {
            const uint32_t i = stack_arg32(0);
            if (i == 0) drawn_flag_first = load8(kPanelDrawn) == 1;
            store32(player(i), i);
            store32(player(i) + 688, i / 11);
            store32(player(i) + 692, static_cast<uint32_t>(pads[i]));
            cpu.eax = player(i);
        });
        trace.fake(gva::GetBallOwnerPlayer, 0, [this] { cpu.eax = owner; });
        trace.fake(gva::IsPlayer, 0, [] { cpu.eax = stack_arg32(0) != 0; });
        trace.fake(gva::NearestFreePlayerToBall, 0, [this] { cpu.eax = nearest[stack_arg32(0)]; });
        trace.fake(gva::CountControlledSidePlayers, 0, [this] { cpu.eax = controlled_count[stack_arg32(0)]; });
        trace.fake(gva::GetSideTeamId, 0, [this] { cpu.eax = team[stack_arg32(0)]; });
        const auto valid = [](uint32_t t) { return t == kTeam0 || t == kTeam0 + 1; };
        trace.fake(gva::TeamGetMember, 0, [valid] {
            cpu.eax = valid(stack_arg32(0)) && stack_arg32(1) < 11 ? member(stack_arg32(0), stack_arg32(1)) : 0;
        });
        // The upper 24 bits are set on purpose: only the low byte is the answer. Member 7 gives
        // 27, which must print as 27 and not as a large or negative number.
        trace.fake(gva::TeamMemberGetByte13, 0, [valid] { cpu.eax = valid(stack_arg32(0)) ? 0xFFFFFF00 | (20 + stack_arg32(1)) : 0; });
        trace.fake(gva::TeamMemberGetByte15, 0, [this, valid] { cpu.eax = valid(stack_arg32(0)) ? named : 0; });
        trace.fake(gva::GetText, kNoName);
        trace.fake(gva::GetMatchSideWord04, 0, [this] { cpu.eax = setup[stack_arg32(0)]; });
        // A float result is returned on the x87 stack, not in eax.
        trace.fake(gva::GetSideMeter, 0, [this] { fld(meter[stack_arg32(0)]); });
        trace.fake(gva::DrawScreenQuad, 0, [this] {
            const GuestVa it = stack_arg32(0);
            // Recovers the key from the item's address, items being 28 bytes apart starting at key
            // 1000.
            const uint32_t key = 1000 + (it - side_panel_item(1000)) / 28;
            EXPECT_EQ(stack_arg32(1), kStyles);
            quads.push_back({key, guest_load<float>(kStyles + 44 * load32(it + 4) + 16), guest_load<float>(it + 8), load32(it + 20)});
            log.push_back("Q" + std::to_string(key));
        });
        trace.fake(gva::DrawText, 0, [this] {
            // The y argument equals the key of the text's item, which is how the fake knows which
            // text it got; x must then be 10 * (key - 1000), for instance 180 for key 1018.
            const uint32_t key = static_cast<uint32_t>(f32_from_bits(stack_arg32(1)));
            EXPECT_EQ(f32_from_bits(stack_arg32(0)), 10.0f * static_cast<float>(key - 1000));
            // The entry joins the key, the string and the last two arguments as digits, so
            // "T1000:setup2:51" was drawn with 5 and 1.
            log.push_back("T" + std::to_string(key) + ":" + text_at(stack_arg32(2)) + ":" +
                          std::to_string(stack_arg32(3)) + std::to_string(stack_arg32(4)));
            if (key == 1018 || key == 1019) texts.push_back(text_at(stack_arg32(2)));
        });
        trace.fake(gva::IsValidEffectId, 0, [this] {
            log.push_back("E" + std::to_string(stack_arg32(0)));
            // Effect 118 answers 0, the case of an effect that is not there; the others get an
            // address that carries their id, so a placed effect can be matched to it.
            cpu.eax = stack_arg32(0) == 118 ? 0 : kEffects + stack_arg32(0);
        });
        trace.fake(gva::SetEffectPos);
        trace.fake(gva::SetEffectActive);
        trace.fake(gva::PlayMatchClockCues, 0, [this] { log.push_back("C" + std::to_string(stack_arg32(0))); });
    }
    // Empties the records but leaves guest memory alone, so a second draw() sees the latches and
    // previous meters the first one stored.
    void draw() {
        log.clear();
        quads.clear();
        texts.clear();
        trace.clear();
        call_guest_v(gva::DrawSideMeterPanel, {});
    }
    // The gauge draws of a side: side 0's between its bar (1013) and 1014, side 1's after its bar.
    std::vector<QuadDraw> gauge(uint32_t side) const {
        std::vector<QuadDraw> out;
        bool in = false;
        for (const QuadDraw& q : quads) {
            // The stop test comes before the append and the start test after it, so neither 1014
            // nor the bar itself gets into the result. Side 1 stops at key 0, which no quad has,
            // and so runs to the end.
            if (q.key == (side == 0 ? 1014u : 0u)) in = false;
            if (in) out.push_back(q);
            if (q.key == (side == 0 ? 1013u : 1017u)) in = true;
        }
        return out;
    }
    std::vector<std::string> effects_and_cues() const {
        std::vector<std::string> out;
        for (const std::string& e : log)
            if (e[0] == 'E' || e[0] == 'C') out.push_back(e);
        return out;
    }
};

TEST_F(SidePanel, DrawsBothBlocksInOrderAfterSettingTheFlag) {
    // The previous meters are set to the same 60, so nothing rises and the log holds no effects or
    // cues. At 60 the first two segments are full and the third is partly filled.
    meter[0] = meter[1] = 60.0f;
    storef32(kPrevious, 60.0f);
    storef32(kPrevious + 4, 60.0f);
    draw();
    EXPECT_TRUE(drawn_flag_first);
    EXPECT_EQ(load8(kPanelDrawn), 1u);
    // Side 1 draws its full segments with items 1024 and 1025 but its partly filled one with 1022,
    // the same item side 0 uses.
    const std::vector<std::string> want = {
        "Q1010", "Q1011", "Q1012",
        "T1018:canon:00", "T1000:setup2:51", "T1002:L1:11", "T1003:L2:11", "T1004:L3:11", "T1005:L4:11",
        "Q1013", "Q1020", "Q1021", "Q1022",
        "Q1014", "Q1015", "Q1016",
        "T1019:Canon:00", "T1001:setup3:51", "T1006:M1:11", "T1007:M2:11", "T1008:M3:11", "T1009:M4:11",
        "Q1017", "Q1024", "Q1025", "Q1022"};
    EXPECT_EQ(log, want);
}

// The set-up index outside the six texts draws no set-up text (rather than a pointer read past them).
TEST_F(SidePanel, SetupIndexOutsideTheSixDrawsNoSetupText) {
    // 6 is the first index past the table and 0xFFFFFFFF would be -1 if taken as signed, so both
    // ends of the range check are tried.
    setup[0] = 6;
    setup[1] = 0xFFFFFFFF;
    draw();
    for (const std::string& e : log) EXPECT_TRUE(e.rfind("T1000", 0) != 0 && e.rfind("T1001", 0) != 0) << e;
    EXPECT_EQ(std::count(log.begin(), log.end(), "T1002:L1:11"), 1);
}

// A player is latched when its pad is 0 to 3. With several on one side the last one walked stays,
// and a side without one keeps what it had.
TEST_F(SidePanel, LatchKeepsTheLastPadControlledPlayerOfEachSide) {
    struct Case {
        std::vector<std::pair<uint32_t, int32_t>> pads;
        GuestVa before[2], after[2];
    } cases[] = {
        {{{3, 0}, {7, 2}}, {0, player(15)}, {player(7), player(15)}},  // the higher index; side 1 keeps its latch
        {{{4, 4}, {12, 3}, {18, -1}}, {0, 0}, {0, player(12)}},        // pad 4 is not latched
        {{}, {player(1), 0}, {player(1), 0}},                            // nothing clears it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pads.size());
        // The array is reset so that no pad carries over from the case before.
        for (int32_t& p : pads) p = -1;
        for (const auto& [i, pad] : c.pads) pads[i] = pad;
        store32(kControlled, c.before[0]);
        store32(kControlled + 4, c.before[1]);
        draw();
        EXPECT_EQ(load32(kControlled), c.after[0]);
        EXPECT_EQ(load32(kControlled + 4), c.after[1]);
    }
}

// The player named is the latched one, else the ball owner if he is on this side, else the nearest
// free player. The line then depends on whether that player is latched and whether he has a name
// of his own.
TEST_F(SidePanel, NameLineFormatsByCaseAndSide) {
    // Expected lines can be worked out from the player index: player 15 is member 4 of side 1, so
    // the number is 20 + 4 and the name "N14", giving "A24N14".
    struct Case {
        const char* what;
        uint32_t side;
        GuestVa latched, owner, nearest;
        uint32_t named, team;
        const char* line;
    } cases[] = {
        {"controlled, named", 0, player(7), 0, 0, 1, kTeam0, "a27N07"},
        {"controlled, generic", 0, player(7), 0, 0, 0, kTeam0, "b27anon"},
        {"ball owner of the side", 0, 0, player(5), player(2), 1, kTeam0, "e25N05"},
        {"owner of the other side: nearest", 0, 0, player(14), player(2), 1, kTeam0, "e22N02"},
        {"free, generic", 0, 0, 0, player(2), 0, kTeam0, "d22anon"},
        {"no player", 0, 0, 0, 0, 1, kTeam0, "canon"},
        {"invalid team", 0, player(7), 0, 0, 1, kNoTeam, "b0anon"},
        {"side 1 controlled, named", 1, player(15), 0, 0, 1, kTeam0 + 1, "A24N14"},
        {"side 1 controlled, generic", 1, player(15), 0, 0, 0, kTeam0 + 1, "B24anon"},
        {"side 1 ball owner", 1, 0, player(12), 0, 1, kTeam0 + 1, "E21N11"},
        {"side 1 free, generic", 1, 0, 0, player(20), 0, kTeam0 + 1, "D29anon"},
        {"side 1 no player", 1, 0, 0, 0, 1, kTeam0 + 1, "Canon"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kControlled + 4 * c.side, c.latched);
        // The other side's latch is emptied so that a player from an earlier case cannot feature
        // there.
        store32(kControlled + 4 * (1 - c.side), 0);
        owner = c.owner;
        nearest[c.side] = c.nearest;
        named = c.named;
        team[c.side] = c.team;
        draw();
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[c.side], c.line);
        // Team and nearest player go back to their defaults because the next case may test the
        // other side; the owner and the named flag are set anew by each case.
        team[c.side] = kTeam0 + c.side;
        nearest[c.side] = 0;
    }
}

// A name longer than the text buffer is cut at its 256 bytes; nothing past the buffer is written.
TEST_F(SidePanel, NameLineStaysInsideTheTextBuffer) {
    put_text(member(kTeam0, 7), std::string(300, 'x'));
    // A marker directly behind the 256-byte buffer; a write past the end would change it.
    store32(kTextBuffer + 256, 0x5A5A5A5A);
    store32(kControlled, player(7));
    draw();
    // The prefix takes 3 characters and 252 of the 300 fit after it, which makes 255 and leaves
    // the last byte for the terminator.
    EXPECT_EQ(texts[0], "a27" + std::string(252, 'x'));
    EXPECT_EQ(load32(kTextBuffer + 256), 0x5A5A5A5Au);
}

// The bar's width is the player's meter * 113 / 100, so 50 gives 56.5 and 20 gives 22.6. The ball
// owner counts only if he is on the side and no pad controls anyone there; without a featured
// player the bar keeps its full 113.
TEST_F(SidePanel, BarFollowsTheFeaturedPlayersMeter) {
    struct Case {
        const char* what;
        GuestVa latched, owner;
        uint32_t controlled;
        float meter, width;
    } cases[] = {
        {"latched player", player(7), 0, 0, 50.0f, 56.5f},
        {"latched player, meter 0", player(7), 0, 0, 0.0f, 0.0f},
        {"ball owner, no pad on the side", 0, player(5), 0, 20.0f, 22.6f},
        {"ball owner, a pad on the side", 0, player(5), 1, 20.0f, 113.0f},
        {"ball owner of side 1", 0, player(14), 0, 20.0f, 113.0f},
        {"no owner: the nearest is not used", 0, 0, 0, 20.0f, 113.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store32(kControlled, c.latched);
        owner = c.owner;
        // A nearest player is always offered, so the last case shows that the bar, unlike the name
        // line, does not fall back to him.
        nearest[0] = player(3);
        controlled_count[0] = c.controlled;
        // The meter is written at +544 of the latched player or the owner, even when he is on the
        // other side, so a full bar there means that his value was not used.
        const GuestVa p = c.latched ? c.latched : c.owner;
        if (p) storef32(p + 544, c.meter);
        draw();
        const auto bar = std::find_if(quads.begin(), quads.end(), [](const QuadDraw& q) { return q.key == 1013; });
        ASSERT_NE(bar, quads.end());
        EXPECT_EQ(bar->width, c.width);
        // The narrowed width is only for the one draw; if it stayed in the style, the next draw
        // would scale an already scaled width.
        EXPECT_EQ(style_width(1013), 113.0f);
    }
}

// Each product and quotient of a width is single as it is formed, whatever the precision
// control says: kept wider, the product would end the width one unit lower in the last place.
TEST_F(SidePanel, WidthsAreSingleAtEachStep) {
    storef32(kStyles + 44 * 13 + 16, 72.0f);  // the bar's width
    store32(kControlled, player(7));
    // These values are picked so that rounding the product to single changes the last bit of the
    // result; rounder numbers would give the same width either way.
    storef32(player(7) + 544, std::bit_cast<float>(0x428B2AA5u));  // 69.58329
    meter[0] = meter[1] = std::bit_cast<float>(0x41F000B9u);       // 30.000353: segment 2 partly filled
    for (const uint16_t control : {kScreenPcDouble, kScreenPcSingle}) {
        SCOPED_TRACE(control);
        cpu.x87_control = control;
        draw();
        const auto bar = std::find_if(quads.begin(), quads.end(), [](const QuadDraw& q) { return q.key == 1013; });
        ASSERT_NE(bar, quads.end());
        EXPECT_EQ(std::bit_cast<uint32_t>(bar->width), 0x4248665Fu);  // (69.58329 * 72) / 100
        for (uint32_t side = 0; side < 2; ++side) {
            const std::vector<QuadDraw> g = gauge(side);
            // Two draws per side: the full first segment, then the partly filled second, which is
            // item 1021 on both sides.
            ASSERT_EQ(g.size(), 2u) << side;
            EXPECT_EQ(g[1].key, 1021u);
            EXPECT_EQ(std::bit_cast<uint32_t>(g[1].width), 0x41C19D1Au) << side;  // ((v - 25) * 121) / 25
        }
    }
}

// Covers an empty gauge, values inside a segment, values exactly on a threshold, a full gauge and
// NaN. A value equal to a threshold fills the segment below it and draws nothing of the next.
TEST_F(SidePanel, GaugeSegmentsByMeter) {
    constexpr uint32_t kUp = 0x3F800000, kMirror = 0xBF800000;
    // Side 1's segment items start with scale 2 and are left with 1.0.
    for (uint32_t key = 1020; key <= 1023; ++key) storef32(side_panel_item(key) + 20, 2.0f);
    // The width of a partly filled segment: the share above its lower threshold times the full
    // width, over 25. At 30 the second segment gets (30 - 25) * 121 / 25 = 24.2.
    const auto part = [](float v, float lower, float w) { return ((v - lower) * w) / kT1; };
    struct Case {
        float v;
        // Side 1 draws a partly filled segment mirrored, with scale -1 and x moved by 39: item
        // 1020 goes from 200 to 239, one less than the 240 of its full item 1024.
        std::vector<QuadDraw> side0, side1;
    } cases[] = {
        {0.0f, {{1020, 0.0f, 200, kUp}}, {{1020, 0.0f, 239, kMirror}}},
        {10.0f, {{1020, part(10, 0, 120), 200, kUp}}, {{1020, part(10, 0, 120), 239, kMirror}}},
        {kT1, {{1020, 120, 200, kUp}}, {{1024, 124, 240, kUp}}},
        {30.0f, {{1020, 120, 200, kUp}, {1021, part(30, kT1, 121), 210, kUp}},
         {{1024, 124, 240, kUp}, {1021, part(30, kT1, 121), 249, kMirror}}},
        {80.0f,
         {{1020, 120, 200, kUp}, {1021, 121, 210, kUp}, {1022, 122, 220, kUp}, {1023, part(80, kT3, 123), 230, kUp}},
         {{1024, 124, 240, kUp}, {1025, 125, 250, kUp}, {1026, 126, 260, kUp}, {1023, part(80, kT3, 123), 269, kMirror}}},
        {kT4,
         {{1020, 120, 200, kUp}, {1021, 121, 210, kUp}, {1022, 122, 220, kUp}, {1023, 123, 230, kUp}},
         {{1024, 124, 240, kUp}, {1025, 125, 250, kUp}, {1026, 126, 260, kUp}, {1027, 127, 270, kUp}}},
        {kNaN, {{1020, 120, 200, kUp}}, {{1024, 124, 240, kUp}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        meter[0] = meter[1] = c.v;
        draw();
        // Side 0 sees the scale side 1 left behind (1.0 after the first call).
        std::vector<QuadDraw> side0 = gauge(0);
        // Side 0 does not set the scale itself, so its first draw still sees the 2.0 stored above;
        // the value is evened out to compare the rest.
        for (QuadDraw& q : side0) q.scale = kUp;
        EXPECT_EQ(side0, c.side0);
        EXPECT_EQ(gauge(1), c.side1);
        // All 28 widths must be back at their stored values, or the error would build up from
        // frame to frame.
        for (uint32_t key = 1000; key < 1028; ++key) EXPECT_EQ(style_width(key), 100.0f + (key - 1000)) << key;
        for (uint32_t key = 1020; key <= 1023; ++key) {
            // The mirrored draw leaves the scale at 1.0 rather than at what it found, while x is
            // put back.
            EXPECT_EQ(load32(side_panel_item(key) + 20), kUp) << key;
            EXPECT_EQ(loadf32(side_panel_item(key) + 8), 10.0f * (key - 1000)) << key;
        }
    }
}

// An effect starts when the meter rises into a segment from at or below that segment's lower
// threshold, and only for the segment it ends in: 10 to 60 starts 114 but not 113. The cue needs a
// rise from at most one to above one. Side 1's effect ids are side 0's plus 4.
TEST_F(SidePanel, RisingMeterStartsEffectsAndCuesOnce) {
    struct Case {
        float previous, v;
        std::vector<std::string> events;
    } cases[] = {
        {0.5f, 30.0f, {"C0", "E113", "C1", "E117"}},
        {10.0f, 60.0f, {"E114", "E118"}},  // 118 has no running effect: nothing placed
        {70.0f, 80.0f, {"E115", "E119"}},
        {60.0f, kT4, {"E116", "E120"}},
        {kT1, 30.0f, {"E113", "E117"}},  // at most T1 before
        {26.0f, 30.0f, {}},              // segment 2 was already partly filled
        {60.0f, 30.0f, {}},  // falling
        {0.5f, 1.0f, {}},    // not above one
        {0.0f, kNaN, {}},
        {kNaN, 30.0f, {}},
    };
    // Where the effects are placed: ids below 117 belong to side 0 and use the first position, the
    // others the second, with x on the opposite side of zero.
    const PlacedEffect at0{0, 0.0078125f, std::bit_cast<float>(0x3C5B6DB7u), 0.0f}, at1{0, -0.0078125f, 0.015f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.previous);
        SCOPED_TRACE(c.v);
        storef32(kPrevious, c.previous);
        storef32(kPrevious + 4, c.previous);
        meter[0] = meter[1] = c.v;
        draw();
        EXPECT_EQ(effects_and_cues(), c.events);
        std::vector<PlacedEffect> want;
        for (const std::string& e : c.events) {
            // A cue places nothing, and neither does 118, whose lookup answers 0, though the
            // lookup itself is still logged.
            if (e[0] != 'E' || e == "E118") continue;
            const uint32_t id = std::stoul(e.substr(1));
            PlacedEffect p = id < 117 ? at0 : at1;
            p.effect = kEffects + id;
            want.push_back(p);
        }
        EXPECT_EQ(placed_effects(trace), want);
        EXPECT_EQ(trace.of(gva::SetEffectActive).size(), want.size());
        for (const GuestCall& a : trace.of(gva::SetEffectActive)) EXPECT_EQ(a.arg[1], 1u);
        // The same value again starts nothing.
        if (!std::isnan(c.v)) {
            // The previous value is stored on each draw, also when the meter falls or the old
            // value was NaN; the store is what keeps the second draw below silent. NaN is left out
            // because it never compares equal to itself.
            EXPECT_EQ(loadf32(kPrevious), c.v);
            EXPECT_EQ(loadf32(kPrevious + 4), c.v);
        }
        draw();
        EXPECT_TRUE(effects_and_cues().empty());
    }
}

// Side 0 starts its segment-2 effect before drawing the segment, side 1 after.
TEST_F(SidePanel, SegmentTwoEffectOrder) {
    // The previous meters are still 0 from SetUp, so 30 is a rise into the second segment on both
    // sides.
    meter[0] = meter[1] = 30.0f;
    draw();
    const auto at = [&](const std::string& e, size_t from = 0) {
        return std::find(log.begin() + static_cast<std::ptrdiff_t>(from), log.end(), e) - log.begin();
    };
    // Q1021 is logged once for each side, so the search for side 1's draw has to begin at its bar,
    // Q1017; from the start it would find side 0's.
    const auto side1 = static_cast<size_t>(at("Q1017"));
    EXPECT_LT(at("E113"), at("Q1021"));
    EXPECT_GT(at("E117"), at("Q1021", side1));
}
}  // namespace
