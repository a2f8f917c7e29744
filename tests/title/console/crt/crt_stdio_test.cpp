// The run-time's stdio over the library's files, on a temporary root.
#include "tests/title/console/system/system_fixture.h"
#include "title/console/crt/crt_names.h"

namespace {

TEST_F(SyslibTest, StdioWritesReadsSeeksAndEnds) {
    put_text(kTextA, "U:\\notes.txt");
    EXPECT_EQ(call_guest(gva::CrtFopen, {kTextA, put_text(kTextB, "rb")}), 0u);  // not there yet
    EXPECT_EQ(call_guest(gva::CrtFopen, {kTextA, put_text(kTextB, "x")}), 0u);   // no such mode

    GuestVa f = call_guest(gva::CrtFopen, {kTextA, put_text(kTextB, "wb")});
    ASSERT_NE(f, 0u);
    put_text(kTextC, "line one\nline two\n");
    EXPECT_EQ(call_guest(gva::CrtFwrite, {kTextC, 3, 6, f}), 6u);  // 18 bytes as 6 items of 3
    EXPECT_EQ(call_guest(gva::CrtFputs, {put_text(kTextC, "tail"), f}), 0u);
    // 18 bytes from fwrite and 4 from fputs; fputs adds no newline.
    EXPECT_EQ(call_guest(gva::CrtFtell, {f}), 22u);
    EXPECT_EQ(call_guest(gva::CrtFflush, {f}), 0u);
    EXPECT_EQ(call_guest(gva::CrtFclose, {f}), 0u);

    // The file grows to 23 bytes, so the text from offset 18 becomes "tail!".
    f = call_guest(gva::CrtFopen, {kTextA, put_text(kTextB, "ab")});  // appends at the end
    EXPECT_EQ(call_guest(gva::CrtFputs, {put_text(kTextC, "!"), f}), 0u);
    call_guest(gva::CrtFclose, {f});

    f = call_guest(gva::CrtFopen, {kTextA, put_text(kTextB, "rb")});
    ASSERT_NE(f, 0u);
    EXPECT_EQ(call_guest(gva::CrtFgets, {kOut, 64, f}), kOut);
    EXPECT_EQ(text(kOut), "line one\n");
    // A limit of 5 leaves room for 4 characters and the terminator, so the read stops inside "line
    // two".
    EXPECT_EQ(call_guest(gva::CrtFgets, {kOut, 5, f}), kOut);  // n - 1 bytes
    EXPECT_EQ(text(kOut), "line");
    EXPECT_EQ(call_guest(gva::CrtFseek, {f, 18, 0}), 0u);
    EXPECT_EQ(call_guest(gva::CrtFgets, {kOut, 64, f}), kOut);
    EXPECT_EQ(text(kOut), "tail!");
    // The last line has no newline, so fgets ran into the end of the file and set the mark; the
    // next read gets nothing and answers 0.
    EXPECT_NE(call_guest(gva::CrtFeof, {f}), 0u);
    EXPECT_EQ(call_guest(gva::CrtFgets, {kOut, 64, f}), 0u);
    // Goes to 23 - 4 = 19 and clears the end mark.
    EXPECT_EQ(call_guest(gva::CrtFseek, {f, static_cast<uint32_t>(-4), 2}), 0u);  // from the end
    EXPECT_EQ(call_guest(gva::CrtFeof, {f}), 0u);
    // Asks for 8 bytes where 4 remain: two whole items of 2.
    EXPECT_EQ(call_guest(gva::CrtFread, {kOut, 2, 4, f}), 2u);  // whole items only
    // 7 is no valid origin, so the seek answers -1.
    EXPECT_EQ(call_guest(gva::CrtFseek, {f, 0, 7}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::CrtFclose, {f}), 0u);
}

}  // namespace
