// The model accessors and the two object accessors; and a probe as the player code makes it,
// end to end on the real pose, track and matrix routines: the node matrices come back bit for
// bit.
#include <array>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/title/animation/anim_model_fixture.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"

using namespace anim;
using namespace anim_test;

GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)
GUEST_EXTERN(EngQuatRotate, 0x17A743)
GUEST_EXTERN(EngMatrixSetIdentityShortcut, 0x1A3F5C)
GUEST_EXTERN(EngMatrixSetMultiplyFunction, 0x1A3D00)

namespace {
constexpr GuestVa kMatrices = 0x00702000, kSkeletonNode = 0x00703000, kRootNode = 0x00703100, kOut = 0x00704000,
                  kIds = 0x00704100;

class AnimModelAccessTest : public AnimModelTest {
protected:
    void SetUp() override {
        AnimModelTest::SetUp();
        test_guest_clear(kMatrices, 0x1000);
        test_guest_clear(kSkeletonNode, 0x1000);
        store32(kSkeleton + kSkMatrices, kMatrices);
        for (uint32_t i = 0; i < 8 * 16; ++i) store32(kMatrices + 4 * i, 0x40000000u + i);
        const GuestFn real = dispatch_lookup(gva::EngSkeletonGetMatrices);
        counters.push_back(std::make_unique<ScopedFake>(gva::EngSkeletonGetMatrices, [this, real] {
            ++get_matrices;
            pass_on(real);
        }));
    }
    std::vector<uint32_t> matrices() const {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < 8 * 16; ++i) w.push_back(load32(kMatrices + 4 * i));
        return w;
    }
    // The cells and flags words of the node matrices (their pads follow whatever a computation's
    // local matrix held).
    std::vector<uint32_t> cells() const {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < 8 * 16; ++i)
            if (i % 16 != 7 && i % 16 != 11 && i % 16 != 15) w.push_back(load32(kMatrices + 4 * i));
        return w;
    }
    unsigned get_matrices = 0;
    std::vector<std::unique_ptr<ScopedFake>> counters;
};
}  // namespace

TEST_F(AnimModelAccessTest, PartsAndNodesAreFoundInRangeOnly) {
    const GuestVa m = make_model();
    for (uint32_t bad : {0xFFFFFFFFu, kModelParts, 0x80000000u}) {
        EXPECT_EQ(call(gva::ModelGetPartBone, {m, bad}), 0xFFFFFFFFu) << bad;
        EXPECT_EQ(call(gva::ModelGetPartMatrix, {m, bad}), 0u) << bad;
    }
    EXPECT_EQ(get_matrices, 0u) << "the skeleton is not asked";
    EXPECT_EQ(call(gva::ModelGetPartBone, {m, kLeft}), kNodes - 2 - kLeft);
    EXPECT_EQ(call(gva::ModelGetPartMatrix, {m, kLeft}), kMatrices + 64 * (kNodes - 2 - kLeft));
}

// Fetch then store with nothing between leaves the node matrices; after they change, store puts
// back the first n and leaves the others.
TEST_F(AnimModelAccessTest, StoredMatricesComeBack) {
    const GuestVa m = make_model();
    const std::vector<uint32_t> before = matrices();
    call(gva::ModelFetchMatrices, {m});
    call(gva::ModelStoreMatrices, {m});
    EXPECT_EQ(matrices(), before);
    for (uint32_t i = 0; i < 8 * 16; ++i) store32(kMatrices + 4 * i, 0x7F000000u + i);
    const std::vector<uint32_t> changed = matrices();
    call(gva::ModelStoreMatrices, {m});
    const std::vector<uint32_t> after = matrices();
    for (uint32_t i = 0; i < 8 * 16; ++i) ASSERT_EQ(after[i], i < 16 * kModelParts ? before[i] : changed[i]) << i;
}

