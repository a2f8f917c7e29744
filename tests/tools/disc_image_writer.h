#pragma once
// Writes small Xbox disc images (an XDVDFS volume at a chosen partition offset, in a sparse
// file) for the import tests, and corrupts their structures on request.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace disc_writer {

struct DiscFile {
    std::string path;  // "/"-separated; folders are made from the paths
    std::vector<uint8_t> data;
};

struct DiscImage {
    uint64_t partition = 0;               // where the game partition starts in the image
    std::vector<DiscFile> files;          // a path given twice is recorded twice
    std::vector<std::string> empty_dirs;  // folders recorded with an extent of size 0
};

// Where the writer put things, in absolute image offsets.
struct DiscLayout {
    std::string file;
    uint64_t partition = 0;
    std::map<std::string, uint64_t> entry;       // path -> its directory entry (files and folders)
    std::map<std::string, uint32_t> dir_sector;  // folder path ("" the root) -> first sector
    std::map<std::string, uint64_t> data;        // file path -> first byte of its data
    uint64_t end = 0;                            // the image's size
};

DiscLayout write_disc_image(const std::string& file, const DiscImage& image);

// Raw patches and the structure switches built on them.
void patch(const DiscLayout& l, uint64_t offset, const std::vector<uint8_t>& bytes);
void patch_u16(const DiscLayout& l, uint64_t offset, uint16_t value);
void patch_u32(const DiscLayout& l, uint64_t offset, uint32_t value);
void truncate_image(const DiscLayout& l, uint64_t size);

void break_magic(const DiscLayout& l);
void set_root(const DiscLayout& l, uint32_t sector, uint32_t size);
void set_left(const DiscLayout& l, const std::string& path, uint16_t value);   // 0xFFFF: filler
void set_right(const DiscLayout& l, const std::string& path, uint16_t value);
void set_sector(const DiscLayout& l, const std::string& path, uint32_t sector);
void set_size(const DiscLayout& l, const std::string& path, uint32_t size);
void set_name_length(const DiscLayout& l, const std::string& path, uint8_t length);
// The entry's offset within its directory extent, in 4-byte units (for child pointers).
uint16_t slot_of(const DiscLayout& l, const std::string& path);

}  // namespace disc_writer
