#pragma once
// Fixture of the data-array tests: the stream fixture (memory table, string table, memory
// streams) with the three types' list offsets set, so that one object record carries a list at
// a different place for each type, and helpers that add and read arrays.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/title/engine/stream_fixture.h"
#include "title/engine/upper/dataarray/data_array_names.h"

namespace data_array_test {
// The object records and where each type keeps its list inside them.
inline constexpr GuestVa kObject = engine_test::kScratch + 0x1000, kOtherObject = engine_test::kScratch + 0x1100;
inline constexpr uint32_t kGeometryListAt = 0x20, kWorldSectorListAt = 0x40, kNodeListAt = 0x60;
inline constexpr GuestVa kNames = engine_test::kScratch + 0x2000;
}  // namespace data_array_test

class DataArrayTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        using namespace data_array_test;
        test_guest_clear(0x3B99B0, 0x30);
        test_guest_clear(0x3F2E50, 0x10);
        store32(eng_data_array::kGeometryOffset, kGeometryListAt);
        store32(eng_data_array::kWorldSectorOffset, kWorldSectorListAt);
        store32(eng_data_array::kNodeOffset, kNodeListAt);
        test_guest_clear(kObject, 0x200);
        next_name_ = kNames;
    }

    // The geometry list of an object.
    static GuestVa list(GuestVa object = data_array_test::kObject) {
        return object + data_array_test::kGeometryListAt;
    }
    static uint32_t slot_count(GuestVa object = data_array_test::kObject) { return load32(list(object)); }
    static GuestVa slots(GuestVa object = data_array_test::kObject) { return load32(list(object) + 4); }

    // A string of the test in guest memory (each call a fresh place).
    GuestVa text(const std::string& s) {
        const GuestVa at = next_name_;
        put_string(at, s);
        next_name_ += static_cast<GuestVa>(s.size() + 4) & ~3u;
        return at;
    }
    // EngGeometryAddDataArray; name "" stands for no name.
    int32_t add(const std::string& name, uint32_t format, uint32_t count, GuestVa object = data_array_test::kObject) {
        const GuestVa n = name.empty() ? 0 : text(name);
        return static_cast<int32_t>(call_guest(gva::EngGeometryAddDataArray, {object, n, format, count}));
    }
    static GuestVa get(uint32_t index, GuestVa object = data_array_test::kObject) {
        return call_guest(gva::EngGeometryGetDataArray, {object, index});
    }
    static void set(GuestVa array, uint32_t index, uint32_t word) {
        call_guest_v(gva::EngDataArraySetElement, {array, index, word});
    }
    static uint32_t element(GuestVa array, uint32_t index) {
        return call_guest(gva::EngDataArrayGetElement, {array, index});
    }
    static std::string name_of(GuestVa array) {
        const GuestVa n = load32(array);
        return n == 0 ? "<none>" : get_string(n);
    }
    void set_string(GuestVa array, uint32_t index, const std::string& s) {
        call_guest_v(gva::EngDataArraySetString, {array, index, text(s)});
    }
    static std::string string_at(GuestVa array, uint32_t index) {
        const GuestVa s = element(array, index);
        return s == 0 ? "<null>" : get_string(s);
    }

private:
    GuestVa next_name_ = 0;
};
