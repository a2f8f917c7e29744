/*
 * Checks the tables of routine addresses through which files are reached, one layout for plain
 * files and one for archive streams. A table is handled as 21 words, the kind first and the slots
 * after it, and is compared whole, so a slot changed by mistake also shows. The first test fills a
 * scratch table over different earlier contents, as the result depends on the kind already there.
 * The second switches the loader's own two tables on and off.
 */
#include <array>
#include <cstring>

#include "tests/support/guest_window.h"
#include "tests/title/files/files_fixture.h"
#include "title/files/loader_names.h"
#include "title/sound/sound_names.h"

using namespace loader;

namespace {
constexpr GuestVa kTable = kScratch + 0x800;
using Image = std::array<uint32_t, 21>;

// The routines of each slot +0 .. +80, by kind.
constexpr Image kPlainImage = {1,
                               gva::LoaderExists, gva::LoaderOpen, gva::LoaderClose, gva::LoaderRead, gva::LoaderSeek,
                               gva::LoaderTell, gva::LoaderReadLine, gva::LoaderAtEnd, gva::LoaderFileSize,
                               gva::QueueRead, gva::QueueSeek, gva::CancelRequest, gva::IsRequestDone,
                               gva::GetRequestBytes, gva::ReleaseRequest, gva::SndAlloc, gva::SndReallocTagged,
                               gva::SndFree, 0, 0};
// Differs from the plain image in the kind and in slots 2 to 6 and 9 to 11. Exists, read-line,
// at-end, the request calls and the memory routines are shared.
constexpr Image kStreamImage = {2,
                                gva::LoaderExists, gva::ArchiveStreamOpen, gva::ArchiveStreamClose,
                                gva::ArchiveStreamRead, gva::ArchiveStreamSeek, gva::ArchiveStreamTell,
                                gva::LoaderReadLine, gva::LoaderAtEnd, gva::ArchiveEntrySize,
                                gva::QueueArchiveStreamRead, gva::QueueArchiveStreamSeek, gva::CancelRequest,
                                gva::IsRequestDone, gva::GetRequestBytes, gva::ReleaseRequest, gva::SndAlloc,
                                gva::SndReallocTagged, gva::SndFree, 0, 0};

Image image_at(GuestVa table) {
    Image im{};
    for (uint32_t i = 0; i < im.size(); ++i) im[i] = load32(table + 4 * i);
    return im;
}
void put_image(GuestVa table, const Image& im) {
    for (uint32_t i = 0; i < im.size(); ++i) store32(table + 4 * i, im[i]);
}
// Takes the image by value, so the constants passed in stay as they are.
Image with_kind(Image im, uint32_t kind) {
    im[0] = kind;
    return im;
}

using FileFuncTablesTest = FilesTest;

TEST_F(FileFuncTablesTest, EachKindFillsItsSlots) {
    Image junk;
    // Each slot gets its own value, so one that was moved or overwritten can be told from one that
    // was kept.
    for (uint32_t i = 0; i < junk.size(); ++i) junk[i] = 0xA5A50000u + i;
    struct Row {
        const char* what;
        Image before;
        uint32_t kind;
        Image after;
    } rows[] = {
        {"kind 2 over zeros", Image{}, 2, kStreamImage},
        {"kind 2 over kind 2", kStreamImage, 2, kStreamImage},
        {"kind 2 over kind 1 keeps other slots", with_kind(junk, 1), 2,
         [&] {
             Image im = with_kind(junk, 2);
             // Going from kind 1 to kind 2 replaces just the slots where the two images differ and
             // relies on kind 1 having filled the rest. Over a zeroed table, kind 2 has to write
             // everything.
             for (uint32_t slot : {2, 3, 4, 5, 6, 9, 10, 11}) im[slot] = kStreamImage[slot];
             return im;
         }()},
        {"kind 1 over anything", junk, 1, kPlainImage},
        {"kind 1 over kind 2", kStreamImage, 1, kPlainImage},
        {"kind 0 clears only the kind", kStreamImage, 0, with_kind(kStreamImage, 0)},
        {"kind 5 sets only the kind", junk, 5, with_kind(junk, 5)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        put_image(kTable, row.before);
        // A guard word right behind the table: 21 words of 4 bytes end at +84.
        store32(kTable + 84, 0x5A5A5A5A);
        call_guest_v(gva::FillFileFuncTable, {row.kind, kTable});
        EXPECT_EQ(image_at(kTable), row.after);
        EXPECT_EQ(load32(kTable + 84), 0x5A5A5A5Au) << "84 bytes only";
    }
}

TEST_F(FileFuncTablesTest, ArchiveFilesSwitchTheLoadersTwoTables) {
    // Starts the own table from zeros, so the image found there afterwards was written by the
    // enable call.
    test_guest_clear(kOwnFuncs, 2 * 88);
    call_guest_v(gva::EnableArchiveFiles, {});
    EXPECT_EQ(image_at(kOwnFuncs), kPlainImage);
    EXPECT_EQ(image_at(kSharedFuncs), kStreamImage);
    EXPECT_EQ(call_guest(gva::SndLoaderTable, {}), kSharedFuncs);
    call_guest_v(gva::DisableArchiveFiles, {});
    // Disabling zeroes the whole own table, unlike a fill with kind 0, which clears only the first
    // word. The shared table goes back to plain routines and stays usable.
    EXPECT_EQ(image_at(kOwnFuncs), Image{});
    EXPECT_EQ(image_at(kSharedFuncs), kPlainImage);
}
}  // namespace
