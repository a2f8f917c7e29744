// The movie's sound stream over the recording model of the console sound library: creation and
// its failures, priming, the refill behind the play cursor (wrapping, silence), the played time.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/sound/voice_fixture.h"
#include "title/console/audio/audio_names.h"
#include "title/console/system/system_names.h"
#include "title/movie/movie_names.h"
#include "title/movie/movie_records.h"

using namespace movie;

namespace {
// Runs the movie's sound stream against a recording model of the sound library, with two callbacks
// standing in for the player's queue. Creation copies the format and makes a looping buffer, start
// primes it from the queue, and each refill writes from the stream's write cursor up to the play
// cursor, with queued track bytes or, once the track is used up, silence. The tests move the play
// cursor and the queue by hand and then read the stream's fields, the fills made and the buffer's
// bytes. A stream must be created before it is started or refilled, and its memory is cleared
// before it is created anew.
class SoundStreamTest : public VoiceTest {
protected:
    static constexpr GuestVa kStream = 0x00650000, kFormat = 0x00650100, kUser = 0x00650200;
    // The player's two callbacks, at title addresses nothing else uses.
    static constexpr GuestVa kAvailable = 0x0D7000, kFill = 0x0D7010;

    // The base fixture goes first because fake_library() lays its fakes over the ones the base
    // puts in place.
    void SetUp() override {
        VoiceTest::SetUp();
        fake_library();
        test_guest_clear(kStream, kSoundStreamBytes);
    }

    // WAVEFORMATEX of a sound track.
    void format(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t bytes_per_second, uint16_t align,
                uint16_t bits) {
        // A WAVEFORMATEX is 18 bytes; clearing them all leaves its last field, cbSize, at 0.
        test_guest_clear(kFormat, 18);
        store16(kFormat + kWaveTag, tag);
        store16(kFormat + kWaveChannels, channels);
        store32(kFormat + kWaveRate, rate);
        store32(kFormat + kWaveBytesPerSecond, bytes_per_second);
        store16(kFormat + kWaveBlockAlign, align);
        store16(kFormat + kWaveBits, bits);
    }
    GuestVa create(uint32_t total) {
        // The call answers the stream's own address even when creation fails, so success has to be
        // read from the stream's active byte.
        return call_guest_thiscall(gva::SoundStreamCreate, kStream, {kFormat, 0, total, kAvailable, kFill, kUser});
    }
    uint32_t field(uint32_t f) const { return load32(kStream + f); }
    // Looked up by the word the stream holds, so it follows the newest creation and throws when
    // the stream has no buffer.
    LibBuffer& buffer() { return buffers.at(field(kStreamBuffer)); }

