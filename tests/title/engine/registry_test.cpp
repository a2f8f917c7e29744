/*
 * Checks how a registry places extension data behind an object's base size, and how it runs the
 * construct, destruct and copy callbacks over those places. SetUp creates the shared entry list
 * and two registries with base sizes 24 and 16; the tests then call guest routines and read the
 * results straight from guest memory. In a registry the object size is at 0, the limit at 8, the
 * static-size flag at 12, and the first and last entries at 16 and 20. RegistryCallbacksTest adds
 * fakes that log the order, offset and size of the calls.
 */
#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"

using namespace engine_test;

GUEST_EXTERN(EngRegistryAddExtension, 0x1BA134)
GUEST_EXTERN(EngRegistryGetExtOffset, 0x1BA0FD)
GUEST_EXTERN(EngRegistrySetStaticSize, 0x1BA0A6)
GUEST_EXTERN(EngRegistryConstruct, 0x1BA339)
GUEST_EXTERN(EngRegistryDestruct, 0x1BA3B4)
GUEST_EXTERN(EngRegistryCopy, 0x1BA409)
GUEST_EXTERN(EngRegistryEntriesDestroy, 0x1BA00A)

namespace {
// The two registries are neighbours: 0x3339E8 + 24 is 0x333A00, directly behind the last-entry
// word at offset 20.
constexpr GuestVa kRegistry = 0x3339E8, kOther = 0x333A00;
constexpr GuestVa kObject = kScratch + 0x100, kSource = kScratch + 0x200;
// Only RegistryCallbacksTest puts fakes at these addresses. The plain RegistryTest cases that
// register them never construct, copy or destruct an object.
constexpr GuestVa kCtor = 0x1C7100, kDtor = 0x1C7104, kCopy = 0x1C7108;
// The answer for a refused addition and for an unknown id.
constexpr uint32_t kNone = 0xFFFFFFFF;

class RegistryTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Additions take their entries from this list, so it has to exist before the first one.
        create_entry_list();
        make_registry(kRegistry, 24);
        make_registry(kOther, 16);
    }
    static uint32_t add(GuestVa reg, uint32_t size, uint32_t id, GuestVa ctor = kCtor, GuestVa dtor = kDtor,
                        GuestVa copy = kCopy) {
        return call_guest(gva::EngRegistryAddExtension, {reg, size, id, ctor, dtor, copy});
    }
    static uint32_t size_of(GuestVa reg) { return load32(reg); }
};

// Callbacks that log "name:offset/size" (and the objects they were given).
class RegistryCallbacksTest : public RegistryTest {
protected:
    std::vector<std::string> log;
    // The constructor call for this offset answers 0. kNone matches no offset used here, so
    // constructors succeed by default.
    uint32_t failing_offset = kNone;
    ScopedFake ctor{kCtor, [this] { note("ctor", failing_offset == stack_arg32(1) ? 0 : stack_arg32(0)); }};
    // The odd answer makes it visible that the destruct routine returns the registry and not what
    // a callback left in eax.
    ScopedFake dtor{kDtor, [this] { note("dtor", 0x5A5A); }};
    // Does not go through note(), because the source object is the second argument and moves
    // offset and size to the third and fourth.
    ScopedFake copy{kCopy, [this] {
        EXPECT_EQ(stack_arg32(0), kObject);
        EXPECT_EQ(stack_arg32(1), kSource);
        log.push_back("copy:" + std::to_string(stack_arg32(2)) + "/" + std::to_string(stack_arg32(3)));
        ret();
    }};
    void note(const char* what, uint32_t eax) {
        EXPECT_EQ(stack_arg32(0), kObject);
        log.push_back(std::string(what) + ":" + std::to_string(stack_arg32(1)) + "/" + std::to_string(stack_arg32(2)));
        answer_eax(eax);
        ret();
    }
};

