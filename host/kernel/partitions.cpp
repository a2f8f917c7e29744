#include "host/kernel/partitions.h"

#include <cstring>

#include "host/platform/files.h"

namespace {

struct PartitionEntry {
    const char* name;
    uint32_t first_sector;
    uint32_t sector_count;
};

constexpr PartitionEntry kEntries[5] = {
    {"XBOX_PART_X", 1024, 1536000},    {"XBOX_PART_Y", 1537024, 1536000}, {"XBOX_PART_Z", 3073024, 1536000},
    {"XBOX_PART_C", 4609024, 1024000}, {"XBOX_PART_E", 5633024, 4609024},
};

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void build_partition_table(uint8_t out[kPartitionTableSize]) {
    std::memset(out, 0, kPartitionTableSize);
    std::memcpy(out, "****PARTINFO****", 16);
    for (int i = 0; i < 5; ++i) {
        uint8_t* e = out + 48 + 32 * i;
        std::memset(e, ' ', 16);
        std::memcpy(e, kEntries[i].name, std::strlen(kEntries[i].name));
        put32(e + 16, 0x80000000u);
        put32(e + 20, kEntries[i].first_sector);
        put32(e + 24, kEntries[i].sector_count);
    }
}

uint64_t partition_image_size(int number) {
    // Partition 1 is the E entry, 2 the C entry, 3..5 X, Y and Z.
    static constexpr int kEntryOf[6] = {-1, 4, 3, 0, 1, 2};
    if (number < 1 || number > 5) return 0;
    return static_cast<uint64_t>(kEntries[kEntryOf[number]].sector_count) * 512;
}

void partition_images_prepare(const std::string& save_root) {
    uint8_t table[kPartitionTableSize];
    build_partition_table(table);
    // Below the save root only, and only as regular files: a link there never sends the table
    // or the growth to a file elsewhere, and a pipe cannot hold the boot.
    platform::file_write_at_path({save_root, "Partition0.img"}, kPartitionTableOffset, table, sizeof table, nullptr);
    for (int n = 1; n <= 5; ++n)
        platform::file_grow_to({save_root, "Partition" + std::to_string(n) + ".img"}, partition_image_size(n), nullptr);
}
