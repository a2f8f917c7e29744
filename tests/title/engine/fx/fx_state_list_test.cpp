// The state-list definition type and the attach step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/fx/fx_def_fixture.h"
#include "tests/title/engine/refuse_nth_call.h"
#include "title/engine/core/stream/stream_names.h"

using namespace fx_test;
using namespace eng_fx;
using stream_test::append;
using stream_test::Bytes;
using stream_test::words;

namespace {
uint32_t payload_size(GuestVa def) { return call_guest(gva::EngFxStateListStreamGetSize, {def}); }
}  // namespace

TEST_F(FxTest, AttachRegistersModuleTypeAndMaterialLink) {
    ASSERT_EQ(module_calls.size(), 1u);
    EXPECT_EQ(module_calls[0], (std::vector<uint32_t>{24, 0x12C, gva::EngFxModuleOpen, gva::EngFxModuleClose}));
    const uint32_t type[5] = {5, gva::EngFxStateListDestroy, gva::EngFxStateListStreamRead,
                              gva::EngFxStateListStreamWrite, gva::EngFxStateListStreamGetSize};
    // Type entries are 20 bytes, so type 5 sits 100 bytes into the table; the link rows below are
    // 16 bytes, which puts row 5 at 80.
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(load32(0x3BCA48 + 5 * 20 + 4 * i), type[i]);
    const uint32_t link[4] = {5, 299, kExtOffset, 0};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(load32(0x3F2F20 + 5 * 16 + 4 * i), link[i]);
    // The data begins right after a 48-byte header: 0x00123400 + 0x30.
    EXPECT_EQ(call_guest(gva::EngFxStateListGetData, {0x00123400}), 0x00123430u);

    // A refused module or link fails the attach; every step still runs.
    close_module();
    const struct {
        int32_t module, extension;
        uint32_t result;
    } cases[] = {{-1, kExtOffset, 0}, {static_cast<int32_t>(kPartOffset), -1, 0}};
    for (const auto& c : cases) {
        module_answer = c.module;
        extension_answer = c.extension;
        // Clearing the id first makes the check below prove that this attach wrote it, not an
        // earlier one.
        store32(0x3BCA48 + 5 * 20, 0);
        EXPECT_EQ(attach(), c.result);
        EXPECT_EQ(load32(0x3BCA48 + 5 * 20), 5u) << "the type is registered all the same";
    }
}

TEST_F(FxTest, StateListsOwnTheirRecordsAndMeasureTheirPayload) {
    guest::HostRoutine rt;
    allocations().clear();
    const GuestVa none = make_state_list("none");
    EXPECT_EQ(allocations(), (std::vector<uint32_t>{72}));
    EXPECT_EQ(load32(none + kDefType), 5u);
    EXPECT_EQ(load32(none + kSlCount), 0u);
    EXPECT_EQ(load32(none + kSlRecords), 0u);
    // With no records the payload is a 4-byte count and 12 bytes of settings; each record adds
    // 136, so three give 16 + 408 = 424.
    EXPECT_EQ(payload_size(none), 16u);
    const GuestVa three = make_state_list("three", 3);
    EXPECT_EQ(payload_size(three), 424u);
    EXPECT_EQ(allocations().back(), 3u * 136);
    EXPECT_EQ(guest::EngFxStateListSetRuntimeWord(three, 0x99), three + 48);
    EXPECT_EQ(load32(three + kSlRuntime), 0x99u);

    const uint32_t blocks = live_blocks();
    // A definition starts with two references, the dictionary's and the creator's, so both calls
    // are needed before its memory goes.
    guest::EngFxDictRemoveDef(rt, none);
    guest::EngFxDefRelease(rt, none);
    EXPECT_EQ(live_blocks(), blocks - 1) << "only the 72-byte block";
    guest::EngFxDictRemoveDef(rt, three);
    guest::EngFxDefRelease(rt, three);
    EXPECT_EQ(live_blocks(), blocks - 3);
}

TEST_F(FxTest, CreationOutOfMemoryLeavesNoDefinitionBehind) {
    guest::HostRoutine rt;
    const GuestVa dict = guest::EngFxDictGetCurrent();
    // The first allocation is the 72-byte block and the second the record array, so failing each
    // in turn covers a half-built definition.
    for (unsigned nth : {1u, 2u}) {
        fail_allocation(nth);
        EXPECT_EQ(guest::EngFxStateListCreate(rt, 2), 0u) << nth;
        EXPECT_TRUE(names_in(dict).empty()) << nth;
        EXPECT_EQ(take_error(), (engine_test::EngError{0, 0x80000013})) << nth;
    }
    allocations().clear();
    // The 32-bit product would be 0xFFFFFF78; the count is refused before anything is allocated.
    EXPECT_EQ(guest::EngFxStateListCreate(rt, 0x7FFFFFFF), 0u) << "136 n wraps";
    EXPECT_TRUE(allocations().empty());
}

