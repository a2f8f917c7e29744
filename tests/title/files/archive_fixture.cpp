/*
 * Prepares the loader for archive tests and writes the archives they open. archive_directory and
 * write_archive both walk the entries in the given order with the same lead and gap, so the
 * offsets recorded in the directory match the data file. The remaining helpers place a name in
 * guest scratch memory and call one guest routine, or read the loader's pools directly.
 */
#include "tests/title/files/archive_fixture.h"

#include <filesystem>
#include <fstream>

#include "tests/support/guest_window.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
// Filler before the first entry and after each one. It keeps entry data off offset 0 and makes a
// read beyond an entry visible as '#'.
constexpr uint32_t kLead = 16, kGap = 3;
void put_u32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
// `base_word` holds the address of the pool, not the pool itself; bit 0 of the word at `in_use` in
// a record marks it taken.
uint32_t count_in_use(GuestVa base_word, uint32_t count, uint32_t size, uint32_t in_use) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) n += load32(load32(base_word) + i * size + in_use) & 1;
    return n;
}
}  // namespace

std::string archive_directory(const std::vector<ArchiveEntry>& entries) {
    std::string records, names;
    uint32_t offset = kLead;
    // Name offsets count from the start of the block, after the eight header bytes. With two
    // entries the names begin at 24.
    const uint32_t names_at = static_cast<uint32_t>(entries.size()) * kDirEntryBytes;
    for (const ArchiveEntry& e : entries) {
        put_u32(records, names_at + static_cast<uint32_t>(names.size()));
        put_u32(records, static_cast<uint32_t>(e.data.size()));
        put_u32(records, offset);
        names += e.name + '\0';
        offset += static_cast<uint32_t>(e.data.size()) + kGap;
    }
    std::string dir;
    put_u32(dir, static_cast<uint32_t>(entries.size()));
    put_u32(dir, static_cast<uint32_t>(records.size() + names.size()));
    return dir + records + names;
}

void ArchivesTest::SetUp() {
    // The base set-up comes first, since the guest calls and memory writes below build on it.
    LoaderReadsTest::SetUp();
    call_guest(gva::SizeLoaderPools, {0x1F});
    test_guest_clear(kArchiveList, 4);
    test_guest_clear(kOwnFuncs, kFuncTableBytes);
    call_guest(gva::FillFileFuncTable, {1, kOwnFuncs});
    put_text(kDirDelimiters, ".");
    put_text(kDirSuffix, ".dir");
    put_text(kDirMode, "r");
    put_text(kDataMode, "r");
    put_text(kEntrySizeMode, "r");
    put_text(kTraceSeparator, ":");
    put_text(kTraceSeparatorEntry, "/");
    std::filesystem::create_directories(host_path("d:\\"));
    marks.clear();
}

void ArchivesTest::write_directory(const std::string& name, const std::string& bytes) {
    // A name without a dot is used whole, as substr then takes everything. The temporary stream
    // closes at the end of the statement, so the bytes are on disk before the guest opens the
    // file.
    std::ofstream(host_path("d:\\" + name.substr(0, name.find('.')) + ".dir"), std::ios::binary) << bytes;
}

void ArchivesTest::write_data(const std::string& name, const std::string& bytes) {
    std::ofstream(host_path("d:\\" + name), std::ios::binary) << bytes;
}

void ArchivesTest::write_archive(const std::string& name, const std::vector<ArchiveEntry>& entries) {
    write_directory(name, archive_directory(entries));
    std::string data(kLead, '#');
    for (const ArchiveEntry& e : entries) data += e.data + std::string(kGap, '#');
    write_data(name, data);
}

GuestVa ArchivesTest::open_archive(const std::string& name) {
    put_text(kScratch + 0xE00, name);
    return call_guest(gva::OpenArchive, {kScratch + 0xE00});
}

GuestVa ArchivesTest::search(GuestVa record, const std::string& name) {
    put_text(kScratch + 0xD00, name);
    return call_guest(gva::SearchArchiveDirectory, {record, kScratch + 0xD00});
}

// The index is not checked; the caller keeps it below the entry count.
GuestVa ArchivesTest::entry_of(GuestVa record, uint32_t i) { return load32(record + kArcBlock) + i * kDirEntryBytes; }

uint32_t ArchivesTest::records_in_use() const { return count_in_use(kArchiveBase, kArchiveCount, kArchiveSize, 4); }
uint32_t ArchivesTest::streams_in_use() const { return count_in_use(kStreamBase, kStreamCount, kStreamSize, 0); }