// Rotations and positions are copied as words, NaN payloads included; two parts on one node
// share its key.
TEST_F(AnimModelAccessTest, PosesAreCopiedAsWords) {
    const GuestVa m = make_model();
    const std::array<uint32_t, 4> q{0x7FA00001u, 0x80000000u, 0x3F000000u, 0xFF800000u};
    constexpr GuestVa kIn = 0x00704200;
    for (uint32_t c = 0; c < 4; ++c) store32(kIn + 4 * c, q[c]);
    store32(part_record(m, kSelf) + kPrNode, load32(part_record(m, kLeft) + kPrNode));
    const struct {
        GuestVa set, get;
        uint32_t words;
        GuestVa place;
        uint32_t reader;  // the part read back: kSelf shares kLeft's node
    } cases[] = {{gva::ModelSetBoneRotation, gva::ModelGetBoneRotation, 4, key_of(m, kLeft) + kKeyRot, kSelf},
                 {gva::ModelSetBonePosition, gva::ModelGetBonePosition, 3, key_of(m, kLeft) + kKeyPos, kSelf},
                 {gva::ModelSetPartRotation, gva::ModelGetPartRotation, 4, part_record(m, kLeft) + kPrRot, kLeft}};
    for (const auto& k : cases) {
        for (uint32_t i = 0; i < 5; ++i) store32(kOut + 4 * i, 0xABABABABu);
        call(k.set, {m, kIn, kLeft});
        for (uint32_t c = 0; c < k.words; ++c) EXPECT_EQ(load32(k.place + 4 * c), q[c]);
        call(k.get, {m, kOut, k.reader});
        for (uint32_t c = 0; c < 5; ++c) EXPECT_EQ(load32(kOut + 4 * c), c < k.words ? q[c] : 0xABABABABu) << c;
    }
    storef32(part_record(m, kRight) + kPrPos + 8, -3.25f);
    call(gva::ModelGetPartPosition, {m, kOut, kRight});
    for (uint32_t c = 0; c < 3; ++c) EXPECT_EQ(load32(kOut + 4 * c), load32(part_record(m, kRight) + kPrPos + 4 * c));
    EXPECT_EQ(load32(kOut + 12), q[3]) << "three words only";

    // A part whose node the skeleton lacks gets no key written.
    store32(part_record(m, kLone) + kPrNode, 0xFFFFFFFFu);
    const std::vector<uint32_t> keys = [] {
        std::vector<uint32_t> w;
        for (uint32_t i = 0; i < 0x200; i += 4) w.push_back(load32(kSkeleton + i));
        return w;
    }();
    call(gva::ModelSetBoneRotation, {m, kIn, kLone});
    call(gva::ModelSetBonePosition, {m, kIn, kLone});
    for (uint32_t i = 0; i < 0x200; i += 4) ASSERT_EQ(load32(kSkeleton + i), keys[i / 4]) << i;
}

TEST_F(AnimModelAccessTest, TheRootTurnsAboutZInItsRecord) {
    const GuestVa m = make_model();
    const std::array<uint32_t, 4> key_before = [&] {
        std::array<uint32_t, 4> w{};
        for (uint32_t c = 0; c < 4; ++c) w[c] = load32(key_of(m, kRoot) + kKeyRot + 4 * c);
        return w;
    }();
    struct Turn {
        GuestVa q;
        std::array<float, 3> axis;
        uint32_t angle, mode;
    };
    std::vector<Turn> turns;
    ScopedFake rotate(gva::EngQuatRotate, [&] {
        const GuestVa axis = load32(cpu.esp + 8);
        turns.push_back({load32(cpu.esp + 4), {float(loadf32(axis)), float(loadf32(axis + 4)), float(loadf32(axis + 8))}, load32(cpu.esp + 12),
                         load32(cpu.esp + 16)});
        ret();
    });
    call(gva::ModelTurnRoot, {m, f32_bits(0.75f)});
    ASSERT_EQ(turns.size(), 1u);
    EXPECT_EQ(turns[0].q, load32(m + kMdlParts));
    EXPECT_EQ(turns[0].axis, (std::array<float, 3>{0, 0, 1.0f}));
    EXPECT_EQ(turns[0].angle, f32_bits(0.75f));
    EXPECT_EQ(turns[0].mode, 2u);
    for (uint32_t c = 0; c < 4; ++c) EXPECT_EQ(load32(key_of(m, kRoot) + kKeyRot + 4 * c), key_before[c]);
}

