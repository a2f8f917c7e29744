// The member bone palette in its three forms, over matrix routines faked in plain C++ and a
// reference computed in double.
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/title/engine/group/group_skinned_fixture.h"

GUEST_EXTERN(EngNodeGetWorldMatrix, 0x1AEE82)
GUEST_EXTERN(EngMatrixInvert, 0x1A519B)
GUEST_EXTERN(EngMatrixMultiply, 0x1A4502)

using namespace engine_test;
using namespace group_skinned_test;
using namespace eng_group_skinned;

namespace {
using M = std::array<double, 16>;  // rows right, up, at, position; column 3 = (0, 0, 0, 1)

// The areas must not overlap. Forty matrices of 64 bytes take 0xA00, so the inverses end at 0xB00
// and the bones at 0x2B00; forty-one nodes of 0x100 end at 0x7900, below the output.
constexpr GuestVa kBind = kScratch, kInverse = kScratch + 0x100, kSkeleton = kScratch + 0x2000,
                  kBones = kScratch + 0x2100, kNodeInfo = kScratch + 0x4000, kNodes = kScratch + 0x5000,
                  kOut = kScratch + 0x10000;
constexpr GuestVa kRootNode = kNodes;  // bone node i at kNodes + 0x100 (i + 1)
// Offset at which the world-matrix fake finds a node's matrix; 80 + 64 = 144 bytes fit in a node's
// 0x100.
constexpr uint32_t kNodeWorld = 80, kMaxBones = 40;

// Skips the fourth word of each row, which in guest matrices holds flags or padding and not a
// number, and fills in the column (0, 0, 0, 1) instead.
M read(GuestVa va) {
    M m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m[4 * r + c] = loadf32(va + 16 * r + 4 * c);
    m[15] = 1;
    return m;
}
// Puts flags in the fourth word of the first row and 0 in the others. A nonzero value there lets a
// test show that the palette does not take it for a matrix element.
void write(GuestVa va, const M& m, uint32_t flags = 0) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 3; ++c) storef32(va + 16 * r + 4 * c, float(m[4 * r + c]));
        store32(va + 16 * r + 12, r == 0 ? flags : 0);
    }
}
M mul(const M& a, const M& b) {  // a applied first, then b (row vectors)
    M o{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) o[4 * r + c] += a[4 * r + k] * b[4 * k + c];
    return o;
}
// The new translation is the old one negated and taken through the inverted 3x3 part: a scale of 2
// with translation (4, 0, 0) gives a scale of 0.5 with (-2, 0, 0). The determinant must not be 0.
M inverse(const M& m) {  // affine: 3x3 inverse by cofactors, then the translation
    const double a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9], i = m[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    M o{};
    o[0] = (e * i - f * h) / det, o[1] = (c * h - b * i) / det, o[2] = (b * f - c * e) / det;
    o[4] = (f * g - d * i) / det, o[5] = (a * i - c * g) / det, o[6] = (c * d - a * f) / det;
    o[8] = (d * h - e * g) / det, o[9] = (b * g - a * h) / det, o[10] = (a * e - b * d) / det;
    for (int c2 = 0; c2 < 3; ++c2) o[12 + c2] = -(m[12] * o[c2] + m[13] * o[4 + c2] + m[14] * o[8 + c2]);
    o[15] = 1;
    return o;
}
M identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
M random_matrix(std::mt19937& rng) {
    std::uniform_real_distribution<double> u(-2, 2);
    M m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) m[4 * r + c] = u(rng);
    // Index 5 * d is the diagonal, which moves from the range -2 to 2 up to 1 to 5.
    for (int d = 0; d < 3; ++d) m[5 * d] += 3;  // well away from singular
    m[15] = 1;
    return m;
}

// Lays out a skin, a skeleton and its nodes in guest memory and fakes the three matrix routines
// for the life of each test. A test writes its matrices, picks a form with skeleton() and then
// calls build().
class GroupBonePaletteTest : public GroupSkinnedTest {
protected:
    void SetUp() override {
        GroupSkinnedTest::SetUp();
        store32(kBind + kSkinMatrixCount, kMaxBones);
        store32(kBind + kSkinInverseBind, kInverse);
        store32(kSkeleton + kSkelMatrices, kBones);
        store32(kSkeleton + kSkelNodeInfo, kNodeInfo);
        for (uint32_t i = 0; i < kMaxBones; ++i) store32(kNodeInfo + kNodeInfoSize * i + kNodeInfoNode, bone_node(i));
        // The 0xCD fill shows which bytes the palette wrote. It begins 16 bytes before the output,
        // and its 0x4000 bytes reach far past forty matrices.
        std::memset(guest_ptr(kOut - 0x10), 0xCD, 0x4000);
    }
    static GuestVa bone_node(uint32_t i) { return kNodes + 0x100 * (i + 1); }

