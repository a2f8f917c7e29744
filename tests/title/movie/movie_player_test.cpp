// The movie player over the real loader, reader and codec: Open's set-up and refusals, the clock
// of Step (the frame clock, the sound stream's time), one picture decoded when due, and the ends.
// The sound stream is faked (its own tests run it over the library model).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/movie/mvdv_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/files/loader_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
// At 8 x 4 a picture has 4 x 2 = 8 blocks of 2 x 2 pixels, and so eight indices. The addresses
// here are 0x10000 apart, far more than the 128 bytes that Step writes at four bytes a pixel.
constexpr uint32_t kWidth = 8, kHeight = 4;
constexpr GuestVa kPath = 0x00720000, kPixels = 0x00730000;

// Drives one player at kPlayer through its guest entry points. The fakes for the sound stream work
// both ways: created and starts record what the player asked for, while playing and played are set
// by a test to decide what the stream reports back. The player's codec and reader are read
// straight from guest memory at kCodec and kReader.
class MoviePlayerTest : public MvdvTest {
protected:
    void SetUp() override {
        MvdvTest::SetUp();
        player_data(kPath);
        EXPECT_EQ(call_guest_thiscall(gva::MoviePlayerConstruct, kPlayer), kPlayer);
        // The six arguments sit above the return address, from esp + 4 to esp + 24, and ret(24)
        // pops them as a thiscall callee must. Answering ecx returns the object itself, as a
        // constructor does, so the player keeps the address it allocated.
        stream_fakes.push_back(std::make_unique<ScopedFake>(gva::SoundStreamCreate, [this] {
            created.push_back({load32(cpu.esp + 4), load32(cpu.esp + 8), load32(cpu.esp + 12), load32(cpu.esp + 16),
                               load32(cpu.esp + 20), load32(cpu.esp + 24)});
            answer_eax(cpu.ecx);
            ret(24);
        }));
        stream_fakes.push_back(std::make_unique<ScopedFake>(gva::SoundStreamStart, [this] {
            ++starts, answer_eax(1), ret();
        }));
        stream_fakes.push_back(std::make_unique<ScopedFake>(gva::SoundStreamIsPlaying, [this] {
            answer_eax(playing ? 1 : 0), ret();
        }));
        // A floating result is returned on the x87 stack, hence fld and not answer_eax.
        stream_fakes.push_back(std::make_unique<ScopedFake>(gva::SoundStreamPlayedSeconds, [this] {
            fld(played), ret();
        }));
    }
    // A test may have closed the movie already or never opened one, so Close depends on the file
    // field. The fakes go last but one: the player is closed and destroyed while they still stand
    // in for the stream.
    void TearDown() override {
        if (load32(kPlayer + kPlayerFile) != 0) call_guest_thiscall(gva::MoviePlayerClose, kPlayer);
        call_guest_thiscall(gva::MoviePlayerDestruct, kPlayer);
        stream_fakes.clear();
        MvdvTest::TearDown();
    }

    // A movie of `pictures` solid pictures (picture i paints every pixel i + 1).
    AviFile movie(uint32_t pictures, bool sound, AviFormat f = {}) {
        // The format is taken by value, so a caller's other choices, such as movie_list_at,
        // survive while size and length are set here. The declared sound length of 5000 is
        // independent of the 400 bytes of sound put beside each picture.
        f.width = kWidth, f.height = kHeight, f.length = pictures, f.sound = sound, f.sound_length = 5000;
        return avi_file(f, solid_pictures(pictures, kWidth, kHeight, sound ? 400 : 0, false));
    }
    // Only the low byte of eax holds the answer, so the rest is masked off. The name written here
    // must match the text SetUp put at kPath.
    uint32_t open(const AviFile& file, uint32_t format = kOutput24) {
        write_movie("m.avi", file.bytes);
        return call_guest_thiscall(gva::MoviePlayerOpen, kPlayer, {kPath, format}) & 0xFF;
    }
    // One loop iteration's part: the loader pumped, then Step(dt, pixels).
    uint32_t step(float dt, GuestVa pixels = kPixels) {
        call_guest(gva::RunFileRequests, {});
        // The float travels as its raw bits in a 32-bit stack slot; a plain conversion to an
        // integer would turn 0.05 into 0.
        uint32_t bits;
        std::memcpy(&bits, &dt, 4);
        return call_guest_thiscall(gva::MoviePlayerStep, kPlayer, {bits, pixels}) & 0xFF;
    }
    uint32_t field(uint32_t f) const { return load32(kPlayer + f); }
    float time() const { return loadf32(kPlayer + kPlayerTime); }
    // The picture the pixels show: the blue byte of the first pixel (0 before any).
    uint8_t shown() const { return load8(kPixels); }