TEST_F(RegistryTest, OffsetsAndObjectSize) {
    // 24 + 6 is 30, which is rounded up to a multiple of 4: the object grows to 32 and the next
    // extension starts there.
    EXPECT_EQ(add(kRegistry, 6, 0x501), 24u);
    EXPECT_EQ(size_of(kRegistry), 32u);
    EXPECT_EQ(add(kRegistry, 4, 0x502), 32u);
    EXPECT_EQ(size_of(kRegistry), 36u);
    EXPECT_EQ(add(kRegistry, 100, 0x501, 0, 0, 0), 24u) << "a repeated id keeps its first offset";
    EXPECT_EQ(size_of(kRegistry), 36u);
    // An extension of size 0 is registered at the current end, 36, and leaves the object size
    // alone.
    EXPECT_EQ(add(kRegistry, 0, 0x503), 36u);
    EXPECT_EQ(size_of(kRegistry), 36u);
    EXPECT_EQ(call_guest(gva::EngRegistryGetExtOffset, {kRegistry, 0x502}), 32u);
    EXPECT_EQ(call_guest(gva::EngRegistryGetExtOffset, {kRegistry, 0x503}), 36u);
    EXPECT_EQ(call_guest(gva::EngRegistryGetExtOffset, {kRegistry, 0x504}), kNone);
    EXPECT_EQ(call_guest(gva::EngRegistryGetExtOffset, {kOther, 0x501}), kNone);
    // The entry keeps the unrounded size and its registry.
    const GuestVa first = load32(kRegistry + 16);
    EXPECT_EQ(load32(first + 4), 6u);
    EXPECT_EQ(load32(first + 56), kRegistry);
    // In an entry the next link is at 48 and the previous link at 52. With three entries, the one
    // after the first and the one before the last are the same.
    EXPECT_EQ(load32(load32(kRegistry + 20) + 52), load32(first + 48)) << "last's previous is the second";
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(RegistryTest, SizeLimit) {
    // With a limit of 40 the object grows 24, 32, 36, 40. Reaching the limit exactly is allowed;
    // one byte more is refused, without recording an error.
    make_registry(kRegistry, 24, 40);
    add(kRegistry, 6, 1);
    add(kRegistry, 4, 2);
    EXPECT_EQ(add(kRegistry, 4, 3), 36u);
    EXPECT_EQ(size_of(kRegistry), 40u);
    EXPECT_EQ(add(kRegistry, 1, 4), kNone);
    EXPECT_EQ(size_of(kRegistry), 40u);
    EXPECT_EQ(pending_error(), kNoError);
}

TEST_F(RegistryTest, SetStaticSize) {
    const struct {
        int32_t limit_before;
        uint32_t extra;
        uint32_t limit_after;
    } cases[] = {
        {0, 16, 40},   // base 24 + 16
        {40, 8, 32},   // a smaller room replaces the limit
        {40, 40, 40},  // an extra size at or above the limit keeps it
        {40, 64, 40},
    };
    for (const auto& c : cases) {
        // Rebuilding the registry resets the limit and the flag at offset 12, so that the flag
        // read below was set by this round's call.
        make_registry(kRegistry, 24, c.limit_before);
        EXPECT_EQ(call_guest(gva::EngRegistrySetStaticSize, {kRegistry, c.extra}), 1u);
        EXPECT_EQ(load32(kRegistry + 8), c.limit_after) << c.limit_before << " + " << c.extra;
        EXPECT_EQ(load32(kRegistry + 12), 1u);
    }
    make_registry(kRegistry, 24);
    // Once an extension is registered the static size is refused with 0, and limit and flag keep
    // their values.
    add(kRegistry, 4, 1);
    EXPECT_EQ(call_guest(gva::EngRegistrySetStaticSize, {kRegistry, 16}), 0u);
    EXPECT_EQ(load32(kRegistry + 8), 0u);
    EXPECT_EQ(load32(kRegistry + 12), 0u);
}

TEST_F(RegistryCallbacksTest, ConstructUnwindsDestructsLastFirstCopiesFirstToLast) {
    // Base 24 and the sizes 4, 8 and 2 give the offsets 24, 28 and 36 seen in the log.
    add(kRegistry, 4, 1);
    add(kRegistry, 8, 2);
    add(kRegistry, 2, 3);
    EXPECT_EQ(call_guest(gva::EngRegistryConstruct, {kRegistry, kObject}), kRegistry);
    EXPECT_EQ(log, (std::vector<std::string>{"ctor:24/4", "ctor:28/8", "ctor:36/2"}));

    log.clear();
    // Extension 2 fails to construct. Extension 1, already constructed, is destructed again; the
    // failed one is not, and extension 3 is never reached.
    failing_offset = 28;
    EXPECT_EQ(call_guest(gva::EngRegistryConstruct, {kRegistry, kObject}), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"ctor:24/4", "ctor:28/8", "dtor:24/4"}));

    log.clear();
    EXPECT_EQ(call_guest(gva::EngRegistryDestruct, {kRegistry, kObject}), kRegistry);
    EXPECT_EQ(log, (std::vector<std::string>{"dtor:36/2", "dtor:28/8", "dtor:24/4"}));

    log.clear();
    EXPECT_EQ(call_guest(gva::EngRegistryCopy, {kRegistry, kObject, kSource}), kRegistry);
    EXPECT_EQ(log, (std::vector<std::string>{"copy:24/4", "copy:28/8", "copy:36/2"}));
}

