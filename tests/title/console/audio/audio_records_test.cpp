// What the library's routines leave in the audio processor: its set-up, the voice records of
// buffers, the answers to refused calls, lock regions and the voice list across stops and plays.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "host/core/crash_report.h"
#include "host/core/translated.h"
#include "host/devices/apu_device.h"
#include "host/devices/apu_methods.h"
#include "host/kernel/irql.h"
#include "tests/support/switches.h"
#include "tests/kernel/threads_test_support.h"
#include "tests/title/console/audio/audio_fixture.h"
#include "title/console/audio/audio_names.h"
#include "title/console/system/system_names.h"

using namespace sound_rig;

namespace {

MCPXAPUState* apu() { return apu_state(); }

// A word of buffer b's voice record. The voice array lies where APU_VOICE_BASE says. Read under
// the voice's lock, which the methods (from the interrupt routine on the frame thread too) and
// the processor hold while they change the record.
uint32_t voice_word(uint32_t voice, uint32_t offset) {
    // A number past the last voice has no lock to take, so its word is read without one.
    if (voice < static_cast<uint32_t>(kApuVoices)) apu_voice_spin_lock(apu(), voice);
    // The register holds a physical address, and adding 0x80000000 gives the guest address of the
    // same memory. Records are 128 bytes apart: offset 84 of voice 64 lies 64 * 128 + 84 = 8276
    // bytes past the base.
    const uint32_t word = load32(0x80000000u + apu()->reg(apu_reg::kVoiceBase) + voice * 128 + offset);
    if (voice < static_cast<uint32_t>(kApuVoices)) apu_voice_spin_unlock(apu(), voice);
    return word;
}

// The voice of a buffer: the library's buffer object holds it in its first word.
uint32_t voice_of(GuestVa buffer) { return load32(buffer); }

using SoundLibDevice = SoundLibTest;

// Checks the registers after the first device() call, then calls it again and compares: the same
// device and the same voice base mean the second call only added a reference. The later calls
// still use the device after its count has come down to 0.
TEST_F(SoundLibDevice, SetsTheProcessorUpOnceAndCountsReferences) {
    bring_up();
    const GuestVa d = device();
    ASSERT_NE(d, 0u);
    EXPECT_FALSE(apu()->not_started.load()) << "the engine is started through SECTL and FECTL";
    EXPECT_EQ(apu()->reg(apu_reg::kSectl), 0x18u);
    EXPECT_NE(apu()->reg(apu_reg::kVoiceBase), 0u);
    EXPECT_NE(apu()->reg(apu_reg::kSgeTable), 0u);
    EXPECT_NE(apu()->reg(apu_reg::kNotifierBase), 0u);
    EXPECT_EQ(apu()->reg(apu_reg::kTrapEnable), 0x8000u);
    EXPECT_EQ(apu()->reg(apu_reg::kIrqEnable), 0x79u);
    EXPECT_NE(apu()->reg(apu_reg::kCounterPeriod), 0u);
    // The interrupt object found for vector 5 holds the address of its service routine in its
    // first word, so this shows that the library connected its own routine.
    const GuestVa interrupt = interrupt_object_for_vector(5);
    ASSERT_NE(interrupt, 0u);
    EXPECT_EQ(load32(interrupt), gva::SndLibInterrupt);

    const uint32_t voice_base = apu()->reg(apu_reg::kVoiceBase);
    EXPECT_EQ(device(), d) << "one device";
    EXPECT_EQ(apu()->reg(apu_reg::kVoiceBase), voice_base) << "set up once";
    // The answer is the number of references left: two device() calls were made, so the first
    // release leaves 1 and the second 0.
    EXPECT_EQ(call_guest_stdcall(gva::SndLibReleaseDevice, {d}), 1u);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibReleaseDevice, {d}), 0u);

    // The count is 0 by now, yet the device word must still be accepted. The 192 free voices are
    // numbers 64 to 255.
    EXPECT_EQ(call_guest_stdcall(gva::SndLibGetDeviceCaps, {d, kOut}), 0u);
    EXPECT_EQ(load32(kOut), 192u) << "free 2D voices";
    EXPECT_EQ(call_guest_stdcall(gva::SndLibSetSpeakerConfig, {0xFFFFFFFF}), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibSetModeConfig, {}), 0u);
    // Cleared first, so that a non-zero word after the download can only have been written by the
    // call.
    store32(kOut + 8, 0);
    store32(kEntries, 0);
    store32(kEntries + 4, 1);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibDownloadEffectsImage, {d, kPairs, 64, kEntries, kOut + 8}), 0u);
    EXPECT_NE(load32(kOut + 8), 0u);
    // Failures are results with the top bit set, hence negative when read as signed. An image of 0
    // bytes is refused here, and on the next line a device word that is off by 4.
    EXPECT_LT(static_cast<int32_t>(call_guest_stdcall(gva::SndLibDownloadEffectsImage, {d, kPairs, 0, kEntries, kOut + 8})), 0);
    EXPECT_LT(static_cast<int32_t>(call_guest_stdcall(gva::SndLibDownloadEffectsImage, {d + 4, kPairs, 64, kEntries, 0})), 0);
}

