/*
 * Runs the loader's blocking calls and checks the answer, the file position and the buffer after
 * each. A table drives one loop twice: first with request slots free, then with all of them taken,
 * when a call must fail without reading. Placeholders in the table stand for values known only at
 * run time and are swapped in just before or after the call. Each pass ends by checking that no
 * request is queued and no handle is open. A second test covers missing files and zero-sized
 * elements.
 */
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/files/files_fixture.h"
#include "title/files/loader_names.h"

using namespace loader;

namespace {
// The name lies apart from the read buffer, so filling the buffer before each call leaves it
// intact.
constexpr GuestVa kBuffer = 0x00500000, kName = kScratch + 0x100;
// Placeholders of the table: the row's open file; any result but 0; a result not checked.
constexpr uint32_t kFile = 0xF11E0000u, kSome = 0xA0A0A0A0u, kSkip = 0xFFFFFFFEu;
// The failure answer of many calls. ReadS8, ReadU16 and ReadU32 also give it when too few bytes
// are left, so a stored value with all bits set looks the same as a failure.
constexpr uint32_t kMinus1 = 0xFFFFFFFFu;

class BlockingFileOpsTest : public LoaderReadsTest {
protected:
    // Binary mode keeps the newline rows byte for byte, as a translated line end would shift their
    // positions. The stream is a temporary, closed at the end of the statement, so the content is
    // written before the file is opened.
    void write_file(const std::string& name, const std::string& content) {
        std::ofstream(host_path("d:\\" + name), std::ios::binary) << content;
    }
};

// Every blocking call on a file of the row's content at the row's position: its result, the
// position after it and the text in the buffer; then the same call with every request slot
// taken, which queues nothing and answers the last column.
TEST_F(BlockingFileOpsTest, EachCallWaitsForItsRequestAndAnswersItsResult) {
    // An ofstream creates files but not directories.
    std::filesystem::create_directories(host_path("d:\\"));
    const std::string bytes = std::string("\xF0\x12\x34\x56\x78", 5);
    struct Row {
        const char* what;
        std::string content;
        uint32_t position;
        GuestVa routine;
        std::array<uint32_t, 4> args;
        uint32_t result, after;
        const char* text;  // the buffer's text up to its terminator, or null
        uint32_t none;
    };
    // LoaderRead answers whole elements: 30 bytes left at 4 bytes each give 7, yet the position
    // moves over all 30. A line call consumes the newline and drops it but keeps a CR. With a size
    // of 4 it stores four characters and a terminator after them, five bytes in all. Values are
    // little-endian, so 12 34 reads as 0x3412, and a short 32-bit read still moves over the two
    // bytes it found.
    const Row rows[] = {
        {"read with 30 bytes left", std::string(100, 'r'), 70, gva::LoaderRead, {kBuffer, 4, 10, kFile}, 7, 100, nullptr, kMinus1},
        {"read at the end", std::string(100, 'r'), 100, gva::LoaderRead, {kBuffer, 4, 10, kFile}, 0, 100, nullptr, kMinus1},
        {"read bytes", "abcdef", 1, gva::LoaderReadBytes, {kFile, kBuffer, 3, 0}, 3, 4, nullptr, kMinus1},
        {"line", "ab\ncd", 0, gva::LoaderReadLine, {kBuffer, 16, kFile, 0}, kBuffer, 3, "ab", kBuffer},
        {"line ending in CR LF", "ab\r\ncd", 0, gva::LoaderReadLine, {kBuffer, 16, kFile, 0}, kBuffer, 4, "ab\r", kBuffer},
        {"line without a newline", "abcdef", 0, gva::LoaderReadLine, {kBuffer, 4, kFile, 0}, kBuffer, 4, "abcd", kBuffer},
        {"line at the end", "ab", 2, gva::LoaderReadLine, {kBuffer, 4, kFile, 0}, 0, 2, nullptr, kBuffer},
        {"seek", "abcdef", 1, gva::LoaderSeek, {kFile, 2, 1, 0}, 1, 3, nullptr, kMinus1},
        {"tell", "abcdef", 5, gva::LoaderTell, {kFile, 0, 0, 0}, 5, 5, nullptr, kMinus1},
        {"at end after the open", "abcdef", 0, gva::LoaderAtEnd, {kFile, 0, 0, 0}, 0, 0, nullptr, kMinus1},
        {"at end after a seek to the end", "abcdef", 6, gva::LoaderAtEnd, {kFile, 0, 0, 0}, 1, 6, nullptr, kMinus1},
        {"signed byte", bytes, 0, gva::LoaderReadS8, {kFile, 0, 0, 0}, 0xFFFFFFF0u, 1, nullptr, kMinus1},
        {"16 bits", bytes, 1, gva::LoaderReadU16, {kFile, 0, 0, 0}, 0x3412, 3, nullptr, kMinus1},
        {"32 bits", bytes, 1, gva::LoaderReadU32, {kFile, 0, 0, 0}, 0x78563412u, 5, nullptr, kMinus1},
        {"32 bits, 2 left", bytes, 3, gva::LoaderReadU32, {kFile, 0, 0, 0}, kMinus1, 5, nullptr, kMinus1},
        {"16 bits, 1 left", bytes, 4, gva::LoaderReadU16, {kFile, 0, 0, 0}, kMinus1, 5, nullptr, kMinus1},
        {"byte at the end", bytes, 5, gva::LoaderReadS8, {kFile, 0, 0, 0}, kMinus1, 5, nullptr, kMinus1},
        {"exists", "abcdef", 0, gva::LoaderExists, {kName, 0, 0, 0}, 1, kSkip, nullptr, kMinus1},
        {"open", "abcdef", 0, gva::LoaderOpen, {kName, 0, 0, 0}, kSome, kSkip, nullptr, 0},
        {"close", "abcdef", 0, gva::LoaderClose, {kFile, 0, 0, 0}, 1, kSkip, nullptr, 0},
        {"size", "abcdef", 0, gva::LoaderFileSize, {kName, 0, 0, 0}, 6, kSkip, nullptr, 0},
    };
    put_text(kName, "t.bin");
    for (bool slots_free : {true, false}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.what << (slots_free ? "" : ", no free request"));
            write_file("t.bin", row.content);
            // Opened and positioned while slots are still free; the calls under test come after
            // the slots are taken.
            const GuestVa f = open_file("t.bin");
            ASSERT_NE(f, 0u);
            call_guest(gva::SeekLoaderFile, {f, row.position, 0});
            std::vector<GuestVa> taken;
            // TakeRequest answers 0 once no slot is left, which ends the loop. The slots are kept
            // in a list because they have to be freed by hand below.
            if (!slots_free)
                for (GuestVa r; (r = call_guest(gva::TakeRequest, {})) != 0;) taken.push_back(r);
            // A buffer of zeros would end the text even if the call wrote no terminator. The 0 in
            // the last byte bounds text_at when nothing is written.
            for (GuestVa b = kBuffer; b < kBuffer + 63; ++b) store8(b, 'Z');  // so the terminator shows
            store8(kBuffer + 63, 0);
            marks.clear();
            reads.clear();
            std::array<uint32_t, 4> a = row.args;
            // Puts the open file where the row says kFile; other arguments pass unchanged.
            for (uint32_t& v : a) v = v == kFile ? f : v;
            const uint32_t result = call_guest(row.routine, {a[0], a[1], a[2], a[3]});
            if (!slots_free) {
                EXPECT_EQ(result, row.none);
                // Without a request the line call still answers its buffer, so the pointer alone
                // does not tell success; the buffer then holds an empty string.
                if (row.routine == gva::LoaderReadLine) {
                    EXPECT_EQ(text_at(kBuffer), "");
                }
                EXPECT_TRUE(reads.empty());
                // Given back before the checks below, and so that the next row can open its file.
                for (GuestVa r : taken) call_guest(gva::FreeRequest, {r});
            } else {
                // A non-zero answer is folded into kSome when the row expects just that. An answer
                // of 0 stays 0 and fails the comparison.
                EXPECT_EQ(row.result == kSome && result != 0 ? kSome : result, row.result);
                // kSkip marks the calls that close the file or work by name, where this file's
                // position says nothing.
                if (row.after != kSkip) {
                    EXPECT_EQ(load32(f + kFilePosition), row.after);
                }
                if (row.text) {
                    EXPECT_EQ(text_at(kBuffer), row.text);
                }
                // A blocking call releases its own request before it returns, so every slot in the
                // pool must be free again, not only the one it used.
                for (uint32_t i = 0; i < kRequestCount; ++i)
                    EXPECT_EQ(call_guest(gva::IsRequestFree, {load32(kRequestBase) + i * kRequestSize}), 1u) << "released";
            }
            EXPECT_EQ(call_guest(gva::GetQueuedRequestCount, {}), 0u);
            // LoaderOpen gives a second file beside f, which would otherwise be left in handles.
            if (row.routine == gva::LoaderOpen && result != 0) call_guest(gva::CloseLoaderFile, {result});
            call_guest(gva::CloseLoaderFile, {f});
            EXPECT_TRUE(handles.empty());
        }
    }
}

TEST_F(BlockingFileOpsTest, MissingFilesAndEmptyElementsReadNothing) {
    put_text(kName, "missing.bin");
    // Size and open answer 0 for a missing file just as they do without a free request. Exists
    // tells the two apart: 0 here, all bits set there.
    EXPECT_EQ(call_guest(gva::LoaderFileSize, {kName}), 0u);
    EXPECT_EQ(call_guest(gva::LoaderOpen, {kName, 0}), 0u);
    EXPECT_EQ(call_guest(gva::LoaderExists, {kName}), 0u);

    write_file("t.bin", "abcdef");
    const GuestVa f = open_file("t.bin");
    // Reset after the open, so that what is counted below comes from the read alone.
    marks.clear();
    sleeps = 0;
    // Ten elements of size 0 make no bytes, and the call answers before it takes a request or
    // waits.
    EXPECT_EQ(call_guest(gva::LoaderRead, {kBuffer, 0, 10, f}), 0u);
    EXPECT_TRUE(marks.empty()) << "no request taken";
    EXPECT_EQ(sleeps, 0u);
    EXPECT_EQ(load32(f + kFilePosition), 0u);
}
}  // namespace
