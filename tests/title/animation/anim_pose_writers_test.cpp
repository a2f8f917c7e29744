// The pose writers: word copies into the skeleton key and the part record, keys shared by parts
// of one node, no key outside the skeleton, the blend of a pose towards a target step by step,
// the model's ring, and the empty routine of many addresses.
#include <cmath>
#include <cstring>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/title/animation/anim_fixture.h"

using namespace anim;

namespace {
// Calls the pose writers on a small model and skeleton laid out by hand at fixed guest addresses,
// with no creation routine involved. The rotation and position go in through two input buffers,
// and the results are read from the part records and the skeleton keys. The slerp is counted on
// its way to the real routine, which tells a blended write from a direct one.
constexpr GuestVa kModel = 0x00440000, kParts = 0x00441000, kSkeleton = 0x00442000;
constexpr GuestVa kRotIn = 0x00443000, kPosIn = 0x00443020;
constexpr uint32_t kStride = 40, kNodes = 6;

class AnimPoseWritersTest : public AnimTest {
protected:
    void SetUp() override {
        AnimTest::SetUp();
        storef32(kNearParallel, 0.9995f);
        test_guest_clear(kModel, 0x3000);
        test_guest_clear(kRotIn, 0x40);
        store32(kModel + kMdlPartCount, 4);
        store32(kModel + kMdlSkeleton, kSkeleton);
        store32(kModel + kMdlParts, kParts);
        store32(kSkeleton + kSkNodeCount, kNodes);
        store32(kSkeleton + kSkKeyStride, kStride);
        // Parts 0 and 2 deliberately share node 2, and part 1 has node 5, the last valid one of
        // six.
        const int32_t nodes[4] = {2, 5, 2, 0};
        for (uint32_t i = 0; i < 4; ++i) store32(kParts + kPartBytes * i + kPrNode, static_cast<uint32_t>(nodes[i]));
        // Looked up before the fake is installed, so that passing on reaches the real slerp and
        // not the counter itself.
        const GuestFn slerp = dispatch_lookup(gva::AnimQuatSlerp);
        slerps = std::make_unique<ScopedFake>(gva::AnimQuatSlerp, [this, slerp] { ++slerp_calls, pass_on(slerp); });
    }
    static GuestVa key(uint32_t node) { return kSkeleton + kSkKeys + kStride * node; }
    static GuestVa part(uint32_t i) { return kParts + kPartBytes * i; }
    // Stores raw words, so bit patterns that a float conversion could alter arrive intact.
    static void put(GuestVa va, std::initializer_list<uint32_t> words) {
        uint32_t i = 0;
        for (uint32_t w : words) store32(va + 4 * i++, w);
    }
    void pose(GuestVa routine, uint32_t p) { call_guest_v(routine, {kModel, kRotIn, kPosIn, p}); }
    unsigned slerp_calls = 0;
    std::unique_ptr<ScopedFake> slerps;
};
}  // namespace

TEST_F(AnimPoseWritersTest, PosesAreCopiedWordForWord) {
    // NaNs with payloads, denormals, negative zero and an infinity: a copy made through
    // floating-point registers could change some of them, for instance by quieting 0x7FA00000. The
    // checks compare integers because a NaN does not equal itself.
    put(kRotIn, {0x7FC00001, 0x00000001, 0x80000000, 0xFF800000});
    put(kPosIn, {0x7FA00000, 0x007FFFFF, 0x3F800000});
    pose(gva::ModelSetBoneTransform, 1);
    pose(gva::ModelSetPartPose, 1);
    const uint32_t rot[4] = {0x7FC00001, 0x00000001, 0x80000000, 0xFF800000}, pos[3] = {0x7FA00000, 0x007FFFFF, 0x3F800000};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(load32(key(5) + kKeyRot + 4 * i), rot[i]);
        EXPECT_EQ(load32(part(1) + kPrRot + 4 * i), rot[i]);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(load32(key(5) + kKeyPos + 4 * i), pos[i]);
        EXPECT_EQ(load32(part(1) + kPrPos + 4 * i), pos[i]);
    }
    // The first and last words of the 40-byte key lie outside the pose and must stay as they were.
    EXPECT_EQ(load32(key(5)), 0u) << "the engine's bytes of the key";
    EXPECT_EQ(load32(key(5) + 36), 0u);

    put(kRotIn, {1, 2, 3, 4});
    // Two parts write the same key in turn, and the later write wins.
    pose(gva::ModelSetBoneTransform, 0);
    put(kRotIn, {5, 6, 7, 8});
    pose(gva::ModelSetBoneTransform, 2);
    EXPECT_EQ(load32(key(2) + kKeyRot), 5u) << "parts 0 and 2 share node 2's key";
}

// A part whose node lies outside the skeleton gets no key; its record is written as usual.
TEST_F(AnimPoseWritersTest, NoKeyOutsideTheSkeleton) {
    put(kRotIn, {9, 9, 9, 9});
    put(kPosIn, {9, 9, 9});
    // The nearest invalid node on each side: one below the first and one past the last.
    for (int32_t node : {-1, int32_t{kNodes}}) {
        store32(part(3) + kPrNode, static_cast<uint32_t>(node));
        // Clearing also wipes the skeleton's header, so the node count and stride have to be
        // stored again before the writers run.
        test_guest_clear(kSkeleton, 0x1000);
        store32(kSkeleton + kSkNodeCount, kNodes);
        store32(kSkeleton + kSkKeyStride, kStride);
        pose(gva::ModelSetBoneTransform, 3);
        pose(gva::ModelSetPartPose, 3);
        // Scans the whole area, not just the neighbouring keys, so a stray write anywhere in it is
        // caught; the two header words are the only nonzero ones allowed.
        for (GuestVa va = kSkeleton; va < kSkeleton + 0x1000; va += 4) {
            const uint32_t want = va == kSkeleton + kSkNodeCount ? kNodes : va == kSkeleton + kSkKeyStride ? kStride : 0;
            ASSERT_EQ(load32(va), want) << "skeleton +" << va - kSkeleton;
        }
        EXPECT_EQ(load32(part(3) + kPrRot), 9u);
    }
}