// The buffer calls must keep their book-keeping when the probe finds no processor: play succeeds
// without starting anything, and positions and lock regions are still worked out from the buffer's
// size.
TEST_F(SoundLibDevice, WithoutAnAudioProcessorBuffersWorkAndNothingPlays) {
    switch_unset("ZUZAZE_AC97_READY");
    no_audio_processor();
    crash_handlers_install();
    const GuestVa b = buffer({}, 1000);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    EXPECT_EQ(status(b), 0u) << "nothing will ever play it";
    EXPECT_EQ(call_guest_stdcall(gva::SndLibSetPosition, {b, 500}), 0u);
    // Offset 500 is already a whole number of 2-byte frames, so it comes back unrounded. With no
    // processor to move it, the cursor stays where it was set.
    EXPECT_EQ(play_cursor(b), 500u);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibLock, {b, 900, 200, kOut, kOut + 4, kOut + 8, kOut + 12, 0}), 0u);
    // The lock runs from 900 to 1100 in a buffer of 1000 bytes: 100 bytes up to the end, then 100
    // from the start. This word is the length of the second part.
    EXPECT_EQ(load32(kOut + 12), 100u);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibDoWork, {}), 0u);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibReleaseBuffer, {b}), 0u);
    EXPECT_EQ(interrupt_object_for_vector(5), 0u);
}

// One wave format and size with the voice record fields they must give. The numbers after + are
// byte offsets in the record.
struct FormatCase {
    const char* name;
    Wave wave;
    uint32_t bytes;
    // Only the upper half of the word is compared, because its low ten bits carry mix-bin slots 6
    // and 7, which the level cases check.
    uint32_t format;  // +4
    // The index of the last frame, not a count and not bytes: 8820 bytes of 16-bit mono are 4410
    // frames, so 4409.
    uint32_t end;     // +92
    // Signed, 4096 steps to the octave, with 0 at 48000 Hz: 4096 * log2(44100 / 48000) is -500.7,
    // rounded to -501. Halving the rate takes off another 4096, so 22050 Hz gives -4597.
    int16_t pitch;    // +124 bits 16-31
};
// GoogleTest finds this by argument-dependent lookup and names the case in its messages; without
// it the parameter would be printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }
class SoundLibFormat : public SoundLibParamTest<FormatCase> {};

