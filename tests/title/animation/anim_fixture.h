#pragma once
// Fixture of the animation tests: a plain guest window with a stack, the animation table, its
// header and the bank slots cleared, the title constants they read (the key-step version, the
// unit, the two rate terms, the bank's open mode), the counting test heap behind the title heap
// wrappers, the title's blocking file routines over a temporary folder, and a writer of ANI3
// blobs.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/scoped_fake.h"
#include "tests/support/temp_folder.h"
#include "tests/title/files/files_fixture.h"
#include "title/animation/anim_names.h"
#include "title/animation/anim_records.h"

namespace anim_test {
inline constexpr GuestVa kStackTop = 0x00300000;
inline constexpr GuestVa kText = 0x00310000;  // texts the tests pass, one after the other
inline constexpr GuestVa kBlob = 0x00500000;  // blobs handed to the parser directly
inline constexpr double kVersionLimit = 1.5;  // blobs of version 2 carry a key step, of 1 none
inline constexpr float kOne = 1.0f, kRateTermA = 6.0f, kRateTermB = 5.0f;

// One track of an ANI3 blob: the type byte, the parameter floats (written only for key types
// above 3 of a blob with a key step), the key bytes and, with bit 7 of the type, the extra block
// length and bytes.
struct Ani3Track {
    uint32_t part = 0;
    uint8_t type = 2;
    std::vector<float> params;
    std::vector<uint8_t> keys;
    int32_t extra_length = 0;
    std::vector<uint8_t> extra;
};
// A track of that type, key bytes and parameters; the same with bit 7 and an extra block of
// these bytes (its length word their count).
Ani3Track track(uint32_t part, uint8_t type, std::vector<uint8_t> keys = {}, std::vector<float> params = {});
Ani3Track with_extra(Ani3Track t, std::vector<uint8_t> extra);
struct Ani3Anim {
    std::string name;
    int32_t frames = 1;
    std::vector<Ani3Track> tracks;
};
// An ANI3 blob: version 2 (with the key step) unless told otherwise.
struct Ani3Writer {
    float version = 2.0f;
    int32_t key_step = 1000;
    std::vector<std::string> names;  // the bank's name list
    std::vector<Ani3Anim> anims;
    std::vector<uint8_t> bytes() const;
};
// Key bytes of the compressed tracks as the evaluation reads them (one full key, then one step
// record per frame step): the full key's floats, then the step bytes.
std::vector<uint8_t> key_area(const std::vector<float>& full_key, const std::vector<std::vector<uint8_t>>& steps,
                              unsigned record_bytes);
// Position keys of a type 2 track, three floats per frame.
std::vector<uint8_t> position_keys(const std::vector<float>& xyz);
}  // namespace anim_test

class AnimTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A text at a test address of its own; the address.
    GuestVa text(const std::string& s);
    // The routine at va called with args (stack and x87 stack checked); eax.
    uint32_t call(GuestVa va, std::initializer_list<uint32_t> args = {}) { return call_guest(va, args); }
    // A blob written at kBlob + offset (with its length as the loader's bound when `bounded`)
    // and parsed; the bank.
    GuestVa parse(const std::vector<uint8_t>& blob, bool bounded = true, uint32_t offset = 0);
    // AnimRegisterName after a reservation of the name's bytes.
    uint32_t add_name(const std::string& name);
    // The animations of the blob registered and loaded as a bank; their ids in order.
    std::vector<uint32_t> load_bank(const anim_test::Ani3Writer& w);
    // A file of the temporary folder with these bytes, named as the guest names it.
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes);
    // The records' slot and index.
    static int32_t record_slot(uint32_t id) { return load_s16(anim::kRecords + 8 * id + anim::kRecordSlot); }
    static int32_t record_index(uint32_t id) { return load_s16(anim::kRecords + 8 * id + anim::kRecordIndex); }
    // The blocks the heap holds now.
    size_t live_blocks() const { return heap->live.size(); }
    // From now on the k-th request to TitleAlloc or TitleRealloc (1 the next) is refused.
    void refuse_heap_request(unsigned k);

    std::unique_ptr<TestHeap> heap;
    std::vector<std::unique_ptr<ScopedFake>> fakes;
    // The file routines: open handles, and a cap on the bytes every read gives (-1: none).
    TempFolder folder{"anim_"};
    std::map<GuestVa, std::vector<uint8_t>> open_files;
    std::map<GuestVa, uint32_t> positions;
    int64_t read_cap = -1;
    unsigned opens = 0, closes = 0;
    std::vector<std::unique_ptr<ScopedFake>> refusals;

private:
    GuestVa next_text_ = anim_test::kText;
    int banks_ = 0;
};
