/*
 * Exercises the registry of interpolation schemes and the skeleton call that uses it. Registering
 * copies a record from scratch memory into a table of sixteen entries, finding looks an entry up
 * by type id, and a skeleton takes its callbacks from the entry found. A failure returns 0 and
 * leaves a pending error. The callback words are built from type id and slot, so a wrong entry or
 * slot shows in the value itself.
 */
#include <cstdint>

#include "tests/title/engine/skeleton_fixture.h"

using namespace skeleton_test;
using engine_test::EngError;

GUEST_EXTERN(EngSkeletonSetInterpScheme, 0x19E687)

namespace {
// Under this class, code 0 is a duplicate type id, 1 a full registry and 2 an id that is not
// registered.
constexpr uint32_t kClass = 0x11E;
// A scheme record at kRecord: type id, key size, then callbacks 0x1C0000 + 0x100 * id + 4 * slot.
void put_scheme(int32_t type_id, uint32_t key_size = 36) {
    store32(kRecord, static_cast<uint32_t>(type_id));
    store32(kRecord + 4, key_size);
    for (uint32_t slot = 0; slot < 8; ++slot) store32(kRecord + 8 + 4 * slot, 0x1C0000 + 0x100 * type_id + 4 * slot);
}
uint32_t register_scheme(int32_t type_id, uint32_t key_size = 36) {
    guest::HostRoutine rt;
    put_scheme(type_id, key_size);
    return guest::EngInterpSchemeRegister(rt, kRecord);
}
}  // namespace

using InterpSchemeTest = SkeletonTest;

TEST_F(InterpSchemeTest, RegistryHoldsSixteenSchemes) {
    guest::HostRoutine rt;
    // The ids are multiples of 3, so a lookup that confused the type id with the entry's position
    // would find the wrong record.
    for (int32_t id = 1; id <= 16; ++id) ASSERT_EQ(register_scheme(id * 3), 1u) << id;
    EXPECT_EQ(pending_error(), engine_test::kNoError);
    EXPECT_EQ(register_scheme(100), 0u);
    EXPECT_EQ(take_error(), (EngError{kClass, 1}));
    // The capacity test comes before the duplicate test.
    EXPECT_EQ(register_scheme(3), 0u);
    EXPECT_EQ(take_error(), (EngError{kClass, 1}));
    for (int32_t id = 1; id <= 16; ++id) {
        const GuestVa e = guest::EngInterpSchemeFind(rt, id * 3);
        ASSERT_NE(e, 0u);
        // The type id is 3 * id, so the first callback is 0x1C0000 + 0x300 * id; for id 2 that is
        // 0x1C0600.
        EXPECT_EQ(load32(e + 8), 0x1C0000u + 0x300 * id);
    }
    EXPECT_EQ(guest::EngInterpSchemeFind(rt, 100), 0u);
}

TEST_F(InterpSchemeTest, DuplicateTypeIdKeepsTheFirst) {
    guest::HostRoutine rt;
    ASSERT_EQ(register_scheme(1, 36), 1u);
    const GuestVa first = guest::EngInterpSchemeFind(rt, 1);
    // The other key size, 52, would show up below if the second record replaced the first.
    EXPECT_EQ(register_scheme(1, 52), 0u);
    EXPECT_EQ(take_error(), (EngError{kClass, 0}));
    EXPECT_EQ(guest::EngInterpSchemeFind(rt, 1), first);
    EXPECT_EQ(load32(first + 4), 36u);
}

TEST_F(InterpSchemeTest, FindOnAnEmptyRegistryFails) {
    guest::HostRoutine rt;
    EXPECT_EQ(guest::EngInterpSchemeFind(rt, 1), 0u);
    EXPECT_EQ(take_error(), (EngError{kClass, 2}));
}

TEST_F(InterpSchemeTest, RegistryKeepsItsOwnCopy) {
    guest::HostRoutine rt;
    ASSERT_EQ(register_scheme(7), 1u);
    // Wipes the whole source record, two words and eight callbacks, so what is found afterwards
    // must be the registry's copy.
    test_guest_clear(kRecord, 40);
    const GuestVa e = guest::EngInterpSchemeFind(rt, 7);
    ASSERT_NE(e, 0u);
    EXPECT_NE(e, kRecord);
    for (uint32_t slot = 0; slot < 8; ++slot) EXPECT_EQ(load32(e + 8 + 4 * slot), 0x1C0700u + 4 * slot);
    // Emptied, the registry fills from its first entry again.
    guest::EngInterpSchemeClear();
    EXPECT_EQ(guest::EngInterpSchemeFind(rt, 7), 0u);
    ASSERT_EQ(register_scheme(9), 1u);
    EXPECT_EQ(guest::EngInterpSchemeFind(rt, 9), e);
}

TEST_F(InterpSchemeTest, SetInterpSchemeCopiesFourCallbacks) {
    ASSERT_EQ(register_scheme(1, 52), 1u);
    // The skeleton is made with key size 36 while the scheme says 52, so the check below can tell
    // whose size is kept.
    const GuestVa s = create({1, 1}, {}, 0, 36);
    store32(s + 80, 0x5A5A5A5A);  // the word after the four callbacks
    EXPECT_EQ(call_guest(gva::EngSkeletonSetInterpScheme, {s, 1}), 1u);
    for (uint32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(load32(s + 64 + 4 * slot), 0x1C0100u + 4 * slot);
    EXPECT_EQ(load32(s + 60), 36u);  // the key size stays the skeleton's
    EXPECT_EQ(load32(s + 80), 0x5A5A5A5Au);

    // Type id 2 was never registered: the call fails and the callbacks from the earlier scheme
    // stay in place.
    EXPECT_EQ(call_guest(gva::EngSkeletonSetInterpScheme, {s, 2}), 0u);
    EXPECT_EQ(take_error(), (EngError{kClass, 2}));
    for (uint32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(load32(s + 64 + 4 * slot), 0x1C0100u + 4 * slot);
}