// Creates the buffer without playing it and compares its voice record with the case, then follows
// the record's base offset through the page table to the memory that a lock hands out.
TEST_P(SoundLibFormat, VoiceRecordOfTheBuffer) {
    const FormatCase& c = GetParam();
    bring_up();
    const GuestVa b = buffer(c.wave, c.bytes);
    ASSERT_NE(b, 0u);
    const uint32_t v = voice_of(b);
    EXPECT_GE(v, 64u) << "a 2D voice";
    EXPECT_LT(v, 256u);
    EXPECT_EQ(voice_word(v, 4) & 0xFFFF0000u, c.format);
    EXPECT_EQ(voice_word(v, 92) & 0xFFFFFF, c.end);
    EXPECT_EQ(static_cast<int16_t>(voice_word(v, 124) >> 16), c.pitch);
    EXPECT_EQ(voice_word(v, 28) & 0xFFFF, 0xFFFFu) << "no HRTF";
    EXPECT_EQ(voice_word(v, 84) & (1u << 21), 0u) << "not playing";
    // The buffer's pages, from its base offset, through the page table.
    const uint32_t base = voice_word(v, 32) & 0xFFFFFF;
    // The base must lie on a page boundary, since base / 4096 is used below as the index of the
    // buffer's first page table entry.
    EXPECT_EQ(base % 4096, 0u);
    // The lock is used only to learn the guest address of the buffer's first byte.
    ASSERT_EQ(call_guest_stdcall(gva::SndLibLock, {b, 0, c.bytes, kOut + 8, kOut + 12, 0, 0, 0}), 0u);
    const GuestVa data = load32(kOut + 8);
    const GuestVa sge = 0x80000000u + apu()->reg(apu_reg::kSgeTable);
    // Entries are 8 bytes and start with the physical address of their page. The case of 3 * 4096
    // + 8 bytes needs four entries, the last one for only 8 bytes, and the pages must follow one
    // another in physical memory.
    for (uint32_t page = 0; page * 4096 < c.bytes; ++page)
        EXPECT_EQ(load32(sge + 8 * (base / 4096 + page)), data - 0x80000000u + page * 4096) << "page " << page;
    // 8-bit PCM is unsigned with its middle at 0x80, so zero bytes would be a full negative level
    // there; the other formats start with 0.
    EXPECT_EQ(load8(data), c.wave.bits == 8 ? 0x80 : 0) << "a new buffer is silent";
}
// ADPCM blocks are 36 bytes a channel and decode to 64 frames. Stereo: 720 / 72 = 10 blocks, 640
// frames, end 639. Mono: 113 bytes hold 3 whole blocks, 192 frames, end 191, and the 5 bytes left
// over do not count.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundLibFormat,
    ::testing::Values(FormatCase{"pcm16_mono_44100", {1, 1, 44100, 16}, 8820, 0x50000000, 4409, -501},
                      FormatCase{"pcm8_stereo_22050", {1, 2, 22050, 8}, 4410, 0x08010000, 2204, -4597},
                      FormatCase{"adpcm_stereo_48000", {0x69, 2, 48000, 4}, 720, 0x88010000, 639, 0},
                      FormatCase{"adpcm_mono_partial_block", {0x69, 1, 11025, 4}, 113, 0x80000000, 191, -8693},
                      FormatCase{"pcm16_over_pages", {1, 2, 48000, 16}, 3 * 4096 + 8, 0x58010000, 3073, 0}));

// A call made on a fresh, stopped 16-bit mono buffer at 44100 Hz, and the routing, volume and
// pitch words its voice record must hold afterwards.
struct LevelCase {
    const char* name;
    std::function<void(GuestVa)> set;
    // Five bits a slot: slots 0 to 2 from bits 0, 5 and 10, slots 3 to 5 from bits 16, 21 and 26,
    // with bit 15 skipped. The default 0x20 is bin 0 in slot 0 and bin 1 in slot 1; the unused
    // slots also read bin 0 and are silenced by their volumes.
    uint32_t bins;        // +0
    uint32_t slots67;     // +4 bits 0-9
    // Twelve bits of attenuation a slot in 1/64 dB, where 0 is full level and 0xFFF silent. In
    // 0x180F180F slots 0 and 1 stand at 0x180 = 384, and the F nibbles belong to the silent slots
    // 6 and 7.
    uint32_t volumes[3];  // +96, +100, +104
    int16_t pitch;
};
void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }
class SoundLibLevels : public SoundLibParamTest<LevelCase> {};

