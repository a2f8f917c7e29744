// The attempt-tally panel over a placed tally, its item set, the badges' layout places and the
// two counts, as one log of what it draws and places; the badges are drawn by the real
// RenderScreenQuad over the engine.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/title/screens/screen_fixture.h"
#include "title/screens/screens_d_names.h"

GUEST_EXTERN(DrawText, 0x0E36BE)

using namespace screens;

namespace {
constexpr GuestVa kPauseOwner = 0x34AF9C, kLanguage = 0x389AD8, kItems = 0x288E30, kTally = 0x28C518;
constexpr GuestVa kSide0Count = 0x34B504, kSide1Count = 0x34E108;
// Entry k's success item is 2k, its failure item 2k + 1; other bits of the flags stay.
constexpr uint32_t kOtherBits = 0x40000000;
constexpr GuestVa item_flags(uint32_t index) { return kItems + kItemBytes * index; }

using Log = std::vector<std::string>;

class AttemptTally : public ScreenTest {
protected:
    CallTrace trace;
    Log log;
    std::unique_ptr<PanelQuadEngine> quads;
    std::vector<GuestVa> installed;  // the four set pointers when the texts are drawn
    std::vector<uint32_t> shown;     // the items shown when the sprites are drawn

    void SetUp() override {
        ScreenTest::SetUp();
        quads = std::make_unique<PanelQuadEngine>(log);
        trace.fake(gva::DrawScreenTexts, 0, [this] {
            log.push_back("texts");
            installed = {load32(kCurrentStyles), load32(kCurrentItems), load32(kCurrentTextPairs),
                         load32(kCurrentKeyPairs)};
        });
        trace.fake(gva::DrawScreenSprites, 0, [this] {
            log.push_back("sprites");
            for (uint32_t k = 0; k < 20; ++k)
                if (load32(item_flags(k)) & kShown) shown.push_back(k);
        });
        trace.fake(gva::PlaceScreenQuad, 0, [this] {
            log.push_back("place " + std::to_string(stack_arg32(0)) + " " + float_text(f32_from_bits(stack_arg32(1))) + "," +
                          float_text(f32_from_bits(stack_arg32(2))));
        });
        trace.fake(gva::DrawText, 0, [this] {
            log.push_back("text " + float_text(f32_from_bits(stack_arg32(0))) + "," + float_text(f32_from_bits(stack_arg32(1))) + " \"" +
                          text_at(stack_arg32(2)) + "\" " + std::to_string(stack_arg32(3)) + " " +
                          std::to_string(stack_arg32(4)));
        });

        for (uint32_t k = 0; k < 10; ++k) {
            store16(kTally + 8 * k, static_cast<uint16_t>(2 * k));
            store16(kTally + 8 * k + 2, static_cast<uint16_t>(2 * k + 1));
            store16(kTally + 8 * k + 6, 0xFFFF);
        }
        for (uint32_t i = 0; i < 20; ++i) store32(item_flags(i), kOtherBits | kShown);
        storef32(0x28C2F0, 100.0f);  // badge 2's layout place
        storef32(0x28C2F4, 80.0f);
        storef32(0x28C320, 300.0f);  // badge 3's
        storef32(0x28C324, 120.0f);
        storef32(0x232034, 7.0f);  // the offsets: x for both, y for each
        storef32(0x232330, 2.5f);
        storef32(0x23232C, -4.0f);
        put_text(0x28C568, "a%d");
        put_text(0x28C56C, "b%d");
        store32(kSide0Count, 3);
        store32(kSide1Count, 4);
    }
    void state(uint32_t entry, int16_t s) { store16(kTally + 8 * entry + 6, static_cast<uint16_t>(s)); }
    void run() {
        log.clear();
        shown.clear();
        installed.clear();
        call_guest_v(gva::DrawAttemptTallyPanel, {});
    }
};

TEST_F(AttemptTally, DrawsTheSetTheMarkersTheBadgesAndTheCounts) {
    run();
    EXPECT_EQ(log, (Log{"texts", "sprites", "place 2 107,82.5", "render 2", "place 3 107,116", "render 3",
                        "text 223,96 \"a3\" 0 1", "text 223,138 \"b4\" 0 1", "place 2 100,80", "place 3 300,120"}));
    EXPECT_EQ(installed, (std::vector<GuestVa>{0x2874E0, kItems, 0x28B37C, 0x289230}));
    EXPECT_TRUE(shown.empty());  // every attempt still to come: no marker

    store32(kLanguage, 3);
    run();
    EXPECT_EQ(installed[2], 0x28B388u);
}

TEST_F(AttemptTally, EachEntryShowsTheMarkerOfItsState) {
    state(0, 1);   // success: item 0
    state(1, 0);   // failure: item 3
    state(2, 7);   // any other state counts as success: item 4
    state(3, -1);  // not taken
    run();
    EXPECT_EQ(shown, (std::vector<uint32_t>{0, 3, 4}));
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(load32(item_flags(i)) & ~kShown, kOtherBits) << i;

    state(0, 0);  // a later change switches the markers on the next frame
    state(1, -1);
    run();
    EXPECT_EQ(shown, (std::vector<uint32_t>{1, 4}));
}

TEST_F(AttemptTally, NothingWhileAPauseMenuIsOpen) {
    store32(kPauseOwner, 1);
    state(0, 1);
    run();
    EXPECT_TRUE(log.empty());
    for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(load32(item_flags(i)), kOtherBits | kShown) << i;
    EXPECT_EQ(load32(kCurrentItems), 0u);
}
}  // namespace
