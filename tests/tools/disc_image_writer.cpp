/*
 * Builds an XDVDFS volume in separate passes and then lets tests damage it in place.
 * write_disc_image first turns the paths into a map of folders and assigns sectors to directories
 * and files, since a parent's records hold the sectors and sizes of its children; only then does
 * it write the descriptor, the directory extents and the data. Sectors count from the partition,
 * while the offsets in the returned DiscLayout count from the start of the image. The patch
 * functions reopen the file at such offsets and leave the layout itself unchanged.
 */
#include "tests/tools/disc_image_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace disc_writer {
namespace {

constexpr uint64_t kSector = 2048;
constexpr uint64_t kDescriptor = 0x10000;

struct Child {
    std::string name;
    bool is_dir;
    std::string path;  // full path of the file or folder
    int file = -1;     // index into DiscImage::files
};

// record_at, left and right use the same index as children, so the sort has to come before place
// fills them. An empty folder keeps size 0 and sector 0.
struct Dir {
    std::vector<Child> children;
    uint32_t size = 0;
    uint32_t sector = 0;
    std::vector<uint64_t> record_at;  // offset of each child's record within the extent
    std::vector<int> left, right;     // child indices in the tree, -1 none
};

std::string upper(const std::string& s) {
    std::string u = s;
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// The 14 fixed bytes and the name are rounded up to a multiple of 4, because child links count
// 4-byte units: a 5-letter name needs 19 bytes and gets 20.
uint64_t record_size(const Child& c) { return (14 + c.name.size() + 3) & ~uint64_t{3}; }

// Lays out children[lo, hi) as a balanced tree in preorder from *next; returns the root index.
int place(Dir& d, int lo, int hi, uint64_t* next) {
    // An empty range is a missing child. With three children, index 1 lands at offset 0, then
    // index 0, then index 2, so the root is the extent's first record.
    if (lo >= hi) return -1;
    const int mid = (lo + hi) / 2;
    d.record_at[mid] = *next;
    *next += record_size(d.children[mid]);
    d.left[mid] = place(d, lo, mid, next);
    d.right[mid] = place(d, mid + 1, hi, next);
    return mid;
}

void put16(std::vector<uint8_t>& b, uint64_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
void put32(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

void pwrite_all(int fd, const void* data, size_t n, uint64_t at) {
    // A short write counts as a failure and is not continued. Zero bytes, as for an empty file,
    // write nothing.
    if (n && ::pwrite(fd, data, n, static_cast<off_t>(at)) != static_cast<ssize_t>(n))
        throw std::runtime_error("disc image write failed");
}

}  // namespace

DiscLayout write_disc_image(const std::string& file, const DiscImage& image) {
    std::map<std::string, Dir> dirs;
    dirs[""];
    auto add_path = [&](const std::string& path, int file_index) {
        std::string parent;
        size_t start = 0;
        while (true) {
            const size_t slash = path.find('/', start);
            const bool last = slash == std::string::npos;
            const std::string name = path.substr(start, last ? std::string::npos : slash - start);
            const std::string full = parent.empty() ? name : parent + "/" + name;
            Dir& d = dirs[parent];
            if (last) {
                // A file is added even when its path is already there, so duplicates get a record
                // each. An empty folder is skipped when some file's path has already made it.
                if (file_index >= 0 || std::none_of(d.children.begin(), d.children.end(),
                                                    [&](const Child& c) { return c.path == full; }))
                    d.children.push_back({name, file_index < 0, full, file_index});
                if (file_index < 0) dirs[full];
                return;
            }
            if (std::none_of(d.children.begin(), d.children.end(), [&](const Child& c) { return c.path == full; }))
                d.children.push_back({name, true, full, -1});
            dirs[full];
            parent = full;
            start = slash + 1;
        }
    };
    for (size_t i = 0; i < image.files.size(); ++i) add_path(image.files[i].path, static_cast<int>(i));
    for (const std::string& e : image.empty_dirs) add_path(e, -1);

    DiscLayout l;
    l.file = file;
    l.partition = image.partition;
    // The descriptor has sector 32 to itself, so the first directory extent starts at 33.
    uint32_t next_sector = static_cast<uint32_t>(kDescriptor / kSector) + 1;
    for (auto& [path, d] : dirs) {
        // The tree is ordered without regard to case, as names are looked up in this format. Equal
        // names keep the order in which they were given.
        std::stable_sort(d.children.begin(), d.children.end(),
                         [](const Child& a, const Child& b) { return upper(a.name) < upper(b.name); });
        d.record_at.assign(d.children.size(), 0);
        d.left.assign(d.children.size(), -1);
        d.right.assign(d.children.size(), -1);
        uint64_t bytes = 0;
        place(d, 0, static_cast<int>(d.children.size()), &bytes);
        // Extents are whole sectors: 20 bytes of records become 2048, while no records stay 0 and
        // take no sector.
        d.size = static_cast<uint32_t>((bytes + kSector - 1) / kSector * kSector);
        if (d.size) {
            d.sector = next_sector;
            next_sector += d.size / kSector;
        }
        l.dir_sector[path] = d.sector;
    }
    std::vector<uint32_t> file_sector(image.files.size());
    for (size_t i = 0; i < image.files.size(); ++i) {
        file_sector[i] = next_sector;
        next_sector += static_cast<uint32_t>((image.files[i].data.size() + kSector - 1) / kSector);
        // An empty file still uses up a sector, so its start differs from that of the next file.
        if (image.files[i].data.empty()) ++next_sector;
    }

    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + file);
    const uint64_t base = image.partition;
    std::vector<uint8_t> descriptor(28, 0);
    std::memcpy(descriptor.data(), "MICROSOFT*XBOX*MEDIA", 20);
    put32(descriptor, 20, dirs[""].sector);
    put32(descriptor, 24, dirs[""].size);
    pwrite_all(fd, descriptor.data(), descriptor.size(), base + kDescriptor);
    l.end = base + kDescriptor + kSector;

    for (auto& [path, d] : dirs) {
        if (!d.size) continue;
        // Padding between records and after the last one stays 0xFF, so a link read there is the
        // filler value 0xFFFF.
        std::vector<uint8_t> extent(d.size, 0xFF);
        const uint64_t at = base + uint64_t{d.sector} * kSector;
        for (size_t i = 0; i < d.children.size(); ++i) {
            const Child& c = d.children[i];
            const uint64_t r = d.record_at[i];
            // A child at byte 20 is stored as 5. 0 can stand for no child because offset 0 holds
            // the root of the tree, which is nobody's child.
            put16(extent, r, d.left[i] < 0 ? 0 : static_cast<uint16_t>(d.record_at[d.left[i]] / 4));
            put16(extent, r + 2, d.right[i] < 0 ? 0 : static_cast<uint16_t>(d.record_at[d.right[i]] / 4));
            if (c.is_dir) {
                put32(extent, r + 4, dirs[c.path].sector);
                put32(extent, r + 8, dirs[c.path].size);
                extent[r + 12] = 0x10;
                l.dir_sector[c.path] = dirs[c.path].sector;
            } else {
                put32(extent, r + 4, file_sector[c.file]);
                put32(extent, r + 8, static_cast<uint32_t>(image.files[c.file].data.size()));
                extent[r + 12] = 0x20;
                l.data[c.path] = base + uint64_t{file_sector[c.file]} * kSector;
            }
            extent[r + 13] = static_cast<uint8_t>(c.name.size());
            std::memcpy(extent.data() + r + 14, c.name.data(), c.name.size());
            // For a path recorded twice the later record replaces the earlier one in the map, so
            // the setters reach the one given last.
            l.entry[c.path] = at + r;
        }
        pwrite_all(fd, extent.data(), extent.size(), at);
        l.end = std::max(l.end, at + extent.size());
    }
    for (size_t i = 0; i < image.files.size(); ++i) {
        const uint64_t at = base + uint64_t{file_sector[i]} * kSector;
        pwrite_all(fd, image.files[i].data.data(), image.files[i].data.size(), at);
        // The image ends at the last data byte, not at a sector boundary: a final file of 100
        // bytes ends it 100 bytes into that file's sector.
        l.end = std::max(l.end, at + image.files[i].data.size());
    }
    // Sparse up to the last byte written: a partition far into the image costs no disk.
    if (::ftruncate(fd, static_cast<off_t>(l.end)) != 0) throw std::runtime_error("truncate failed");
    ::close(fd);
    return l;
}

void patch(const DiscLayout& l, uint64_t offset, const std::vector<uint8_t>& bytes) {
    const int fd = ::open(l.file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + l.file);
    pwrite_all(fd, bytes.data(), bytes.size(), offset);
    ::close(fd);
}

void patch_u16(const DiscLayout& l, uint64_t offset, uint16_t value) {
    patch(l, offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
}

void patch_u32(const DiscLayout& l, uint64_t offset, uint32_t value) {
    patch(l, offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                      static_cast<uint8_t>(value >> 24)});
}

void truncate_image(const DiscLayout& l, uint64_t size) {
    if (::truncate(l.file.c_str(), static_cast<off_t>(size)) != 0) throw std::runtime_error("truncate failed");
}

void break_magic(const DiscLayout& l) { patch(l, l.partition + kDescriptor, {'X'}); }

void set_root(const DiscLayout& l, uint32_t sector, uint32_t size) {
    patch_u32(l, l.partition + kDescriptor + 20, sector);
    patch_u32(l, l.partition + kDescriptor + 24, size);
}

// The setters rely on the record layout: left link at +0, right at +2, sector at +4, size at +8,
// name length at +13. A path that was not written makes at() throw std::out_of_range.
void set_left(const DiscLayout& l, const std::string& path, uint16_t value) { patch_u16(l, l.entry.at(path), value); }
void set_right(const DiscLayout& l, const std::string& path, uint16_t value) {
    patch_u16(l, l.entry.at(path) + 2, value);
}
void set_sector(const DiscLayout& l, const std::string& path, uint32_t sector) {
    patch_u32(l, l.entry.at(path) + 4, sector);
}
void set_size(const DiscLayout& l, const std::string& path, uint32_t size) {
    patch_u32(l, l.entry.at(path) + 8, size);
}
void set_name_length(const DiscLayout& l, const std::string& path, uint8_t length) {
    patch(l, l.entry.at(path) + 13, {length});
}

// Takes the start of the parent's extent from the entry's offset and divides by 4: a record 20
// bytes in gives 5, the value a link to it holds. A path without a slash belongs to the root,
// which is stored under the empty name.
uint16_t slot_of(const DiscLayout& l, const std::string& path) {
    const std::string parent = path.find('/') == std::string::npos ? "" : path.substr(0, path.find_last_of('/'));
    return static_cast<uint16_t>((l.entry.at(path) - l.partition - uint64_t{l.dir_sector.at(parent)} * kSector) / 4);
}

}  // namespace disc_writer