// Step by step from step 1 to count the position moves along its line in equal steps and lands
// exactly; step = count writes the target without a slerp; counts below 0 act as 1, steps below
// 1 as 1, and a count of 0 writes the target.
TEST_F(AnimPoseWritersTest, ABlendMovesAFractionOfTheRemainingWay) {
    const float from[3] = {1, 2, -4}, to[3] = {5, -2, 8};
    for (uint32_t i = 0; i < 3; ++i) {
        storef32(part(1) + kPrPos + 4 * i, from[i]);
        storef32(kPosIn + 4 * i, to[i]);
    }
    put(part(1) + kPrRot, {0, 0, 0, 0x3F800000});
    const float target_rot[4] = {0, 0.6f, 0, 0.8f};
    for (uint32_t i = 0; i < 4; ++i) storef32(kRotIn + 4 * i, target_rot[i]);
    const uint32_t count = 4;
    // The record holds the current pose, so each step covers 1 / (count - step + 1) of what
    // remains. For x from 1 to 5 that is a quarter of 4, a third of 3, half of 2 and then all of
    // 1, giving 2, 3, 4 and 5.
    for (uint32_t step = 1; step <= count; ++step) {
        SCOPED_TRACE(step);
        slerp_calls = 0;
        call_guest_v(gva::ModelBlendPartToPose, {step, count, kModel, 1, kRotIn, kPosIn});
        for (uint32_t i = 0; i < 3; ++i) {
            const float want = from[i] + (to[i] - from[i]) * float(step) / float(count);
            EXPECT_NEAR(loadf32(part(1) + kPrPos + 4 * i), want, 1e-5) << i;
            EXPECT_EQ(load32(key(5) + kKeyPos + 4 * i), load32(part(1) + kPrPos + 4 * i));
        }
        EXPECT_EQ(slerp_calls, step < count ? 1u : 0u);
    }
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(loadf32(part(1) + kPrPos + 4 * i), to[i]) << "lands exactly";
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(loadf32(part(1) + kPrRot + 4 * i), target_rot[i]);

    const struct {
        int32_t step, count;
        bool direct;
    } cases[] = {{3, -5, true}, {0, 0, true}, {7, 0, true}, {0, 3, false}, {1, 3, false}};
    // Only the position is put back for each case. The rotation already rests on its target, and a
    // blended step calls the slerp even so.
    for (const auto& k : cases) {
        for (uint32_t i = 0; i < 3; ++i) storef32(part(1) + kPrPos + 4 * i, from[i]);
        slerp_calls = 0;
        call_guest_v(gva::ModelBlendPartToPose,
                     {static_cast<uint32_t>(k.step), static_cast<uint32_t>(k.count), kModel, 1, kRotIn, kPosIn});
        EXPECT_EQ(slerp_calls, k.direct ? 0u : 1u) << k.step << " of " << k.count;
        // A blended case is the first of three steps, so x becomes 1 + 4 / 3, about 2.33.
        const float want = k.direct ? to[0] : from[0] + (to[0] - from[0]) / 3;
        EXPECT_NEAR(loadf32(part(1) + kPrPos), want, 1e-6) << k.step << " of " << k.count;
    }
}

TEST_F(AnimPoseWritersTest, TheRingGivesItsEntriesInTurn) {
    // Read and write indexes are equal after the set-up, which means an empty ring and a result of
    // 0.
    EXPECT_EQ(call(gva::ModelQueuePop, {kModel}), 0u);
    store32(kModel + kMdlRingWrite, 3);
    // The ring has sixteen 12-byte entries from offset 36, so entry 15 is at 36 + 12 * 15 = 216.
    // The read index then wraps to 0, and the next pop gives offset 36.
    store32(kModel + kMdlRingRead, 15);
    EXPECT_EQ(call(gva::ModelQueuePop, {kModel}), kModel + 216);
    EXPECT_EQ(load32(kModel + kMdlRingRead), 0u);
    EXPECT_EQ(call(gva::ModelQueuePop, {kModel}), kModel + 36);
    EXPECT_EQ(load32(kModel + kMdlRingRead), 1u);
}

// Each address is entered with one argument on the stack and known values in eax and ecx. The
// routine must pop only its return address, leaving the argument for the caller to remove, and
// must change neither register.
TEST_F(AnimTest, EmptyReturnOnlyReturns) {
    for (GuestVa va : {0x019421u, 0x150F13u, 0x0ACC40u, 0x0B011Du, 0x210105u}) {
        cpu.eax = 0x1234;
        cpu.ecx = 0x5678;
        push32(7);
        push32(kTestReturn);
        const GuestVa esp = cpu.esp;
        enter_guest(va, esp + 4);
        EXPECT_EQ(cpu.eax, 0x1234u);
        EXPECT_EQ(cpu.ecx, 0x5678u);
        pop_args(4);
    }
}