    // The queue the callbacks serve: `queued` bytes ready, each fill writes the next bytes of
    // the track (byte i = i * 7 + 3).
    uint32_t queued = 0, served = 0;
    std::vector<uint32_t> available_calls;
    struct Fill {
        uint32_t count;
        GuestVa dest;
    };
    std::vector<Fill> fills;
    // The value is cut to a byte: byte 36 is 255 and byte 37 is 6. As 7 is odd, values repeat only
    // every 256 bytes, so data misplaced by any other distance shows.
    static uint8_t track(uint32_t i) { return static_cast<uint8_t>(i * 7 + 3); }
    // Answers the queue's length and notes the first stack argument. The plain ret() leaves the
    // arguments for the caller to remove.
    ScopedFake available{kAvailable, [this] {
                             available_calls.push_back(load32(cpu.esp + 4));
                             answer_eax(queued);
                             ret();
                         }};
    ScopedFake fill{kFill, [this] {
                        const uint32_t count = load32(cpu.esp + 8), dest = load32(cpu.esp + 12);
                        // The user word given at creation must come back with every fill.
                        EXPECT_EQ(load32(cpu.esp + 16), kUser);
                        fills.push_back({count, dest});
                        // `served` runs on across fills, so the bytes written form one continuous
                        // track however the stream splits its requests.
                        for (uint32_t i = 0; i < count; ++i) store8(dest + i, track(served++));
                        // Subtracting no more than is queued keeps the unsigned count from
                        // wrapping below 0.
                        queued -= std::min(queued, count);
                        answer_eax(1);
                        ret();
                    }};
    // Library calls the voice model leaves to the sound fixture or does not make, put over it.
    unsigned works = 0, device_releases = 0, outputs = 0;
    std::vector<std::unique_ptr<ScopedFake>> lib_fakes;
    void fake_library() {
        lib_fakes.push_back(std::make_unique<ScopedFake>(gva::SndLibDoWork, [this] { ++works, answer_eax(0), ret(); }));
        // Unlike the player's callbacks, this call removes its own argument, hence the 4 given to
        // ret; the output setting below removes 8 bytes for its two.
        lib_fakes.push_back(std::make_unique<ScopedFake>(gva::SndLibReleaseDevice, [this] {
            EXPECT_EQ(load32(cpu.esp + 4), kDevice);
            ++device_releases, answer_eax(0), ret(4);
        }));
        lib_fakes.push_back(std::make_unique<ScopedFake>(gva::SndLibSetOutput, [this] {
            EXPECT_EQ(load32(cpu.esp + 8), 0u);
            ++outputs, answer_eax(0), ret(8);
        }));
        // A fixed tick lets the start time kept by the stream be checked exactly.
        lib_fakes.push_back(std::make_unique<ScopedFake>(gva::SysGetTickCount, [] { answer_eax(4242), ret(); }));
    }
    void TearDown() override {
        // These fakes lie over the base fixture's, so they must come off before the base takes its
        // own down.
        lib_fakes.clear();
        VoiceTest::TearDown();
    }

