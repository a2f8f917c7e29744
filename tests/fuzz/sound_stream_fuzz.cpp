// A streamed voice over a wave format and data length from the input (the header a sound file
// gives), then played: set-up, slot, prefill and a run of refills with the play cursor moved by
// the input's later bytes, then stopped. The library and the wave reader are host routines;
// every byte written must lie in a locked region of the buffer, the cursors inside it, and
// everything taken must be given back. Any breach aborts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/core/dispatch.h"
#include "host/core/guest_memory.h"
#include "host/core/translated.h"
#include "tests/fuzz/guest_fuzz.h"
#include "title/common/common_names.h"
#include "title/console/audio/audio_names.h"
#include "title/console/crt/crt_names.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

namespace {
// The holder and the reader sit 0x200 and 0x300 bytes past the voice, so one clear of 0x400 bytes
// from kVoice resets all three. kHolder carries both the wave format fields and the read handle's
// fields.
constexpr GuestVa kStackTop = 0x00300000, kBank = 0x00310000, kVoice = 0x00320000, kHolder = 0x00320200,
                  kReader = 0x00320300, kBufferData = 0x01000000;
constexpr uint32_t kBufferLimit = 0x00400000, kBufferWord = 0xB0;

// g_size is the buffer's length and g_data the wave's, both in bytes. g_lock_to is not reduced at
// the buffer's end, so a value above g_size marks a lock that wraps.
uint32_t g_size = 0, g_play = 0, g_lock_from = 0, g_lock_to = 0, g_data = 0;
bool g_buffer = false, g_locked = false;

// The library routines take their own arguments off the stack, so pops must be four bytes for each
// argument; a wrong count would leave the caller's stack pointer off.
void ret_eax(uint32_t v, uint32_t pops) {
    cpu.eax = v;
    ret(pops);
}
// Whether [at, at + n) lies in the locked part of the buffer (both regions of a wrap).
bool in_lock(GuestVa at, uint32_t n) {
    // An empty write passes whether or not a lock is held, whatever its address.
    if (!g_locked || n == 0) return n == 0;
    const uint64_t from = at - kBufferData, to = from + n;
    if (at < kBufferData || to > g_size) return false;
    if (g_lock_to <= g_size) return from >= g_lock_from && to <= g_lock_to;
    // With g_size 1000, a lock of 300 bytes at 900 gives g_lock_to 1200: writes from 900 up or
    // ending by 200 pass. One running across the end was already refused against g_size.
    return from >= g_lock_from || to <= g_lock_to - g_size;  // a wrapping lock
}
// One buffer may exist at a time. The requested size comes from the descriptor; zero or more than
// kBufferLimit fails without marking a buffer as held, which takes the voice's set-up down its
// failure path.
void fake_create() {
    const GuestVa desc = fuzz_arg(1);
    FUZZ_CHECK(!g_buffer);
    g_size = load32(desc + 8);
    if (g_size == 0 || g_size > kBufferLimit) return ret_eax(0x8007000Eu, 16);
    g_buffer = true;
    g_play = 0;
    store32(fuzz_arg(2), kBufferWord);
    ret_eax(0, 16);
}
void fake_release() {
    FUZZ_CHECK(g_buffer && fuzz_arg(0) == kBufferWord);
    g_buffer = false;
    ret_eax(0, 4);
}
void fake_lock() {
    FUZZ_CHECK(g_buffer && !g_locked);
    // as the library: an offset outside or nothing asked for is refused, too much is cut
    const uint32_t off = fuzz_arg(1);
    uint32_t bytes = fuzz_arg(2);
    if (off >= g_size || bytes == 0) return ret_eax(0x80070057u, 32);
    if (bytes > g_size) bytes = g_size;
    // The first region stops at the buffer's end and the rest starts again at its base: 300 bytes
    // at 900 of 1000 give 100 there and 200 at kBufferData.
    const uint32_t first = bytes < g_size - off ? bytes : g_size - off;
    store32(fuzz_arg(3), kBufferData + off);
    store32(fuzz_arg(4), first);
    if (fuzz_arg(5) != 0) {
        store32(fuzz_arg(5), bytes > first ? kBufferData : 0);
        store32(fuzz_arg(6), bytes - first);
    }
    g_locked = true;
    g_lock_from = off;
    g_lock_to = off + bytes;
    ret_eax(0, 32);
}
void fake_unlock() {
    FUZZ_CHECK(g_locked);
    g_locked = false;
    ret_eax(0, 20);
}
void fake_position() {
    if (fuzz_arg(1) != 0) store32(fuzz_arg(1), g_play);
    if (fuzz_arg(2) != 0) store32(fuzz_arg(2), g_play);
    ret_eax(0, 12);
}
void fake_set_position() {
    FUZZ_CHECK(fuzz_arg(1) <= g_size);
    g_play = fuzz_arg(1);
    ret_eax(0, 8);
}
void fake_status() {
    store32(fuzz_arg(1), 0);
    ret_eax(0, 8);
}
void fake_ok2() { ret_eax(0, 8); }
void fake_ok3() { ret_eax(0, 12); }
void fake_ok1() { ret_eax(0, 4); }
void fake_ok4() { ret_eax(0, 16); }
// Reads come up short at the end of the data: with g_data 100 and position 80, a request for 50
// gives 20, and the next gives 0. The range is checked before the fill, so a stray write aborts
// before it touches memory.
void fake_read() {
    const GuestVa holder = fuzz_arg(0), dst = fuzz_arg(1);
    const uint32_t pos = load32(holder + kHandlePosition);
    const uint32_t n = pos < g_data ? (fuzz_arg(2) < g_data - pos ? fuzz_arg(2) : g_data - pos) : 0;
    FUZZ_CHECK(in_lock(dst, n));
    std::memset(guest_memory_base + dst, 0x11, n);
    store32(holder + kHandlePosition, pos + n);
    cpu.eax = n;
    ret();
}
// Fills made through the guest's memset obey the same lock rule as wave reads.
void fake_memset() {
    FUZZ_CHECK(in_lock(fuzz_arg(0), fuzz_arg(2)));
    std::memset(guest_memory_base + fuzz_arg(0), static_cast<int>(fuzz_arg(1)), fuzz_arg(2));
    cpu.eax = fuzz_arg(0);
    ret();
}
void fake_none() {
    cpu.eax = 0;
    ret();
}

void set_up() {
    fuzz_guest_start(kStackTop);
    const std::pair<GuestVa, GuestFn> fakes[] = {
        {gva::SndLibCreateBuffer, fake_create},      {gva::SndLibReleaseBuffer, fake_release},
        {gva::SndLibLock, fake_lock},                {gva::SndLibUnlock, fake_unlock},
        {gva::SndLibGetPosition, fake_position},     {gva::SndLibSetPosition, fake_set_position},
        {gva::SndLibGetStatus, fake_status},         {gva::SndLibSetMixBins, fake_ok2},
        {gva::SndLibSetNotifications, fake_ok3},     {gva::SndLibStop, fake_ok1},
        {gva::SndLibPlay, fake_ok4},                 {gva::SysResetEvent, fake_ok1},
        {gva::WaveRead, fake_read},                  {gva::CrtMemset, fake_memset},
        {gva::SndVoiceApplyParams, fake_none},       {gva::EmptyStub, fake_none},
    };
    for (const auto& [va, fn] : fakes) dispatch_replace(va, fn);
    for (uint32_t i = 0; i < kEventCount; ++i) store32(kEventTable + 4 * i, 0xE000 + i);
}

// Little-endian; once the input runs out the remaining bytes count as zero, so short inputs still
// give a full header.
uint32_t take(const uint8_t*& p, const uint8_t* end, unsigned n) {
    uint32_t v = 0;
    for (unsigned i = 0; i < n && p < end; ++i) v |= static_cast<uint32_t>(*p++) << (8 * i);
    return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fakes are installed once per process, so the guest records and host flags that an input
    // changes are reset below for each run.
    static const bool ready = (set_up(), true);
    (void)ready;
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    std::memset(guest_memory_base + kBank, 0, kBankBytes);
    std::memset(guest_memory_base + kVoice, 0, 0x400);
    store32(kBank + kBankDevice, 0xDE);
    store32(kLiveVoices, 0);
    store32(kLiveStreams, 0);
    store16(kHolder + kFormatChannels, static_cast<uint16_t>(take(p, end, 2)));
    store16(kHolder + kFormatBlockAlign, static_cast<uint16_t>(take(p, end, 2)));
    store16(kHolder + kFormatBits, static_cast<uint16_t>(take(p, end, 2)));
    store32(kHolder + kFormatRate, take(p, end, 4));
    store32(kHolder + kFormatBytesPerSecond, take(p, end, 4));
    g_data = take(p, end, 3);
    // Bit 0 sets looping, bits 1 and 2 the loop count, bit 3 a start halfway through the data. For
    // example, 0x0D loops with count 2 from g_data / 2.
    const uint32_t mode = take(p, end, 1);
    store32(kHolder + kHandleWave, kReader);
    store32(kHolder + kHandlePosition, 0);
    store32(kReader + kWaveStream, 1);
    store32(kReader + kWaveData + kChunkSize, g_data);
    store32(kVoice + kVoiceHolder, kHolder);
    store32(kVoice + kVoiceBank, kBank);
    store32(kVoice + kVoiceFlags, kVoiceStreamed | (mode & 1 ? kVoiceLooping : 0));
    store32(kVoice + kVoiceLoops, (mode >> 1) & 3);
    store32(kVoice + kVoiceStart, (mode & 8) != 0 ? g_data / 2 : 0);
    g_buffer = g_locked = false;

    const uint32_t r = fuzz_call(gva::SndVoiceResumeStream, {kBank, kVoice});
    // Only a result of 3 may leave the buffer locked; the flag is then cleared by hand before the
    // stop.
    FUZZ_CHECK(!g_locked || r == 3);
    g_locked = false;
    if (r == 0) {
        // Each remaining byte drives one refill, until the input ends or the voice leaves the
        // first stream slot.
        while (p < end && load32(kBank + kBankStreamSlots) == kVoice) {
            FUZZ_CHECK(load32(kVoice + kVoiceWrite) < g_size);
            // The byte is a fraction of the buffer in 256ths, wrapped at its end: from 900 of
            // 1000, byte 64 adds 250 and lands on 150.
            g_play = static_cast<uint32_t>((g_play + static_cast<uint64_t>(*p++) * g_size / 256) % g_size);
            fuzz_call(gva::SndVoiceRefillStream, {kBank, 0});
            FUZZ_CHECK(!g_locked);
        }
    }
    // The stop runs even when the set-up failed, so the checks below hold for partly built voices
    // too.
    fuzz_call(gva::SndVoiceStopStream, {kBank, kVoice});
    FUZZ_CHECK(!g_buffer);
    FUZZ_CHECK(load32(kBank + kBankStreamSlots) == 0);
    FUZZ_CHECK(load32(kBank + kBankBufferBytes) == 0);
    FUZZ_CHECK(load32(kLiveVoices) == 0 && load32(kLiveStreams) == 0);
    return 0;
}
