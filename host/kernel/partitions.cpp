#include "host/kernel/partitions.h"

#include <cerrno>
#include <cstring>

#include "host/platform/files.h"
#include "host/platform/log.h"
#include "host/platform/process_limits.h"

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

// An image that could not be written or grown is left as it is and the boot goes on: only a
// title that opens the raw partitions reads them. The line names the file and what stopped it
// (a full disk, the user's file-size limit), so a run under a limit never ends or goes on
// without a word.
void refused(const platform::RootedPath& image, uint64_t size, uint32_t error, int e) {
    const std::string cause = error == platform::kFileErrDiskFull ? platform::error_cause(e)
                              : error == platform::kFileErrAccessDenied
                                  ? "access denied (its mode, or something other than a file in its place)"
                                  : "error " + std::to_string(error) + " (" + platform::error_cause(e) + ")";
    LOG_WARN(kernel, "[PATH] the partition image %s could not grow to %llu bytes: %s; it stays as it was",
             image.full().c_str(), static_cast<unsigned long long>(size), cause.c_str());
}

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
    uint32_t error = 0;
    const platform::RootedPath table_file{save_root, "Partition0.img"};
    if (!platform::file_write_at_path(table_file, kPartitionTableOffset, table, sizeof table, &error))
        refused(table_file, kPartitionTableOffset + kPartitionTableSize, error, errno);
    for (int n = 1; n <= 5; ++n) {
        const platform::RootedPath image{save_root, "Partition" + std::to_string(n) + ".img"};
        if (!platform::file_grow_to(image, partition_image_size(n), &error))
            refused(image, partition_image_size(n), error, errno);
    }
}
