// Name wrapping and the debug prints over the C run-time's real string routines, the engine's
// string slots holding them as their defaults, the title heap of the fixture and a recording
// printf.
#include <string>
#include <utility>
#include <vector>

#include "tests/title/state/state_fixture.h"
#include "title/console/crt/crt_names.h"

namespace {
constexpr GuestVa kAffixes = 0x3B913C, kEmptyText = 0x3B9140;
constexpr GuestVa kStrCopySlot = 0x3F3218, kStrCatSlot = 0x3F3220, kStrLenSlot = 0x3F323C;
constexpr GuestVa kPrintFormat = 0x2FBD18;
constexpr uint32_t kMessageBytes = 516;

class TextWrapTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        store32(kStrCopySlot, gva::CrtStrcpy);
        store32(kStrCatSlot, gva::CrtStrcat);
        store32(kStrLenSlot, gva::CrtStrlen);
        log.fake(gva::CrtPrintf, [this](const CallLog::Call& c) -> uint32_t {
            printed.push_back({c.arg[0], text_at(c.arg[1])});
            return 41;
        });
    }
    // The nine affix bytes written as 'a'..'i' (0x3B9145 stays 0): the text at each address
    // runs to the end of the row, so every routine's pair reads as a text of its own length.
    static void write_affixes() {
        for (uint32_t i = 0; i < 9; ++i) store8(kAffixes + i, static_cast<uint8_t>('a' + i));
    }

    struct Print {
        GuestVa format;
        std::string text;
    };
    std::vector<Print> printed;
};

// Which pair each routine copies or measures: WrapString copies "cdefghi" and "defghi"
// (0x3B913E, 0x3B913F), BuildNamePath "hi" and "i" (0x3B9143, 0x3B9144); the allocating twins
// measure 0x3B913C/D and 0x3B9141/2.
TEST_F(TextWrapTest, EachRoutineReadsItsOwnAffixes) {
    write_affixes();
    const GuestVa name = text("name");
    struct Case {
        GuestVa wrap, alloc;
        std::string wrapped;
        uint32_t block_size;
    };
    for (const Case& c : {Case{gva::WrapString, gva::AllocWrappedString, "cdefghinamedefghi", 9 + 4 + 8 + 1},
                          Case{gva::BuildNamePath, gva::AllocWrappedStringEng, "hinamei", 4 + 4 + 3 + 1}}) {
        SCOPED_TRACE(c.wrapped);
        const GuestVa dst = take(64);
        call_guest(c.wrap, {dst, name});
        EXPECT_EQ(text_at(dst), c.wrapped);
        const GuestVa block = call_guest(c.alloc, {name});
        ASSERT_NE(block, 0u);
        EXPECT_EQ(sizes_asked().back(), c.block_size);
        EXPECT_EQ(text_at(block), c.wrapped);
    }
}

TEST_F(TextWrapTest, WrappingWithEmptyAffixes) {
    for (const GuestVa wrap : {gva::WrapString, gva::BuildNamePath}) {
        const GuestVa dst = text("untouched");
        call_guest(wrap, {dst, text("")});
        EXPECT_EQ(text_at(dst), "") << "an empty name gives an empty text";
        put_text(dst, "untouched");
        call_guest(wrap, {dst, 0});
        EXPECT_EQ(text_at(dst), "untouched") << "name 0 leaves the destination alone";
        call_guest(wrap, {0, text("x")});
    }
    for (const GuestVa alloc : {gva::AllocWrappedString, gva::AllocWrappedStringEng}) {
        const GuestVa block = call_guest(alloc, {text("abc")});
        ASSERT_NE(block, 0u);
        EXPECT_EQ(sizes_asked().back(), 4u) << "three characters and the terminator";
        EXPECT_EQ(text_at(block), "abc");
    }
}

