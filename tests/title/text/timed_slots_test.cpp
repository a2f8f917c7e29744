/*
 * Runs the per-frame routine that flushes the text queue and counts down fourteen slot timers, and
 * the reset that switches those slots off. An update first draws the queued quads if there is a
 * font texture and empties the queue either way; then, only while bit 1 of the screen flags is
 * set, it lowers the running timers and draws the pictures of slots 0 to 8. The tests set timers,
 * flags and queue in guest memory, call the routine and compare that memory with the calls
 * recorded by the faked neighbours.
 */
#include <cstring>

#include "tests/title/text/text_fixture.h"
#include "title/effects/effects_names.h"

GUEST_EXTERN(Draw2DIndexed, 0x0CA7F0)
GUEST_EXTERN(DrawScreenQuad, 0x0C9D67)
GUEST_EXTERN(ResetTimedSlots, 0x0E447A)
GUEST_EXTERN(UpdateTimedSlots, 0x0E44F4)

namespace {
using namespace textfont;

// The timers are fourteen consecutive floats; a slot runs while its value is above 0, and -1 is
// what a reset stores. The word at kSlotNineWord is cleared by a reset and when slot 9 runs out.
constexpr GuestVa kTimers = 0x367558, kScreenFlags = 0x34B50C, kSlotNineWord = 0x34E070;
constexpr GuestVa kItems = 0x287FE0, kStyles = 0x2874E0;
constexpr GuestVa kTexture = 0x520000, kSurface = 0x530000, kEffect92 = 0x600000, kEffect91 = 0x600100;

// The neighbours of the per-frame routine, recording; Draw2DIndexed copies out the quad and the
// index list it is handed, as the engine reads them during the call.
class TimedSlotsTest : public TextTest {
protected:
    CallRecorder rec;
    std::vector<std::vector<uint8_t>> drawn_quads;
    std::vector<std::vector<uint16_t>> drawn_indices;
    // Handles the effect fake answers for ids 92 and 91. The fake reads them at each call, so a
    // test can change them between calls.
    uint32_t effect92 = kEffect92, effect91 = 0;

    void SetUp() override {
        TextTest::SetUp();
        test_guest_clear(kTexture, 0x100);
        // The flush passes on the texture's first word, not the texture's own address, and adds
        // one to the word at +84; starting that at 1 makes the step to 2 visible.
        store32(kTexture, kSurface);
        store32(kTexture + 84, 1);
        rec.fake(gva::EngSetRenderState, 1);
        rec.fake(gva::Draw2DIndexed, 0, [this] {
            std::vector<uint8_t> q(kQuadBytes);
            for (uint32_t b = 0; b < kQuadBytes; ++b) q[b] = load8(stack_arg32(1) + b);
            drawn_quads.push_back(q);
            std::vector<uint16_t> idx;
            for (uint32_t k = 0; k < stack_arg32(4); ++k) idx.push_back(load16(stack_arg32(3) + 2 * k));
            drawn_indices.push_back(idx);
        });
        rec.fake(gva::DrawScreenQuad);
        rec.fake(gva::StopEffect);
        // The effect table's answer: the running effect's handle, 0 when it is not running.
        fake_effects_ = std::make_unique<ScopedFake>(gva::IsValidEffectId, [this] {
            // Built directly on ScopedFake because the answer depends on the argument, which
            // CallRecorder's fixed answer cannot express. It therefore has to answer and return by
            // itself, and its calls appear in effect_ids, not in rec.
            const uint32_t id = stack_arg32(0);
            effect_ids.push_back(id);
            answer_eax(id == 92 ? effect92 : id == 91 ? effect91 : 0);
            ret();
        });
        for (uint32_t i = 0; i < 14; ++i) guest_store<float>(kTimers + 4 * i, -1.0f);
    }
    std::vector<uint32_t> effect_ids;

    // Fills each word with 0x1000 * quad + byte offset, so a copied quad shows which one it is and
    // that it was read from its start.
    static void queue_quads(uint32_t n) {
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t b = 0; b < kQuadBytes; b += 4) store32(kTextQuads + kQuadBytes * i + b, 0x1000 * i + b);
        store32(kTextQuadCount, n);
    }
    static float timer(uint32_t i) { return guest_load<float>(kTimers + 4 * i); }
    static void set_timer(uint32_t i, float v) { guest_store<float>(kTimers + 4 * i, v); }
    void update() { call_guest_v(gva::UpdateTimedSlots, {}); }
    // The slots whose pictures were drawn, in call order, worked back from the item address:
    // records are 28 bytes, so kItems + 56 is slot 2.
    std::vector<uint32_t> pictures() const {
        std::vector<uint32_t> slots;
        for (const auto& c : rec.calls_of(gva::DrawScreenQuad)) {
            EXPECT_EQ(c.arg[1], kStyles);
            slots.push_back((c.arg[0] - kItems) / 28);
        }
        return slots;
    }

private:
    std::unique_ptr<ScopedFake> fake_effects_;
};