    // A created stream of 16-bit mono at 4,000 bytes a second with a buffer of 12,002 bytes,
    // rebuilt as the Part's 8,000-byte buffer; then started with `primed` bytes queued.
    void started_stream(uint32_t total, uint32_t primed, uint16_t bits = 16) {
        // Both sample sizes give 4,000 bytes a second: 2,000 samples of two bytes or 4,000 of one.
        format(1, 1, bits == 8 ? 4000 : 2000, 4000, bits == 8 ? 1 : 2, bits);
        ASSERT_EQ(create(total), kStream);
        // The stream's own size and the model's must change together, or the stream would wrap at
        // one length and the buffer end at another.
        store32(kStream + kStreamBufferBytes, 8000);
        buffer().size = 8000;
        queued = primed;
        // Only the low byte of the answer carries the result, so the rest is masked off.
        ASSERT_EQ(call_guest_thiscall(gva::SoundStreamStart, kStream) & 0xFF, 1u);
    }
    void refill() { call_guest_thiscall(gva::SoundStreamRefill, kStream); }
};

TEST_F(SoundStreamTest, CreationCopiesTheFormatAndMakesAThreeSecondBuffer) {
    struct Row {
        const char* what;
        uint16_t tag, channels, align, bits;
        uint32_t rate, per_second;
        // The sizes fit three seconds of sound cut to whole blocks, plus one block: 264,600 / 4 =
        // 66,150 blocks, and 66,151 * 4 = 264,604. For 33,075 bytes in blocks of 36, 918 are
        // whole, and 919 * 36 = 33,084.
        uint32_t buffer_bytes, cb_size, samples_per_block;
    } rows[] = {
        {"22,050 Hz stereo 16-bit", 1, 2, 4, 16, 22050, 88200, 264604, 0, 1},
        {"format 105", 105, 1, 36, 4, 22050, 11025, 33084, 2, 64},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        test_guest_clear(kStream, kSoundStreamBytes);
        format(r.tag, r.channels, r.rate, r.per_second, r.align, r.bits);
        EXPECT_EQ(create(139810), kStream);
        EXPECT_EQ(load8(kStream + kStreamActive), 1u);
        EXPECT_EQ(field(kStreamBufferBytes), r.buffer_bytes);
        EXPECT_EQ(load16(kStream + kStreamCbSize), r.cb_size);
        EXPECT_EQ(load16(kStream + kStreamSamplesPerBlock), r.samples_per_block);
        EXPECT_EQ(load32(kStream + kStreamSampleRate), r.rate);
        EXPECT_EQ(load16(kStream + kStreamBits), r.bits);
        EXPECT_EQ(field(kStreamRemaining), 139810u);
        EXPECT_EQ(field(kStreamDevice), kDevice);
        const LibBuffer& b = buffer();
        EXPECT_EQ(b.size, r.buffer_bytes);
        EXPECT_EQ(b.flags, 0x1A0u);
        EXPECT_EQ(b.format, kStream + kStreamFormatTag) << "the packed copy of the format";
        const std::vector<std::pair<uint32_t, int32_t>> bins = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
        EXPECT_EQ(b.bins, bins);
    }
    // Checks the stream left by the last row: the duration is the track's bytes over its bytes per
    // second, about 12.68 s here.
    EXPECT_NEAR(loadf32(kStream + kStreamDuration), 139810.0 / 11025, 1e-6);
    test_guest_clear(kStream, kSoundStreamBytes);
    format(1, 2, 22050, 88200, 4, 16);
    create(139810);
    EXPECT_NEAR(loadf32(kStream + kStreamDuration), 1.585147, 5e-7);
    EXPECT_EQ(outputs, 3u) << "the output setting of each buffer, with 0";
}

TEST_F(SoundStreamTest, AFailedCreationLeavesItInactiveWithNothingHeld) {
    struct Row {
        const char* what;
        bool device_fails;
        uint16_t align;
    } rows[] = {{"the device", true, 4}, {"the buffer", false, 4}, {"a block align of 0", false, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        test_guest_clear(kStream, kSoundStreamBytes);
        format(1, 2, 22050, 88200, r.align, 16);
        // A device that fails leaves the caller's out pointer unwritten, as the second argument is
        // stored only on success.
        ScopedFake device{gva::SndLibCreateDevice, [&] {
                              if (!r.device_fails) store32(load32(cpu.esp + 8), kDevice);
                              answer_eax(r.device_fails ? 0x80004005u : 0);
                              ret(12);
                          }};
        // Only the buffer row makes the library refuse a buffer. With a block align of 0 the
        // library would agree to one, so the failure there must come from the stream itself.
        create_result = r.align != 0 && !r.device_fails ? 0x8007000Eu : 0;
        const unsigned releases = device_releases;
        EXPECT_EQ(create(1000), kStream);
        EXPECT_EQ(load8(kStream + kStreamActive), 0u);
        EXPECT_EQ(field(kStreamDevice), 0u);
        EXPECT_EQ(field(kStreamBuffer), 0u);
        // A device is released once if it was made, and not at all if making it failed.
        EXPECT_EQ(device_releases, releases + (r.device_fails ? 0 : 1)) << "the device made is released";
        EXPECT_EQ(call_guest_thiscall(gva::SoundStreamStart, kStream) & 0xFF, 0u);
        const unsigned before = works;
        refill();
        EXPECT_EQ(works, before + 1) << "refill still makes the library's work call";
        EXPECT_EQ(call_guest_thiscall(gva::SoundStreamIsPlaying, kStream) & 0xFF, 0u);
    }
    EXPECT_TRUE(buffers.empty() || buffers.begin()->second.released);
}

// With 9,000 bytes queued for a buffer of 8,000, one fill of 8,000 is made and 20,000 - 8,000 =
// 12,000 of the track remain.
TEST_F(SoundStreamTest, StartPrimesAtMostTheBufferAndPlaysLooping) {
    started_stream(20000, 9000);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].count, 8000u);
    EXPECT_EQ(fills[0].dest, buffer().data);
    EXPECT_EQ(field(kStreamWriteCursor), 0u) << "a full buffer puts the write cursor back at 0";
    EXPECT_EQ(field(kStreamRemaining), 12000u);
    EXPECT_EQ(field(kStreamWritten), 8000u);
    EXPECT_EQ(field(kStreamStartTick), 4242u);
    EXPECT_TRUE(buffer().playing);
    EXPECT_TRUE(buffer().looping);
    EXPECT_EQ(buffer().positions, std::vector<uint32_t>{0});
    EXPECT_EQ(buffer().volumes, std::vector<int32_t>{0});
    EXPECT_FALSE(buffer().locked);

