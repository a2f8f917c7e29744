/*
 * Runs the sound engine's path, upper-case and picker routines in the guest and compares their
 * results with tables of expected values. Strings go in and out through scratch memory. The
 * pickers draw from a scripted rand, which makes their choices repeatable, and are created and
 * freed on the test heap, so a leak shows there.
 */
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/sound/sound_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/sound/sound_names.h"

namespace {
using SoundHelpersTest = SoundTest;

TEST_F(SoundHelpersTest, PathsComeApartAtTheLastSeparatorAndDot) {
    const GuestVa path = kScratch, out = kScratch + 0x100;
    struct Row {
        std::string path, dir, name, ext, stem;
    } rows[] = {
        {"a\\b\\c.wav", "a\\b\\", "c.wav", "wav", "a\\b\\c"},
        {"dir.x\\name", "dir.x\\", "name", "x\\name", "dir.x\\name"},
        {"d:snd/x.y.z", "d:snd/", "x.y.z", "z", "d:snd/x.y"},
        {"plain", "", "plain", "", "plain"},
        {"", "", "", "", ""},
    };
    // The last dot is sought in the whole path, not just in the name: "dir.x\name" gives the
    // extension "x\name", yet stripping the extension leaves that path whole.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        put_text(path, row.path);
        const std::pair<GuestVa, std::string> calls[] = {{gva::SndPathGetDir, row.dir},
                                                         {gva::SndPathGetName, row.name},
                                                         {gva::SndPathGetExt, row.ext},
                                                         {gva::SndPathStripExt, row.stem}};
        for (const auto& [routine, want] : calls) {
            // Old text in the output shows that an empty result is really written as an empty
            // string.
            put_text(out, "garbage that must go");
            call_guest_v(routine, {path, out});
            EXPECT_EQ(text_at(out), want);
        }
        EXPECT_EQ(text_at(path), row.path) << "the path is left alone";
    }
    // Just a to z change: '{' and '`' are the neighbours of that range, and the two bytes from
    // 0x80 up stay as they are.
    put_text(path, std::string("ab1Z\x80\xE1{`", 8));
    call_guest_v(gva::SndStrUpper, {path});
    EXPECT_EQ(text_at(path), std::string("AB1Z\x80\xE1{`", 8));
}

// Each picker against rand answering the script in turn.
TEST_F(SoundHelpersTest, PickersAvoidRecentAndUsedChoices) {
    std::vector<uint32_t> script;
    size_t next = 0;
    ScopedFake rand(gva::CrtRand, [&] {
        answer_eax(script[next++ % script.size()]);
        ret();
    });
    struct Row {
        int32_t n;
        std::vector<uint32_t> rands, picks;
    } rows[] = {
        {1, {5, 7, 9, 11}, {0, 0, 0, 0}},
        {2, {0, 0, 0, 1, 1}, {0, 1, 0, 1, 1}},
        {2, {1, 1, 1, 1}, {1, 0, 1, 1}},
        {3, {0, 0, 0, 0, 0}, {0, 1, 2, 0, 1}},
        {3, {2, 2, 2, 2}, {2, 0, 1, 2}},
        {40, {39, 39, 39, 0, 0, 39}, {39, 0, 1, 2, 0, 39}},
    };
    // With n = 3 and rand stuck at 0 the picks are 0, 1, 2 and then 0 again: a used choice moves
    // on to the next free one. With n = 40 a second 39 wraps round to 0, and the fifth pick may be
    // 0 again.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "n = " << row.n);
        script = row.rands;
        next = 0;
        const GuestVa p = call_guest(gva::SndPickerCreate, {static_cast<uint32_t>(row.n)});
        ASSERT_NE(p, 0u);
        std::vector<uint32_t> picks;
        for (size_t i = 0; i < row.picks.size(); ++i) picks.push_back(call_guest(gva::SndPickerNext, {p}));
        EXPECT_EQ(picks, row.picks);
        call_guest_v(gva::SndPickerFree, {p});
    }
    EXPECT_TRUE(heap->live.empty()) << "every picker freed";
    for (uint32_t n : {0u, 0xFFFFFFFFu}) EXPECT_EQ(call_guest(gva::SndPickerCreate, {n}), 0u) << static_cast<int32_t>(n);
}
}  // namespace