TEST_F(FxTest, AStateListRoundTripsWithoutItsRuntimeWord) {
    guest::HostRoutine rt;
    const GuestVa def = make_state_list("rt", 2);
    store32(def + kSlSettingPair, 0x11111111);
    store32(def + kSlSettingPair + 4, 0x22222222);
    store32(def + kSlSetting, 0x33333333);
    // The runtime word lives in memory only: the payload size has no room for it, and a list read
    // back starts with zero there.
    guest::EngFxStateListSetRuntimeWord(def, 0x44444444);
    const GuestVa out = open_write();
    EXPECT_EQ(call_guest(gva::EngFxStateListStreamWrite, {def, out}), def);
    const Bytes payload = close_written(out);
    ASSERT_EQ(payload.size(), payload_size(def));

    const GuestVa in = open_read(payload);
    const GuestVa back = call_guest(gva::EngFxStateListStreamRead, {in, static_cast<uint32_t>(payload.size())});
    call_guest(gva::EngStreamClose, {in, 0});
    ASSERT_NE(back, 0u);
    EXPECT_EQ(load32(back + kSlCount), 2u);
    EXPECT_EQ(guest_bytes(load32(back + kSlRecords), 272), guest_bytes(load32(def + kSlRecords), 272));
    EXPECT_EQ(guest_bytes(back + kSlSettingPair, 12), guest_bytes(def + kSlSettingPair, 12));
    EXPECT_EQ(load32(back + kSlRuntime), 0u);
    EXPECT_EQ(def_refs(back), 2);
    for (GuestVa d : {def, back}) {
        guest::EngFxDictRemoveDef(rt, d);
        guest::EngFxDefRelease(rt, d);
    }
}

TEST_F(FxTest, StateListReadsAndWritesFailWithoutLeavingAnythingBehind) {
    guest::HostRoutine rt;
    // 4 + 272 + 12 = 288 bytes, which is also 424 - 136, the complete payload of a two-record
    // list.
    Bytes two = words({2});
    append(two, Bytes(272, 9));
    append(two, words({1, 2, 3}));
    // Each case breaks at a different point. A length of 152 has room for one record while the
    // count says two. A count of 0x7FFFFFFF wraps to a payload size of 0xFFFFFF88, which is below
    // the given length, so comparing the wrapped size alone would let it through. The 200-byte
    // stream ends 60 bytes into the second record.
    const struct {
        const char* what;
        Bytes bytes;
        uint32_t length;
    } cases[] = {
        {"short count", Bytes{1, 0}, 16},
        {"count past the payload", two, 16 + 136},
        {"count whose size wraps", words({0x7FFFFFFF, 0, 0, 0}), 0xFFFFFFFF},
        {"short record", Bytes(two.begin(), two.begin() + 200), 424 - 136},
        {"short settings", Bytes(two.begin(), two.end() - 2), 424 - 136},
    };
    for (const auto& c : cases) {
        allocations().clear();
        const uint32_t blocks = live_blocks();
        const GuestVa in = open_read(c.bytes);
        const uint32_t streams = live_blocks();
        EXPECT_EQ(call_guest(gva::EngFxStateListStreamRead, {in, c.length}), 0u) << c.what;
        call_guest(gva::EngStreamClose, {in, 0});
        EXPECT_EQ(live_blocks(), blocks) << c.what;
        EXPECT_TRUE(names_in(guest::EngFxDictGetCurrent()).empty()) << c.what;
        // The first three cases must fail before the definition is allocated, leaving the stream's
        // own blocks as the only allocations; the last two fail later and have to free what they
        // built.
        if (c.length < 424 - 136 || c.length == 0xFFFFFFFF) {
            EXPECT_EQ(allocations().size(), streams - blocks) << c.what;
        }
        take_error();
    }

    const GuestVa def = make_state_list("w", 2);
    // Refusing each of the first four stream writes in turn shows that a failure at any of them
    // reaches the caller as 0.
    for (unsigned nth = 1; nth <= 4; ++nth) {
        RefuseNthCall refuse(gva::EngStreamWrite, nth);
        const GuestVa out = open_write();
        EXPECT_EQ(call_guest(gva::EngFxStateListStreamWrite, {def, out}), 0u) << nth;
        close_written(out);
    }
    take_error();
    guest::EngFxDictRemoveDef(rt, def);
    guest::EngFxDefRelease(rt, def);
}

TEST_F(FxTest, MaterialsNamingOneListShareItOnlyWhileADictionaryIsCurrent) {
    guest::HostRoutine rt;
    const GuestVa def = make_state_list("shared", 1);
    // The file written here is what the later reads load once the definition can no longer be
    // found in a dictionary.
    EXPECT_NE(guest::EngFxDefSave(rt, def), 0u);
    guest::EngFxDefRelease(rt, def);  // the current dictionary holds it
    // The shift binds before the or, so the second word is 0x10005, with the type id 5 in its low
    // half.
    Bytes payload = words({0x32000, 5 | 1 << 16});
    append(payload, string_chunk("shared"));

    auto read = [&](unsigned n) {
        const GuestVa m = make_material(n);
        const GuestVa in = open_read(payload);
        EXPECT_EQ(call_guest(gva::EngFxMatExtStreamRead, {in, static_cast<uint32_t>(payload.size()), m, kExtOffset, 4}),
                  in);
        call_guest(gva::EngStreamClose, {in, 0});
        return guest::EngFxBindingGetDef(binding_of(m));
    };
    EXPECT_EQ(read(0), def);
    EXPECT_EQ(read(1), def);
    // One reference for the dictionary and one for each of the two materials.
    EXPECT_EQ(def_refs(def), 3);

    // Held by no dictionary and with none current, each material loads its own copy from the file.
    guest::EngFxDictRemoveDef(rt, def);
    guest::EngFxDictSetCurrent(0);
    const GuestVa a = read(2), b = read(3);
    EXPECT_NE(a, def);
    EXPECT_NE(b, def);
    EXPECT_NE(a, b);
    // With no current dictionary the material holds the only reference.
    EXPECT_EQ(def_refs(a), 1);
    EXPECT_EQ(load32(a + kSlCount), 1u);
    EXPECT_EQ(def_refs(def), 2);
    for (unsigned n = 0; n < 4; ++n) call_guest(gva::EngFxMatExtDestruct, {material(n), kExtOffset, 4});
}
