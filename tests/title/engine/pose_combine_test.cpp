/*
 * Checks how two skeleton poses are blended, added or copied into a third, including when one of
 * them is a sub-skeleton that covers just part of the nodes. Most tests put recording fakes in the
 * blend and add words of the scheme, so they see which keys are paired and with what alpha, not
 * computed values. fill() gives the keys recognisable words, which shows what was copied outside
 * the shared range. The last test uses the standard blend and compares results.
 */
#include <array>
#include <cstdint>
#include <vector>

#include "tests/title/engine/skeleton_fixture.h"
#include "title/engine/keyframe/keyframe_names.h"

using namespace skeleton_test;

namespace {
// Recording stand-ins for a scheme's blend and add.
constexpr GuestVa kBlend = 0x1C0600, kAdd = 0x1C0604;
using Call = std::array<uint32_t, 4>;  // out key, a key, b key, alpha bits (0 for add)

// Key frame words 0..8 of key i: 1000 * tag + 10 * i + word.
void fill(GuestVa s, uint32_t tag) {
    for (uint32_t i = 0; i < load32(s + 4); ++i)
        for (uint32_t w = 0; w < 9; ++w) store32(key(s, i) + 4 * w, 1000 * tag + 10 * i + w);
}
// Compares bits, as the words from fill() are integer markers and not meaningful floats.
bool same_key(GuestVa k1, GuestVa k2) {
    for (uint32_t w = 0; w < 36; w += 4)
        if (load32(k1 + w) != load32(k2 + w)) return false;
    return true;
}
}  // namespace

class PoseCombineTest : public SkeletonTest {
protected:
    // Key frames are 36 bytes, the nine words that fill() writes. Words +68 and +76 are where the
    // skeleton keeps its blend and add routines.
    GuestVa make(uint32_t nodes) {
        const GuestVa s = create(std::vector<uint32_t>(nodes, 1), {}, 0, 36);
        store32(s + 68, kBlend);
        store32(s + 76, kAdd);
        return s;
    }
    std::vector<Call> calls;
    // The fake writes no key, so it records the pairing and leaves the output as it was.
    ScopedFake blend_{kBlend, [this] {
                          calls.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3)});
                          ret();
                      }};
    ScopedFake add_{kAdd, [this] {
                        calls.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2), 0});
                        ret();
                    }};
};

TEST_F(PoseCombineTest, BlendSubWithAPartialB) {
    guest::HostRoutine rt;
    const GuestVa out = make(10), a = make(10), parent = make(10);
    fill(a, 1);
    const GuestVa b = guest::EngSkeletonCreateSub(rt, parent, 3, 0, -1);
    ASSERT_NE(b, 0u);
    // Word +4 is the node count that fill() also loops over; lowering it cuts the sub-skeleton
    // short.
    store32(b + 4, 3);  // range 3..5
    EXPECT_EQ(guest::EngSkeletonBlendSub(rt, out, a, b, 0.25f), 1u);
    for (uint32_t i : {0u, 1u, 2u, 6u, 7u, 8u, 9u}) EXPECT_TRUE(same_key(key(out, i), key(a, i))) << i;
    ASSERT_EQ(calls.size(), 3u);
    // A sub-skeleton's keys count from its own first node: node 5 is key 5 in out and a, but key 5
    // - 3 = 2 in b.
    for (uint32_t p = 3; p < 6; ++p)
        EXPECT_EQ(calls[p - 3], (Call{key(out, p), key(a, p), key(b, p - 3), f32_bits(0.25f)})) << p;
}

TEST_F(PoseCombineTest, BlendSubWithAPartialATakesTheRestFromB) {
    guest::HostRoutine rt;
    const GuestVa out = make(10), b = make(10), parent = make(10);
    fill(b, 2);
    const GuestVa a = guest::EngSkeletonCreateSub(rt, parent, 4, 0, -1);
    store32(a + 4, 2);  // range 4..5
    guest::EngSkeletonBlendSub(rt, out, a, b, 0.5f);
    for (uint32_t i : {0u, 3u, 6u, 9u}) EXPECT_TRUE(same_key(key(out, i), key(b, i))) << i;
    ASSERT_EQ(calls.size(), 2u);
    // a and b keep their places in the call even though a is the partial one: node 5 is key 5 - 4
    // = 1 of a and key 5 of b.
    EXPECT_EQ(calls[1], (Call{key(out, 5), key(a, 1), key(b, 5), f32_bits(0.5f)}));
}