TEST_F(TextWrapTest, TheAllocationsCarryTheirSourceTags) {
    call_guest(gva::AllocWrappedString, {text("n")});
    call_guest(gva::AllocWrappedStringEng, {text("n")});
    const auto calls = log.calls_of(gva::TitleAlloc);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].arg[0], 0u);
    EXPECT_EQ(calls[0].arg[2], 4u);
    EXPECT_EQ(calls[0].arg[3], 0x2FBD40u);
    EXPECT_EQ(calls[1].arg[3], 0x2FBD74u);
}

TEST_F(TextWrapTest, ARefusedBlockGivesZeroAndNothingWritten) {
    for (const GuestVa alloc : {gva::AllocWrappedString, gva::AllocWrappedStringEng}) {
        refuse_allocation(1);
        store32(0, 0xA5A5A5A5);
        EXPECT_EQ(call_guest(alloc, {text("abc")}), 0u);
        EXPECT_EQ(load32(0), 0xA5A5A5A5u) << "nothing wrapped into block 0";
    }
}

TEST_F(TextWrapTest, TheFreeRoutinesIgnoreZero) {
    for (const auto& [alloc, release] : {std::pair{gva::AllocWrappedString, gva::FreeWrappedString},
                                         std::pair{gva::AllocWrappedStringEng, gva::FreeWrappedStringEng}}) {
        call_guest(release, {0});
        EXPECT_EQ(log.count(gva::TitleFree), 0u);
        const GuestVa block = call_guest(alloc, {text("abc")});
        call_guest(release, {block});
        EXPECT_EQ(log.count(gva::TitleFree), 1u);
        EXPECT_FALSE(is_live(block));
        log.clear();
    }
}

TEST_F(TextWrapTest, TheEmptyText) {
    EXPECT_EQ(call_guest(gva::GetEmptyText, {}), kEmptyText);
    EXPECT_EQ(call_guest(gva::GetEmptyText, {}), kEmptyText);
    EXPECT_EQ(load8(kEmptyText), 0u);
}

// The muted routine at both its entries: flag 1 formats nothing, flag 0 formats into its buffer
// below the frame and prints nothing.
TEST_F(TextWrapTest, TheMutedPrintFormatsOnlyWithFlagZero) {
    const GuestVa format = text("seen %d/%s"), arg = text("two");
    for (const GuestVa entry : {gva::DebugPrintMuted, GuestVa{0x161280}}) {
        test_guest_clear(state_test::kStackTop - 0x1000, 0x1000);
        // Frame of the call: four argument words and the return address, then ebp.
        const GuestVa buffer = state_test::kStackTop - 16 - 4 - 4 - kMessageBytes;
        call_guest(entry, {1, format, 42, arg});
        EXPECT_EQ(text_at(buffer), "");
        call_guest(entry, {0, format, 42, arg});
        EXPECT_EQ(text_at(buffer), "seen 42/two");
    }
    EXPECT_TRUE(printed.empty());
}

TEST_F(TextWrapTest, TheCountedPrintPrintsThroughItsLine) {
    const GuestVa format = text("frame %u");
    EXPECT_EQ(call_guest(gva::DebugPrintfCounted, {format, 7}), 41u) << "printf's count";
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].format, kPrintFormat);
    EXPECT_EQ(printed[0].text, "frame 7");
}

// A message longer than the buffer is cut to fit, terminator included; nothing above the
// buffer is written.
TEST_F(TextWrapTest, ALongMessageIsCutToTheBuffer) {
    const std::string half(300, 'x');
    const GuestVa format = text("%s%s"), arg = text(half);
    const GuestVa return_word = state_test::kStackTop - 16, saved_ebp = return_word - 4;
    cpu.ebp = 0x13572468;
    call_guest(gva::DebugPrintfCounted, {format, arg, arg});
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].text, (half + half).substr(0, kMessageBytes - 1));
    EXPECT_EQ(load32(return_word), kTestReturn);
    EXPECT_EQ(load32(saved_ebp), 0x13572468u);

    call_guest(gva::DebugPrintMuted, {0, format, arg, arg});
    EXPECT_EQ(load32(state_test::kStackTop - 20), kTestReturn);
    EXPECT_EQ(load32(state_test::kStackTop - 24), 0x13572468u);
}
}  // namespace