// The whole words are compared, so a call that disturbs a slot it should leave alone fails here
// too.
TEST_P(SoundLibLevels, VoiceRecordAfterTheCall) {
    const LevelCase& c = GetParam();
    bring_up();
    const GuestVa b = buffer({}, 8820);
    ASSERT_NE(b, 0u);
    c.set(b);
    const uint32_t v = voice_of(b);
    EXPECT_EQ(voice_word(v, 0), c.bins);
    EXPECT_EQ(voice_word(v, 4) & 0x3FF, c.slots67);
    EXPECT_EQ(voice_word(v, 96), c.volumes[0]);
    EXPECT_EQ(voice_word(v, 100), c.volumes[1]);
    EXPECT_EQ(voice_word(v, 104), c.volumes[2]);
    EXPECT_EQ(static_cast<int16_t>(voice_word(v, 124) >> 16), c.pitch);
}
// Volumes: slots 0-5 in bits 4-15 and 20-31 of the three words, slots 6 and 7 a nibble of each.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundLibLevels,
    ::testing::Values(
        LevelCase{"front_left_and_right_by_default", [](GuestVa) {}, 0x20, 0, {0x000F000F, 0xFFFFFFFF, 0xFFFFFFFF}, -501},
        LevelCase{"volume_minus_600_is_384_of_1_64_dB",
                  [](GuestVa b) { EXPECT_EQ(call_guest_stdcall(gva::SndLibSetVolume, {b, static_cast<uint32_t>(-600)}), 0u); },
                  0x20, 0, {0x180F180F, 0xFFFFFFFF, 0xFFFFFFFF}, -501},
        LevelCase{"six_bins_and_their_volumes_added_to_the_buffer_volume",
                  [](GuestVa b) {
                      // The routing comes first because the volumes are given for bins that the
                      // buffer is already sent to.
                      EXPECT_EQ(bins(gva::SndLibSetMixBins, b, {0, 0, 0, 0, 0, 0}), 0u);
                      EXPECT_EQ(call_guest_stdcall(gva::SndLibSetVolume, {b, static_cast<uint32_t>(-100)}), 0u);
                      // Slot 0 gets 0 - 100 = -100, which is 0x040, and slot 2 gets -50 - 100 =
                      // -150, which is 0x060. A sum beyond 4095 steps does not fit twelve bits and
                      // must end at 0xFFF instead of wrapping round to a loud value.
                      EXPECT_EQ(bins(gva::SndLibSetMixBinVolumes, b, {0, -10000, -50, 0, -6400, -6397}), 0u);
                  },
                  0 | 1 << 5 | 2 << 10 | 3 << 16 | 4 << 21 | 5 << 26, 0,
                  // 1/100 dB to 1/64 dB, rounded: -100 -> 64, -150 -> 96, -6500 -> silent, -6497 -> 4158 -> silent
                  {0xFFFF040F, 0x040F060F, 0xFFFFFFFF}, -501},
        LevelCase{"bin_volumes_outside_the_range_are_clamped",
                  [](GuestVa b) {
                      EXPECT_EQ(bins(gva::SndLibSetMixBins, b, {0, 0}), 0u);
                      // 500 is held at 0, giving attenuation 0x000 in slot 0, and -20000 ends as
                      // the silent 0xFFF in slot 1.
                      EXPECT_EQ(bins(gva::SndLibSetMixBinVolumes, b, {500, -20000}), 0u);
                  },
                  0x20, 0, {0xFFFF000F, 0xFFFFFFFF, 0xFFFFFFFF}, -501},
        LevelCase{"eight_slots_put_slots_6_and_7_beside_the_format",
                  [](GuestVa b) { EXPECT_EQ(bins(gva::SndLibSetMixBins, b, {0, 0, 0, 0, 0, 0, -3200, 0}), 0u); },
                  0 | 1 << 5 | 2 << 10 | 3 << 16 | 4 << 21 | 5 << 26, 6 | 7 << 5,
                  // slot 6: -3200 -> 2048 = 0x800, its nibbles 0, 0, 8 over the three words
                  {0x00000000, 0x00000000, 0x00000008}, -501},
        LevelCase{"frequency_below_188_is_188",
                  [](GuestVa b) { EXPECT_EQ(call_guest_stdcall(gva::SndLibSetFrequency, {b, 100}), 0u); }, 0x20, 0,
                  {0x000F000F, 0xFFFFFFFF, 0xFFFFFFFF}, -32752},
        LevelCase{"frequency_above_191983_is_191983",
                  [](GuestVa b) { EXPECT_EQ(call_guest_stdcall(gva::SndLibSetFrequency, {b, 300000}), 0u); }, 0x20, 0,
                  {0x000F000F, 0xFFFFFFFF, 0xFFFFFFFF}, 8191},
        LevelCase{"frequency_22050",
                  [](GuestVa b) { EXPECT_EQ(call_guest_stdcall(gva::SndLibSetFrequency, {b, 22050}), 0u); }, 0x20, 0,
                  {0x000F000F, 0xFFFFFFFF, 0xFFFFFFFF}, -4597}));

