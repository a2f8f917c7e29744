// Pack files through the loader-backed file table: slots, the directory read, entries loaded on
// request and checked, the name fix-up, unloading and closing, and the refusals of bad packs.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/flow/title_files_fixture.h"
#include "title/files/loader_names.h"
#include "title/flow/file_names.h"

// Installs the loader's file functions into the guest's file table, which pack opens and reads
// then go through.
GUEST_EXTERN(InstallLoaderFileFuncs, 0x075090)

using namespace titlefiles;

namespace {
// Guest address handed to PackLoadEntry for the entry's size. Tests that look at it rely on
// kUntouched being there beforehand, so a size left unwritten can be told from one that was
// written.
constexpr GuestVa kSizeOut = 0x00470000;
constexpr uint32_t kUntouched = 0xAAAA5555u;

class PackSlotsTest : public TitleFilesTest {
protected:
    // The base set-up runs first, then the file functions are installed. A failed install ends the
    // set-up here, since no pack could be read through the table without them.
    void SetUp() override {
        TitleFilesTest::SetUp();
        ASSERT_EQ(call_guest(gva::InstallLoaderFileFuncs, {}), 1u);
    }
    uint32_t open(const std::string& name) { return call_guest(gva::PackOpenSlot, {text(name)}); }
    // Resets the size word before the call, so what kSizeOut holds afterwards belongs to this load
    // alone. The answer is the guest address of the payload, or 0 when the entry is refused.
    GuestVa load(uint32_t slot, const std::string& name) {
        store32(kSizeOut, kUntouched);
        return call_guest(gva::PackLoadEntry, {slot, text(name), kSizeOut});
    }
    // Slot numbers start at 1 but are multiplied as they stand, so slot 1 lies one whole record
    // past kPackSlots.
    static GuestVa slot_record(uint32_t slot) { return kPackSlots + slot * kPackSlotBytes; }
    bool slot_clear(uint32_t slot) {
        return bytes_at(slot_record(slot), kPackSlotBytes) == std::vector<uint8_t>(kPackSlotBytes, 0);
    }
};

TEST_F(PackSlotsTest, EntriesLoadThroughTheFileTableAndUnload) {
    const std::vector<PackEntrySpec> entries = {
        {"kit.dds", pattern(100, 1)}, {"grass.lo", pattern(5000, 2), 3}, {"crowd.bin", pattern(33, 3), 15}};
    write_file("kits.pak", pack_bytes(entries));
    const uint32_t a = open("kits"), b = open("kits");
    ASSERT_EQ(a, 1u);
    ASSERT_EQ(b, 2u) << "the same pack twice takes two slots";
    // Both slots name the same pack, yet each keeps its own file open. Closing one must not take
    // the file from the other.
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(load32(slot_record(a) + kSlotRecord + kPackCount), 3u);

    // Rule 1 turns ".tga" into ".dds"; rule 2 then cuts "grass_hi.dds" at "_" and adds ".lo".
    const GuestVa kit = load(a, "kit.tga");
    ASSERT_NE(kit, 0u);
    EXPECT_EQ(load32(kSizeOut), 100u);
    EXPECT_EQ(bytes_at(kit, 100), entries[0].payload);
    const GuestVa grass = load(a, "grass_hi.tga");
    ASSERT_NE(grass, 0u);
    EXPECT_EQ(load32(kSizeOut), 5000u) << "stored length less padding";
    EXPECT_EQ(bytes_at(grass, 5000), entries[1].payload);
    // This name already ends in ".dds", so upper case is the only thing that separates it from the
    // stored "kit.dds".
    EXPECT_EQ(load(a, "KIT.dds"), 0u) << "names compare case-sensitively";
    EXPECT_EQ(load32(kSizeOut), kUntouched);

    // The repeated load returns the same address and leaves the size word alone. A caller that
    // needs the length must keep it from the first load.
    EXPECT_EQ(load(a, "kit.dds"), kit) << "a loaded entry is answered again";
    EXPECT_EQ(load32(kSizeOut), kUntouched);
    // Loaded data belongs to the slot: b gets its own block although a already holds the same
    // entry of the same file.
    const GuestVa kit_b = load(b, "kit.dds");
    EXPECT_NE(kit_b, 0u);
    EXPECT_NE(kit_b, kit);

    // The two ways to unload: by data address and by name. The name goes through the same fix-up
    // as a load, so "grass_hi.tga" frees the block of "grass.lo".
    call_guest_v(gva::PackUnloadData, {a, kit});
    call_guest_v(gva::PackUnloadEntry, {a, text("grass_hi.tga")});
    EXPECT_EQ(live.count(kit) + live.count(grass), 0u);
    // The inner load32 follows the slot's pointer to the per-entry data words. The first of them
    // belongs to kit.dds, entry 0, and must be zero again so that the next load does not answer a
    // freed block.
    EXPECT_EQ(load32(load32(slot_record(a) + kSlotRecord + kPackData)), 0u);
    EXPECT_NE(load(a, "kit.dds"), 0u) << "an unloaded entry loads again";

    // Both slots still hold a loaded kit.dds here, so closing has to free entry data as well as
    // the directory, and close the files. The empty live and files sets below depend on that.
    EXPECT_EQ(call_guest(gva::PackCloseSlot, {a}), 1u);
    EXPECT_EQ(call_guest(gva::PackCloseSlot, {b}), 1u);
    EXPECT_TRUE(slot_clear(a) && slot_clear(b));
    EXPECT_TRUE(live.empty());
    EXPECT_TRUE(files.empty());
}

// Each row: a pack of two entries and the entry asked for twice; what the loads answer.
TEST_F(PackSlotsTest, EntryCases) {
    struct Row {
        const char* what;
        std::vector<PackEntrySpec> entries;
        const char* name;
        int payload;  // index of the entry whose payload is answered, -1 for none
    };
    const std::vector<uint8_t> none;
    const Row rows[] = {
        {"duplicate names yield the first", {{"x.bin", pattern(8, 1)}, {"x.bin", pattern(9, 2)}}, "x.bin", 0},
        {"a bad checksum is refused", {{"x.bin", pattern(8, 1), 0, true}, {"y.bin", pattern(9, 2)}}, "x.bin", -1},
        {"a bad checksum later in the pack", {{"x.bin", pattern(8, 1)}, {"y.bin", pattern(9, 2), 4, true}}, "y.bin", -1},
        {"an empty payload is not read", {{"x.bin", none, 6}, {"y.bin", pattern(9, 2)}}, "x.bin", 0},
        {"an empty payload with a bad checksum", {{"x.bin", none, 0, true}, {"y.bin", none}}, "x.bin", -1},
        {"an unknown name", {{"x.bin", pattern(8, 1)}, {"y.bin", pattern(9, 2)}}, "z.bin", -1},
    };
    // The rows share the file name p.pak, so the slot is closed at the end of a row before the
    // next one rewrites the pack.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        write_file("p.pak", pack_bytes(r.entries));
        const uint32_t slot = open("p");
        ASSERT_NE(slot, 0u);
        // Taken after the open, so it holds the slot's own blocks. A refused load has to return to
        // exactly this set.
        const auto blocks = live;
        // The second attempt shows that a refused entry is not remembered as loaded, and that a
        // good one is answered again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const unsigned reads = log.count(gva::LoaderRead);
            const GuestVa got = load(slot, r.name);
            if (r.payload < 0) {
                EXPECT_EQ(got, 0u);
                EXPECT_EQ(live, blocks) << "nothing of a refused entry stays allocated";
            } else {
                ASSERT_NE(got, 0u);
                const std::vector<uint8_t>& p = r.entries[r.payload].payload;
                EXPECT_EQ(bytes_at(got, static_cast<uint32_t>(p.size())), p);
                // An empty payload still gets a non-zero address, which tells it apart from a
                // refusal, and the count of loader reads stays where it was before the load.
                if (p.empty()) {
                    EXPECT_EQ(log.count(gva::LoaderRead), reads);
                }
            }
        }
        EXPECT_EQ(call_guest(gva::PackCloseSlot, {slot}), 1u);
        EXPECT_TRUE(live.empty());
    }
}

