// The header parse of a movie file into the player's formats.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/title/movie/movie_fixture.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
// Builds movie headers with the file writer, copies them into guest memory, runs the title's own
// header parse on them and checks its answer and what it stored in the player. One test varies or
// damages the layout and checks acceptance and the sound flag. The next compares the whole player
// record byte by byte after an accepted parse. The last slides the lists towards the 4,096-byte
// end, so that one field at a time crosses it. Each parse starts from cleared header memory, but
// the player keeps its contents until a test refills it.
class AviHeaderTest : public MovieTest {
protected:
    static constexpr GuestVa kHeader = 0x00540000;

    // The parse of the file's first 4,096 bytes; the rest of the file (or zeros) lies after them
    // in guest memory, where a parse that read past its buffer would find it.
    uint32_t parse(const std::string& file) {
        // Without the clear, the end of a longer file from an earlier row would lie behind a
        // shorter one.
        test_guest_clear(kHeader, 0x4000);
        std::memcpy(test_guest_window() + kHeader, file.data(), std::min<size_t>(file.size(), 0x4000));
        // Only the address is passed, so the 4,096-byte limit is the parse's own. The answer is in
        // the low byte of the result; the mask drops the rest.
        return call_guest_thiscall(gva::ReadAviHeader, kPlayer, {kHeader}) & 0xFF;
    }
    bool has_sound() const { return load8(kPlayer + kPlayerHasSound) != 0; }
};

AviFormat small_format() {
    AviFormat f;
    f.length = 3;
    f.sound_length = 100;
    f.tail = 0;
    return f;
}