// A call that must fail. Each gets a valid buffer, which the creation cases ignore.
struct RefusedCase {
    const char* name;
    std::function<uint32_t(GuestVa)> call;  // given a 16-bit mono buffer of 1000 bytes
    GuestVa out;                             // a word that must be 0 afterwards, or 0
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
class SoundLibRefused : public SoundLibParamTest<RefusedCase> {};

// Tries to create a buffer in the given format and returns the library's result. The out word is
// filled with a pattern first, so a 0 found there later was written by the refusing call.
uint32_t create_as(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t bytes) {
    uint32_t r = 0;
    store32(kOut + 4, 0x5A5A5A5A);
    buffer(Wave{tag, channels, 44100, bits}, bytes, &r);
    return r;
}

TEST_P(SoundLibRefused, AnswersAFailure) {
    const RefusedCase& c = GetParam();
    bring_up();
    const GuestVa b = buffer({}, 1000);
    ASSERT_NE(b, 0u);
    // Only the sign is checked, so a case does not tell which failure code came back.
    EXPECT_LT(static_cast<int32_t>(c.call(b)), 0);
    if (c.out) {
        EXPECT_EQ(load32(c.out), 0u);
    }
}
// Builds one 8-byte entry, offset then event handle, for each offset and returns the library's
// answer. In the cases below the offset is what makes the entry wrong; no event is made for the
// handle.
uint32_t notify_at(GuestVa b, std::initializer_list<uint32_t> offsets) {
    uint32_t n = 0;
    for (uint32_t o : offsets) {
        store32(kEntries + 8 * n, o);
        store32(kEntries + 8 * n + 4, 0x1234);
        ++n;
    }
    return call_guest_stdcall(gva::SndLibSetNotifications, {b, n, kEntries});
}
// The sizes isolate the reason for each refusal: 999 bytes are 333 whole 24-bit frames and 1200
// are 200 whole three-channel frames, so the format is at fault there. 3 bytes are one short of a
// stereo frame, and 35 one short of an ADPCM block. Offsets run from 0 to 999 in the buffer of
// 1000, so 1000 itself is already outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, SoundLibRefused,
    ::testing::Values(
        RefusedCase{"format_tag_2", [](GuestVa) { return create_as(2, 1, 16, 1000); }, kOut + 4},
        RefusedCase{"pcm_24_bit", [](GuestVa) { return create_as(1, 1, 24, 999); }, kOut + 4},
        RefusedCase{"three_channels", [](GuestVa) { return create_as(1, 3, 16, 1200); }, kOut + 4},
        RefusedCase{"no_whole_frame", [](GuestVa) { return create_as(1, 2, 16, 3); }, kOut + 4},
        RefusedCase{"adpcm_without_a_block", [](GuestVa) { return create_as(0x69, 1, 4, 35); }, kOut + 4},
        RefusedCase{"no_description",
                    [](GuestVa) {
                        store32(kOut + 4, 0x5A5A5A5A);
                        return call_guest_stdcall(gva::SndLibCreateBufferNoDevice, {0, kOut + 4});
                    },
                    kOut + 4},
        RefusedCase{"another_device_word",
                    [](GuestVa) {
                        store32(kOut + 4, 0x5A5A5A5A);
                        return call_guest_stdcall(gva::SndLibCreateBuffer, {device() + 4, kDesc, kOut + 4, 0});
                    },
                    kOut + 4},
        RefusedCase{"notification_offset_at_the_size", [](GuestVa b) { return notify_at(b, {0, 1000}); }, 0},
        RefusedCase{"notification_offset_beyond", [](GuestVa b) { return notify_at(b, {5000}); }, 0},
        RefusedCase{"nine_mix_bins",
                    [](GuestVa b) { return bins(gva::SndLibSetMixBins, b, {0, 0, 0, 0, 0, 0, 0, 0, 0}); }, 0},
        RefusedCase{"mix_bin_32",
                    [](GuestVa b) {
                        // The list is written by hand because bins() numbers its bins from 0 and
                        // could not name bin 32 alone. A slot has five bits, so 31 is the highest
                        // bin it can hold.
                        store32(kPairs, 32);
                        store32(kPairs + 4, 0);
                        store32(kBins, 1);
                        store32(kBins + 4, kPairs);
                        return call_guest_stdcall(gva::SndLibSetMixBins, {b, kBins});
                    },
                    0},
        RefusedCase{"lock_at_the_size",
                    [](GuestVa b) { return call_guest_stdcall(gva::SndLibLock, {b, 1000, 10, kOut + 8, kOut + 12, 0, 0, 0}); }, 0},
        RefusedCase{"position_at_the_size", [](GuestVa b) { return call_guest_stdcall(gva::SndLibSetPosition, {b, 1000}); }, 0},
        RefusedCase{"a_word_that_is_no_buffer", [](GuestVa b) { return call_guest_stdcall(gva::SndLibPlay, {b + 4, 0, 0, 0}); }, 0},
        RefusedCase{"a_released_buffer",
                    [](GuestVa b) {
                        // b keeps the old address after the release; the library has to recognise
                        // that it no longer names a buffer.
                        EXPECT_EQ(call_guest_stdcall(gva::SndLibReleaseBuffer, {b}), 0u);
                        return call_guest_stdcall(gva::SndLibGetStatus, {b, kOut + 8});
                    },
                    0},
        RefusedCase{"output_to_another_buffer",
                    [](GuestVa b) { return call_guest_stdcall(gva::SndLibSetOutput, {b, b}); }, 0}));

