/*
 * Checks the WAVE reader against small RIFF files written for each test: which files open, what
 * reads return, what a reopen does and how a waiting chunk read reacts to a new owner. A test
 * writes a file, opens it through the fixture along one of the three read paths and follows the
 * handle's wave word to the reader for the lower-level calls. Each opened handle is closed again,
 * and the first test compares heap blocks and stream counts to show that nothing is kept.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/wave_fixture.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace {
// The length is given because the text contains zero bytes, at the first of which a plain
// conversion would stop.
const std::string kFmt16 = std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16);
const std::string kSamples = "0123456789";

// Takes a fixed number of bytes, zeros included, so the unused tail of the format block is
// compared as well.
std::string format_of(GuestVa handle) {
    std::string s;
    for (uint32_t i = 0; i < kHandleFormatBytes; ++i) s += static_cast<char>(load8(handle + kHandleFormat + i));
    return s;
}

constexpr WavePath kPaths[] = {WavePath::kStreams, WavePath::kYielding, WavePath::kUseLoader};
const char* path_name(WavePath p) {
    return p == WavePath::kStreams ? "streams" : p == WavePath::kYielding ? "loader, yielding" : "loader";
}

// Every file opens, or fails with nothing left allocated or open, the same way along every
// path; an opened one has the expected format block and data size.
TEST_F(WaveTest, FilesOpenAlongEveryPathOrFailWithNothingKept) {
    // 16 + 2 + 32 makes 50 bytes, of which the handle keeps the first 20: the 16 common ones, the
    // two-byte word and two of the x's.
    const std::string fmt50 = kFmt16 + std::string("\x16\x00", 2) + std::string(32, 'x');
    // A 16-byte format is expected with four zero bytes after it, filling the 20-byte block. The
    // file cut short ends after 12 + 8 + 16 + 4 = 40 bytes, halfway through the second chunk's
    // 8-byte header. The size 0xFFFFFFF8 is chosen because adding a chunk header's 8 bytes to it
    // gives 0 in 32 bits.
    struct Row {
        const char* what;
        std::string file;
        bool opens;
        std::string format;
        uint32_t data_bytes;
    } rows[] = {
        {"fmt then data", riff_file({{"fmt ", kFmt16}, {"data", kSamples}}), true, kFmt16 + std::string(4, '\0'), 10},
        {"fmt after data", riff_file({{"data", kSamples}, {"fmt ", kFmt16}}), true, kFmt16 + std::string(4, '\0'), 10},
        {"50-byte fmt cut to 20", riff_file({{"LIST", "abcd"}, {"fmt ", fmt50}, {"data", kSamples}}), true,
         fmt50.substr(0, 20), 10},
        {"odd chunk without a pad", riff_file({{"junk", "abc"}, {"fmt ", kFmt16}, {"data", kSamples}}), true,
         kFmt16 + std::string(4, '\0'), 10},
        {"odd chunk with its pad byte: the next header is read a byte early",
         riff_file({{"junk", "abc", 0xFFFFFFFFu, true}, {"fmt ", kFmt16}, {"data", kSamples}}), false, "", 0},
        {"no RIFF", "RIFX" + riff_file({{"fmt ", kFmt16}, {"data", kSamples}}).substr(4), false, "", 0},
        {"no fmt", riff_file({{"data", kSamples}}), false, "", 0},
        {"no data", riff_file({{"fmt ", kFmt16}}), false, "", 0},
        {"form not WAVE", riff_file({{"fmt ", kFmt16}, {"data", kSamples}}, "AVI "), false, "", 0},
        {"header cut short", riff_file({{"fmt ", kFmt16}, {"data", kSamples}}).substr(0, 12 + 8 + 16 + 4), false, "", 0},
        {"chunk size near 2^32", riff_file({{"fmt ", kFmt16, 0xFFFFFFF8u}, {"data", kSamples}}), false, "", 0},
        {"chunk size past the end", riff_file({{"fmt ", kFmt16}, {"junk", "", 0x100}}), false, "", 0},
    };
    for (Path path : kPaths) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.what << ", " << path_name(path));
            write_wave("w.wav", row.file);
            // Counted afresh for each file, so a block left behind is reported against the row
            // that left it.
            const size_t blocks = heap->live.size();
            const GuestVa h = open_wave("w.wav", path);
            EXPECT_EQ(h != 0, row.opens);
            // The waiting mark must be down again after a failed open as well as after a good one.
            EXPECT_EQ(load8(kLoadWaiting), 0u);
            if (h == 0) {
                EXPECT_EQ(heap->live.size(), blocks);
                // Both totals run on over all rows and paths, so they agree only if every stream
                // opened so far has been closed.
                EXPECT_EQ(stream_closes, stream_opens.size()) << "the stream is closed";
                continue;
            }
            EXPECT_EQ(format_of(h), row.format);
            EXPECT_EQ(call_guest_thiscall(gva::RiffChunkGetSize, load32(h + kHandleWave) + kWaveData), row.data_bytes);
            EXPECT_EQ(load32(h + kHandlePosition), 0u);
            call_guest_v(gva::WaveClose, {h});
            EXPECT_EQ(heap->live.size(), blocks);
            EXPECT_EQ(stream_closes, stream_opens.size());
        }
    }
    // Checked once after all the files, since only some of the paths are meant to yield.
    EXPECT_GT(waits->task_waits.size(), 0u) << "yielding reads gave the processor away";
}

TEST_F(WaveTest, ReadsStreamTheDataFromThePositionAndStopAtItsEnd) {
    // The chunk after the data would show up in the buffer if a read ran past the data's 10 bytes.
    write_wave("w.wav", riff_file({{"fmt ", kFmt16}, {"data", kSamples}, {"tail", "TAIL"}}));
    for (Path path : kPaths) {
        SCOPED_TRACE(path_name(path));
        const GuestVa h = open_wave("w.wav", path);
        ASSERT_NE(h, 0u);
        const GuestVa wave = load32(h + kHandleWave);
        // Three reads of 6 from 10 bytes give 6, then 4, then 0, and the position stops at 10.
        EXPECT_EQ(call_guest(gva::WaveRead, {h, kBuffer, 6}), 6u);
        EXPECT_EQ(text_at(kBuffer).substr(0, 6), "012345");
        EXPECT_EQ(call_guest(gva::WaveRead, {h, kBuffer, 6}), 4u) << "the remainder";
        EXPECT_EQ(text_at(kBuffer).substr(0, 4), "6789");
        EXPECT_EQ(load32(h + kHandlePosition), 10u);
        EXPECT_EQ(call_guest(gva::WaveRead, {h, kBuffer, 6}), 0u) << "at the end";
        EXPECT_EQ(load32(h + kHandlePosition), 10u);

        const GuestVa count = kScratch + 0x300;
        // Starts at a value no read here can return, so the zero below proves that the count was
        // written.
        store32(count, 99);
        // The arguments are offset, destination, length and where to put the count. A length of
        // zero succeeds and reports zero bytes.
        EXPECT_EQ(call_guest_thiscall(gva::WaveFileReadData, wave, {0, kBuffer, 0, count}), 1u);
        EXPECT_EQ(load32(count), 0u);
        // A marker in the destination shows that a read from offset 20, past the 10 bytes of data,
        // succeeds without touching it.
        store32(kBuffer, 0x5A5A5A5A);
        EXPECT_EQ(call_guest_thiscall(gva::WaveFileReadData, wave, {20, kBuffer, 4, count}), 1u) << "offset past the data";
        EXPECT_EQ(load32(count), 0u);
        EXPECT_EQ(load32(kBuffer), 0x5A5A5A5Au) << "nothing written";
        // Only two bytes remain from offset 8, and a null count pointer is accepted.
        EXPECT_EQ(call_guest_thiscall(gva::WaveFileReadData, wave, {8, kBuffer, 4, 0}), 1u) << "cut at the end, no count";
        call_guest_thiscall(gva::WaveFileGetDataSize, wave, {count});
        EXPECT_EQ(load32(count), 10u);
        call_guest_v(gva::WaveClose, {h});
    }
}

TEST_F(WaveTest, ReopenOpensTheWholeNameAndNothingWithoutOne) {
    // 36 + 4 makes 40 characters, more than the wave's name field holds: it keeps 31 and the
    // terminator.
    const std::string long_name = std::string(36, 'l') + ".wav";
    write_wave(long_name, riff_file({{"fmt ", kFmt16}, {"data", kSamples}}));
    const GuestVa h = open_wave(long_name, Path::kStreams);
    ASSERT_NE(h, 0u);
    const GuestVa wave = load32(h + kHandleWave);
    EXPECT_EQ(text_at(wave + kWaveName), long_name.substr(0, 31)) << "the field stays terminated";
    // Emptied so that the list compared below holds only what the reopen itself opened.
    stream_opens.clear();
    EXPECT_EQ(call_guest_thiscall(gva::WaveFileReopen, wave), 1u);
    // All 40 characters reach the stream open, so the shortened field cannot be where the name is
    // taken from.
    EXPECT_EQ(stream_opens, std::vector<std::string>{long_name});
    EXPECT_EQ(call_guest(gva::WaveRead, {h, kBuffer, 4}), 4u) << "reads from the reopened stream";
    // An empty name field still turns the reopen into a call that answers 1 but opens no stream
    // and leaves the stream word zero.
    store8(wave + kWaveName, 0);
    stream_opens.clear();
    EXPECT_EQ(call_guest_thiscall(gva::WaveFileReopen, wave), 1u);
    EXPECT_TRUE(stream_opens.empty());
    EXPECT_EQ(load32(wave + kWaveStream), 0u);
    call_guest_v(gva::WaveClose, {h});
}

// A chunk read through the loader marks its wave's pending request while it waits; a wave
// replaced meanwhile (the chunk given another owner) gets no bytes.
TEST_F(WaveTest, LoaderChunkReadsKeepThePendingRequestAndNoticeANewOwner) {
    write_wave("w.wav", riff_file({{"fmt ", kFmt16}, {"data", kSamples}}));
    const GuestVa h = open_wave("w.wav", Path::kYielding);
    ASSERT_NE(h, 0u);
    const GuestVa wave = load32(h + kHandleWave), data = wave + kWaveData;
    std::vector<uint32_t> pending;
    // The hook runs in the middle of the read. It must still run the file requests itself, because
    // it replaces the fixture's hook that did so, and the read waits for them.
    waits->on_task_wait = [&] {
        pending.push_back(load32(wave + kWavePending));
        call(gva::RunFileRequests, gva::TaskWait);
    };
    // The file's block is read from the disc again, which takes wait rounds.
    auto drop_cache = [&] { store32(load32(wave + kWaveStream) + loader::kFileCachedBlock, 0xFFFFFFFFu); };
    // With the cached block number set to all ones, the next read cannot be served from memory and
    // has to wait, which is when the hook gets its look.
    drop_cache();
    EXPECT_EQ(call_guest_thiscall(gva::RiffChunkRead, data, {2, kBuffer, 4}), 4u);
    EXPECT_EQ(text_at(kBuffer).substr(0, 4), "2345");
    ASSERT_FALSE(pending.empty());
    // The request is noted on the wave from the first wait on, and is zero again once the read has
    // returned.
    EXPECT_NE(pending.front(), 0u);
    EXPECT_EQ(load32(wave + kWavePending), 0u);

    const GuestVa other = kScratch + 0x400;
    waits->on_task_wait = [&] {
        // The owner changes while the read is waiting, so the read finds another wave there when
        // it resumes and answers 0 bytes.
        store32(data + kChunkOwner, other);
        call(gva::RunFileRequests, gva::TaskWait);
    };
    drop_cache();
    EXPECT_EQ(call_guest_thiscall(gva::RiffChunkRead, data, {0, kBuffer, 4}), 0u);
    EXPECT_NE(load32(wave + kWavePending), 0u) << "left for the wave that was replaced";
    // The chunk is given back to its own wave before the handle is closed.
    store32(data + kChunkOwner, wave);
    call_guest_v(gva::WaveClose, {h});
}
}  // namespace