TEST_F(AviHeaderTest, AcceptsTheTitlesLayoutsAndRefusesOthers) {
    struct Row {
        const char* what;
        std::function<void(AviFormat&)> shape;
        const char* damaged;  // a fourcc the writer placed, overwritten
        uint32_t result;
        // Checked for refused files too: with the sound 'strf' damaged the parse answers 0, yet
        // the flag is set.
        bool sound;
    } rows[] = {
        {"video and sound", [](AviFormat&) {}, nullptr, 1, true},
        {"video only", [](AviFormat& f) { f.sound = false; }, nullptr, 1, false},
        {"a second list of another type", [](AviFormat& f) { f.sound = false, f.second_list_other = true; }, nullptr, 1,
         false},
        {"a video strh longer than 56 bytes", [](AviFormat& f) { f.video_strh_bytes = 64; }, nullptr, 1, true},
        {"a chunk after the video strf", [](AviFormat& f) { f.name_after_video_strf = true; }, nullptr, 1, true},
        {"the second list not a list", [](AviFormat&) {}, "sound LIST", 1, false},
        {"the second list not sound", [](AviFormat&) {}, "auds", 1, false},
        {"JUNK before the header list", [](AviFormat& f) { f.junk_before_header_list = true; }, nullptr, 0, false},
        {"JUNK after the main header", [](AviFormat& f) { f.junk_after_main_header = true; }, nullptr, 0, false},
        {"the sound stream first", [](AviFormat& f) { f.sound_first = true; }, nullptr, 0, false},
        {"a sound strh longer than 56 bytes", [](AviFormat& f) { f.sound_strh_bytes = 64; }, nullptr, 0, true},
        {"no RIFF", [](AviFormat&) {}, "RIFF", 0, false},
        {"no AVI", [](AviFormat&) {}, "AVI ", 0, false},
        {"no first list", [](AviFormat&) {}, "video LIST", 0, false},
        {"no vids", [](AviFormat&) {}, "vids", 0, false},
        {"no video strf", [](AviFormat&) {}, "video strf", 0, false},
        {"no sound strf", [](AviFormat&) {}, "sound strf", 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        AviFormat f = small_format();
        row.shape(f);
        AviFile file = avi_file(f, {});
        // Four 'X' bytes replace the fourcc and leave all sizes and offsets as they were. The
        // map's at() throws on a name the writer did not note, where [] would give offset 0 and
        // damage the wrong bytes.
        if (row.damaged != nullptr) set_le32(file.bytes, file.at.at(row.damaged), 0x58585858);
        // A nonzero fill reads as sound, so a row that expects false passes only if the parse
        // cleared the flag itself.
        store8(kPlayer + kPlayerHasSound, 0xEE);
        EXPECT_EQ(parse(file.bytes), row.result);
        EXPECT_EQ(has_sound(), row.sound);
    }
}

TEST_F(AviHeaderTest, CopiesTheStreamHeadersAndFormatsIntoThePlayer) {
    AviFormat f = small_format();
    f.format_tag = 105;
    // Four bytes over the standard size, so the video 'strf' lies four bytes later and a copy from
    // a fixed offset would fail the comparison.
    f.video_strh_bytes = 60;
    const AviFile file = avi_file(f, {});
    // Fills the whole record, so a stray write outside the four copies and the sound flag shows up
    // below.
    for (uint32_t i = 0; i < kPlayerBytes; ++i) store8(kPlayer + i, 0xEE);
    ASSERT_EQ(parse(file.bytes), 1u);
    struct Copy {
        // field is an offset in the player, from an offset in the file. A list's 'strh' data
        // starts 20 bytes in; the sound format is at 20 + 56 + 8 = 84, which holds only for a
        // 56-byte sound 'strh'.
        uint32_t field, from, bytes;
    } copies[] = {
        {kPlayerVideoHeader, file.at.at("video LIST") + 20, 52},
        {kPlayerInputFormat, file.at.at("video strf") + 8, 52},
        {kPlayerSoundHeader, file.at.at("sound LIST") + 20, 52},
        {kPlayerSoundFormat, file.at.at("sound LIST") + 84, 18},
    };
    std::string expected(kPlayerBytes, '\xEE');
    expected[kPlayerHasSound] = 1;
    // Each replacement is as long as what it replaces, so later offsets stay valid.
    for (const Copy& c : copies) expected.replace(c.field, c.bytes, file.bytes.substr(c.from, c.bytes));
    std::string got(kPlayerBytes, '\0');
    std::memcpy(got.data(), test_guest_window() + kPlayer, kPlayerBytes);
    for (uint32_t i = 0; i < kPlayerBytes; ++i) EXPECT_EQ(got[i], expected[i]) << "player +0x" << std::hex << i;
    EXPECT_EQ(load32(kPlayer + kPlayerVideoHeader + 20), 2u) << "scale";
    EXPECT_EQ(load32(kPlayer + kPlayerVideoHeader + 24), 25u) << "rate";
    EXPECT_EQ(load16(kPlayer + kPlayerSoundFormat), 105u);
    EXPECT_EQ(load32(kPlayer + kPlayerInputFormat + 16), fourcc("MVDV"));
}

// The main header chunk made pad bytes longer: every list that follows moves by pad.
std::string with_longer_main_header(std::string file, uint32_t pad) {
    // The main header's data starts at 32 and is 56 bytes long, so 88 is its end. The size at 28
    // must grow with it, or the parse would look for the first list inside the padding.
    file.insert(88, std::string(pad, '\0'));
    set_le32(file, 28, 56 + pad);
    return file;
}

TEST_F(AviHeaderTest, RefusesAHeaderThatReachesPastItsBuffer) {
    AviFormat f = small_format();
    f.movie_list_at = 0x2000;
    const AviFile base = avi_file(f, {});
    const uint32_t l1 = base.at.at("video LIST"), l2 = base.at.at("sound LIST");
    const uint32_t video_strf = base.at.at("video strf") - l1, sound_part = l2 - l1;
    // Moves the first list to the given offset, which must not be below l1 or the unsigned pad
    // wraps. With l1 at 88, an offset of 4094 gives a pad of 4006 and a stored size of 4062, and
    // 32 + 4062 = 4094.
    auto first_list_at = [&](uint32_t at) { return with_longer_main_header(base.bytes, at - l1); };
    struct Row {
        const char* what;
        std::string file;
        // The copy rows leave the field one byte short: 51 of 52, or 17 of 18. The accepted row
        // moves the sound format back by that one byte to end exactly at 4096, which shows that
        // the limit, not the longer main header, causes the refusals.
        uint32_t result;
    } rows[] = {
        {"the first list's fourcc crosses the end", first_list_at(4094), 0},
        {"vids crosses the end", first_list_at(4096 - 22), 0},
        {"the video strh's copy crosses the end", first_list_at(4096 - 20 - 51), 0},
        {"the video strf's fourcc crosses the end", first_list_at(4094 - video_strf), 0},
        {"the video format's copy crosses the end", first_list_at(4096 - video_strf - 8 - 51), 0},
        {"the sound format's copy crosses the end", first_list_at(4096 - sound_part - 84 - 17), 0},
        {"the sound format ends with the buffer", first_list_at(4096 - sound_part - 84 - 18), 1},
        {"a main header size that wraps 32 bits", [&] {
             std::string s = base.bytes;
             set_le32(s, 28, 0xFFFFFFF0u);  // 32 + size would be 16 in 32 bits
             return s;
         }(), 0},
        {"a first list size past the buffer", [&] {
             std::string s = base.bytes;
             // The size field follows the list's fourcc. The next list is found from it, so
             // 0x10000 puts that list far beyond the 4,096 bytes.
             set_le32(s, l1 + 4, 0x10000);
             return s;
         }(), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(parse(row.file), row.result);
    }
}
}  // namespace
