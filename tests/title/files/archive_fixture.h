#pragma once
// Fixture of the archive tests: the loader started with archive pools over LoaderReadsTest's
// folder, its own file-function table holding the plain routines, the title image's archive
// strings in place, and a writer of archives (a directory file and a data file).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/title/files/files_fixture.h"

struct ArchiveEntry {
    std::string name, data;
};

// The directory file of the entries in the given order: count, block size, the 12-byte entry
// records, then the names; data offsets as write_archive lays the data file out.
std::string archive_directory(const std::vector<ArchiveEntry>& entries);

class ArchivesTest : public LoaderReadsTest {
protected:
    void SetUp() override;
    // Writes the archive's directory file (the name cut at its first '.', with ".dir") and
    // its data file (the name itself), both on drive d. Data file: 16 filler bytes, then each
    // entry's data followed by 3 filler bytes.
    void write_archive(const std::string& name, const std::vector<ArchiveEntry>& entries);
    void write_directory(const std::string& name, const std::string& bytes);
    void write_data(const std::string& name, const std::string& bytes);
    // OpenArchive of the name: the record or 0.
    GuestVa open_archive(const std::string& name);
    // Search of a name in a record: the entry or 0.
    GuestVa search(GuestVa record, const std::string& name);
    // The entry record i of an open archive.
    static GuestVa entry_of(GuestVa record, uint32_t i);
    // How many archive records and streams are in use.
    uint32_t records_in_use() const;
    uint32_t streams_in_use() const;
};