    // The fields follow the order of the stack arguments, since the fake fills them by position.
    struct Create {
        uint32_t format, extra, total, available, fill, user;
    };
    std::vector<Create> created;
    unsigned starts = 0;
    bool playing = false;
    double played = 0;
    std::vector<std::unique_ptr<ScopedFake>> stream_fakes;
};

TEST_F(MoviePlayerTest, OpenSetsUpTheClockTheListAndATopDownOutput) {
    struct Row {
        uint32_t format, bits, compression, size;
        // The masks are expected for 24-bit RGB too, where the bitmap format itself does not need
        // them.
        std::array<uint32_t, 3> masks;
    } rows[] = {{kOutput24, 24, kBiRgb, kWidth * kHeight * 3, {0xFF000000u, 0x00FF0000u, 0x0000FF00u}},
                {kOutput565, 16, kBiBitfields, kWidth * kHeight * 2, {0xF800, 0x07E0, 0x001F}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.format);
        AviFormat f;
        // Moves the list away from the default offset, so the offset can only match if Open found
        // it in the file.
        f.movie_list_at = 3072;
        const AviFile file = movie(3, false, f);
        ASSERT_EQ(open(file, r.format), 1u);
        EXPECT_FLOAT_EQ(loadf32(kPlayer + kPlayerFrameRate), 12.5f);
        // One picture lasts 1 / 12.5 = 0.08 s, the figure the clock tests below count with.
        EXPECT_FLOAT_EQ(loadf32(kPlayer + kPlayerFrameDuration), 0.08f);
        EXPECT_EQ(field(kPlayerListOffset), file.movie_list_offset);
        EXPECT_EQ(field(kPlayerFrameCounter), 0u);
        EXPECT_EQ(load8(kPlayer + kPlayerFirstStep), 1u);
        const GuestVa out = kPlayer + kPlayerOutputFormat;
        EXPECT_EQ(load16(out + kBmpBitCount), r.bits);
        EXPECT_EQ(load32(out + kBmpCompression), r.compression);
        EXPECT_EQ(load32(out + kBmpSizeImage), r.size);
        // A negative height marks a bitmap whose first row in memory is the top one.
        EXPECT_EQ(load_s32(out + kBmpHeight), -static_cast<int32_t>(kHeight));
        EXPECT_EQ(load32(out + kBmpRedMask), r.masks[0]);
        EXPECT_EQ(load32(out + kBmpGreenMask), r.masks[1]);
        EXPECT_EQ(load32(out + kBmpBlueMask), r.masks[2]);
        // The record points at the formats inside the player itself, so it stays valid only as
        // long as the player does.
        EXPECT_EQ(load32(kPlayer + kPlayerRecord + kIcInputFormat), kPlayer + kPlayerInputFormat);
        EXPECT_EQ(load32(kPlayer + kPlayerRecord + kIcOutputFormat), out);
        EXPECT_NE(load32(kCodec + kCodecWorkBuffer), 0u) << "the codec begun";
        EXPECT_EQ(load32(kReader + kReaderTotalPictures), 3u);
        // Closing inside the loop lets the next row open on the same player and proves that Open
        // can follow Close.
        call_guest_thiscall(gva::MoviePlayerClose, kPlayer);
        EXPECT_EQ(field(kPlayerFile), 0u);
        EXPECT_EQ(load32(kCodec + kCodecWorkBuffer), 0u) << "the codec ended";
    }
}