    // The flags choose the form. With 0x2 the bones come from the node world matrices; with 0x4000
    // alone the stored bone matrices are used without the inverse of the root; with neither, the
    // root's inverse is applied and the result is written as shader rows.
    void skeleton(uint32_t flags, uint32_t count) {
        store32(kSkeleton + kSkelFlags, flags);
        store32(kSkeleton + kSkelCount, count);
    }
    uint32_t build(GuestVa out = kOut, GuestVa bind = kBind, GuestVa skel = kSkeleton) {
        return call_guest(gva::EngGroupBuildBonePalette, {bind, kRootNode, skel, out});
    }

    // At entry esp points to the return address, so the first argument is at esp + 4. The plain
    // ret leaves the arguments for the caller to pop.
    ScopedFake world{gva::EngNodeGetWorldMatrix, [this] {
                         world_of.push_back(load32(cpu.esp + 4));
                         answer_eax(load32(cpu.esp + 4) + kNodeWorld);
                         ret();
                     }};
    ScopedFake invert{gva::EngMatrixInvert, [] {
                          // Takes the destination first and the source second, and answers the
                          // destination. The source is read in full before anything is written, so
                          // both may be the same matrix.
                          write(load32(cpu.esp + 4), inverse(read(load32(cpu.esp + 8))));
                          answer_eax(load32(cpu.esp + 4));
                          ret();
                      }};
    ScopedFake multiply{gva::EngMatrixMultiply, [] {
                            // Destination, then the matrix applied first, then the one applied
                            // second. Both are read before the write, so the destination may be
                            // one of them.
                            write(load32(cpu.esp + 4), mul(read(load32(cpu.esp + 8)), read(load32(cpu.esp + 12))));
                            answer_eax(load32(cpu.esp + 4));
                            ret();
                        }};
    // The nodes whose world matrix was asked for, in order of the calls.
    std::vector<GuestVa> world_of;
};

TEST_F(GroupBonePaletteTest, IdentityMatricesGiveIdentityShaderRows) {
    write(kRootNode + kNodeWorld, identity());
    for (uint32_t i = 0; i < 3; ++i) {
        write(kInverse + 64 * i, identity());
        write(kBones + 64 * i, identity());
    }
    skeleton(0, 3);
    EXPECT_EQ(build(), kOut);
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(loadf32(kOut + 48 * i + 16 * r + 4 * c), r == c ? 1.0f : 0.0f);
    // Three bones of three 16-byte rows end at 144, so this is the first byte that must stay
    // untouched.
    EXPECT_EQ(load8(kOut + 144), 0xCD);
}

TEST_F(GroupBonePaletteTest, ShaderRowsStartAtTheNextSixteenByteBoundary) {
    write(kRootNode + kNodeWorld, identity());
    write(kInverse, identity());
    write(kBones, identity());
    skeleton(0, 1);
    // kOut + 4 rounds up to kOut + 16 for the rows, yet the answer is the pointer as it was
    // passed.
    EXPECT_EQ(build(kOut + 4), kOut + 4);
    for (uint32_t b = 4; b < 16; ++b) EXPECT_EQ(load8(kOut + b), 0xCD);
    EXPECT_EQ(loadf32(kOut + 16), 1.0f);
    // Byte 20 is the second word of the second row, the next 1 on the diagonal.
    EXPECT_EQ(loadf32(kOut + 16 + 20), 1.0f);
    EXPECT_EQ(load8(kOut + 16 + 48), 0xCD);
}