using SoundLibBuffers = SoundLibTest;

// Takes the 192 voices one buffer at a time, so the next creation must fail and clear its out
// word; one release must then be enough for another creation to succeed.
TEST_F(SoundLibBuffers, MoreBuffersThanVoicesFailAndLeaveTheWordZero) {
    bring_up();
    std::set<GuestVa> made;
    for (int i = 0; i < 192; ++i) {
        const GuestVa b = buffer({}, 64);
        ASSERT_NE(b, 0u) << i;
        made.insert(b);
    }
    // Fewer entries would mean that the same buffer was handed out twice.
    EXPECT_EQ(made.size(), 192u);
    uint32_t r = 0;
    store32(kOut + 4, 0x5A5A5A5A);
    EXPECT_EQ(buffer({}, 64, &r), 0u);
    EXPECT_LT(static_cast<int32_t>(r), 0);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibReleaseBuffer, {*made.begin()}), 0u);
    EXPECT_NE(buffer({}, 64), 0u) << "a released buffer's voice serves again";
}

// A lock request on a buffer of 1000 bytes and the regions it must give. first_at counts from the
// buffer's first byte; a second region starts at that byte.
struct LockCase {
    const char* name;
    uint32_t offset, bytes;
    bool second;  // region 2 asked for
    uint32_t first_at, first_length, second_length;
};
void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }
class SoundLibLock : public SoundLibParamTest<LockCase> {};

TEST_P(SoundLibLock, Regions) {
    const LockCase& c = GetParam();
    bring_up();
    const GuestVa b = buffer({}, 1000);
    ASSERT_NE(b, 0u);
    // One byte locked at offset 0 gives the address that the expected regions are measured from.
    ASSERT_EQ(call_guest_stdcall(gva::SndLibLock, {b, 0, 1, kOut, kOut + 4, 0, 0, 0}), 0u);
    const GuestVa data = load32(kOut);
    // Fills the four out words, so that one the library leaves alone still shows the pattern.
    for (uint32_t i = 0; i < 16; i += 4) store32(kOut + i, 0x5A5A5A5A);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibLock, {b, c.offset, c.bytes, kOut, kOut + 4, c.second ? kOut + 8 : 0,
                                         c.second ? kOut + 12 : 0, 0}),
              0u);
    EXPECT_EQ(load32(kOut), data + c.first_at);
    EXPECT_EQ(load32(kOut + 4), c.first_length);
    if (c.second) {
        // A lock that does not wrap must write 0 for the second address and length, not leave them
        // as they were.
        EXPECT_EQ(load32(kOut + 8), c.second_length ? data : 0u);
        EXPECT_EQ(load32(kOut + 12), c.second_length);
    } else {
        // With null passed for the second region, the library has no business writing this word.
        EXPECT_EQ(load32(kOut + 8), 0x5A5A5A5Au);
    }
}
// 800 + 300 passes the end by 100: 200 bytes, then 100 from the start, or just the 200 when no
// second region is asked for. 5000 bytes are cut to the buffer's 1000, so from 500 the two halves
// cover each byte once.
INSTANTIATE_TEST_SUITE_P(Cases, SoundLibLock,
                         ::testing::Values(LockCase{"inside", 100, 200, true, 100, 200, 0},
                                           LockCase{"to_the_end", 800, 200, true, 800, 200, 0},
                                           LockCase{"over_the_end_in_two_regions", 800, 300, true, 800, 200, 100},
                                           LockCase{"over_the_end_in_one_region", 800, 300, false, 800, 200, 0},
                                           LockCase{"more_than_the_buffer", 500, 5000, true, 500, 500, 500}));