    test_guest_clear(kStream, kSoundStreamBytes);
    fills.clear();
    started_stream(20000, 3000);
    // A part-filled buffer leaves the write cursor after the primed bytes, where the next refill
    // goes on.
    EXPECT_EQ(field(kStreamWriteCursor), 3000u);
    play_result = 0x80004005u;
    EXPECT_EQ(call_guest_thiscall(gva::SoundStreamStart, kStream) & 0xFF, 0u) << "play failing";

    // A lock that fails at the start fills nothing (the region it would have given is unset).
    play_result = 0;
    lock_result = 0x80004005u;
    fills.clear();
    const uint32_t remaining = field(kStreamRemaining);
    call_guest_thiscall(gva::SoundStreamStart, kStream);
    EXPECT_TRUE(fills.empty());
    // The cursor stood at 3,000 after the first start, so a start goes back to the buffer's head
    // even if it can't fill anything.
    EXPECT_EQ(field(kStreamWriteCursor), 0u);
    EXPECT_EQ(field(kStreamRemaining), remaining);
}

TEST_F(SoundStreamTest, RefillsBehindThePlayCursor) {
    started_stream(100000, 1000);
    // The Part's case: buffer 8,000, write 1,000, play 7,000, last 6,000, 3,000 available.
    store32(kStream + kStreamLastPlay, 6000);
    // The play cursor went from 6,000 to 7,000, so 1,000 bytes count as played. From the write
    // cursor at 1,000 there are 6,000 bytes of room, but the queue's 3,000 set the fill.
    buffer().play = 7000;
    queued = 3000;
    fills.clear();
    const uint32_t remaining = field(kStreamRemaining), written = field(kStreamWritten);
    refill();
    EXPECT_EQ(field(kStreamPlayed), 1000u);
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].count, 3000u);
    EXPECT_EQ(fills[0].dest, buffer().data + 1000);
    EXPECT_EQ(field(kStreamWriteCursor), 4000u);
    EXPECT_EQ(field(kStreamRemaining), remaining - 3000);
    EXPECT_EQ(field(kStreamWritten), written + 3000);
    EXPECT_EQ(field(kStreamLastPlay), 7000u);

    // The play cursor wrapped to 2,000: the space from 4,000 runs over the end, filled in two
    // parts, the queue asked again for the second.
    buffer().play = 2000;
    queued = 7000;
    fills.clear();
    available_calls.clear();
    refill();
    // A wrapped cursor counts the way round: 8,000 - 7,000 + 2,000 = 3,000 more bytes played.
    EXPECT_EQ(field(kStreamPlayed), 1000u + 3000);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].count, 4000u);
    EXPECT_EQ(fills[0].dest, buffer().data + 4000);
    // The first part took 4,000 of the 7,000 queued. Of the 3,000 left, only 2,000 fit before the
    // play cursor.
    EXPECT_EQ(fills[1].count, 2000u);
    EXPECT_EQ(fills[1].dest, buffer().data);
    EXPECT_EQ(available_calls.size(), 2u);
    EXPECT_EQ(field(kStreamWriteCursor), 2000u);
    // The track in order behind the play cursor: 2,000 .. 7,999 then 0 .. 1,999.
    for (uint32_t o = 0; o < 8000; ++o) ASSERT_EQ(load8(buffer().data + o), track(o < 2000 ? 8000 + o : o)) << o;
    EXPECT_FALSE(buffer().locked);

    // Nothing queued: nothing filled.
    fills.clear();
    // There is room for 500 bytes here, so it is the empty queue that prevents the fill.
    buffer().play = 2500;
    queued = 0;
    refill();
    EXPECT_TRUE(fills.empty());
    lock_result = 0x80004005u;
    buffer().play = 3000;
    queued = 500;
    refill();
    EXPECT_TRUE(fills.empty()) << "a failed lock ends the service";
    // The cursor must not move past bytes that were never written.
    EXPECT_EQ(field(kStreamWriteCursor), 2000u);
}