TEST_F(MoviePlayerTest, OpenRefusesWhatItCannotPlay) {
    AviFile file = movie(3, false);
    struct Row {
        const char* what;
        std::string bytes;
        bool write;
        // This value also decides the expected answer: 0 means Open must refuse, anything else
        // means it must succeed with that offset.
        uint32_t list;  // the movie list offset taken (0: not checked)
    } rows[] = {
        {"no file", "", false, 0},
        {"a refused header", "RIFX" + file.bytes.substr(4), true, 0},
        {"an input the codec refuses", [&] {
             std::string s = file.bytes;
             // The noted position is that of the chunk's header; 8 skips its fourcc and size to
             // reach the bitmap header.
             set_le32(s, file.at.at("video strf") + 8 + kBmpCompression, fourcc("CVID"));
             return s;
         }(), true, 0},
        {"no movi: the list at 2,048", [&] {
             std::string s = file.bytes;
             set_le32(s, file.at.at("movi"), fourcc("mova"));
             return s;
         }(), true, kListOffsetDefault},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Removes the previous file so that a row which writes nothing finds nothing.
        std::filesystem::remove(host_path("d:\\m.avi"));
        if (r.write) write_movie("m.avi", r.bytes);
        const uint32_t ok = call_guest_thiscall(gva::MoviePlayerOpen, kPlayer, {kPath, kOutput24}) & 0xFF;
        EXPECT_EQ(ok, r.list != 0 ? 1u : 0u);
        if (r.list != 0) {
            EXPECT_EQ(field(kPlayerListOffset), r.list);
        }
        // Close is called after a refusal as well, so it must cope with a player that Open left
        // only partly set up.
        call_guest_thiscall(gva::MoviePlayerClose, kPlayer);
    }
}

TEST_F(MoviePlayerTest, OnTheFrameClockEachPictureIsDecodedOnceWhenDue) {
    ASSERT_EQ(open(movie(6, false)), 1u);
    std::vector<uint8_t> seen;
    uint32_t steps = 0, painted = 0;
    // The bound of 400 keeps a Step that never ends from hanging the test. With the first step
    // adding no time, the third reaches 0.10 s, where 0.10 / 0.08 truncates to 1 and the first
    // picture falls due.
    while (step(0.05f) == 1 && steps < 400) {
        ++steps;
        // The codec's own count tells a new picture from a step that left the old one in place;
        // comparing pixels could not.
        if (load32(kCodec + kCodecFramesPainted) != painted) {
            painted = load32(kCodec + kCodecFramesPainted);
            seen.push_back(shown());
            // due = time / 0.08 truncated; at most one picture a step
            EXPECT_LE(field(kPlayerFrameCounter), static_cast<uint32_t>(time() / 0.08f) + 0u);
        }
    }
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_LT(steps, 400u) << "Step ends once the pictures are all taken";
    EXPECT_EQ(field(kPlayerFrameCounter), 7u) << "the step that found no seventh picture ended it";
    // The pixels are four bytes each with the top byte at 0xFF, although the codec was asked for
    // 24 bits. Every one must show picture six.
    for (uint32_t i = 0; i < kWidth * kHeight; ++i) ASSERT_EQ(load32(kPixels + 4 * i), 0xFF060606u) << i;
}

TEST_F(MoviePlayerTest, AStepLongerThanTheThresholdCountsOneSixtieth) {
    ASSERT_EQ(open(movie(3, false)), 1u);
    step(0.05f);  // the first step: no time
    EXPECT_EQ(time(), 0.0f);
    step(0.05f);
    EXPECT_FLOAT_EQ(time(), 0.05f);
    // The threshold is the 0.1 s that player_data stores at kLongStep, so a pause of a second
    // moves the movie by 1/60 s only.
    step(1.0f);
    EXPECT_FLOAT_EQ(time(), 0.05f + 1.0f / 60);
    // The byte works once: Step drops that step's time and clears the byte.
    store8(kSkipTime, 1);
    step(0.05f);
    EXPECT_FLOAT_EQ(time(), 0.05f + 1.0f / 60) << "the skip byte asks for no time";
    EXPECT_EQ(load8(kSkipTime), 0u);
}