TEST_F(GroupBonePaletteTest, WritesNothingWithoutBonesBindDataOrSkeleton) {
    for (uint32_t flags : {0x0u, 0x2u, 0x4000u}) {
        skeleton(flags, 0);
        EXPECT_EQ(build(), kOut);
    }
    EXPECT_EQ(multiply.calls(), 0u);
    skeleton(0x2, 2);
    // The call counters keep running and the loop above may have raised them, so the check is that
    // the sum does not change.
    const unsigned calls = multiply.calls() + invert.calls() + world.calls();
    EXPECT_EQ(build(kOut, 0), kOut);  // a group whose kind-2 sets have no model
    EXPECT_EQ(build(kOut, kBind, 0), kOut);
    EXPECT_EQ(multiply.calls() + invert.calls() + world.calls(), calls);
    EXPECT_EQ(load32(kOut), 0xCDCDCDCDu);
    EXPECT_EQ(load32(kOut + 16), 0xCDCDCDCDu);
}

// The skeleton claims 5 bones and the skin has 2 matrices, so 2 are built. With 48-byte rows, the
// word at 52 belongs to bone 1 and must be written, while the one at 100 belongs to bone 2 and
// must not.
TEST_F(GroupBonePaletteTest, ComposesNoMoreBonesThanTheSkinHasInverseMatrices) {
    for (uint32_t flags : {0x0u, 0x2u, 0x4000u}) {
        SCOPED_TRACE(flags);
        std::memset(guest_ptr(kOut), 0xCD, 0x1000);
        store32(kBind + kSkinMatrixCount, 2);
        skeleton(flags, 5);
        build();
        const uint32_t size = flags ? 64 : 48;
        EXPECT_NE(load32(kOut + size + 4), 0xCDCDCDCDu);
        EXPECT_EQ(load32(kOut + 2 * size + 4), 0xCDCDCDCDu);
    }
}

// The copy transposes: output row 0 takes source words 0, 4, 8 and 12, so the translation ends up
// in the fourth word of the rows. Source words 3, 7, 11 and 15 are dropped, which leaves 12 words,
// or 48 bytes.
TEST_F(GroupBonePaletteTest, MatrixToShaderRowsLeavesTheFourthWordsOut) {
    for (uint32_t w = 0; w < 16; ++w) store32(kScratch + 4 * w, 0x100 + w);
    std::memset(guest_ptr(kOut), 0xCD, 64);
    call_guest_v(gva::EngMatrixToShaderRows, {kScratch, kOut});
    const uint32_t expected[12] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14};
    for (uint32_t w = 0; w < 12; ++w) EXPECT_EQ(load32(kOut + 4 * w), 0x100 + expected[w]);
    EXPECT_EQ(load32(kOut + 48), 0xCDCDCDCDu);
}

// Random skeletons: every form agrees with inverse-bind x bone x inverse(model world) (or its
// node-driven and model-relative variants) applied to random points, computed in double.
TEST_F(GroupBonePaletteTest, PalettesTransformPointsAsTheComposedMatrices) {
    // A fixed seed makes a failing round repeatable.
    std::mt19937 rng(0x124);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int round = 0; round < 20; ++round) {
        // Between 1 and 30 bones, below the skin's forty matrices, so the limit does not cut the
        // palette short.
        const uint32_t count = 1 + rng() % 30;
        const M root = random_matrix(rng);
        write(kRootNode + kNodeWorld, root, 3);
        std::vector<M> inv(count), bone(count), node(count);
        for (uint32_t i = 0; i < count; ++i) {
            inv[i] = random_matrix(rng), bone[i] = random_matrix(rng), node[i] = random_matrix(rng);
            write(kInverse + 64 * i, inv[i]);
            write(kBones + 64 * i, bone[i]);
            write(bone_node(i) + kNodeWorld, node[i]);
        }
        // 0x4002 sets both bits and must behave as the node-driven form: 0x2 wins.
        for (uint32_t flags : {0x0u, 0x2u, 0x4000u, 0x4002u}) {
            SCOPED_TRACE(testing::Message() << "round " << round << " flags " << flags);
            skeleton(flags, count);
            world_of.clear();
            // The output is off a 16-byte boundary on purpose: full matrices start right at kOut +
            // 8, while shader rows start at kOut + 16.
            ASSERT_EQ(build(kOut + 8), kOut + 8);
            for (uint32_t i = 0; i < count; ++i) {
                M expected = flags & 0x2 ? mul(mul(inv[i], node[i]), inverse(root))
                             : flags   ? mul(inv[i], bone[i])
                                       : mul(mul(inv[i], bone[i]), inverse(root));
                const double p[3] = {u(rng), u(rng), u(rng)};
                for (int c = 0; c < 3; ++c) {
                    const double want = p[0] * expected[c] + p[1] * expected[4 + c] + p[2] * expected[8 + c] + expected[12 + c];
                    double got;
                    if (flags) {
                        // A full matrix transforms a row vector, so coordinate c comes from column
                        // c of the four rows.
                        const GuestVa m = kOut + 8 + 64 * i;
                        got = p[0] * loadf32(m + 4 * c) + p[1] * loadf32(m + 16 + 4 * c) + p[2] * loadf32(m + 32 + 4 * c) +
                              loadf32(m + 48 + 4 * c);
                    } else {
                        // In the transposed form, coordinate c is the dot product with row c, plus
                        // the translation in its fourth word.
                        const GuestVa row = kOut + 16 + 48 * i + 16 * c;
                        got = p[0] * loadf32(row) + p[1] * loadf32(row + 4) + p[2] * loadf32(row + 8) + loadf32(row + 12);
                    }
                    // The tolerance grows with the value, as the guest works in float: a result of
                    // 50 may be off by 0.0051, one near 0 by 0.0001.
                    EXPECT_NEAR(got, want, 1e-4 * (1 + std::abs(want)));
                }
            }
            // The node-driven form reads the model root, then each bone's node, in order.
            if (flags & 0x2) {
                ASSERT_EQ(world_of.size(), count + 1);
                EXPECT_EQ(world_of[0], kRootNode);
                for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(world_of[i + 1], bone_node(i));
            }
        }
    }
}
}  // namespace

