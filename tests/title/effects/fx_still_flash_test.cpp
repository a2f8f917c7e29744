#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/effects/fx_callback_harness.h"

GUEST_EXTERN(FxStillChildInit_10FEC2, 0x10FEC2)
GUEST_EXTERN(FxStillChildInit_11001C, 0x11001C)
GUEST_EXTERN(FxStillChildInit_110D10, 0x110D10)
GUEST_EXTERN(FxStillChildInit_112FB1, 0x112FB1)
GUEST_EXTERN(FxAlphaTableFade_10FEEC, 0x10FEEC)
GUEST_EXTERN(FxAlphaTableFade_110046, 0x110046)
GUEST_EXTERN(FxAlphaTableFade_110D39, 0x110D39)
GUEST_EXTERN(FxSingleChildGroup, 0x110079)
GUEST_EXTERN(FxFlashInit_1100FA, 0x1100FA)
GUEST_EXTERN(FxFlashInit_113AB3, 0x113AB3)
GUEST_EXTERN(FxFlashInit_11352C, 0x11352C)
GUEST_EXTERN(FxRandomAngleInit_110196, 0x110196)
GUEST_EXTERN(FxRandomAngleInit_1135EB, 0x1135EB)
GUEST_EXTERN(FxRandomAngleInit_113B74, 0x113B74)
GUEST_EXTERN(FxColourTableResize_110150, 0x110150)
GUEST_EXTERN(FxColourTableResize_1101E9, 0x1101E9)
GUEST_EXTERN(FxColourTableResize_11363E, 0x11363E)
GUEST_EXTERN(FxColourTableResize_113BC7, 0x113BC7)

using namespace effects;
using namespace effects_test;
using fx_test::FxCall;
using fx_test::FxRun;