TEST_F(MoviePlayerTest, TheFirstStepStartsTheSoundStreamWhoseTimeIsThenTheClock) {
    const AviFile file = movie(8, true);
    ASSERT_EQ(open(file), 1u);
    step(0.05f);
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].format, kPlayer + kPlayerSoundFormat);
    EXPECT_EQ(created[0].extra, 0u);
    // The length in the header counts units of the sound scale, so the total handed over is their
    // product.
    EXPECT_EQ(created[0].total, load32(kPlayer + kPlayerSoundLength) * load32(kPlayer + kPlayerSoundScale));
    EXPECT_EQ(created[0].available, gva::MovieAudioAvailableCallback);
    EXPECT_EQ(created[0].fill, gva::MovieAudioFillCallback);
    EXPECT_EQ(created[0].user, kPlayer);
    EXPECT_EQ(starts, 1u);
    EXPECT_NE(field(kPlayerSoundStream), 0u);
    EXPECT_EQ(time(), 0.0f) << "the first step does not advance the clock";
    playing = true;
    // 0.25 / 0.08 truncates to 3 pictures due. The 0.01 s passed to Step no longer counts while
    // the stream plays.
    played = 0.25;
    step(0.01f);
    EXPECT_FLOAT_EQ(time(), 0.25f);
    EXPECT_EQ(field(kPlayerFrameCounter), 1u) << "one picture a step although three are due";
    step(0.01f);
    EXPECT_EQ(field(kPlayerFrameCounter), 2u);

    // The callbacks serve the reader's queued sound; a short queue ends the movie.
    const uint32_t queued = call_guest(gva::MovieAudioAvailableCallback, {kPlayer});
    EXPECT_EQ(queued, call_guest_thiscall(gva::AviReaderAudioAvailable, kReader));
    ASSERT_GT(queued, 0u);
    // Asking for one byte more than is queued forces the short case whatever the queue holds.
    EXPECT_EQ(call_guest(gva::MovieAudioFillCallback, {0, queued + 1, 0x00740000, kPlayer}) & 0xFF, 0u);
    EXPECT_EQ(load8(kPlayer + kPlayerEnded), 1u);
    EXPECT_EQ(step(0.01f), 0u);
    // Taken before Close zeroes the field, as the heap is asked about this address afterwards.
    const GuestVa stream = field(kPlayerSoundStream);
    call_guest_thiscall(gva::MoviePlayerClose, kPlayer);
    EXPECT_EQ(field(kPlayerSoundStream), 0u);
    EXPECT_EQ(movie_heap->live.count(stream), 0u) << "the stream deleted";
}

TEST_F(MoviePlayerTest, WithoutRoomForTheSoundStreamTheMovieRunsOnTheFrameClock) {
    ASSERT_EQ(open(movie(4, true)), 1u);
    // Refusal covers the first step alone, because that is where the stream is allocated; Open has
    // already got its memory.
    movie_heap->refuse = true;
    step(0.05f);
    movie_heap->refuse = false;
    EXPECT_TRUE(created.empty());
    EXPECT_EQ(starts, 0u);
    EXPECT_EQ(field(kPlayerSoundStream), 0u);
    // A step equal to the 0.1 s threshold still counts in full; only a longer one is cut.
    step(0.1f);
    step(0.1f);
    EXPECT_FLOAT_EQ(time(), 0.2f);
    EXPECT_EQ(field(kPlayerFrameCounter), 2u) << "0.1 s and 0.2 s at 0.08 s a picture";
}

TEST_F(MoviePlayerTest, AMissingPictureWaitsAndWithoutPixelsRecordsAreStillTaken) {
    ASSERT_EQ(open(movie(4, false)), 1u);
    // Uses up the first step, which only starts the clock, before the time is set by hand.
    step(0.0f);
    storef32(kPlayer + kPlayerTime, 10.0f);  // every picture due
    {
        // The fake lasts for this block only, after which the real reader supplies the records
        // again.
        ScopedFake none{gva::AviReaderNextRecord, [] { answer_eax(0), ret(); }};
        EXPECT_EQ(step(0.0f), 1u);
        EXPECT_EQ(field(kPlayerFrameCounter), 0u) << "a picture that has not arrived keeps the counter";
    }
    for (uint32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(step(0.0f, 0), 1u);
        EXPECT_EQ(field(kPlayerFrameCounter), i) << "records taken without pixels";
    }
    EXPECT_EQ(load32(kCodec + kCodecFramesPainted), 0u) << "and nothing decoded for them";
    EXPECT_EQ(step(0.0f, 0), 0u) << "the video's length reached with no record left";
}
}  // namespace