// The products and the row copies run their steps in place while the table holds them: fakes
// at both addresses are still called, with the words the guest pushes.
TEST_F(GroupBonePaletteTest, FakesAtTheProductAndTheRowCopyAreCalledPerBone) {
    // The word at esp on entry, which is the return address, and the argument words above it.
    struct Seen {
        GuestVa ret, a0, a1, a2;
    };
    std::vector<Seen> products, rows;
    // Takes the place of the fixture's multiply fake for this test and does the same work, so
    // later steps still get real products.
    ScopedFake spy{gva::EngMatrixMultiply, [&] {
                       products.push_back({load32(cpu.esp), load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12)});
                       write(load32(cpu.esp + 4), mul(read(load32(cpu.esp + 8)), read(load32(cpu.esp + 12))));
                       answer_eax(load32(cpu.esp + 4));
                       ret();
                   }};
    // Copies nothing: this test looks at the arguments of the calls, not at the palette.
    ScopedFake rows_spy{gva::EngMatrixToShaderRows, [&] {
                            rows.push_back({load32(cpu.esp), load32(cpu.esp + 4), load32(cpu.esp + 8), 0});
                            ret();
                        }};
    write(kRootNode + kNodeWorld, identity(), 3);
    for (uint32_t i = 0; i < 3; ++i) write(kInverse + 64 * i, identity()), write(kBones + 64 * i, identity());
    for (uint32_t flags : {0x0u, 0x2u, 0x4000u}) {
        SCOPED_TRACE(flags);
        products.clear(), rows.clear();
        skeleton(flags, 3);
        build();
        // For 3 bones, the form without the root's inverse needs one product each, 3 in all; the
        // other two need a second product, which makes 6.
        ASSERT_EQ(products.size(), flags == 0x4000 ? 3u : 6u);
        // The return address seen by the fakes is the palette routine's own entry address.
        for (const Seen& s : products) EXPECT_EQ(s.ret, gva::EngGroupBuildBonePalette);
        EXPECT_EQ(products[0].a1, kInverse);
        if (flags == 0x4000) {
            // With a single product the result goes straight into the palette, at 2 * 64 = 128 for
            // the third bone.
            EXPECT_EQ(products[2].a0, kOut + 128);
            EXPECT_EQ(products[2].a2, kBones + 128);
        } else {
            EXPECT_EQ(products[1].a1, products[0].a0);  // the product of the first goes on
        }
        if (flags == 0) {
            ASSERT_EQ(rows.size(), 3u);
            for (uint32_t i = 0; i < 3; ++i) {
                EXPECT_EQ(rows[i].ret, gva::EngGroupBuildBonePalette);
                // Products come in pairs for each bone, so the source of row copy i is the
                // destination of the second of its pair, at index 2 * i + 1.
                EXPECT_EQ(rows[i].a0, products[2 * i + 1].a0);
                EXPECT_EQ(rows[i].a1, ((kOut + 15) & ~15u) + 48 * i);
            }
        } else {
            EXPECT_TRUE(rows.empty());
        }
    }
}
