/*
 * Runs the engine's animation routines on guest memory: creating and destroying, streaming as a
 * chunk, whole files, and making key frames relative to a pose. The tests fill an animation
 * through put_frames, hand it to the routine under test and compare guest words, stream bytes or
 * recorded calls. The object is five words (scheme, frame count, a caller's word, duration, key
 * frame pointer) and a key frame takes 36 bytes, which gives the expected sizes. Leaks show as a
 * difference between owned() and the baseline that SetUp takes once the freelist has its block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/title/engine/anim_module_fixture.h"
#include "title/engine/keyframe/keyframe_names.h"

using namespace anim_test;
using stream_test::Bytes;
using stream_test::words;

namespace {
constexpr GuestVa kRecord = engine_test::kScratch + 0x2000;
constexpr GuestVa kSubKeys = stream_test::kTestRoutines + 0x300;

// The guest key frame has no field for the node. A node is just a chain of links, and put_frames
// lets its number show in the translation.
struct Frame {
    uint32_t node;
    float time;
    int prev;  // entry index of the frame it follows; -1: linked to itself
};
// A frame's translation x is 10 t + 100 node; its rotation is the identity.
void put_frames(GuestVa animation, const std::vector<Frame>& frames) {
    // Links are absolute guest addresses inside this block, so they are built from this
    // animation's own key pointer. The same frames put into two animations give different link
    // words.
    const GuestVa base = load32(animation + 16);
    for (uint32_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const GuestVa k = base + 36 * i;
        // A chain's first frame links to itself, not to 0. Frame 5 of kTwoNodes has prev 2, so its
        // first word becomes base + 72.
        store32(k, base + 36 * (f.prev < 0 ? i : uint32_t(f.prev)));
        // Time lands at +4, the rotation at +8 and the translation at +24. Node 1 at time 0.5 gets
        // x = 5 + 100 = 105, so x tells node and time apart; it is linear in time, so a linearly
        // interpolated pose follows the same formula.
        const float w[] = {f.time, 0, 0, 0, 1, 10 * f.time + 100 * f.node, float(f.node), 0.5f};
        for (unsigned j = 0; j < 8; ++j) guest_store<float>(k + 4 + 4 * j, w[j]);
    }
}
}  // namespace

class AnimationTest : public AnimModuleTest {
protected:
    void SetUp() override {
        AnimModuleTest::SetUp();
        ASSERT_EQ(open_module(), engine_test::kGlobals);
        // The freelist takes its first block with its first object.
        guest::HostRoutine rt;
        guest::EngAnimationDestroy(rt, guest::EngAnimationCreate(rt, 1, 0, 0, 0.0f));
        // Counted after that block exists; counted earlier, the block would look like a leak in
        // the tests that compare with this number.
        baseline_ = owned();
    }
    void TearDown() override {
        close_module();
        AnimModuleTest::TearDown();
    }
    static GuestVa create(const std::vector<Frame>& frames, float duration = 1.0f) {
        guest::HostRoutine rt;
        const GuestVa a = guest::EngAnimationCreate(rt, 1, int32_t(frames.size()), 0x5EED, duration);
        if (a != 0) put_frames(a, frames);
        return a;
    }
    // Returns the whole chunk, including the 12-byte chunk header. read_body wants the body alone,
    // so its callers cut those bytes off first.
    static Bytes chunk(GuestVa a) {
        const GuestVa s = open_write();
        guest::HostRoutine rt;
        EXPECT_EQ(guest::EngAnimationStreamWrite(rt, a, s), 1u);
        return close_written(s);
    }
    // The stream begins at the body, behind where the chunk header would be. It is closed even
    // when the read gave 0, so a refused read leaves no open stream behind for the owned() checks.
    static GuestVa read_body(const Bytes& bytes) {
        const GuestVa s = open_read(bytes);
        guest::HostRoutine rt;
        const GuestVa a = guest::EngAnimationStreamRead(rt, s);
        call_guest(gva::EngStreamClose, {s, 0});
        return a;
    }
    uint32_t baseline_ = 0;
};

// Node 0 is the chain 0, 2, 5 at times 0, 0.5, 1; node 1 is 1, 3, 4, 6 at 0, 0.25, 0.75, 1. The
// chains are interleaved, with followers ordered by the time of the frame they follow, so
// neighbouring entries need not belong to one node.
const std::vector<Frame> kTwoNodes{{0, 0, -1}, {1, 0, -1}, {0, 0.5f, 0}, {1, 0.25f, 1},
                                   {1, 0.75f, 3}, {0, 1, 2},   {1, 1, 4}};

TEST_F(AnimationTest, CreateAndDestroyThroughTheFreeList) {
    guest::HostRoutine rt;
    const GuestVa a = guest::EngAnimationCreate(rt, 1, 3, 0xABCD, 2.5f);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(load32(a + 0), guest::EngInterpSchemeFind(rt, 1));
    EXPECT_EQ(load32(a + 4), 3u);
    EXPECT_EQ(load32(a + 8), 0xABCDu);
    EXPECT_EQ(guest_load<float>(a + 12), 2.5f);
    EXPECT_NE(load32(a + 16), 0u);
    // Three key frames of 36 bytes. The object itself comes from the freelist block made in SetUp.
    EXPECT_EQ(allocations().back(), 108u);
    guest::EngAnimationDestroy(rt, a);
    EXPECT_EQ(owned(), baseline_) << "key memory freed";

    // Without key memory the object still goes back: the next create takes it again.
    fail_allocation(1);
    // A refused key allocation does not make create return 0. The object comes back with a null
    // key pointer, which a caller has to look for at +16.
    const GuestVa c = guest::EngAnimationCreate(rt, 1, 2, 0, 0.0f);
    ASSERT_NE(c, 0u);
    EXPECT_EQ(load32(c + 16), 0u) << "key memory refused";
    guest::EngAnimationDestroy(rt, c);
    EXPECT_EQ(owned(), baseline_);
    EXPECT_EQ(guest::EngAnimationCreate(rt, 1, 2, 0, 0.0f), c);
    guest::EngAnimationDestroy(rt, c);
}

TEST_F(AnimationTest, CreateRefusesWhatItCannotHold) {
    guest::HostRoutine rt;
    // The first case fails on its type, the others on their count. 0x10000000 frames need
    // 0x240000000 bytes, which cut to 32 bits would pass for 0x40000000.
    const struct {
        int32_t type, count;
    } cases[] = {{7, 1}, {1, -1}, {1, 0x10000000}};
    for (const auto& c : cases) {
        EXPECT_EQ(guest::EngAnimationCreate(rt, c.type, c.count, 0, 1.0f), 0u) << c.type << " " << c.count;
        take_error();
    }
    EXPECT_EQ(owned(), baseline_);
}

TEST_F(AnimationTest, ChunkWrittenAndReadBack) {
    guest::HostRoutine rt;
    const GuestVa a = create(kTwoNodes, 1.5f);
    ASSERT_NE(a, 0u);
    // The reported size leaves out the chunk header: 20 + 252 = 272, against 284 bytes written.
    EXPECT_EQ(guest::EngAnimationStreamGetSize(rt, a), 20 + 36 * 7);
    const Bytes bytes = chunk(a);
    ASSERT_EQ(bytes.size(), 12u + 20 + 36 * 7);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 8), words({27, 20 + 36 * 7}));
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 32), words({0x100, 1, 7, 0x5EED, 0x3FC00000}));

    const GuestVa b = read_body(Bytes(bytes.begin() + 12, bytes.end()));
    ASSERT_NE(b, 0u);
    EXPECT_EQ(load32(b + 0), load32(a + 0));
    EXPECT_EQ(load32(b + 4), 7u);
    EXPECT_EQ(load32(b + 8), 0x5EEDu);
    EXPECT_EQ(load32(b + 12), 0x3FC00000u);
    const GuestVa fa = load32(a + 16), fb = load32(b + 16);
    for (uint32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(guest_bytes(fb + 36 * i + 4, 32), guest_bytes(fa + 36 * i + 4, 32)) << i;
        // The two key blocks lie at different addresses, so links are compared as offsets from
        // their own block; frame 5 gives 72 in both.
        EXPECT_EQ(load32(fb + 36 * i) - fb, load32(fa + 36 * i) - fa) << i;
    }
    guest::EngAnimationDestroy(rt, a);
    guest::EngAnimationDestroy(rt, b);
    EXPECT_EQ(owned(), baseline_);
}

TEST_F(AnimationTest, ChunkReadRefusalsGiveEverythingBack) {
    guest::HostRoutine rt;
    const GuestVa a = create(kTwoNodes);
    const Bytes body = [&] {
        const Bytes c = chunk(a);
        return Bytes(c.begin() + 12, c.end());
    }();
    guest::EngAnimationDestroy(rt, a);
    // Patches one little-endian word in a copy, so the cases stay independent. Offsets 0, 4 and 8
    // hold version, scheme and count.
    auto with_word = [&](unsigned at, uint32_t w) {
        Bytes b = body;
        for (unsigned i = 0; i < 4; ++i) b[at + i] = uint8_t(w >> (8 * i));
        return b;
    };
    const struct {
        const char* what;
        Bytes body;
    } cases[] = {
        {"version 0x101", with_word(0, 0x101)},
        {"unregistered scheme", with_word(4, 2)},
        {"short header", Bytes(body.begin(), body.begin() + 14)},
        {"negative count", with_word(8, 0xFFFFFFFF)},
        {"short key frames", Bytes(body.begin(), body.end() - 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_body(c.body), 0u) << c.what;
        EXPECT_EQ(owned(), baseline_) << c.what;
        take_error();
    }
}

TEST_F(AnimationTest, FilesAlwaysClosed) {
    guest::HostRoutine rt;
    const GuestVa a = create(kTwoNodes);
    put_string(kName, "walk.anm");
    const unsigned closes = fclose_calls();
    EXPECT_EQ(guest::EngAnimationWrite(rt, a, kName), 1u);
    EXPECT_EQ(fclose_calls(), closes + 1);
    EXPECT_EQ(file_bytes("walk.anm").size(), 12u + 20 + 36 * 7);

    // Another chunk ahead of the animation is skipped.
    const Bytes c = file_bytes("walk.anm");
    // A 16-byte chunk of type 3 with a 4-byte payload. Its size word is what lets the reader step
    // over the payload to the animation's chunk, type 27.
    Bytes other = words({3, 4});
    other.insert(other.end(), c.begin() + 8, c.begin() + 12);  // the same version and build
    const Bytes dead = words({0xDEAD});
    other.insert(other.end(), dead.begin(), dead.end());
    Bytes file = other;
    file.insert(file.end(), c.begin(), c.end());
    write_file("two.anm", file);
    put_string(kName, "two.anm");
    const GuestVa b = guest::EngAnimationRead(rt, kName);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(load32(b + 4), 7u);
    EXPECT_EQ(fclose_calls(), closes + 2);

    write_file("none.anm", other);
    put_string(kName, "none.anm");
    EXPECT_EQ(guest::EngAnimationRead(rt, kName), 0u);
    EXPECT_EQ(fclose_calls(), closes + 3);
    put_string(kName, "missing.anm");
    EXPECT_EQ(guest::EngAnimationRead(rt, kName), 0u);
    take_error();
    guest::EngAnimationDestroy(rt, a);
    guest::EngAnimationDestroy(rt, b);
    EXPECT_EQ(owned(), baseline_);
}

TEST_F(AnimationTest, MakeRelativeVisitsEveryChainInOrder) {
    guest::HostRoutine rt;
    // A scheme like the standard one whose subKeys records its key frame and the pose's x.
    const GuestVa slots[] = {gva::EngStdKeyFrameToMatrix, gva::EngStdKeyFrameBlend, gva::EngStdKeyFrameInterpolate,
                             gva::EngStdKeyFrameAdd,      kSubKeys,                  gva::EngStdKeyFrameStreamRead,
                             gva::EngStdKeyFrameStreamWrite, gva::EngStdKeyFrameStreamSize};
    // The record is the scheme's number, its key frame size and eight routine addresses from +8.
    // Slot 4 is the one replaced by the fake.
    store32(kRecord, 3);
    store32(kRecord + 4, 36);
    for (unsigned i = 0; i < 8; ++i) store32(kRecord + 8 + 4 * i, slots[i]);
    ASSERT_EQ(guest::EngInterpSchemeRegister(rt, kRecord), 1u);
    std::vector<std::pair<GuestVa, float>> seen;
    // Argument 0 is the key frame and argument 1 the pose, whose x sits at +24 as in a key frame.
    // The fake writes nothing back, so the frames keep their values during the walk.
    ScopedFake sub(kSubKeys, [&] {
        seen.emplace_back(stack_arg32(0), guest_load<float>(stack_arg32(1) + 24));
        ret();
    });

    // The poses are taken at time 0.5: x is 5 for node 0 and 105 for node 1, halfway between 102.5
    // and 107.5 in the first case. In the second case frame 0 already lies at the duration 1, so
    // its follower, frame 2, is not visited. In the third, node 0 stops at 0.5 and the walk still
    // goes on to node 1.
    const struct {
        const char* what;
        std::vector<Frame> frames;
        std::vector<uint32_t> calls;  // frame indexes
        std::vector<float> poses;     // the pose x of each call; empty: not checked
    } cases[] = {
        {"two chains", kTwoNodes, {0, 2, 5, 1, 3, 4, 6}, {5, 5, 5, 105, 105, 105, 105}},
        {"first frame at the duration", {{0, 1, -1}, {1, 0, -1}, {0, 1, 0}, {1, 1, 1}}, {0, 1, 3}, {}},
        {"chain ends short", {{0, 0, -1}, {1, 0, -1}, {0, 0.5f, 0}, {1, 1, 1}}, {0, 2, 1, 3}, {5, 5, 105, 105}},
    };
    for (const auto& c : cases) {
        const GuestVa a = guest::EngAnimationCreate(rt, 3, int32_t(c.frames.size()), 0, 1.0f);
        ASSERT_NE(a, 0u);
        put_frames(a, c.frames);
        const uint32_t blocks = owned();
        seen.clear();
        EXPECT_EQ(guest::EngAnimationMakeRelative(rt, a, 2, 0.5f), 1u) << c.what;
        std::vector<GuestVa> frames, expected;
        std::vector<float> poses;
        for (const auto& [k, x] : seen) frames.push_back(k), poses.push_back(x);
        for (uint32_t i : c.calls) expected.push_back(load32(a + 16) + 36 * i);
        EXPECT_EQ(frames, expected) << c.what;
        if (!c.poses.empty()) {
            EXPECT_EQ(poses, c.poses) << c.what;
        }
        EXPECT_EQ(owned(), blocks) << "temporary skeleton destroyed: " << c.what;
        guest::EngAnimationDestroy(rt, a);
    }
    const GuestVa a = guest::EngAnimationCreate(rt, 3, 4, 0, 1.0f);
    put_frames(a, {{0, 0, -1}, {1, 0, -1}, {0, 1, 0}, {1, 1, 1}});
    seen.clear();
    // The next allocation is the temporary skeleton's. Its failure has to come before the first
    // subKeys call, or the animation would be left half converted.
    fail_allocation(1);
    EXPECT_EQ(guest::EngAnimationMakeRelative(rt, a, 2, 0.5f), 0u) << "no temporary skeleton";
    EXPECT_TRUE(seen.empty());
    guest::EngAnimationDestroy(rt, a);
}