TEST_F(TimedSlotsTest, FlushDrawsEveryQueuedQuadWithTheFontTextureThenEmptiesTheQueue) {
    store32(kFontTexture, kTexture);
    queue_quads(3);
    update();
    const auto states = rec.calls_of(gva::EngSetRenderState);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].arg[0], 9u);
    EXPECT_EQ(states[0].arg[1], 2u);
    EXPECT_EQ(states[1].arg[0], 1u);
    EXPECT_EQ(states[1].arg[1], kSurface);
    EXPECT_EQ(load32(kTexture + 84), 2u);
    // Render states first, then one strip per quad in queue order.
    EXPECT_EQ(rec.order()[1], gva::EngSetRenderState);
    const auto draws = rec.calls_of(gva::Draw2DIndexed);
    ASSERT_EQ(draws.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].arg[0], 4u);
        EXPECT_EQ(draws[i].arg[1], kTextQuads + kQuadBytes * i);
        EXPECT_EQ(draws[i].arg[2], 4u);
        EXPECT_EQ(draws[i].arg[4], 4u);
        EXPECT_EQ(drawn_indices[i], (std::vector<uint16_t>{0, 1, 2, 3}));
        EXPECT_EQ(drawn_quads[i][4], 4u);
        // Byte 1 of the little-endian first word 0x1000 * i: quad 2 starts with 0x2000 and gives
        // 0x20.
        EXPECT_EQ(drawn_quads[i][1], 0x10 * i);
    }
    EXPECT_EQ(queue_count(), 0u);
    EXPECT_TRUE(pictures().empty()) << "the slot update is off while bit 1 is clear";
}

// The font texture is not set here, unlike in the flush test. No render state is touched and
// nothing is drawn, yet the count still returns to 0, so undrawn quads do not carry over into the
// next frame.
TEST_F(TimedSlotsTest, WithoutAFontTextureTheQueueIsDiscarded) {
    queue_quads(2);
    update();
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(queue_count(), 0u);
}

TEST_F(TimedSlotsTest, ResetSwitchesEverySlotOffAndStopsRunningEffects) {
    // A handle of 0 means the effect is not running and must not be stopped. Both ids are asked
    // for in every case, 92 first, and StopEffect receives the handle, not the id.
    struct {
        uint32_t handle92, handle91;
        std::vector<uint32_t> stopped;
    } const cases[] = {{kEffect92, 0, {kEffect92}}, {0, kEffect91, {kEffect91}}, {kEffect92, kEffect91, {kEffect92, kEffect91}}};
    for (const auto& c : cases) {
        effect92 = c.handle92;
        effect91 = c.handle91;
        effect_ids.clear();
        rec.clear();
        for (uint32_t i = 0; i < 14; ++i) set_timer(i, 5.0f);
        store32(kSlotNineWord, 7);
        call_guest_v(gva::ResetTimedSlots, {});
        for (uint32_t i = 0; i < 14; ++i) EXPECT_EQ(timer(i), -1.0f) << i;
        EXPECT_EQ(load32(kSlotNineWord), 0u);
        EXPECT_EQ(effect_ids, (std::vector<uint32_t>{92, 91}));
        std::vector<uint32_t> stopped;
        for (const auto& s : rec.calls_of(gva::StopEffect)) stopped.push_back(s.arg[0]);
        EXPECT_EQ(stopped, c.stopped);
    }
    // With the screen bit on, an update after the reset draws no picture, which shows that -1
    // really counts as off.
    store32(kScreenFlags, 2);
    update();
    EXPECT_TRUE(pictures().empty());
}

TEST_F(TimedSlotsTest, RunningSlotsCountDownAndDrawTheirPictures) {
    store32(kScreenFlags, 0xFFFFFFFF);
    set_timer(0, 3.0f);
    set_timer(2, 0.5f);  // below one step: drawn once, then expired
    set_timer(8, 1.0f);
    set_timer(12, 2.0f);  // no picture above slot 8
    update();
    EXPECT_EQ(pictures(), (std::vector<uint32_t>{0, 2, 8}));
    EXPECT_EQ(timer(0), 2.0f);
    EXPECT_EQ(timer(2), -0.5f);
    EXPECT_EQ(timer(8), 0.0f);
    EXPECT_EQ(timer(12), 1.0f);
    // Without this the second check would also see the first update's pictures. Now only slot 0 is
    // still above 0; slots 2 and 8 have expired and keep their values instead of falling further.
    rec.clear();
    update();
    EXPECT_EQ(pictures(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(timer(2), -0.5f);
    EXPECT_EQ(timer(8), 0.0f);
    EXPECT_EQ(timer(12), 0.0f);
}

TEST_F(TimedSlotsTest, WhileTheScreenBitIsClearTimersHoldButTextIsStillDrawn) {
    // Every bit except bit 1 is set, so no other bit can be what enables the slots.
    store32(kScreenFlags, ~2u);
    store32(kFontTexture, kTexture);
    set_timer(0, 3.0f);
    set_timer(9, 1.0f);
    store32(kSlotNineWord, 7);
    queue_quads(1);
    update();
    EXPECT_EQ(timer(0), 3.0f);
    EXPECT_EQ(timer(9), 1.0f);
    EXPECT_EQ(load32(kSlotNineWord), 7u);
    EXPECT_TRUE(pictures().empty());
    EXPECT_EQ(rec.calls_of(gva::Draw2DIndexed).size(), 1u);
    EXPECT_EQ(queue_count(), 0u);
}

TEST_F(TimedSlotsTest, OnlySlotNineRunningOutClearsTheScreenWord) {
    struct {
        uint32_t slot;
        float start;
        uint32_t word_after;
    } const cases[] = {{9, 1.0f, 0}, {9, 0.25f, 0}, {9, 2.5f, 7}, {10, 1.0f, 7}, {13, 0.5f, 7}};
    store32(kScreenFlags, 2);
    for (const auto& c : cases) {
        // Needed between cases: the 2.5 case leaves slot 9 at 1.5, and two more updates would take
        // it to -0.5 and clear the word in the slot 13 case.
        for (uint32_t i = 0; i < 14; ++i) set_timer(i, -1.0f);
        set_timer(c.slot, c.start);
        store32(kSlotNineWord, 7);
        update();
        EXPECT_EQ(load32(kSlotNineWord), c.word_after) << c.slot << ' ' << c.start;
    }
    EXPECT_TRUE(pictures().empty());
}

}  // namespace