TEST_F(PoseCombineTest, BlendSubIntoAPartialOutLeavesTheRest) {
    guest::HostRoutine rt;
    const GuestVa parent = make(10), a = make(10), b = make(10);
    fill(parent, 3);
    const GuestVa out = guest::EngSkeletonCreateSub(rt, parent, 2, 0, -1);
    store32(out + 4, 3);  // range 2..4
    store32(out + 68, kBlend);
    // The sub-skeleton gets tag 4 and its parent keeps tag 3, so the last loop shows that neither
    // this fill nor the blend reaches the parent's keys.
    fill(out, 4);
    guest::EngSkeletonBlendSub(rt, out, a, b, 1.0f);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], (Call{key(out, 0), key(a, 2), key(b, 2), f32_bits(1.0f)}));
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(load32(key(parent, i)), 3000 + 10 * i) << i;
}

TEST_F(PoseCombineTest, BlendAddAndCopy) {
    guest::HostRoutine rt;
    // b has one node more than out and a. Three calls for each operation, six in all, show that
    // the extra node is left alone.
    const GuestVa out = make(3), a = make(3), b = make(4);
    guest::EngSkeletonBlend(rt, out, a, b, 0.75f);
    guest::EngSkeletonAdd(rt, out, a, b);
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[2], (Call{key(out, 2), key(a, 2), key(b, 2), f32_bits(0.75f)}));
    EXPECT_EQ(calls[5], (Call{key(out, 2), key(a, 2), key(b, 2), 0}));

    // The destination's count and size: three frames of 36 bytes from a source of 40-byte frames.
    const GuestVa src = create({1, 1, 1, 1}, {}, 0, 40);
    store32(src + 60, 40);
    fill(src, 5);
    store32(key(out, 3), 0x5A5A5A5A);  // the first word after out's frames
    guest::EngSkeletonCopyKeys(rt, out, src);
    // 27 words are 3 frames of 9. They are compared as one run from src + 92, so the copy does not
    // step over the 4 extra bytes of a source frame.
    for (uint32_t w = 0; w < 27; ++w) EXPECT_EQ(load32(key(out, 0) + 4 * w), load32(src + 92 + 4 * w)) << w;
    EXPECT_EQ(load32(key(out, 3)), 0x5A5A5A5Au);
}

// Mend: a full out with a partial b is layered over b's range only.
TEST_F(PoseCombineTest, AddSubLayersOverBsRange) {
    guest::HostRoutine rt;
    const GuestVa out = make(10), a = make(10), parent = make(10);
    const GuestVa b = guest::EngSkeletonCreateSub(rt, parent, 7, 0, -1);
    store32(b + 4, 3);  // range 7..9
    guest::EngSkeletonAddSub(rt, out, a, b);
    ASSERT_EQ(calls.size(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(calls[i], (Call{key(out, 7 + i), key(a, 7 + i), key(b, i), 0})) << i;
}

// The standard blend in place (out = a) gives what it gives into a record of its own.
TEST_F(PoseCombineTest, StandardBlendInPlace) {
    guest::HostRoutine rt;
    const GuestVa a = make(3), b = make(3), separate = make(3);
    for (GuestVa s : {a, b, separate}) store32(s + 68, gva::EngStdKeyFrameBlend);
    for (uint32_t i = 0; i < 3; ++i) {
        put_key(a, i, {0.1f * i, 0.5f, -0.5f, 0.7f}, {float(i), 1, 2});
        put_key(b, i, {0.6f, -0.1f * i, 0.2f, 0.3f}, {3, float(i), -1});
    }
    guest::EngSkeletonBlend(rt, separate, a, b, 0.3f);
    // This has to come second, because it overwrites the keys of a that the blend into separate
    // reads.
    guest::EngSkeletonBlend(rt, a, a, b, 0.3f);
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t w = 8; w < 36; w += 4) EXPECT_EQ(load32(key(a, i) + w), load32(key(separate, i) + w)) << i << w;
}