namespace {
constexpr GuestVa kSpinScale = 0x2313EC;  // the angle units of a radian
using fx_test::kKept;
constexpr Vec3 kMoving = fx_test::kKeptVel;

class FxStillFlashTest : public FxCallbackTest {
protected:
    void SetUp() override {
        FxCallbackTest::SetUp();
        kit_services();
        put_burst_matrix();
    }
    // The words of `before` with the word at `offset` replaced by `word`.
    static std::vector<uint32_t> with(std::vector<uint32_t> before, uint32_t offset, uint32_t word) {
        before.at(offset / 4) = word;
        return before;
    }
};

// The still inits: the four velocity words zeroed whatever the child inherited, then the colour
// word, then the member's third store; nothing else written and nothing drawn.
TEST_F(FxStillFlashTest, TheStillInitsStopTheChildThenColourItThenMakeTheirThirdStore) {
    const struct {
        GuestVa va, colour;
        uint32_t offset, word;  // the third store; a 16-bit store keeps the word's other half
    } members[] = {
        {gva::FxStillChildInit_10FEC2, 0x23263C, kChildFrame, 0x2326BC},
        {gva::FxStillChildInit_11001C, 0x2326D0, kChildFrame, 0x232754},
        {gva::FxStillChildInit_110D10, 0x2328FC, kChildAngle, (kKept & 0xFFFFu)},
        {gva::FxStillChildInit_112FB1, 0x233870, kChildSize, fw(4.0f)},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        put_words(m.colour, 1);
        const GuestVa c = kept_child(0);
        std::vector<uint32_t> want = record_words(c);
        for (uint32_t w = 0; w < 16; w += 4) want.at((kChildVel + w) / 4) = 0;
        want = with(want, kChildColour, table_word(m.colour, 0));
        want = with(want, m.offset, m.word);
        const size_t before = calls().size();
        run(m.va, c);
        EXPECT_EQ(record_words(c), want);
        EXPECT_EQ(order_since(before), (std::vector<GuestVa>{gva::Vec4Zero}));
        EXPECT_EQ(calls().back().args, (std::vector<uint32_t>{c + kChildVel}));
    }
}

// The fades write only the alpha byte, entry a at age a, and mark the child at their limit (after
// that frame's alpha); the entries are told apart by their distinct bytes.
TEST_F(FxStillFlashTest, TheFadesWriteOnlyTheAlphaOfTheirAgeAndEndAtTheirLimit) {
    const struct {
        GuestVa va, alphas;
        int16_t limit;
    } members[] = {
        {gva::FxAlphaTableFade_10FEEC, 0x232640, 120},
        {gva::FxAlphaTableFade_110046, 0x2326D8, 120},
        {gva::FxAlphaTableFade_110D39, 0x232900, 80},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        put_bytes(m.alphas, m.limit + 1);
        const GuestVa c = kept_child(1);
        for (int16_t a = 1; a <= m.limit; ++a) {
            store16(c + kChildAge, static_cast<uint16_t>(a));
            std::vector<uint32_t> want = record_words(c);
            want.at(kChildColour / 4) = (kKept & 0x00FFFFFFu) | uint32_t{table_byte(m.alphas, a)} << 24;
            const size_t before = calls().size();
            run(m.va, c);
            if (a < m.limit) {
                ASSERT_EQ(record_words(c), want) << a;
                ASSERT_TRUE(order_since(before).empty()) << a;
            } else {
                want.at(kChildMark / 4) = load32(c + (kChildMark & ~3u));
                EXPECT_EQ(record_words(c), want);
                EXPECT_EQ(order_since(before), (std::vector<GuestVa>{gva::SetPoolObjectFlag38}));
                EXPECT_TRUE(marked(c));
            }
        }
    }
}

// The colour-table updates: colour word a at age a, the size stepped by the member's title float
// (up, or down for the shrinking members, which go below zero unclamped), the mark at the limit
// after that frame's colour and size; neither the velocity nor the record is written.
TEST_F(FxStillFlashTest, TheColourTableUpdatesColourAndResizeToTheirLimit) {
    const struct {
        GuestVa va, colours, step;
        bool shrink;
        int16_t limit;
    } members[] = {
        {gva::FxColourTableResize_110150, 0x232764, 0x232010, false, 10},
        {gva::FxColourTableResize_115959, 0x23454C, 0x23EDCC, false, 10},
        {gva::FxColourTableResize_1162D9, 0x234888, 0x23EDCC, false, 10},
        {gva::FxColourTableResize_1101E9, 0x2327A0, 0x23EC84, false, 8},
        {gva::FxColourTableResize_11363E, 0x233974, 0x23ED70, false, 8},
        {gva::FxColourTableResize_113BC7, 0x233A44, 0x23ED80, false, 9},
        {gva::FxColourTableResize_11720F, 0x234F18, 0x231FC4, true, 20},
        {gva::FxColourTableResize_118689, 0x235748, 0x231FC4, true, 20},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(testing::Message() << std::hex << m.va);
        put_words(m.colours, m.limit + 1);
        put_floats({m.step});
        const GuestVa c = kept_child(1);
        float size = 1.5f;
        store32(c + kChildSize, fw(size));
        for (int16_t a = 1; a <= m.limit; ++a) {
            store16(c + kChildAge, static_cast<uint16_t>(a));
            std::vector<uint32_t> want = record_words(c);
            size = m.shrink ? static_cast<float>(static_cast<double>(size) - title_float(m.step))
                            : fx_test::add_f32(size, title_float(m.step));
            want.at(kChildColour / 4) = table_word(m.colours, a);
            want.at(kChildSize / 4) = fw(size);
            const size_t before = calls().size();
            run(m.va, c);
            if (a == m.limit) want.at(kChildMark / 4) = load32(c + (kChildMark & ~3u));
            ASSERT_EQ(record_words(c), want) << a;
            ASSERT_EQ(order_since(before).size(), a == m.limit ? 1u : 0u) << a;
        }
        EXPECT_TRUE(marked(c));
        if (m.shrink) {
            EXPECT_LT(size, 0.0f);
        }
        EXPECT_EQ(get_vec(c + kChildVel), kMoving);
    }
}

// The group routine at each of its addresses: off before the take, then one child stopped at the
// group's position (through the matrix when it has one) as kind 0; an empty pool leaves the group
// off and without a child.
TEST_F(FxStillFlashTest, TheSingleChildGroupPlacesOneStillChildAndSwitchesOff) {
    for (const GuestVa va : {0x110079u, 0x1134ABu, 0x113A32u}) {
        for (const GuestVa matrix : {0u, fx_test::kBurstMatrix}) {
            SCOPED_TRACE(testing::Message() << std::hex << va << " matrix " << matrix);
            const GuestVa g = emitter_group({1.5f, -2, 3}, matrix);
            const GuestVa head = load32(kChildFreeHead);
            for (uint32_t w = 0; w < kChildNext; w += 4) store32(head + w, kKept);
            store8(head + kChildKind, 7);
            const size_t before = calls().size();
            run(va, g);
            EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
            ASSERT_EQ(chain(g).size(), 1u);
            const GuestVa c = chain(g)[0];
            std::vector<GuestVa> want{gva::GetEffectPos, gva::TakePoolObjectOrSteal, gva::Vec4Zero};
            if (matrix != 0) want.push_back(gva::TransformEffectPos);
            ASSERT_EQ(order_since(before), want);
            if (matrix != 0) {
                EXPECT_EQ(calls().back().args, (std::vector<uint32_t>{c, matrix}));
            }
            const Vec3 at = matrix == 0 ? Vec3{1.5f, -2, 3} : fx_test::burst_point({1.5f, -2, 3});
            EXPECT_EQ(get_vec(c + kChildPos), at);
            for (uint32_t w = 0; w < 16; w += 4) EXPECT_EQ(load32(c + kChildVel + w), 0u);
            EXPECT_EQ(load8(c + kChildKind), 0u);
            EXPECT_EQ(load32(c + kChildSize), kKept);
        }
    }
    // The bit is already clear when the pool is asked; an empty pool (the take answering 0) then
    // places nothing.
    GuestVa g = 0;
    uint32_t flags_at_take = ~0u;
    record(gva::TakePoolObjectOrSteal, 0, [&](const FxCall&) { flags_at_take = load16(g + kGroupFlags); });
    for (const GuestVa va : {0x110079u, 0x1134ABu, 0x113A32u}) {
        SCOPED_TRACE(testing::Message() << std::hex << va << " empty pool");
        g = emitter_group({1.5f, -2, 3}, 0);
        flags_at_take = ~0u;
        run(va, g);
        EXPECT_EQ(flags_at_take & kFlagActive, 0u);
        EXPECT_EQ(load16(g + kGroupFlags) & kFlagActive, 0u);
        EXPECT_TRUE(chain(g).empty());
    }
}

// The flash: colour, size 2.5, record, velocity zeroed, then three (or one) copies of kind 1 that
// carry all of it; an empty pool makes none.
TEST_F(FxStillFlashTest, TheFlashStopsAndColoursItselfThenTakesItsCopies) {
    const struct {
        GuestVa va, colour, record;
        uint32_t copies;
    } members[] = {
        {gva::FxFlashInit_1100FA, 0x232764, 0x232790, 3},
        {gva::FxFlashInit_113AB3, 0x233A10, 0x233A34, 3},
        {gva::FxFlashInit_11352C, 0x233940, 0x233964, 1},
    };
    // The members with the pool full, then again with it empty.
    for (const bool empty : {false, true}) {
        std::vector<std::array<GuestVa, 2>> flashes;  // each child and its group
        for (size_t i = 0; i < std::size(members); ++i) {
            const GuestVa c = kept_child(0);
            flashes.push_back({c, load32(kCurrentGroup)});
        }
        if (empty) keep_free(0);
        for (size_t i = 0; i < std::size(members); ++i) {
            const auto& m = members[i];
            SCOPED_TRACE(testing::Message() << std::hex << m.va << (empty ? " empty pool" : ""));
            put_words(m.colour, 1);
            const auto [c, g] = flashes[i];
            store32(kCurrentGroup, g);
            const size_t before = calls().size();
            run(m.va, c);
            const GuestVa take = m.copies == 1 ? gva::TakePoolObject : gva::TakePoolObjects;
            // (The multiple take goes on to the single take for each copy.)
            const std::vector<GuestVa> services = order_since(before);
            ASSERT_GE(services.size(), 2u);
            EXPECT_EQ(services[0], gva::Vec4Zero);
            EXPECT_EQ(services[1], take);
            std::vector<uint32_t> args{c, 1};
            if (m.copies != 1) args.push_back(m.copies);
            EXPECT_EQ(calls_of(take, before).at(0).args, args);
            EXPECT_EQ(load32(c + kChildColour), table_word(m.colour, 0));
            EXPECT_EQ(load32(c + kChildSize), fw(2.5f));
            EXPECT_EQ(load32(c + kChildFrame), m.record);
            const std::vector<GuestVa> kids = chain(g);
            ASSERT_EQ(kids.size(), empty ? 1u : m.copies + 1);
            for (const GuestVa k : kids) {
                if (k == c) continue;
                EXPECT_EQ(load8(k + kChildKind), 1u);
                EXPECT_EQ(load32(k + kChildColour), table_word(m.colour, 0));
                EXPECT_EQ(load32(k + kChildSize), fw(2.5f));
                EXPECT_EQ(load32(k + kChildFrame), m.record);
                EXPECT_EQ(get_vec(k + kChildVel), (Vec3{0, 0, 0}));
            }
        }
    }
}

// The random angle: size, colour and record, one RandomSpread of the member's spread, the angle
// the low 16 bits of the truncated product with the spin factor, the velocity zeroed last.
TEST_F(FxStillFlashTest, TheRandomAngleInitTurnsTheSpriteByOneSpread) {
    const struct {
        GuestVa va;
        float size;
        GuestVa colour, record;
        float spread;
    } members[] = {
        {gva::FxRandomAngleInit_110196, 5.0f, 0x2327A0, 0x2327C4, 80.0f},
        {gva::FxRandomAngleInit_1135EB, 10.0f, 0x233974, 0x233998, 80.0f},
        {gva::FxRandomAngleInit_113B74, 10.0f, 0x233A44, 0x233A6C, 150.0f},
    };
    put_floats({kSpinScale});
    for (const auto& m : members) {
        for (const double drawn : {37.25, -37.25, 0.5}) {
            SCOPED_TRACE(testing::Message() << std::hex << m.va << " " << drawn);
            put_words(m.colour, 1);
            script_spread({drawn});
            const GuestVa c = kept_child(0);
            std::vector<uint32_t> want = record_words(c);
            const auto angle = static_cast<int32_t>(drawn * title_float(kSpinScale));
            want.at(kChildAngle / 4) = (kKept & 0xFFFF0000u) | (static_cast<uint32_t>(angle) & 0xFFFFu);
            want.at(kChildSize / 4) = fw(m.size);
            want.at(kChildColour / 4) = table_word(m.colour, 0);
            want.at(kChildFrame / 4) = m.record;
            for (uint32_t w = 0; w < 16; w += 4) want.at((kChildVel + w) / 4) = 0;
            const size_t before = calls().size();
            run(m.va, c);
            EXPECT_EQ(record_words(c), want);
            EXPECT_EQ(order_since(before), (std::vector<GuestVa>{gva::RandomSpread, gva::Vec4Zero}));
            EXPECT_EQ(calls_of(gva::RandomSpread, before).at(0).argf(0), m.spread);
        }
    }
}

// One flash through the group tick: the group places its child in the launch frame, whose init
// runs in that frame and whose copies start one frame later; the child is released after its
// update at age 10, and the group routine runs once.
TEST_F(FxStillFlashTest, AFlashEffectRunsThroughTheGroupTick) {
    put_words(0x232764, 11);
    put_floats({0x232010});
    record_through(gva::FxSingleChildGroup, 1);
    const GuestVa g = kit(gva::FxSingleChildGroup,
                          {{gva::FxFlashInit_1100FA, gva::FxColourTableResize_110150},
                           {callback("copy init"), callback("copy update")}},
                          {1, 2, 3});
    frames(g, 1);
    ASSERT_EQ(chain(g).size(), 4u);
    const GuestVa flash = chain(g).back();
    EXPECT_EQ(load8(flash + kChildKind), 0u);
    EXPECT_TRUE(runs().empty());
    frames(g, 1);
    ASSERT_EQ(runs().size(), 3u);
    for (const FxRun& r : runs()) EXPECT_EQ(r.name, "copy init");
    EXPECT_EQ(load16(flash + kChildAge), 2u);
    frames(g, 9);  // the updates at ages 2 to 10
    EXPECT_EQ(chain(g).size(), 3u);
    EXPECT_EQ(calls_of(gva::FxSingleChildGroup).size(), 1u);
    EXPECT_EQ(calls_of(gva::SetPoolObjectFlag38).size(), 1u);
}
}  // namespace