TEST_F(AnimModelAccessTest, ObjectAccessors) {
    constexpr GuestVa kObject = 0x00704400;
    store32(kObject, 0x12345678);
    store32(kObject + 680, 0xC0FFEE11u);
    EXPECT_EQ(call(gva::ObjTestFlags, {kObject, 0}), 0u);
    EXPECT_EQ(call(gva::ObjTestFlags, {kObject, 0xFFFFFFFFu}), 0xC0FFEE11u);
    EXPECT_EQ(call(gva::ObjTestFlags, {kObject, 0x10}), 0x10u);
    for (GuestVa entry : {0x016FE8u, 0x0DC939u, 0x1700CDu, 0x17BA23u}) EXPECT_EQ(call(entry, {kObject}), 0x12345678u) << entry;
}

// The player code's probe: the model posed from the controller's records and its matrices
// computed; then fetched, posed at another animation's frame, computed and read, posed again from
// the records and stored. Parts 0..4 drive nodes 0..4 (the node-id table), node 4 pops, so nodes
// 5..7 hang off the skeleton's parent and keep their keys.
TEST_F(AnimModelAccessTest, AProbeLeavesTheNodeMatricesAsTheyWere) {
    // The matrix module's part at the globals' +0x800, with the identity shortcut and the default product.
    store32(eng_matrix::kPartOffset, 0x800);
    call(gva::EngMatrixSetIdentityShortcut, {eng_matrix::kFlagIdentity});
    call(gva::EngMatrixSetMultiplyFunction, {0});
    store32(kSkeleton + kSkNode, kSkeletonNode);
    store32(kSkeletonNode + 160, kRootNode);
    store32(0x3F31DC, 0x3F31DC);
    store32(0x3F31E0, 0x3F31DC);
    for (uint32_t k = 0; k < kNodes; ++k) store32(kNodeInfo + 16 * k + 8, k == 4 ? 1 : 0);
    for (uint32_t i = 0; i < kModelParts; ++i) store32(kIds + 4 * i, kNodes - 1 - i);
    call(gva::ModelSetNodeIdTable, {kIds});
    const std::vector<uint32_t> ids = load_motions({{"walk", {0, 1, 2, 3, 4}}, {"jump", {0, 1, 2, 3, 4}}});
    const GuestVa m = make_model();
    ASSERT_EQ(load32(part_record(m, 3) + kPrNode), 3u);
    const GuestVa records = load32(load32(m + kMdlController) + kCtlRecords);
    for (uint32_t i = 0; i < kModelParts; ++i) {
        store32(records + kBlendBytes * i + kBlAnimA, ids[0]);
        storef32(records + kBlendBytes * i + kBlTimeA, 5.5f + float(i));
        storef32(records + kBlendBytes * i + kBlWeight, 0);
    }
    call(gva::ModelEvaluatePose, {m, records, 0xFFFFFFFFu});
    call(gva::SkeletonComputeMatrices, {kSkeleton});
    const std::vector<uint32_t> posed = cells(), posed_words = matrices();

    call(gva::ModelFetchMatrices, {m});
    call(gva::ModelApplyAnim, {m, ids[1], f32_bits(12.0f), 1});
    call(gva::SkeletonComputeMatrices, {kSkeleton});
    const GuestVa hand = call(gva::ModelGetPartMatrix, {m, kLeft});
    EXPECT_NE(load32(hand + 48), posed_words[16 * kLeft + 12]) << "the probe moved the part";
    call(gva::ModelEvaluatePose, {m, records, 0xFFFFFFFFu});
    call(gva::ModelStoreMatrices, {m});
    EXPECT_EQ(cells(), posed);
    for (uint32_t i = 0; i < 16 * kModelParts; ++i) EXPECT_EQ(load32(kMatrices + 4 * i), posed_words[i]) << "stored whole";
    call(gva::SkeletonComputeMatrices, {kSkeleton});
    EXPECT_EQ(cells(), posed) << "and the keys are the records' pose again";
}