// Slots 1 to 19 are usable. With all of them taken, an open must fail before it requests a file.
TEST_F(PackSlotsTest, NineteenSlotsAndTheInvalidNumbers) {
    write_file("p.pak", pack_bytes({{"x.bin", pattern(4)}}));
    for (uint32_t i = 1; i <= 19; ++i) ASSERT_EQ(open("p"), i);
    const unsigned before = requests;
    EXPECT_EQ(open("p"), 0u);
    EXPECT_EQ(requests, before) << "no file is opened without a slot";

    // The numbers just outside the range at both ends, plus 0xFFFFFFFF, which is -1 when taken as
    // signed and would pass a signed check against the upper end alone.
    for (const uint32_t s : {0xFFFFFFFFu, 0u, 20u}) {
        EXPECT_EQ(call_guest(gva::PackSlotValid, {s}), 0u);
        EXPECT_EQ(call_guest(gva::PackCloseSlot, {s}), 0u);
        store32(kSizeOut, kUntouched);
        EXPECT_EQ(call_guest(gva::PackLoadEntry, {s, text("x.bin"), kSizeOut}), 0u);
    }
    EXPECT_EQ(call_guest(gva::PackSlotValid, {19}), 1u);
    // Closing slot 5 leaves it as the one free slot, so the next open must find the gap instead of
    // failing because slot 19 is taken.
    EXPECT_EQ(call_guest(gva::PackCloseSlot, {5}), 1u);
    EXPECT_EQ(call_guest(gva::PackCloseSlot, {5}), 0u) << "a free slot";
    EXPECT_EQ(open("p"), 5u);
    EXPECT_EQ(files.size(), 19u);
}