TEST_F(SoundStreamTest, OnceTheTrackIsHandedOverRefillsWriteSilence) {
    for (uint16_t bits : {uint16_t{16}, uint16_t{8}}) {
        SCOPED_TRACE(bits);
        test_guest_clear(kStream, kSoundStreamBytes);
        served = 0;
        // The whole 1,500-byte track goes in while priming, which leaves nothing to ask the queue
        // for.
        started_stream(1500, 1500, bits);
        EXPECT_EQ(field(kStreamRemaining), 0u);
        buffer().play = 5000;
        fills.clear();
        refill();
        EXPECT_TRUE(fills.empty()) << "the queue is not asked";
        const uint8_t silence = bits == 8 ? 128 : 0;
        for (uint32_t i = 1500; i < 5000; ++i) ASSERT_EQ(load8(buffer().data + i), silence) << i;
        // 0xEE is what a byte of the model's buffer holds until it is written.
        EXPECT_EQ(load8(buffer().data + 5000), 0xEE) << "not past the play cursor";
        // Silence moves the write cursor just as sound does.
        EXPECT_EQ(field(kStreamWriteCursor), 5000u);
    }
}

TEST_F(SoundStreamTest, PlayedSecondsCountSamplesOfTheBytesPlayed) {
    struct Row {
        uint16_t tag;
        // Played bytes become blocks, then samples, then seconds. For format 105, 1,000 / 4 = 250
        // blocks of 64 samples make 16,000 samples, and over 22,050 that is 0.725624 s. Format 1
        // has one sample a block: 250 / 22,050 = 0.0113379 s.
        double seconds;
    } rows[] = {{1, 0.0113379}, {105, 0.725624}};
    for (const Row& r : rows) {
        for (uint16_t control : {uint16_t{0x027F}, uint16_t{0x007F}}) {
            test_guest_clear(kStream, kSoundStreamBytes);
            format(r.tag, 2, 22050, 88200, 4, 16);
            create(100000);
            store32(kStream + kStreamPlayed, 1000);
            cpu.x87_control = control;
            // This call helper is given no object, so the stream's address is put in ecx by hand.
            cpu.ecx = kStream;
            EXPECT_NEAR(call_guest_f(gva::SoundStreamPlayedSeconds, {}), r.seconds, 5e-7) << r.tag;
        }
    }
}

TEST_F(SoundStreamTest, StopMuteAndDelete) {
    started_stream(20000, 1000);
    call_guest_thiscall(gva::SoundStreamMute, kStream);
    EXPECT_EQ(buffer().volumes.back(), -10000);
    // Muting only lowers the volume; the buffer plays on until it is stopped.
    EXPECT_EQ(call_guest_thiscall(gva::SoundStreamIsPlaying, kStream) & 0xFF, 1u);
    call_guest_thiscall(gva::SoundStreamStop, kStream);
    EXPECT_EQ(call_guest_thiscall(gva::SoundStreamIsPlaying, kStream) & 0xFF, 0u);
    // Kept beforehand because deletion clears the field, and the word is needed to find the
    // released buffer in the model.
    const uint32_t word = field(kStreamBuffer);
    EXPECT_EQ(call_guest_thiscall(gva::SoundStreamDelete, kStream, {0}), kStream);
    EXPECT_EQ(load8(kStream + kStreamActive), 0u);
    EXPECT_TRUE(buffers.at(word).released);
    EXPECT_EQ(device_releases, 1u);
    EXPECT_EQ(field(kStreamBuffer), 0u);
}

TEST_F(SoundStreamTest, SilenceIsZeroBut128ForEightBitSamples) {
    // Only the low 16 bits of the argument count: 0x10008 is taken as 8 and gives 128. The answer
    // is likewise compared in its low 16 bits.
    const uint32_t rows[][2] = {{4, 0}, {8, 128}, {16, 0}, {12, 0}, {24, 0}, {0x10008, 128}};
    for (const auto& r : rows)
        EXPECT_EQ(call_guest_thiscall(gva::SilenceValue, kStream, {r[0]}) & 0xFFFF, r[1]) << r[0];
}
}  // namespace