TEST_F(RegistryTest, DefaultCallbacksSucceedAndDoNothing) {
    add(kRegistry, 4, 1, 0, 0, 0);
    const GuestVa entry = load32(kRegistry + 16);
    // Callbacks given as 0 are not stored as 0: the entry holds the addresses of default routines.
    EXPECT_EQ(load32(entry + 32), 0x1BA321u);
    EXPECT_EQ(load32(entry + 36), 0x1BA329u);
    EXPECT_EQ(load32(entry + 40), 0x1BA331u);
    // Offset 24 is where the extension lives in the object, so the mark would show any write by
    // the default callbacks.
    store32(kObject + 24, 0x12345678);
    EXPECT_EQ(call_guest(gva::EngRegistryConstruct, {kRegistry, kObject}), kRegistry);
    EXPECT_EQ(call_guest(gva::EngRegistryCopy, {kRegistry, kObject, kSource}), kRegistry);
    EXPECT_EQ(call_guest(gva::EngRegistryDestruct, {kRegistry, kObject}), kRegistry);
    EXPECT_EQ(load32(kObject + 24), 0x12345678u);
}

TEST_F(RegistryTest, RefusalsLeaveTheRegistryUnchanged) {
    store32(kOpenDeviceCount, 1);
    EXPECT_EQ(add(kRegistry, 4, 1), kNone);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000017}));
    EXPECT_EQ(size_of(kRegistry), 24u);
    // Has to be reset, or the next addition would be refused for the open device before it tried
    // to allocate.
    store32(kOpenDeviceCount, 0);

    fail_allocation(1);  // the entry list's first block
    EXPECT_EQ(add(kRegistry, 4, 1), kNone);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(size_of(kRegistry), 24u);
    // No entry was linked in by either refused addition.
    EXPECT_EQ(load32(kRegistry + 16), 0u);
}

TEST_F(RegistryTest, ShutdownReleasesEntriesAndEmptiesEveryRegistry) {
    // Counted after SetUp, so the entry list is included and its release brings the count below
    // this value.
    const uint32_t live = live_blocks();
    add(kRegistry, 4, 1);
    add(kRegistry, 4, 2);
    add(kOther, 8, 1);
    make_registry(kModuleRegistry, kModuleRegistryBase, 0x2000);
    add(kModuleRegistry, 8, 0x40F);
    EXPECT_EQ(call_guest(gva::EngRegistryEntriesDestroy, {}), 1u);
    EXPECT_EQ(load32(kExtEntryList), 0u);
    // The expected sizes are the base sizes: the growth from the additions is taken back.
    for (const auto& [reg, base] : {std::pair{kRegistry, 24u}, {kOther, 16u}, {kModuleRegistry, 0x154u}}) {
        EXPECT_EQ(size_of(reg), base);
        EXPECT_EQ(load32(reg + 16), 0u);
        EXPECT_EQ(load32(reg + 20), 0u);
        EXPECT_EQ(call_guest(gva::EngRegistryGetExtOffset, {reg, 1}), kNone);
    }
    EXPECT_EQ(load32(kModuleRegistry + 8), 0x2000u) << "the limit stays";
    EXPECT_LT(live_blocks(), live) << "the entry list is gone";
    EXPECT_EQ(add(kRegistry, 4, 1), kNone) << "no entry list";
    EXPECT_EQ(pending_error(), kNoError);
    EXPECT_EQ(call_guest(gva::EngRegistryEntriesDestroy, {}), 1u) << "again: nothing to do";
    create_entry_list();
    // With a new list the same registry works again and starts at its base size, 24.
    EXPECT_EQ(add(kRegistry, 4, 1), 24u);
}
}  // namespace
