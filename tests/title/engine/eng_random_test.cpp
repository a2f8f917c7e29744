/*
 * Checks the guest random generator against an independent host implementation, and looks at its
 * block counter and state words directly. The helpers seed and draw through the guest routines,
 * while the reference works in host memory only. Each test starts from an unseeded generator, so
 * the tests that compare known sequences seed first, and the last one relies on nobody having done
 * so.
 */
#include <cstdint>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/engine_fixture.h"
#include "title/engine/random/eng_random.h"

GUEST_EXTERN(EngRandomSeed, 0x1A1F60)
GUEST_EXTERN(EngRandomNext, 0x1A1FD2)

namespace {
// MT19937 as usually written (state array and index, a whole block generated with indices
// taken modulo 624), with the older seeding mt[i] = 69069 * mt[i-1] from an odd seed.
class ReferenceMt {
public:
    explicit ReferenceMt(uint32_t seed) {
        // Forcing the low bit on makes 4356 and 4357 the same seed.
        mt_[0] = seed | 1;
        for (int i = 1; i < 624; ++i) mt_[i] = 69069u * mt_[i - 1];
    }
    uint32_t next() {
        // The index starts at 624, so the first call generates a block and the seeded words are
        // never handed out themselves.
        if (index_ == 624) {
            for (int k = 0; k < 624; ++k) {
                const uint32_t y = (mt_[k] & 0x80000000u) | (mt_[(k + 1) % 624] & 0x7FFFFFFFu);
                // The update is in place: from k = 227 on, the word 397 ahead wraps round (227 +
                // 397 = 624, word 0) and has already been replaced in this pass. Reading from a
                // copy of the old block would change the sequence.
                mt_[k] = mt_[(k + 397) % 624] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0);
            }
            index_ = 0;
        }
        uint32_t y = mt_[index_++];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        return y ^ (y >> 18);
    }

private:
    uint32_t mt_[624];
    int index_ = 624;
};

std::vector<uint32_t> reference(uint32_t seed, unsigned count) {
    ReferenceMt mt(seed);
    std::vector<uint32_t> out(count);
    for (uint32_t& v : out) v = mt.next();
    return out;
}
std::vector<uint32_t> draws(unsigned count) {
    std::vector<uint32_t> out(count);
    for (uint32_t& v : out) v = call_guest(gva::EngRandomNext, {});
    return out;
}
void seed(uint32_t s) { call_guest_v(gva::EngRandomSeed, {s}); }
}  // namespace

class EngRandomTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        test_guest_clear(eng_random::kWords, 625 * 4);
        eng_random::statics().reset();  // unseeded, as the title's data starts it
    }
};

// 1300 draws cross two regenerations.
TEST_F(EngRandomTest, SequencesAreMt19937With69069Seeding) {
    for (uint32_t s : {1u, 4357u, 0x12345678u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(s);
        seed(s);
        EXPECT_EQ(draws(1300), reference(s, 1300));
    }
}

TEST_F(EngRandomTest, SeedsDifferingInBitZeroAreEqual) {
    for (uint32_t s : {0u, 4356u}) {
        seed(s);
        const std::vector<uint32_t> even = draws(700);
        seed(s | 1);
        EXPECT_EQ(draws(700), even) << s;
    }
}

TEST_F(EngRandomTest, BlocksRegenerateAtTheFirstAndThe625thDraw) {
    seed(99);
    // Seeding only fills the state; the first draw generates the block and uses one of its 624
    // words.
    EXPECT_EQ(eng_random::statics().remaining.load(), 0);
    const uint32_t seeded_word = load32(eng_random::kWords + 4 * 5);
    draws(1);
    EXPECT_EQ(eng_random::statics().remaining.load(), 623);
    EXPECT_NE(load32(eng_random::kWords + 4 * 5), seeded_word);
    const uint32_t block_word = load32(eng_random::kWords + 4 * 5);
    draws(623);
    EXPECT_EQ(eng_random::statics().remaining.load(), 0);
    EXPECT_EQ(load32(eng_random::kWords + 4 * 5), block_word);
    draws(1);
    EXPECT_EQ(eng_random::statics().remaining.load(), 623);
    EXPECT_NE(load32(eng_random::kWords + 4 * 5), block_word);
}

TEST_F(EngRandomTest, SeedingMidBlockDiscardsTheRest) {
    // 300 draws leave 324 words of seed 7's block unused.
    seed(7);
    draws(300);
    seed(8);
    EXPECT_EQ(draws(700), reference(8, 700));
}

TEST_F(EngRandomTest, UnseededGeneratorSeedsWith4357) {
    EXPECT_EQ(draws(700), reference(4357, 700));
}