// The voices of list 1 from its head, each once; stops on a voice met twice.
std::vector<uint32_t> list_one() {
    std::vector<uint32_t> voices;
    std::set<uint32_t> seen;
    // The link to the next voice is the low half of the word at +124, whose high half is the
    // pitch; 0xFFFF ends the list. Voices are locked one at a time, so the list can change during
    // the walk, which is why tests wait for a result with eventually().
    for (uint32_t v = apu()->reg(apu_reg::list_head(1)) & 0xFFFF; v != 0xFFFF && seen.insert(v).second;
         v = voice_word(v, 124) & 0xFFFF)
        voices.push_back(v);
    return voices;
}

using SoundLibVoices = SoundLibTest;

// Stops and restarts one voice again and again while another keeps looping on the same list.
// Linking a voice that has not left the list yet could enter it twice or cut off its neighbour, so
// both must be found at the end.
TEST_F(SoundLibVoices, PlayAfterStopKeepsTheVoiceOnTheListOnce) {
    bring_up();
    const GuestVa a = buffer({}, 88200), b = buffer({}, 88200);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {a, 0, 0, 1}), 0u);
        // 5 is playing (1) with looping (4); the last play below does not loop and reads 1.
        EXPECT_EQ(status(a), 5u) << "playing and looping, " << i;
        // A pause in every third round only, so some stops are followed by a play at once and
        // others leave the frame thread time to get in between.
        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(call_guest_stdcall(gva::SndLibStop, {a}), 0u);
        EXPECT_EQ(status(a), 0u);
    }
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {a, 0, 0, 0}), 0u);
    // Bit 21 of the word at +84 marks the voice as playing. It may be set a little after the play
    // returns, if the voice still had to leave the list, hence the wait.
    EXPECT_TRUE(eventually([&] { return (voice_word(voice_of(a), 84) & (1u << 21)) && list_one().size() == 2; }));
    const std::vector<uint32_t> on = list_one();
    EXPECT_EQ(std::set<uint32_t>(on.begin(), on.end()), (std::set<uint32_t>{voice_of(a), voice_of(b)}));
    EXPECT_EQ(status(a), 1u);
    EXPECT_EQ(status(b), 5u);
    EXPECT_EQ(apu()->reg(apu_reg::kFectl) & 0xFE0, 0u) << "the frames go on";
}

TEST_F(SoundLibVoices, ReleaseStopsThePlayingVoiceFirst) {
    bring_up();
    const GuestVa b = buffer({}, 88200);
    ASSERT_NE(b, 0u);
    // Taken before the release, because the buffer object must not be read for its voice
    // afterwards.
    const uint32_t v = voice_of(b);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    ASSERT_TRUE(voice_word(v, 84) & (1u << 21));
    EXPECT_EQ(call_guest_stdcall(gva::SndLibReleaseBuffer, {b}), 0u);
    EXPECT_EQ(voice_word(v, 84) & (1u << 21), 0u) << "off before the memory went back";
    EXPECT_EQ(call_guest_stdcall(gva::SndLibGetDeviceCaps, {device(), kOut}), 0u);
    EXPECT_EQ(load32(kOut), 192u);
    EXPECT_EQ(load32(kOut + 12), 0u) << "no buffer memory held";
    // The release turns the voice off at once, but it is unlinked later, as the processor's frames
    // go on.
    EXPECT_TRUE(eventually([] { return list_one().empty(); })) << "the idle voice leaves the list";
}

