/*
 * Drives the guest routines that fill an instanced vertex set from a geometry and rewrite it for a
 * morph blend, then reads the vertex buffer back. The fixture lays out one set, one model, one
 * geometry and two morph targets in scratch memory. blend() writes the model's morph record,
 * fill() builds the buffer, and update() brings it up to date from the geometry or the morph
 * targets. Tests that look at vertices call fill() first, because without a buffer update() has
 * nothing to write into. Expected values come from the target arrays, blended on the host or by
 * the step routines.
 */
#include "tests/title/engine/instanced_fixture.h"

#include <cstring>
#include <limits>

#include "title/math/x87_steps.h"

using namespace inst_test;
using namespace eng_inst;

namespace {
constexpr GuestVa kSet = kScratch, kModel = kScratch + 0x200, kGeometry = kScratch + 0x300,
                  kTargets = kScratch + 0x400, kArrays = kScratch + 0x1000;
constexpr uint32_t kVertices = 3;

// Arrays sit 0x100 bytes apart, so the largest mesh used here, 8 vertices of 12 bytes (0x60), does
// not reach the next target's array.
GuestVa positions(uint32_t target) { return kArrays + 0x100 * target; }
GuestVa normals(uint32_t target) { return kArrays + 0x800 + 0x100 * target; }

class InstancedMorphTest : public InstancedTest {
protected:
    void SetUp() override {
        InstancedTest::SetUp();
        test_guest_clear(kSet, kSetHead + kMeshSize);
        store32(kSet + kSetVertices, kVertices);
        // The set has a single mesh record directly behind its head, so first and end lie exactly
        // one record apart.
        store32(kSet + kSetFirst, kSet + kSetHead);
        store32(kSet + kSetEnd, kSet + kSetHead + kMeshSize);
        geometry(2, kRfNormals);
        test_guest_clear(kModel, 0x80);
        store32(kModel + kModelGeometry, kGeometry);
        for (uint32_t t = 0; t < 2; ++t) {
            for (uint32_t i = 0; i < 3 * kVertices; ++i) {
                // Target 1 is 3i + 0.1, and 0.1 has no exact binary form, so the blends have
                // something to round. The normals 0 and 2 meet at exactly 1 halfway.
                storef32(positions(t) + 4 * i, t == 0 ? 1.0f * i : 3.0f * i + 0.1f);
                storef32(normals(t) + 4 * i, t == 0 ? 0.0f : 2.0f);
            }
        }
    }
    // Both target records are written even when the count given is 1, so the count alone decides
    // how many exist. The record is cleared first, so colours and texture sets have to be stored
    // after this call.
    static void geometry(uint32_t targets, uint32_t flags) {
        test_guest_clear(kGeometry, 0x80);
        store32(kGeometry + kGeoFormat, flags);
        store32(kGeometry + kGeoVertices, kVertices);
        store32(kGeometry + kGeoMorphTargets, targets);
        store32(kGeometry + kGeoTargets, kTargets);
        for (uint32_t t = 0; t < 2; ++t) {
            store32(kTargets + kTargetSize * t + kTargetPositions, positions(t));
            store32(kTargets + kTargetSize * t + kTargetNormals, normals(t));
        }
    }
    // The blend factor works out as pos * rate, so 0.5 and 1.0 give the midpoint. The target
    // numbers are stored as 16-bit words, which turns -1 into 0xFFFF.
    static void blend(int16_t a, int16_t b, float pos, float rate) {
        store32(kModel + kModelMorphFlags, 1);
        store16(kModel + kModelMorphFlags + kBlendFrom, static_cast<uint16_t>(a));
        store16(kModel + kModelMorphFlags + kBlendTo, static_cast<uint16_t>(b));
        storef32(kModel + kModelMorphFlags + kBlendRate, rate);
        storef32(kModel + kModelMorphFlags + kBlendPos, pos);
    }
    uint32_t fill(uint32_t reuse = 0) { return call_guest(gva::EngModelFillInstance, {kModel, kSet, reuse}); }
    uint32_t update() { return call_guest(gva::EngModelUpdateInstance, {kModel, kSet}); }
    // The stride is read from the set, where fill() puts it; before a fill it is still zero from
    // SetUp and every vertex would have the same address.
    static GuestVa vertex(uint32_t v) { return buffer_memory(0x100) + v * load32(kSet + kSetStride); }
};

TEST_F(InstancedMorphTest, FillTakesWhatTheFormatFlagsName) {
    geometry(1, 0);
    EXPECT_EQ(fill(), 1u);
    EXPECT_EQ(load32(kSet + kSetFormat), 1u);
    EXPECT_EQ(load32(kSet + kSetStride), 12u);
    // The third component of vertex 2 is element 2 * 3 + 2 = 8 of target 0, which SetUp stored as
    // 8.0.
    EXPECT_EQ(loadf32(vertex(2) + 8), 8.0f);

    geometry(1, kRfNormals | kRfPrelit | 0x80);
    store32(kGeometry + kGeoColours, kArrays + 0x1000);
    store32(kGeometry + kGeoTexSetCount, 1);
    store32(kGeometry + kGeoTexSets, kArrays + 0x1100);
    EXPECT_EQ(fill(), 1u);
    EXPECT_EQ(load32(kSet + kSetFormat), 1u | 2 | 4 | (1 << 3));
    // 12 bytes of position, 4 for the packed normal, 4 for the colour and 8 for one pair of
    // texture coordinates make 28.
    EXPECT_EQ(load32(kSet + kSetStride), 28u);
}

TEST_F(InstancedMorphTest, BlendWritesMidpointsAndPackedNormals) {
    fill();
    blend(0, 1, 0.5f, 1.0f);
    EXPECT_EQ(update(), 1u);
    for (uint32_t v = 0; v < kVertices; ++v) {
        for (uint32_t c = 0; c < 3; ++c) {
            const float a = loadf32(positions(0) + 12 * v + 4 * c), b = loadf32(positions(1) + 12 * v + 4 * c);
            // The grouping matches the routine's steps: difference, product, sum. Component 1 of
            // vertex 0 is ((3.1 - 1) * 0.5) + 1 = 2.05. An average such as (a + b) / 2 could round
            // differently, and the comparison is exact.
            EXPECT_EQ(loadf32(vertex(v) + 4 * c), ((b - a) * 0.5f) + a) << v << " " << c;
        }
        // Each component enters the sum with its own weight, so a component left out or used twice
        // changes the word.
        EXPECT_EQ(load32(vertex(v) + 12), 1u + 10 + 100);  // normal (1, 1, 1)
    }
    EXPECT_EQ(load32(kModel + kModelMorphFlags), 1u);  // the node clears the pending bit

    // There is no refill in between, so this update has to start from the target arrays again and
    // not from the midpoints left in the buffer.
    blend(0, 1, 0.0f, 1.0f);
    update();
    for (uint32_t i = 0; i < 3 * kVertices; ++i)
        EXPECT_EQ(loadf32(vertex(i / 3) + 4 * (i % 3)), loadf32(positions(0) + 4 * i)) << i;
}

TEST_F(InstancedMorphTest, BlendRoundsEveryStepToSingle) {
    fill();
    // Stored after the fill, so these values can reach the buffer only through the update.
    storef32(positions(0), 1.0f);
    storef32(positions(1), 1.0f + 0x1p-23f);
    blend(0, 1, 1.0f / 3.0f, 3.0f);
    cpu.x87_control = 0x037F;  // extended precision: the stores still round
    update();
    // The single nearest 1/3, times 3, is 1 + 2^-25 before rounding and exactly 1.0 as a single.
    // The expected vertex is therefore 1 + 2^-23, which is target 1's own value.
    const float t = (1.0f / 3.0f) * 3.0f;
    EXPECT_EQ(loadf32(vertex(0)), ((0x1p-23f) * t) + 1.0f);
}

// Eight vertices whose blends the float form takes or declines (a not-a-number normal, subnormal
// positions that single precision cannot take in float, a difference that overflows), with the
// packing changing the precision control between vertices or keeping its kind: every vertex word,
// every normal the packing is handed and the x87 register the last sum was popped from at each
// packing are those of the steps run vertex by vertex under the control each vertex met.
TEST_F(InstancedMorphTest, BlendIsTheStepsAcrossDeclinedValuesAndPrecisionChanges) {
    constexpr uint32_t kCount = 8;
    // The precision field selects single for 0x007F, double for 0x027F and extended for 0x037F.
    // The first run changes it often, the second holds single for four vertices before it moves,
    // and the third never changes.
    constexpr uint16_t kControlRuns[][kCount] = {
        {0x037F, 0x037F, 0x027F, 0x037F, 0x007F, 0x007F, 0x027F, 0x007F},
        {0x007F, 0x007F, 0x007F, 0x007F, 0x037F, 0x007F, 0x027F, 0x027F},
        {0x027F, 0x027F, 0x027F, 0x027F, 0x027F, 0x027F, 0x027F, 0x027F},
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Per vertex kind: position a, position b, normal a, normal b.
    const float kinds[4][4] = {{1.5f, 2.25f, 0.1f, 0.9f}, {-4.0f, 7.0f, 0.2f, nan}, {1e-39f, 3e-39f, 0.3f, -0.6f},
                               {-3e38f, 3e38f, -0.7f, 0.8f}};
    // The count is kept in both the set and the geometry, and both go from 3 to 8 before fill()
    // builds the buffer.
    store32(kSet + kSetVertices, kCount);
    store32(kGeometry + kGeoVertices, kCount);
    for (uint32_t v = 0; v < kCount; ++v)
        for (uint32_t c = 0; c < 3; ++c) {
            // Eight vertices pass through the four kinds twice, so a kind can meet two different
            // controls within one run.
            const float* k = kinds[v % 4];
            // Runs from 1.0 at component 0 of vertex 0 to 2.125 at component 2 of vertex 7, so the
            // components of a vertex differ and a swapped one would show.
            const float wobble = 1.0f + 0.125f * static_cast<float>(c + v);
            storef32(positions(0) + 12 * v + 4 * c, k[0] * wobble);
            storef32(positions(1) + 12 * v + 4 * c, k[1] * wobble);
            storef32(normals(0) + 12 * v + 4 * c, k[2] * wobble);
            storef32(normals(1) + 12 * v + 4 * c, k[3]);
        }
    fill();
    struct Packing {
        uint32_t normal[3];
        uint32_t top;
        double popped;
    };
    for (const auto& controls : kControlRuns) {
        std::vector<Packing> seen;
        ScopedFake pack(gva::EngPackNormal, [&] {
            Packing p;
            for (uint32_t c = 0; c < 3; ++c) p.normal[c] = load32(stack_arg32(0) + 4 * c);
            p.top = cpu.x87_top;
            // A pop moves the top up by one, so the register just popped is the one below it,
            // modulo 8.
            p.popped = cpu.x87_regs[(cpu.x87_top - 1) & 7];
            seen.push_back(p);
            // The size is now v + 1, so this sets the control that the next vertex meets for its
            // position and normal. The test keeps the index inside the row after the eighth
            // packing.
            if (seen.size() < kCount) cpu.x87_control = controls[seen.size()];
            answer_eax(0xA000 + static_cast<uint32_t>(seen.size()));
            ret();
        });
        blend(0, 1, 0.3f, 1.0f);
        cpu.x87_control = controls[0];
        const uint32_t top = cpu.x87_top;
        update();
        ASSERT_EQ(seen.size(), kCount);

        constexpr GuestVa kOut = kScratch + 0x3000, kNormal = kOut + 0x10, kT = kOut + 0x20;
        storef32(kT, 0.3f);
        for (uint32_t v = 0; v < kCount; ++v) {
            // Replays vertex v alone under the control it met. The normal comes last, as in the
            // update, so the register popped last holds the normal's final sum in both.
            cpu.x87_control = controls[v];
            {
                guest::HostRoutine rt;
                guest::mathsteps::lerp3_stored(rt, kOut, positions(0) + 12 * v, positions(1) + 12 * v, kT);
                guest::mathsteps::lerp3_stored(rt, kNormal, normals(0) + 12 * v, normals(1) + 12 * v, kT);
            }
            const auto where = testing::Message() << "control " << std::hex << controls[0] << std::dec << " vertex " << v;
            for (uint32_t c = 0; c < 3; ++c) {
                EXPECT_EQ(load32(vertex(v) + 4 * c), load32(kOut + 4 * c)) << where << " component " << c;
                EXPECT_EQ(seen[v].normal[c], load32(kNormal + 4 * c)) << where << " component " << c;
            }
            // The fake answers 0xA000 plus the number of packings so far, so vertex 0 must hold
            // 0xA001 and each word shows which call produced it.
            EXPECT_EQ(load32(vertex(v) + 12), 0xA001 + v) << where;
            EXPECT_EQ(seen[v].top, top) << where;
            const double popped = cpu.x87_regs[(top - 1) & 7];
            // Compared as bytes because a not-a-number value is unequal to itself.
            EXPECT_EQ(std::memcmp(&seen[v].popped, &popped, sizeof popped), 0) << where;
        }
    }
}

TEST_F(InstancedMorphTest, OutOfRangeTargetsCopyTargetZero) {
    // With targets 0 and 1 present, 3 is too large and -1 too small. One bad number is enough,
    // although the other one is valid in both pairs.
    for (auto [a, b] : {std::pair<int16_t, int16_t>{3, 1}, {1, -1}}) {
        fill();
        blend(a, b, 0.5f, 1.0f);
        update();
        for (uint32_t i = 0; i < 3 * kVertices; ++i)
            EXPECT_EQ(loadf32(vertex(i / 3) + 4 * (i % 3)), loadf32(positions(0) + 4 * i)) << a << b;
        // Target 0's normals are zero and pack to zero; a blend halfway to target 1 would have
        // given 111.
        EXPECT_EQ(load32(vertex(0) + 12), 0u);
    }
}

TEST_F(InstancedMorphTest, EqualTargetsWithoutNormalsRewriteOnlyPositions) {
    geometry(2, kRfPrelit);
    store32(kGeometry + kGeoColours, kArrays + 0x1000);
    fill();
    // Without normals the colour follows the position directly at offset 12. Marking it after the
    // fill shows whether the update writes beyond the 12 position bytes.
    for (uint32_t v = 0; v < kVertices; ++v) store32(vertex(v) + 12, 0xC0105EED);
    blend(1, 1, 0.5f, 1.0f);
    update();
    for (uint32_t v = 0; v < kVertices; ++v) {
        EXPECT_EQ(loadf32(vertex(v) + 4), loadf32(positions(1) + 12 * v + 4));
        EXPECT_EQ(load32(vertex(v) + 12), 0xC0105EEDu);
    }
}

TEST_F(InstancedMorphTest, LockRefillsInPlaceAndNoPendingBlendSkipsTheMorph) {
    fill();
    // The nonzero lock word makes update() refill from the geometry, which is how the changed
    // first position reaches the buffer.
    store16(kGeometry + kGeoLock, 1);
    storef32(positions(0), 42.0f);
    log.clear();
    EXPECT_EQ(update(), 1u);
    EXPECT_EQ(log, (std::vector<std::string>{"lock", "unlock"}));  // reuse: no new buffer, no blend
    EXPECT_EQ(loadf32(vertex(0)), 42.0f);
}

TEST_F(InstancedMorphTest, BlendOfASetWithoutBufferDoesNothing) {
    // SetUp leaves the set without a buffer and no fill() runs, so a pending blend still reports
    // success but locks nothing.
    blend(0, 1, 0.5f, 1.0f);
    EXPECT_EQ(update(), 1u);
    EXPECT_TRUE(log.empty());
}
}  // namespace
