/*
 * Checks two small guest helpers: one tells whether a path is absolute, the other copies the
 * current date text into a caller's buffer. The path check is driven by a table of names with the
 * expected answers. For the date, the guest's time and ctime are faked, so the text and its length
 * are fixed and the buffer size decides the result. Buffers are filled beforehand to show that a
 * refusal writes nothing.
 */
#include <string>
#include <vector>

#include "tests/title/engine/engine_fixture.h"
#include "title/console/crt/crt_names.h"

GUEST_EXTERN(EngPathIsAbsolute, 0x1C92E0)
GUEST_EXTERN(EngGetDateText, 0x1C933E)
GUEST_EXTERN(EngStringFuncsInit, 0x1BFFA0)

using namespace engine_test;

namespace {
class PathDateTest : public EngineTest {};

TEST_F(PathDateTest, AbsoluteNamesBeginWithABackslashOrADriveLetter) {
    const struct {
        std::string name;
        uint32_t absolute;
    } cases[] = {
        {"\\data\\x.tga", 1}, {"c:x", 1}, {"Q:\\x", 1}, {"z:", 1}, {"A:", 1},
        {"1:\\x", 0},  // a digit is no drive letter
        {"/data/x", 0}, {"cx", 0}, {"c", 0}, {"", 0}, {"@:", 0}, {"[:", 0}, {"`:", 0}, {"{:", 0},
        {"\xC1:", 0},  // bytes from 0x80 up are never letters
        {" \\x", 0},
    };
    for (const auto& c : cases) {
        put_string(kScratch, c.name);
        EXPECT_EQ(call_guest(gva::EngPathIsAbsolute, {kScratch}), c.absolute) << c.name;
    }
}

TEST_F(PathDateTest, DateTextNeedsRoomForTheTextAndOneByteMore) {
    call_guest(gva::EngStringFuncsInit, {});
    const std::string text = "Sun Jun 15 12:34:56 2003\n";
    constexpr GuestVa kText = kScratch + 0x100, kBuffer = kScratch + 0x200;
    put_string(kText, text);
    std::vector<uint32_t> ctime_args;
    ScopedFake time(gva::CrtTime, [] {
        answer_eax(1055680496);
        // Like the C function, the fake also stores the time through the pointer when one is
        // given.
        if (stack_arg32(0)) store32(stack_arg32(0), cpu.eax);
        ret();
    });
    // Captured by reference, so that the last part of the test can make ctime fail.
    GuestVa answer = kText;
    ScopedFake ctime(gva::CrtCtime, [&] {
        ctime_args.push_back(load32(stack_arg32(0)));
        answer_eax(answer);
        ret();
    });
    // The text has 25 characters and needs 26 bytes with its terminator, yet 26 is refused: the
    // size must be larger than that, so 27 is the first that fits.
    const struct {
        uint32_t size;
        bool fits;
    } cases[] = {{0, false}, {1, false}, {25, false}, {26, false}, {27, true}, {32, true}};
    for (const auto& c : cases) {
        put_string(kBuffer, "untouched");
        EXPECT_EQ(call_guest(gva::EngGetDateText, {kBuffer, c.size}), c.fits ? kBuffer : 0u) << c.size;
        EXPECT_EQ(get_string(kBuffer), c.fits ? text : "untouched") << c.size;
    }
    // One entry per case, even for size 0: the time is taken and converted before the size is
    // judged.
    EXPECT_EQ(ctime_args, std::vector<uint32_t>(std::size(cases), 1055680496u)) << "ctime of the time just taken";

    // A null answer from ctime gives 0 and leaves the buffer alone, however large it is.
    answer = 0;
    put_string(kBuffer, "untouched");
    EXPECT_EQ(call_guest(gva::EngGetDateText, {kBuffer, 64}), 0u);
    EXPECT_EQ(get_string(kBuffer), "untouched");
}
}  // namespace