TEST_F(SoundLibVoices, PositionsAndStopKeepThePlaceForTheNextPlay) {
    bring_up();
    const GuestVa b = buffer({}, 88200);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(call_guest_stdcall(gva::SndLibSetPosition, {b, 1001}), 0u);
    EXPECT_EQ(play_cursor(b), 1000u) << "whole frames";
    ASSERT_EQ(call_guest_stdcall(gva::SndLibGetPosition, {b, kOut + 8, kOut + 12}), 0u);
    EXPECT_EQ(load32(kOut + 12), 1000u) << "a stopped buffer's write cursor is its play cursor";
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 0}), 0u);
    // The record counts frames: byte 1000 is frame 500. The frame thread may have moved on
    // already, so this is a lower bound.
    EXPECT_GE(voice_word(voice_of(b), 88) & 0xFFFFFF, 500u) << "starts at its position";
    ASSERT_EQ(call_guest_stdcall(gva::SndLibGetPosition, {b, kOut + 8, kOut + 12}), 0u);
    EXPECT_GT(load32(kOut + 12), load32(kOut + 8)) << "the write cursor leads";
    wait_audio(audio_ms() + 50);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibStop, {b}), 0u);
    const uint32_t stopped = play_cursor(b);
    // 30 ms at 44100 Hz are 2646 bytes, so the cursor must be past 3646. About 50 ms were played;
    // the difference leaves room for the start and for what the engine holds back.
    EXPECT_GT(stopped, 1000u + 2 * 44100 * 30 / 1000);
    wait_audio(audio_ms() + 20);
    EXPECT_EQ(play_cursor(b), stopped);
}

// As in the game: the title's thread holds the dispatch gate and the interrupts reach the
// library at its kernel calls. A buffer played while its voice waits to leave the list starts
// once the holder has taken the trap, and notifications still arrive.
TEST_F(SoundLibVoices, UnderTheDispatchGateTheHolderTakesTheInterrupts) {
    bring_up(true);
    // From here to gate_leave this thread holds the gate, so the library's interrupt routine runs
    // only where this thread takes it.
    gate_enter();
    make_events();
    const GuestVa b = buffer({}, 8820);  // 0.1 s
    ASSERT_NE(b, 0u);
    // Offset 8819 is the last byte of the buffer, passed once in each 0.1 s pass, and the event is
    // number 7 of the title's table.
    store32(kEntries, 8819);
    store32(kEntries + 4, load32(kEvents + 4 * 7));
    ASSERT_EQ(call_guest_stdcall(gva::SndLibSetNotifications, {b, 1, kEntries}), 0u);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    // Stop and play follow with no sleep between them, so the voice has had no chance to leave the
    // list when it is played again.
    ASSERT_EQ(call_guest_stdcall(gva::SndLibStop, {b}), 0u);
    ASSERT_EQ(call_guest_stdcall(gva::SndLibPlay, {b, 0, 0, 1}), 0u);
    int signals = 0;
    const double start = audio_ms();
    // Ends after 450 ms of audio, about four passes of the buffer, or after 2000 sleeps if the
    // audio does not advance. Two signals are enough below, since passes between two polls merge
    // in an automatic-reset event.
    for (int i = 0; i < 2000 && audio_ms() < start + 450; ++i) {
        // The sleep is the kernel call at which the holder takes waiting interrupts; without it
        // neither the restart nor the notifications would come through.
        call_guest_stdcall(gva::SysSleep, {1, 0});
        signals += poll_events() == 7;
    }
    EXPECT_TRUE(voice_word(voice_of(b), 84) & (1u << 21)) << "started by the interrupt routine";
    EXPECT_EQ(list_one(), std::vector<uint32_t>{voice_of(b)});
    EXPECT_GE(signals, 2);
    EXPECT_EQ(apu()->reg(apu_reg::kFectl) & 0xFE0, 0u);
    gate_leave();
}

}  // namespace
