#pragma once
// The console hard disk's partition table and its partition images in the save root:
// "Partition0.img" holds the table at byte 2048, "Partition1.img".."Partition5.img" are sparse
// images of the partitions' sizes.
#include <cstdint>
#include <string>

inline constexpr uint32_t kPartitionTableOffset = 2048;
inline constexpr uint32_t kPartitionTableSize = 512;

// The 512-byte table: magic "****PARTINFO****", then five in-use entries (X, Y, Z, C, E).
void build_partition_table(uint8_t out[kPartitionTableSize]);

// Bytes of image 1..5 (0 for another number).
uint64_t partition_image_size(int number);

// Writes the table into Partition0.img and creates or grows the five images. An existing
// image is never cut: it may hold the user's saves. A file that cannot be written or grown (a
// full disk, the file-size limit) is named in a warning with the cause and left as it is; the
// boot goes on (the files are only needed by a title that opens the raw partitions).
void partition_images_prepare(const std::string& save_root);
