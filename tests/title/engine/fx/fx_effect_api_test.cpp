/*
 * Exercises the routines that attach an effect record to a material, fill its two slots, read them
 * back and copy them to another material. A type decides which kind of slot sits where, and
 * setters look for a slot of their kind, so the type has to be set first. Checks are made on the
 * slot words and on texture reference counts, where the test's own reference is always one of
 * those counted for a texture it passes in. The masked texture builder is faked, so tests can
 * choose its answer or make it fail.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/engine/fx/fx_effect_fixture.h"

using namespace fx_effect_test;
using namespace eng_effect;
using Log = std::vector<std::string>;

namespace {
// Guest arguments are 32-bit words, so a float is passed by its bit pattern; a plain conversion
// would turn 2.5 into 2.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

class FxApiTest : public FxEffectTest {
protected:
    void SetUp() override {
        FxEffectTest::SetUp();
        // The builder answers a prepared masked texture, 32 wide.
        on(gva::EngEffectBuildMaskedTexture, [this] {
            built_from.push_back(load32(cpu.esp + 4));
            answer(build_answer);
        });
        build_answer = texture("masked", 32, 32);
    }
    // The base textures the builder was called with, in call order; empty means that it was not
    // called.
    std::vector<GuestVa> built_from;
    GuestVa build_answer = 0;
};

TEST_F(FxApiTest, TypeOfAMaterialWithoutRecordIsZeroAndMakesNone) {
    const GuestVa m = material();
    // Reading the type must not create a record as a side effect, which the next check confirms.
    // Setting a type is what creates one.
    EXPECT_EQ(call_guest(gva::EngEffectGetObjectWord96, {m}), 0u);
    EXPECT_EQ(record_of(m), 0u);
    ASSERT_EQ(set_type(m, 2), m);
    EXPECT_EQ(call_guest(gva::EngEffectGetObjectWord96, {m}), 2u);
}

TEST_F(FxApiTest, TypesLayOutTheirSlots) {
    struct Case {
        uint32_t type, kind0, kind1;
    };
    // Type 3 is the one with both slots in use, kind 1 in slot 0 and kind 2 in slot 1. Type 7 gets
    // a record too, but both its slots stay at kind 0.
    for (Case c : {Case{1, 1, 0}, {2, 2, 0}, {3, 1, 2}, {4, 4, 0}, {7, 0, 0}}) {
        const GuestVa m = material();
        ASSERT_EQ(set_type(m, c.type), m);
        const GuestVa r = record_of(m);
        EXPECT_EQ(load32(r + kType), c.type);
        EXPECT_EQ(load32(slot(r, 0) + kKind), c.kind0) << c.type;
        EXPECT_EQ(load32(slot(r, 1) + kKind), c.kind1) << c.type;
    }
}

TEST_F(FxApiTest, ChangingTheTypeReleasesTheOldSlots) {
    const GuestVa m = material(), env = texture("env");
    set_type(m, 3);
    ASSERT_EQ(call_guest(gva::EngEffectSetKind2Texture, {m, env}), m);
    // One reference is the test's and the other the slot's. Going back to type 1 drops the slot's.
    EXPECT_EQ(refs(env), 2u);
    set_type(m, 1);
    EXPECT_EQ(refs(env), 1u);
    // The log line appears although a reference remains, so it records the call that gives one up
    // and not the end of the texture.
    EXPECT_EQ(log, (Log{"destroy env"}));
    EXPECT_EQ(load32(slot(record_of(m), 1) + kKind), 0u);
    EXPECT_EQ(load32(slot(record_of(m), 0) + kKind), 1u);
}

TEST_F(FxApiTest, Type4SetAgainKeepsTheTextureAndResetsTheCodes) {
    const GuestVa m = material(), layer = texture("layer");
    ASSERT_EQ(call_guest(gva::EngEffectSetKind4, {m, layer, 1, 2}), 0u);  // no slot yet
    set_type(m, 4);
    ASSERT_EQ(call_guest(gva::EngEffectSetKind4, {m, layer, 1, 2}), m);
    // Setting the same type again does not lay the slot out from scratch: the texture and its
    // count of 2 survive, while the codes 1 and 2 give way to the defaults 5 and 6.
    set_type(m, 4);
    const GuestVa s = slot(record_of(m), 0);
    EXPECT_EQ(load32(s + kK4Texture), layer);
    EXPECT_EQ(refs(layer), 2u);
    const GuestVa out = engine_test::kScratch;
    ASSERT_EQ(call_guest(gva::EngEffectGetKind4Words, {m, out, out + 4}), m);
    EXPECT_EQ(load32(out), 5u);
    EXPECT_EQ(load32(out + 4), 6u);
    EXPECT_EQ(call_guest(gva::EngEffectGetType4Word, {m}), layer);
}

TEST_F(FxApiTest, Kind1ValueIsKeptNegated) {
    const GuestVa m = material();
    set_type(m, 1);
    ASSERT_EQ(call_guest(gva::EngEffectSetKind1Value, {m, bits(2.5f)}), m);
    // The slot holds -2.5 and the getter turns the sign again. Code that reads the slot directly
    // has to expect the negated value.
    EXPECT_EQ(loadf32(slot(record_of(m), 0) + kK1Value), -2.5f);
    EXPECT_EQ(call_guest_f(gva::EngEffectGetKind1Value, {m}), 2.5);
}

TEST_F(FxApiTest, Kind2ValuesAndNode) {
    const GuestVa m = material();
    // Type 3 keeps kind 2 in slot 1, so these calls succeed only if the routines search by kind
    // and do not assume slot 0.
    set_type(m, 3);
    ASSERT_EQ(call_guest(gva::EngEffectSetKind2, {m, texture("env"), 0x1234, 77, bits(0.75f)}), m);
    EXPECT_EQ(call_guest(gva::EngEffectGetKind2Node, {m}), 0x1234u);
    EXPECT_EQ(call_guest(gva::EngEffectGetKind2Word12, {m}), 77u);
    EXPECT_EQ(call_guest_f(gva::EngEffectGetKind2Value, {m}), 0.75);
    EXPECT_EQ(call_guest(gva::EngEffectFindSlot, {m, 2}), slot(record_of(m), 1));
}

TEST_F(FxApiTest, SettingTheHeldTextureKeepsItsCount) {
    const GuestVa m = material(), env = texture("env");
    set_type(m, 2);
    call_guest(gva::EngEffectSetKind2Texture, {m, env});
    // Setting the held texture again must leave 2 references, not 3.
    call_guest(gva::EngEffectSetKind2Texture, {m, env});
    EXPECT_EQ(refs(env), 2u);
    EXPECT_EQ(call_guest(gva::EngEffectGetKind2Texture, {m}), env);
    // A texture of 0 clears the slot's texture.
    ASSERT_EQ(call_guest(gva::EngEffectSetKind2Texture, {m, 0}), m);
    EXPECT_EQ(refs(env), 1u);
    EXPECT_EQ(call_guest(gva::EngEffectGetKind2Texture, {m}), 0u);
}

TEST_F(FxApiTest, SlotRoutinesWithoutTheirSlotDoNothing) {
    const GuestVa bare = material(), typed = material(), t = texture("t");
    // Type 4 gives this material a record with a slot, but of neither kind used below. The two
    // materials thus cover a missing record and a missing kind.
    set_type(typed, 4);
    for (GuestVa m : {bare, typed}) {
        EXPECT_EQ(call_guest(gva::EngEffectSetKind1Texture, {m, t}), 0u);
        EXPECT_EQ(call_guest(gva::EngEffectSetKind1Node, {m, 5}), 0u);
        EXPECT_EQ(call_guest(gva::EngEffectSetKind1Value, {m, bits(1.0f)}), 0u);
        EXPECT_EQ(call_guest(gva::EngEffectSetKind2Texture, {m, t}), 0u);
        EXPECT_EQ(call_guest(gva::EngEffectGetKind2Texture, {m}), 0u);
        EXPECT_EQ(call_guest_f(gva::EngEffectGetKind1Value, {m}), 0.0);
    }
    EXPECT_EQ(refs(t), 1u);
    // The refused setters must not have created a record on the way.
    EXPECT_EQ(record_of(bare), 0u);
    EXPECT_TRUE(built_from.empty());
}

TEST_F(FxApiTest, MaskOnAMaterialWithoutTextureBuildsFromNoBase) {
    const GuestVa m = material(), mask = texture("mask");
    set_type(m, 1);
    ASSERT_EQ(call_guest(gva::EngEffectSetKind1, {m, mask, 0x5000, bits(3.0f)}), m);
    // The material has no texture of its own, so the builder is called once with a base of 0.
    EXPECT_EQ(built_from, (std::vector<GuestVa>{0}));
    const GuestVa s = slot(record_of(m), 0);
    EXPECT_EQ(load32(s + kK1Masked), build_answer);
    EXPECT_EQ(load32(s + kK1Mask), mask);
    // The slot takes its own reference to the mask, beside the test's.
    EXPECT_EQ(refs(mask), 2u);
    // The inverse width comes from the built texture, which is 32 wide.
    EXPECT_EQ(loadf32(s + kK1InvWidth), 1.0f / 32);
    EXPECT_EQ(load32(s + kK1Node), 0x5000u);
    EXPECT_EQ(loadf32(s + kK1Value), -3.0f);
    EXPECT_EQ(log, (Log{"dict masked"}));

    // A new mask releases both old textures first; without a dictionary nothing joins one.
    dictionary = 0;
    // The old texture is remembered because build_answer is about to be replaced. Its count falls
    // to 0 below, which shows that the slot took over the builder's reference without adding one.
    const GuestVa old_masked = build_answer;
    build_answer = texture("masked2", 16, 16);
    call_guest(gva::EngEffectSetKind1Texture, {m, mask});
    EXPECT_EQ(refs(old_masked), 0u);
    // The same mask is passed again: its old reference is released and a new one taken, so the
    // count stays at 2.
    EXPECT_EQ(refs(mask), 2u);
    EXPECT_EQ(loadf32(s + kK1InvWidth), 1.0f / 16);
}

TEST_F(FxApiTest, Kind1TextureWithoutMask) {
    const GuestVa base = texture("base", 128, 64), m = material(base), bare = material();
    set_type(m, 1);
    set_type(bare, 1);
    // Without a mask nothing is built, and the inverse width comes from the material's own
    // texture: 1/128 for the base of 128 by 64.
    ASSERT_EQ(call_guest(gva::EngEffectSetKind1Texture, {m, 0}), m);
    EXPECT_EQ(loadf32(slot(record_of(m), 0) + kK1InvWidth), 1.0f / 128);
    // A value other than 0 is planted first, so the check shows that the setter writes 0 for a
    // material without texture and does not merely leave the field alone.
    storef32(slot(record_of(bare), 0) + kK1InvWidth, 9.0f);
    ASSERT_EQ(call_guest(gva::EngEffectSetKind1Texture, {bare, 0}), bare);
    EXPECT_EQ(loadf32(slot(record_of(bare), 0) + kK1InvWidth), 0.0f);
    EXPECT_TRUE(built_from.empty());
}

TEST_F(FxApiTest, FailedBuildLeavesTheSlotWithoutTextures) {
    const GuestVa m = material(), mask = texture("mask");
    set_type(m, 1);
    call_guest(gva::EngEffectSetKind1Texture, {m, mask});
    build_answer = 0;
    // The slot already holds a mask and a built texture here. They are released before the build
    // is tried, so its failure leaves the slot empty and the mask with the test's reference alone.
    EXPECT_EQ(call_guest(gva::EngEffectSetKind1, {m, mask, 1, bits(1.0f)}), 0u);
    const GuestVa s = slot(record_of(m), 0);
    EXPECT_EQ(load32(s + kK1Masked), 0u);
    EXPECT_EQ(load32(s + kK1Mask), 0u);
    EXPECT_EQ(refs(mask), 1u);
    EXPECT_EQ(load32(s + kK1Node), 0u);  // the combined setter stopped
}

TEST_F(FxApiTest, CopyOfType3SharesTheTextures) {
    const GuestVa src = material(), dst = material(), mask = texture("mask"), env = texture("env");
    set_type(src, 3);
    call_guest(gva::EngEffectSetKind1, {src, mask, 0x7000, bits(1.5f)});
    call_guest(gva::EngEffectSetKind2, {src, env, 0x8000, 9, bits(0.5f)});
    // The copy must share this texture and not build another, so the address is kept for
    // comparison.
    const GuestVa masked = build_answer;
    ASSERT_EQ(call_guest(gva::EngEffectMaterialExtCopy, {dst, src, kMaterialOffset, 4}), dst);
    const GuestVa r = record_of(dst);
    EXPECT_EQ(load32(r + kType), 3u);
    EXPECT_EQ(load32(slot(r, 0) + kK1Masked), masked);
    EXPECT_EQ(load32(slot(r, 0) + kK1Mask), mask);
    EXPECT_EQ(load32(slot(r, 0) + kK1Node), 0x7000u);
    EXPECT_EQ(loadf32(slot(r, 0) + kK1Value), -1.5f);
    // The inverse width is not carried over: the source has 1/32, while the copy reads 0.
    EXPECT_EQ(load32(slot(r, 0) + kK1InvWidth), 0u);
    EXPECT_EQ(load32(slot(r, 1) + kK2Texture), env);
    EXPECT_EQ(load32(slot(r, 1) + kK2Node), 0x8000u);
    EXPECT_EQ(load32(slot(r, 1) + kK2Word), 9u);
    EXPECT_EQ(loadf32(slot(r, 1) + kK2Value), 0.5f);
    // The built texture is held by the two slots alone. The mask and env have 3, since the test
    // holds a reference as well.
    EXPECT_EQ(refs(masked), 2u);
    EXPECT_EQ(refs(mask), 3u);
    EXPECT_EQ(refs(env), 3u);

    // Copied again onto the same destination, each holder keeps one reference.
    call_guest(gva::EngEffectMaterialExtCopy, {dst, src, kMaterialOffset, 4});
    // The second copy gives up the destination's old references before or as it takes new ones, so
    // no count grows.
    EXPECT_EQ(refs(masked), 2u);
    EXPECT_EQ(refs(mask), 3u);
    EXPECT_EQ(refs(env), 3u);
}

TEST_F(FxApiTest, CopyOfType4AndOfNoRecord) {
    const GuestVa src = material(), dst = material(), other = material(), layer = texture("layer");
    set_type(src, 4);
    call_guest(gva::EngEffectSetKind4, {src, layer, 2, 9});
    ASSERT_EQ(call_guest(gva::EngEffectMaterialExtCopy, {dst, src, kMaterialOffset, 4}), dst);
    const GuestVa s = slot(record_of(dst), 0);
    EXPECT_EQ(load32(s + kK4Texture), layer);
    // The codes are copied as set, 2 and 9, and not reset to the defaults that setting type 4
    // gives.
    EXPECT_EQ(load32(s + kK4Source), 2u);
    EXPECT_EQ(load32(s + kK4Dest), 9u);
    EXPECT_EQ(refs(layer), 3u);
    // A source without a record answers 0 and leaves the destination's record as it was, still of
    // type 4.
    EXPECT_EQ(call_guest(gva::EngEffectMaterialExtCopy, {dst, other, kMaterialOffset, 4}), 0u);
    EXPECT_EQ(load32(record_of(dst) + kType), 4u);
}
}  // namespace
