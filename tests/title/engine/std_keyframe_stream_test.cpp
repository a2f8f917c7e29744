/*
 * Key frame arrays are built in guest memory, written to a memory stream and read back into a
 * second animation, and the two arrays are compared. A frame takes 36 bytes in both forms, but its
 * link comes first and is an address in memory, while in the stream it comes last and is a byte
 * offset from the array's start. The stream holds no count, so the animation read into must carry
 * its frame count beforehand. The helpers open and close the streams, and the writing one also
 * checks the size routine against the bytes produced.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/engine/stream_fixture.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/keyframe/keyframe_names.h"
#include "title/engine/keyframe/std_keyframe.h"
#include "title/engine/skeleton/eng_skeleton.h"

using namespace eng_keyframe;
using stream_test::Bytes;
using stream_test::words;

namespace {
constexpr GuestVa kAnimation = engine_test::kScratch + 0x100, kOther = engine_test::kScratch + 0x200;
constexpr GuestVa kFrames = engine_test::kScratch + 0x1000;

// An animation of `count` frames at kFrames, frame i's eight floats distinct, prev = links[i].
void make_animation(GuestVa animation, const std::vector<uint32_t>& prev_index) {
    test_guest_clear(animation, 20);
    store32(animation + eng_skeleton::kAnimKeyFrameCount, uint32_t(prev_index.size()));
    store32(animation + eng_skeleton::kAnimKeyFrames, kFrames);
    for (uint32_t i = 0; i < prev_index.size(); ++i) {
        const GuestVa key = kFrames + 36 * i;
        store32(key + kPrevFrame, kFrames + 36 * prev_index[i]);
        // Word 3 of frame 2 becomes 0x3F820004. No two words are equal, so a swapped or shifted
        // one shows up in the comparison.
        for (uint32_t w = 0; w < 8; ++w) store32(key + kTime + 4 * w, 0x3F800001 + 0x10000 * i + w);
    }
}
// The frame pointer is left zero, so a non-zero pointer after a read was stored by that read.
void set_count(GuestVa animation, int32_t count) {
    test_guest_clear(animation, 20);
    store32(animation + eng_skeleton::kAnimKeyFrameCount, uint32_t(count));
}
}  // namespace

class StdKeyFrameStreamTest : public StreamTest {
protected:
    static Bytes written(GuestVa animation) {
        const GuestVa s = open_write();
        EXPECT_EQ(call_guest(gva::EngStdKeyFrameStreamWrite, {animation, s}), 1u);
        const Bytes out = close_written(s);
        EXPECT_EQ(call_guest(gva::EngStdKeyFrameStreamSize, {animation}), out.size());
        return out;
    }
    // The read over the bytes; `left` gets the bytes it did not consume.
    static uint32_t read(const Bytes& bytes, GuestVa animation, uint32_t* left = nullptr) {
        const GuestVa s = open_read(bytes);
        const uint32_t result = call_guest(gva::EngStdKeyFrameStreamRead, {s, animation});
        // Taken before the close, which gives the stream record back for reuse.
        if (left) *left = load32(s + eng_stream::kSize) - load32(s + eng_stream::kPosition);
        call_guest(gva::EngStreamClose, {s, 0});
        return result;
    }
};

TEST_F(StdKeyFrameStreamTest, WrittenAndReadBackBitForBit) {
    make_animation(kAnimation, {0, 0, 1, 2});
    store32(kFrames + kPrevFrame, kFrames + 72);  // the first frame's link names the third
    const Bytes bytes = written(kAnimation);
    ASSERT_EQ(bytes.size(), 4u * 36);
    // The link to frame 2 becomes 2 * 36 = 72, stored little-endian behind the 32 bytes of floats.
    EXPECT_EQ(Bytes(bytes.begin() + 32, bytes.begin() + 36), (Bytes{72, 0, 0, 0}));
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 32), guest_bytes(kFrames + kTime, 32));

    set_count(kOther, 4);
    uint32_t left = 0;
    Bytes longer = bytes;
    longer.resize(bytes.size() + 8, 0xEE);
    EXPECT_EQ(read(longer, kOther, &left), kOther);
    EXPECT_EQ(left, 8u) << "nothing read beyond the array";
    const GuestVa frames = load32(kOther + eng_skeleton::kAnimKeyFrames);
    ASSERT_NE(frames, 0u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(guest_bytes(frames + 36 * i + kTime, 32), guest_bytes(kFrames + 36 * i + kTime, 32)) << i;
        // The two arrays lie at different addresses, so links are compared as distances from their
        // own array.
        EXPECT_EQ(load32(frames + 36 * i) - frames, load32(kFrames + 36 * i) - kFrames) << i;
    }
}

TEST_F(StdKeyFrameStreamTest, LinksNameTheFrameHoldingTheirOffset) {
    // The frame is link / 36 rounded down, so 35 gives 0 and 71 gives 1. With three frames, 108 is
    // the first offset past the end and falls back to frame 2, the one holding the link;
    // 0xFFFFFFDC, which is -36 as a signed value, does the same.
    const struct {
        uint32_t link, frame;
    } cases[] = {{0, 0}, {35, 0}, {36, 1}, {40, 1}, {71, 1}, {72, 2}, {108, 2}, {0xFFFFFFDC, 2}};
    for (const auto& c : cases) {
        set_count(kOther, 3);
        Bytes b;
        for (uint32_t i = 0; i < 3; ++i) stream_test::append(b, words({0, 0, 0, 0, 0, 0, 0, 0, i == 2 ? c.link : 0}));
        ASSERT_EQ(read(b, kOther), kOther);
        const GuestVa frames = load32(kOther + eng_skeleton::kAnimKeyFrames);
        EXPECT_EQ(load32(frames + 72), frames + 36 * c.frame) << c.link << ": a link beyond the array names its own frame";
    }
}

TEST_F(StdKeyFrameStreamTest, CountsOfNoneAndTooMany) {
    set_count(kAnimation, 0);
    EXPECT_TRUE(written(kAnimation).empty());
    const size_t asked = allocations().size();
    EXPECT_EQ(read(words({1, 2}), kAnimation), kAnimation) << "a block of 0 bytes came back";
    EXPECT_EQ(allocations().size(), asked + 1);
    EXPECT_EQ(allocations().back(), 0u);
    fail_allocation(1);
    EXPECT_EQ(read(words({1, 2}), kAnimation), 0u);
    EXPECT_EQ(load32(kAnimation + eng_skeleton::kAnimKeyFrames), 0u);

    // Either count times 36 wraps to 0xFFFFFFDC in 32 bits, so the count has to be refused before
    // a size is made from it.
    for (const int32_t count : {-1, 0x7FFFFFFF}) {
        set_count(kAnimation, count);
        EXPECT_EQ(call_guest(gva::EngStdKeyFrameStreamSize, {kAnimation}), 0u) << count;
        const size_t before = allocations().size();
        EXPECT_EQ(read(words({1, 2}), kAnimation), 0u) << count;
        EXPECT_EQ(allocations().size(), before) << count << ": refused before allocating";
    }
    // A stream that ends early fails the read.
    set_count(kAnimation, 2);
    // Two frames need 72 bytes; the 56 given here end 20 bytes into the second frame.
    EXPECT_EQ(read(Bytes(36 + 20, 0), kAnimation), 0u);
}
