// Movie start-up: the movie and variant tables, the player's size, the path by language with
// its bound, and the three skip routines.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/flow/game_flow_names.h"
#include "title/input/input_names.h"

namespace {
constexpr GuestVa kMovies = 0x2B3F90, kVariants = 0x2B4E00, kLanguage = 0x389AD8;
// kParts holds five pointers to language names and kLabels four case labels. Label k serves
// language k + 1, and any other language takes part 0.
constexpr GuestVa kParts = 0x2B4E34, kLabels = 0x0FE05A;
constexpr GuestVa kPartTexts = 0x2B5000;
constexpr GuestVa kOut = kScratch + 0x800;
const GuestVa kCaseLabels[4] = {0x0FDFD5, 0x0FDFE3, 0x0FDFF1, 0x0FDFFE};

GuestVa movie(uint32_t i) { return kMovies + 264 * i; }
// A movie entry is 264 bytes: the id at 0, the name from 4 and the one-file flag at 260, which
// leaves 256 bytes for the name with its terminator.
void put_movie(uint32_t i, uint32_t id, const std::string& name, uint32_t one_file) {
    store32(movie(i), id);
    put_text(movie(i) + 4, name);
    store32(movie(i) + 260, one_file);
}

// Fills the guest tables with known entries and fakes every call around the player, so a test sees
// which path, size and skip routine PlayMovie hands over. Tests overwrite single entries before
// they call play or format.
class MovieTest : public FlowTest {
protected:
    void SetUp() override {
        FlowTest::SetUp();
        // Every one of the 14 entries gets an id from 1000 to 1013, so the ids 7 and 77 match only
        // where a test puts them.
        for (uint32_t i = 0; i < 14; ++i) put_movie(i, 1000 + i, "unused", 1);
        // A variant is a pair of words, the key and then the skip routine. Variant 1 therefore
        // starts at offset 8 with its routine at 12, and variant 3 starts at 24.
        for (uint32_t j = 0; j < 4; ++j) {
            store32(kVariants + 8 * j, 500 + j);
            store32(kVariants + 8 * j + 4, 0x120000 + j);
        }
        // The template with one %s serves movies that have one file for all languages; the other
        // takes the language part first and then the name.
        put_text(0x2B4E58, "m\\%s.x");
        put_text(0x2B4E48, "m\\%s\\%s.x");
        const char* parts[5] = {"def", "one", "two", "three", "four"};
        for (uint32_t k = 0; k < 5; ++k) {
            put_text(kPartTexts + 16 * k, parts[k]);
            store32(kParts + 4 * k, kPartTexts + 16 * k);
        }
        for (uint32_t k = 0; k < 4; ++k) store32(kLabels + 4 * k, kCaseLabels[k]);
        store32(kLanguage, 0);
        // The fakes read width and height at the time of the call, so a test can change them after
        // SetUp.
        log.fake(gva::GetCameraBufferWidth, [this](const CallLog::Call&) { return width; });
        log.fake(gva::GetCameraBufferHeight, [this](const CallLog::Call&) { return height; });
        log.fake(gva::CreateMoviePlayer);
        log.fake(gva::RunMoviePlayer, [this](const CallLog::Call& c) {
            // The text is copied during the call because the argument is only an address, whose
            // contents may change later.
            played.push_back(text_at(c.arg[0]));
            return 1u;
        });
        log.fake(gva::DestroyMoviePlayer);
        // WrapString with empty surrounding strings: the path as it is.
        log.fake(gva::WrapString, [](const CallLog::Call& c) {
            put_text(c.arg[0], text_at(c.arg[1]));
            return 0u;
        });
    }
    void play(uint32_t id, uint32_t key) { call_guest_v(gva::PlayMovie, {id, key, 1}); }
    std::string format(GuestVa name, uint32_t one_file) {
        // The buffer starts with a known text, so a path that was never written can be told from
        // one that was emptied.
        put_text(kOut, "untouched");
        call_guest_v(gva::FormatMoviePath, {name, kOut, one_file});
        return text_at(kOut);
    }
    uint32_t width = 640, height = 480;
    std::vector<std::string> played;
    CallLog log;
};

TEST_F(MovieTest, TheFirstMatchingMovieAndVariantWin) {
    put_movie(3, 7, "first", 1);
    put_movie(9, 7, "second", 1);
    store32(kVariants + 8, 42);
    store32(kVariants + 12, 0x120100);
    // Variant 3 has the same key but keeps its routine 0x120003, so the expected 0x120100 can only
    // come from variant 1.
    store32(kVariants + 24, 42);
    play(7, 42);
    EXPECT_EQ(played, std::vector<std::string>{"m\\first.x"});
    EXPECT_EQ(log.calls_of(gva::RunMoviePlayer).at(0).arg[1], 0x120100u);
    const auto create = log.calls_of(gva::CreateMoviePlayer).at(0);
    EXPECT_EQ(create.arg[0], 640u);
    EXPECT_EQ(create.arg[1], 480u);
    EXPECT_EQ(log.order(), (std::vector<GuestVa>{gva::GetCameraBufferWidth, gva::GetCameraBufferHeight,
                                                 gva::CreateMoviePlayer, gva::WrapString, gva::RunMoviePlayer,
                                                 gva::DestroyMoviePlayer}));
}

TEST_F(MovieTest, NoEntryNoPlayerAndAnUnknownKeyNoSkipRoutine) {
    // 500 is a valid variant key, so the missing movie alone stops playback, and it does so before
    // the camera is asked for its size.
    play(77, 500);
    EXPECT_TRUE(log.calls().empty());

    put_movie(13, 77, "last", 1);  // the last entry is searched too
    width = height = 0;           // no camera
    play(77, 9999);
    // An unknown key does not stop the movie; the player just runs with 0 in place of a skip
    // routine.
    EXPECT_EQ(log.calls_of(gva::RunMoviePlayer).at(0).arg[1], 0u);
    EXPECT_EQ(log.calls_of(gva::CreateMoviePlayer).at(0).arg[0], 0u);
    EXPECT_EQ(log.calls_of(gva::CreateMoviePlayer).at(0).arg[1], 0u);
    EXPECT_EQ(played, std::vector<std::string>{"m\\last.x"});
}

TEST_F(MovieTest, TheLanguagePartComesFromTheJumpTable) {
    put_text(kScratch, "intro");
    const struct {
        uint32_t language;
        const char* part;
    } cases[] = {{0, "def"}, {1, "one"}, {2, "two"}, {3, "three"}, {4, "four"}, {5, "def"}, {0xFFFFFFFF, "def"}};
    // 5 and 0xFFFFFFFF lie outside 1 to 4 and must fall back to the first part instead of indexing
    // past the four labels.
    for (const auto& c : cases) {
        store32(kLanguage, c.language);
        EXPECT_EQ(format(kScratch, 0), std::string("m\\") + c.part + "\\intro.x") << c.language;
    }
    // The table decides: language 1 now reaches the fourth case.
    store32(kLabels, kCaseLabels[3]);
    store32(kLanguage, 1);
    EXPECT_EQ(format(kScratch, 0), "m\\four\\intro.x");
}

TEST_F(MovieTest, OneFileForAllLanguagesNeverReadsTheLanguage) {
    put_text(kScratch, "logo");
    store32(kLanguage, 1);
    store32(kLabels, 0x00ABCDEF);  // a label no case knows: reading it would jump there
    EXPECT_EQ(format(kScratch, 1), "m\\logo.x");
    // A null name leaves the buffer as it was and returns before WrapString, which is why the
    // count below stays at 1 after two calls.
    EXPECT_EQ(format(0, 1), "untouched");
    EXPECT_EQ(log.count(gva::WrapString), 1u);
}

TEST_F(MovieTest, APathThatDoesNotFitInItsBufferIsLeftEmpty) {
    // "m\" and ".x" take 4 characters: a name of 251 fills 255, one more overflows.
    put_text(kScratch, std::string(251, 'n'));
    // 255 characters and the terminator fill 256 bytes exactly.
    EXPECT_EQ(format(kScratch, 1).size(), 255u);
    put_text(kScratch, std::string(252, 'n'));
    EXPECT_EQ(format(kScratch, 1), "");
    put_text(kScratch, std::string(1000, 'n'));
    EXPECT_EQ(format(kScratch, 0), "");
}

// Uses the plain fixture because each case makes a call log of its own. The any-pad routine asks
// the pads in order and stops at the first one that skips.
TEST_F(FlowTest, SkipRoutinesReadTheirPadsAfterOneUpdate) {
    // The bits of 0x3C00 never count as a skip in these cases, on any pad.
    const struct {
        GuestVa routine;
        std::vector<uint32_t> masks;  // state-2 masks of pads 0..3
        uint32_t expect;
        std::vector<uint32_t> pads_read;
    } cases[] = {
        {gva::CheckMovieSkipPad0, {0x0001, 0, 0, 0}, 1, {0}},
        {gva::CheckMovieSkipPad0, {0x3C00, 0xFFFF, 0, 0}, 0, {0}},  // outside the mask; pad 1 not read
        {gva::CheckMovieSkipPad0, {0x8000, 0, 0, 0}, 1, {0}},
        {gva::CheckMovieSkipPad1, {0xFFFF, 0, 0, 0}, 0, {1}},
        {gva::CheckMovieSkipPad1, {0, 0x0200, 0, 0}, 1, {1}},
        {gva::CheckMovieSkipAnyPad, {0x0004, 0x0004, 0, 0}, 1, {0}},
        {gva::CheckMovieSkipAnyPad, {0, 0x3C00, 0x4000, 0}, 1, {0, 1, 2}},
        {gva::CheckMovieSkipAnyPad, {0, 0, 0, 0x3C00}, 0, {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        // A fresh log for each case keeps the order and the counts free of earlier calls.
        CallLog log;
        log.fake(gva::PadUpdate);
        log.fake(gva::PadGetStateMask, [&](const CallLog::Call& call) {
            EXPECT_EQ(call.arg[1], 2u);
            return c.masks[call.arg[0] & 0xFF];
        });
        EXPECT_EQ(call_guest(c.routine, {}), c.expect);
        // The update has to come before the first mask is read, and it runs once even when all
        // four pads are asked.
        EXPECT_EQ(log.order().front(), gva::PadUpdate);
        EXPECT_EQ(log.count(gva::PadUpdate), 1u);
        std::vector<uint32_t> pads;
        for (const auto& call : log.calls_of(gva::PadGetStateMask)) pads.push_back(call.arg[0]);
        EXPECT_EQ(pads, c.pads_read);
    }
}
}  // namespace
