#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/guest_window.h"
#include "title/math/geom_held_words.h"

namespace {
constexpr uint32_t kSentinel = 0x7FC0BEEFu;

// The pair moves leave the two words where two stores would (lo at the displacement, hi above
// it) and nothing else: the upper word of a pair handed in as hi dropped, a lower word that is an
// address of the frame formed from the base down to address 0 (a frame at the window's low end),
// and two equal words (the distance stored and pushed at once) each written whole.
TEST(GeomHeldWordsTest, WordPairsLandAsTwoStores) {
    ScopedPlainGuestWindow window;
    struct Case {
        const char* what;
        GuestVa e;
        uint32_t lo, hi;
        void (*store)(GuestVa, uint32_t, uint32_t);
    };
    const Case cases[] = {
        {"two words", 0x1000, 0x00400200u, 0x00400400u,
         [](GuestVa e, uint32_t lo, uint32_t hi) { guest::store_words_near<-48>(e, lo, hi); }},
        {"equal words", 0x1000, 0xBF8CCCCDu, 0xBF8CCCCDu,
         [](GuestVa e, uint32_t lo, uint32_t hi) { guest::store_words_near<-48>(e, lo, hi); }},
        {"hi from a pair's low word", 0x1000, 0x3F800000u, 0x00000FFCu,
         [](GuestVa e, uint32_t lo, uint32_t hi) {
             guest::store_words_near<-48>(e, lo, guest::word_pair(hi, 0x0006B032u));
         }},
        {"frame address with a record offset", 0x1000, 0x1000 - 36, 0x00400410u,
         [](GuestVa e, uint32_t, uint32_t) { guest::store_words_near_at<-48, -36, 16>(e, 0x00400400u); }},
        {"frame address at 0", 60, 0, 0xFFFFFFF0u,
         [](GuestVa e, uint32_t, uint32_t) { guest::store_words_near_at<-52, -60, -16>(e, 0u); }},
    };
    for (const Case& c : cases) {
        const int32_t disp = c.e == 60 ? -52 : -48;
        const GuestVa at = c.e + static_cast<uint32_t>(disp);
        for (GuestVa va = at - 4; va <= at + 8; va += 4) store32(va, kSentinel);
        c.store(c.e, c.lo, c.hi);
        EXPECT_EQ(load32(at), c.lo) << c.what;
        EXPECT_EQ(load32(at + 4), c.hi) << c.what;
        EXPECT_EQ(load32(at - 4), kSentinel) << c.what;
        EXPECT_EQ(load32(at + 8), kSentinel) << c.what;
    }
}
}  // namespace