// Packs that do not open leave no slot taken, no file open and nothing allocated.
TEST_F(PackSlotsTest, PacksThatDoNotOpen) {
    // The cut leaves the 4-byte count, one whole directory entry of 352 bytes and 100 bytes of the
    // second, so the count promises more directory than the file holds.
    std::vector<uint8_t> truncated = pack_bytes({{"x.bin", pattern(4)}, {"y.bin", pattern(4)}});
    truncated.resize(4 + 352 + 100);
    std::vector<uint8_t> huge_count = pack_bytes({{"x.bin", pattern(4)}});
    // The count is little-endian, so byte 3 is its top byte. At 352 bytes an entry, 16777217
    // entries need 5905580384 bytes, which would wrap to 1610613088 in 32 bits and pass for a
    // smaller directory.
    huge_count[3] = 0x01;  // 0x01000001 entries: the directory would not fit 32 bits
    // Two bytes, less than the 4-byte count itself.
    std::vector<uint8_t> short_count = {1, 0};
    const std::pair<const char*, std::vector<uint8_t>> packs[] = {
        {"truncated", truncated}, {"huge", huge_count}, {"short", short_count}};
    for (const auto& [name, bytes] : packs) {
        SCOPED_TRACE(name);
        write_file(std::string(name) + ".pak", bytes);
        EXPECT_EQ(open(name), 0u);
        // The slot taken for a failed open must be cleared again. Slot 1 is the one to look at
        // because no pack in this test stays open.
        EXPECT_TRUE(slot_clear(1));
        EXPECT_TRUE(live.empty());
        EXPECT_TRUE(files.empty());
    }
    EXPECT_EQ(open("missing"), 0u);
    EXPECT_TRUE(slot_clear(1));
}

// Names that could outgrow the routines' buffers, and a null name, are refused before any work.
TEST_F(PackSlotsTest, NamesThatDoNotFitTheirBuffersAreRefused) {
    write_file("p.pak", pack_bytes({{"x.bin", pattern(4)}}));
    // Covers both refusals below: neither the null name nor the 260-character one may get as far
    // as a file request.
    const unsigned before = requests;
    EXPECT_EQ(call_guest(gva::PackOpenSlot, {0}), 0u);
    EXPECT_EQ(open(std::string(260, 'n')), 0u);
    EXPECT_EQ(requests, before);
    EXPECT_TRUE(slot_clear(1));

    const uint32_t slot = open("p");
    ASSERT_EQ(slot, 1u);
    // 252 characters, ".dds", ".lo" and the terminator make 260; one more does not fit.
    EXPECT_EQ(load(slot, std::string(253, 'n')), 0u);
    EXPECT_EQ(load(slot, std::string(252, 'n')), 0u) << "fits, but is not in the pack";
    EXPECT_EQ(call_guest(gva::PackLoadEntry, {slot, 0, kSizeOut}), 0u);
    EXPECT_EQ(call_guest(gva::PackLoadEntry, {slot, text("x.bin"), 0}), 0u);
}

TEST_F(PackSlotsTest, ChecksumIsTheInvertedByteSum) {
    // The size word's address serves as a plain buffer here. Bytes add up unsigned: 1 + 2 + 255 is
    // 0x102, inverted 0xFFFFFEFD, whereas a signed 0xFF would give a sum of 2. With length 0 the
    // sum is 0 and its inverse is all ones.
    put_text(kSizeOut, "\x01\x02\xFF");
    EXPECT_EQ(call_guest(gva::PackChecksum, {kSizeOut, 0}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::PackChecksum, {kSizeOut, 3}), ~0x102u);
}
}  // namespace
