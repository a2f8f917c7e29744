// Packs loaded whole and parsed in memory: lookups by each reader's rule, payloads in place in
// the loaded buffer, and packs refused whole, with nothing left allocated, lent or open.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/title/flow/title_files_fixture.h"
#include "title/flow/file_names.h"

using namespace titlefiles;

namespace {
constexpr GuestVa kOut = 0x00470000;
// Fills the output words before a lookup, so a miss that writes to them is noticed.
constexpr uint32_t kUntouched = 0xAAAA5555u;

class PackMemoryTest : public TitleFilesTest {
protected:
    void SetUp() override {
        TitleFilesTest::SetUp();
        give_state_b_block();
    }
    GuestVa load_pack(const std::string& name) {
        // Starts at 1, so a task that never ran is not mistaken for a refused pack, which returns
        // 0.
        GuestVa pack = 1;
        run_task([&] { pack = task_call(gva::PackLoadInMemory, {text(name)}); });
        return pack;
    }
    // Covers the three things a load can hold: heap blocks, the lent state block and files. Call
    // it only after the pack has been freed or refused.
    void check_nothing_left() {
        EXPECT_TRUE(live.empty());
        EXPECT_EQ(load32(kStateBWord0), 0u);
        EXPECT_TRUE(files.empty());
    }
};

TEST_F(PackMemoryTest, APackLoadsWholeAndAnswersLookupsByEachRule) {
    // The two kit.dds entries test which duplicate wins, the empty one tests a hit of length 0,
    // and the third value is padding after the payload.
    const std::vector<PackEntrySpec> entries = {
        {"kit.dds", pattern(100, 1), 4}, {"Grass.lo", pattern(40, 2)}, {"kit.dds", pattern(9, 3)}, {"empty", {}, 12}};
    write_file("kits.pak", pack_bytes(entries, true));  // payload offsets all 0: never read here
    const GuestVa pack = load_pack("kits");
    ASSERT_NE(pack, 0u);
    EXPECT_EQ(load32(pack + kPackBuffer), kLentBlock);
    EXPECT_EQ(load32(pack + kPackCount), 4u);
    const GuestVa first = kLentBlock + 4 + 4 * kEntryBytes;
    const GuestVa data = load32(pack + kPackData);
    EXPECT_EQ(load32(data + 0), first);
    // Padding counts towards the next address: 100 + 4 gives 104, and 40 more bytes without
    // padding give 144.
    EXPECT_EQ(load32(data + 4), first + 104);
    EXPECT_EQ(load32(data + 8), first + 144);
    EXPECT_EQ(bytes_at(load32(pack + kPackDirectory) + kEntryBytes + kEntryName, 9), bytes_at(kLentBlock + 4 + kEntryBytes + kEntryName, 9));

    struct Find {
        const char* name;
        int entry;  // -1: not found
    };
    // This lookup ignores case and the extension, and grass_hi.tga reaches Grass.lo. Of two equal
    // names the first entry wins.
    const Find finds[] = {{"KIT.tga", 0}, {"kit.dds", 0}, {"grass_hi.tga", 1}, {"GRASS.LO", 1}, {"EMPTY", 3}, {"none", -1}};
    for (const Find& f : finds) {
        SCOPED_TRACE(f.name);
        store32(kOut, kUntouched);
        store32(kOut + 4, kUntouched);
        EXPECT_EQ(call_guest(gva::PackFindEntry, {pack, text(f.name), kOut}), f.entry >= 0 ? 1u : 0u);
        EXPECT_EQ(load32(kOut), f.entry >= 0 ? load32(data + 4 * f.entry) : kUntouched);
        // The size excludes padding. The empty entry is still a hit, returning 1 with a size of 0,
        // so callers must test the result and not the size.
        EXPECT_EQ(load32(kOut + 4), f.entry >= 0 ? entries[f.entry].payload.size() : kUntouched);
    }
    // This lookup needs the exact name, case and extension included. It returns the payload
    // address itself, or 0, and writes only the size.
    const Find gets[] = {{"Grass.lo", 1}, {"grass.lo", -1}, {"kit.tga", -1}, {"kit.dds", 0}};
    for (const Find& g : gets) {
        SCOPED_TRACE(g.name);
        store32(kOut, kUntouched);
        EXPECT_EQ(call_guest(gva::PackGetEntry, {pack, text(g.name), kOut}), g.entry >= 0 ? load32(data + 4 * g.entry) : 0u);
        EXPECT_EQ(load32(kOut), g.entry >= 0 ? entries[g.entry].payload.size() : kUntouched);
    }
    EXPECT_EQ(call_guest(gva::PackFindEntry, {0, text("kit.dds"), kOut}), 0u);
    EXPECT_EQ(call_guest(gva::PackGetEntry, {pack, 0, kOut}), 0u);

    EXPECT_EQ(load32(kStateBWord0), 1u) << "the pack keeps the block lent";
    EXPECT_EQ(call_guest(gva::PackFree, {pack}), 1u);
    EXPECT_EQ(state_b_resets, 1u);
    check_nothing_left();
    EXPECT_EQ(call_guest(gva::PackFree, {0}), 1u);
}

TEST_F(PackMemoryTest, APackTooBigForTheBlockLivesInAHeapBlock) {
    // Marks the state block as already lent, so the load has to take its buffer from the heap.
    store32(kStateBWord0, 1);
    write_file("p.pak", pack_bytes({{"x", pattern(10)}}));
    const GuestVa pack = load_pack("p");
    ASSERT_NE(pack, 0u);
    EXPECT_EQ(live.count(load32(pack + kPackBuffer)), 1u);
    EXPECT_EQ(call_guest(gva::PackFree, {pack}), 1u);
    // The test set this word itself and freeing a heap-backed pack does not clear it, so it is
    // reset before the check.
    store32(kStateBWord0, 0);
    check_nothing_left();
}

// Packs refused whole: a bad checksum in the last entry, and counts or lengths that run past
// the loaded file (checked before the parse walks them).
TEST_F(PackMemoryTest, BadPacksAreRefusedWhole) {
    auto put32 = [](std::vector<uint8_t>& v, size_t at, uint32_t x) { std::memcpy(v.data() + at, &x, 4); };
    const std::vector<PackEntrySpec> good = {{"a", pattern(30, 1), 2}, {"b", pattern(20, 2)}};
    std::vector<uint8_t> bad_last = pack_bytes({{"a", pattern(30, 1)}, {"b", pattern(20, 2), 0, true}});
    std::vector<uint8_t> count_past_end = pack_bytes(good);
    // Three directory entries would need 4 + 3 * 352 = 1060 bytes, but the two entries with their
    // 52 payload bytes take only 760.
    put32(count_past_end, 0, 3);
    std::vector<uint8_t> payload_past_end = pack_bytes(good);
    // Raises the last entry's length from 20 to 21, a single byte past the end.
    put32(payload_past_end, 4 + kEntryBytes + 4, 21);
    std::vector<uint8_t> padding_over_length = pack_bytes(good);
    // The first entry stores 30 + 2 = 32 bytes, so a padding of 33 would take its size below zero,
    // which wraps to a huge unsigned number.
    put32(padding_over_length, 4 + 8, 33);
    std::vector<uint8_t> huge_count = pack_bytes(good);
    // The product is 4294967776, which wraps to 480. A 32-bit size check would accept that as
    // fitting in the file.
    put32(huge_count, 0, 0x00BA2E8Du);  // 352 x count passes 32 bits
    std::vector<uint8_t> short_file = {2, 0};
    const std::pair<const char*, std::vector<uint8_t>> packs[] = {
        {"bad checksum in the last entry", bad_last}, {"count past the end", count_past_end},
        {"payload past the end", payload_past_end},   {"padding over the stored length", padding_over_length},
        {"huge count", huge_count},                   {"shorter than a count", short_file},
        {"empty file", {}}};
    for (const auto& [what, bytes] : packs) {
        SCOPED_TRACE(what);
        write_file("p.pak", bytes);
        EXPECT_EQ(load_pack("p"), 0u);
        // Checked after each refusal, so a leak is reported under the pack that caused it.
        check_nothing_left();
    }
    // Shows that the refusals come from the patched words and not from the base pack.
    write_file("p.pak", pack_bytes(good));
    const GuestVa pack = load_pack("p");
    EXPECT_NE(pack, 0u) << "the untouched pack loads";
    call_guest(gva::PackFree, {pack});
}

TEST_F(PackMemoryTest, NamesThatDoNotFitAreRefused) {
    write_file("p.pak", pack_bytes({{"x", pattern(10)}}));
    EXPECT_EQ(load_pack(std::string(256, 'n')), 0u);
    EXPECT_EQ(call_guest(gva::PackLoadInMemory, {0}), 0u);
    // Both names are turned down before any file request is made.
    EXPECT_EQ(requests, 0u);
    const GuestVa pack = load_pack("p");
    ASSERT_NE(pack, 0u);
    // 121 characters, ".dds", ".lo" and the terminator make 129.
    EXPECT_EQ(call_guest(gva::PackFindEntry, {pack, text(std::string(121, 'x')), kOut}), 0u);
    call_guest(gva::PackFree, {pack});
}
}  // namespace
