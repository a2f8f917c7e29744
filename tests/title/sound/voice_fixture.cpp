/*
 * Puts C++ closures in place of the console sound library, the event calls, the loader's request
 * calls and the wave reader, so that voice code can run against recorded state. SetUp clears the
 * engine's statics and installs each closure at its guest address; a guest call then lands in a
 * trampoline, which runs the closure with its arguments still on the guest stack. Creation fills
 * the `buffers` map that the buffer routines look up, and advance moves a play cursor and signals
 * the events which the wait model consumes. TearDown must put the previous routines back before
 * the base fixture goes.
 */
#include "tests/title/sound/voice_fixture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <utility>
#include <cstring>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "tests/support/scoped_fake.h"
#include "title/console/audio/audio_names.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"
#include "title/sound/sound_voice.h"

using namespace snd;

namespace {
// On entry to a routine esp points at the return address, so argument n is at esp + 4 + 4n:
// sarg(2) reads esp + 12. This holds only while esp is as it was at entry, so a closure reads its
// arguments before it calls ret.
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// The model stands at more addresses than ScopedFake's pool holds: it has trampolines of its
// own, put in the table for the length of a test and taken out again at its end.
constexpr unsigned kModelSlots = 64;
// Slot N belongs to trampoline N for as long as the trampoline is in the dispatch table; slots are
// given out in order and freed all together.
std::function<void()> g_model[kModelSlots];
unsigned g_model_used = 0;
std::vector<std::pair<GuestVa, GuestFn>> g_model_previous;

// A table entry is a bare function and cannot carry a closure, so each instantiation has its slot
// number built in and finds its closure there.
template <unsigned N>
void model_trampoline() {
    run_as_fake(g_model[N]);
}
template <unsigned... N>
constexpr std::array<GuestFn, sizeof...(N)> model_trampolines(std::integer_sequence<unsigned, N...>) {
    return {model_trampoline<N>...};
}

void model_fake(GuestVa va, std::function<void()> fn) {
    static constexpr auto table = model_trampolines(std::make_integer_sequence<unsigned, kModelSlots>{});
    // A failed assertion returns from this function alone: the address keeps its routine, the test
    // is marked failed and SetUp goes on.
    ASSERT_LT(g_model_used, kModelSlots);
    g_model[g_model_used] = std::move(fn);
    // The routine that stood at the address is kept beside it, in order of installation, for
    // model_clear.
    g_model_previous.emplace_back(va, dispatch_replace(va, table[g_model_used]));
    ++g_model_used;
}

void model_clear() {
    // Restored from last to first, so that an address replaced twice ends with the routine it had
    // before the first replacement.
    for (auto it = g_model_previous.rbegin(); it != g_model_previous.rend(); ++it) dispatch_replace(it->first, it->second);
    g_model_previous.clear();
    // The closures capture the fixture, which does not outlive its test, so the static slots must
    // not keep them.
    for (unsigned i = 0; i < g_model_used; ++i) g_model[i] = nullptr;
    g_model_used = 0;
}
}  // namespace

void VoiceTest::SetUp() {
    SoundTest::SetUp();
    test_guest_clear(kEventTable, kLiveBuffers + 16 - kEventTable);
    test_guest_clear(loader::kSharedFuncs, 0x60);
    // The voice code reaches these two routines through the loader's shared table, so the entries
    // must hold the addresses where the cancel and release models are installed below.
    store32(loader::kSharedFuncs + kFuncCancel, gva::CancelRequest);
    store32(loader::kSharedFuncs + kFuncRelease, gva::ReleaseRequest);
    put_text(kBufferSuffix, ".wav");
    put_text(kStreamSuffix, ".sng");
    put_text(kEffectsPath, "d:\\media\\effects.bin");

    // A buffer routine refuses a word that names no buffer of the model; device routines pass
    // null for it.
    auto lib = [this](GuestVa va, unsigned n, std::function<uint32_t(LibBuffer*)> body, bool on_buffer = true) {
        model_fake(va, [this, va, n, body, on_buffer] {
            Call c{va, {}};
            for (unsigned i = 0; i < n; ++i) c.args.push_back(sarg(i));
            // Recorded before the buffer is looked up, so count_calls includes calls that are
            // refused or made to fail.
            lib_calls.push_back(c);
            auto it = n > 0 ? buffers.find(sarg(0)) : buffers.end();
            // A refused call never reaches its body, so bodies installed with on_buffer left true
            // may use the pointer without a null check.
            if (on_buffer && it == buffers.end())
                answer_eax(0x80004005u);
            else
                answer_eax(body(it == buffers.end() ? nullptr : &it->second));
            // These routines take their own arguments off the stack: one of four arguments removes
            // 16 bytes. A wrong n would leave the caller's stack shifted.
            ret(4 * n);
        });
    };
    auto make_buffer = [this](GuestVa desc, GuestVa out, bool device) {
        LibBuffer b;
        b.size = load32(desc + 8);
        b.flags = load32(desc + 4);
        b.format = load32(desc + 12);
        b.device = device;
        b.data = next_data;
        // Rounding up past the size leaves 0x100 to 0x1FF unused bytes between buffers: size
        // 0x1000 advances by 0x1100 and size 0x1001 by 0x1200. A write slightly past one buffer
        // thus does not land in the next.
        next_data += (b.size + 0x1FF) & ~0xFFu;
        // The fill is not zero, so bytes nobody wrote can be told from silence written as zeros.
        std::memset(test_guest_window() + b.data, 0xEE, b.size);
        store32(out, next_buffer);
        buffers[next_buffer] = b;
        next_buffer += 0x100;
    };
    lib(gva::SndLibCreateBuffer, 4, [this, make_buffer](LibBuffer*) {
        // On a forced failure no buffer is made and the caller's out word is left as it was.
        if (create_result != 0) return create_result;
        make_buffer(sarg(1), sarg(2), true);
        return 0u;
    }, false);
    lib(gva::SndLibCreateBufferNoDevice, 2, [this, make_buffer](LibBuffer*) {
        if (create_result != 0) return create_result;
        // This creation takes no device argument, so the descriptor and the out pointer each stand
        // one place earlier than in the call above.
        make_buffer(sarg(0), sarg(1), false);
        return 0u;
    }, false);
    lib(gva::SndLibReleaseBuffer, 1, [](LibBuffer* b) {
        // The entry stays in the map, so a test can still inspect a released buffer; advance plays
        // nothing from it.
        b->released = true;
        return 0u;
    });
    // A list is a count followed by a pointer to 8-byte pairs, each a word and a signed value. An
    // empty list gives an empty vector.
    auto pairs = [](GuestVa list) {
        std::vector<std::pair<uint32_t, int32_t>> v;
        for (uint32_t k = 0; k < load32(list); ++k)
            v.emplace_back(load32(load32(list + 4) + 8 * k), load_s32(load32(list + 4) + 8 * k + 4));
        return v;
    };
    lib(gva::SndLibSetMixBins, 2, [pairs](LibBuffer* b) {
        if (b) b->bins = pairs(sarg(1));
        return 0u;
    });
    lib(gva::SndLibSetMixBinVolumes, 2, [pairs](LibBuffer* b) {
        // Volume lists are appended, so a test sees every one sent in order, while the bins above
        // keep only the latest setup.
        if (b) b->bin_volumes.push_back(pairs(sarg(1)));
        return 0u;
    });
    lib(gva::SndLibSetVolume, 2, [](LibBuffer* b) {
        if (b) b->volumes.push_back(static_cast<int32_t>(sarg(1)));
        return 0u;
    });
    lib(gva::SndLibSetFrequency, 2, [](LibBuffer* b) {
        if (b) b->frequencies.push_back(sarg(1));
        return 0u;
    });
    lib(gva::SndLibSetNotifications, 3, [this](LibBuffer* b) {
        // A forced failure leaves the earlier notifications in place; a successful call replaces
        // them all, and a count of zero removes them.
        if (notify_result != 0) return notify_result;
        b->notes.clear();
        for (uint32_t i = 0; i < sarg(1); ++i) b->notes.emplace_back(load32(sarg(2) + 8 * i), load32(sarg(2) + 8 * i + 4));
        return 0u;
    });
    lib(gva::SndLibPlay, 4, [this](LibBuffer* b) {
        if (play_result != 0) return play_result;
        b->playing = true;
        b->looping = (sarg(3) & 1) != 0;
        ++b->play_calls;
        return 0u;
    });
    lib(gva::SndLibStop, 1, [this](LibBuffer* b) {
        // With never_stops the call is counted but the buffer goes on playing, which lets a test
        // drive code that waits for a stop.
        if (b && !never_stops) b->playing = false;
        if (b) ++b->stops;
        return 0u;
    });
    lib(gva::SndLibGetStatus, 2, [this](LibBuffer* b) {
        if (status_result != 0) return status_result;
        // Looping is reported only together with playing: a stopped buffer answers 0 even though
        // its looping field is still set.
        store32(sarg(1), (b->playing ? kStatusPlaying : 0) | (b->playing && b->looping ? kStatusLooping : 0));
        return 0u;
    });
    lib(gva::SndLibGetPosition, 3, [](LibBuffer* b) {
        if (sarg(1) != 0) store32(sarg(1), b->play);
        if (sarg(2) != 0) store32(sarg(2), b->write);
        return 0u;
    });
    lib(gva::SndLibSetPosition, 2, [](LibBuffer* b) {
        b->play = sarg(1);
        b->positions.push_back(sarg(1));
        return 0u;
    });
    lib(gva::SndLibLock, 8, [this](LibBuffer* b) {
        // lock_result takes precedence over the countdown. With locks_before_failure at 2, two
        // locks succeed and the third answers 0x80004005.
        if (locks_before_failure == 0 || lock_result != 0) return lock_result != 0 ? lock_result : 0x80004005u;
        --locks_before_failure;
        const uint32_t off = sarg(1), bytes = sarg(2);
        // A range that runs past the end is split in two: in a buffer of 100 bytes, 50 bytes from
        // offset 80 give 20 at the offset and 30 at the start. The offset must not exceed the
        // size, or the unsigned subtraction wraps.
        const uint32_t first = std::min(bytes, b->size - off);
        store32(sarg(3), b->data + off);
        store32(sarg(4), first);
        // The second part is reported only to a caller that passes a pointer for it; without a
        // wrap it is null with length 0.
        if (sarg(5) != 0) {
            store32(sarg(5), bytes > first ? b->data : 0);
            store32(sarg(6), bytes > first ? bytes - first : 0);
        }
        ++b->locks;
        b->locked = true;
        return 0u;
    });
    lib(gva::SndLibUnlock, 5, [](LibBuffer* b) {
        ++b->unlocks;
        b->locked = false;
        return 0u;
    });
    lib(gva::SndLibGetDeviceCaps, 2, [](LibBuffer*) {
        store32(sarg(1), 0x1234);
        return 0u;
    }, false);
    lib(gva::SndLibCreateDevice, 3, [](LibBuffer*) {
        store32(sarg(1), kDevice);
        return 0u;
    }, false);
    lib(gva::SndLibSetSpeakerConfig, 1, [](LibBuffer*) { return 0u; }, false);
    lib(gva::SndLibSetModeConfig, 0, [](LibBuffer*) { return 0u; }, false);
    lib(gva::SndLibDownloadEffectsImage, 5, [](LibBuffer*) { return 0u; }, false);

    // Events of the system library.
    auto sys = [this](GuestVa va, unsigned n, std::function<uint32_t()> body) {
        model_fake(va, [n, body] {
            answer_eax(body());
            ret(4 * n);
        });
    };
    // The counter lives in the closure and starts at 0 for each test, so the handles made in order
    // equal those make_events writes.
    sys(gva::SysCreateEvent, 4, [n = 0u]() mutable { return kEventBase + n++; });
    sys(gva::SysResetEvent, 1, [this] {
        resets.push_back(sarg(0));
        signalled.erase(sarg(0) - kEventBase);
        return 1u;
    });
    sys(gva::SysWaitForMultipleObjects, 4, [this] {
        ++polls;
        // Handles are tried in the caller's order and only the first signalled one is consumed.
        // With events 3 and 5 set and handles 0 to 7 passed, successive calls answer 3, then 5,
        // then 0x102, the timeout; the model never blocks.
        for (uint32_t i = 0; i < sarg(0); ++i) {
            const uint32_t index = load32(sarg(1) + 4 * i) - kEventBase;
            if (signalled.erase(index) != 0) return i;
        }
        return 0x102u;
    });
    sys(gva::SysCloseHandle, 1, [] { return 1u; });
    sys(gva::SysGetAudioFlags, 0, [] { return 0u; });

    // The loader's cancel and release of a file request.
    model_fake(gva::CancelRequest, [this] {
        cancels.push_back(sarg(0));
        ret();
    });
    model_fake(gva::ReleaseRequest, [this] {
        releases.push_back(sarg(0));
        ret();
    });

    // The wave reader model.
    model_fake(gva::WaveOpen, [this] {
        const std::string path = text_at(sarg(0));
        wave_opens.emplace_back(path, sarg(1));
        // The answer stays 0 for a path not in `waves`; the attempt is recorded either way.
        answer_eax(0);
        auto it = waves.find(path);
        if (it != waves.end()) {
            const WaveSpec& w = it->second;
            const GuestVa holder = heap->allocate(kWaveHandleBytes), reader = heap->allocate(kWaveFileBytes);
            test_guest_clear(holder, kWaveHandleBytes);
            test_guest_clear(reader, kWaveFileBytes);
            store32(holder + kHandleWave, reader);
            store16(holder + kHandleFormat, 1);
            store16(holder + kHandleFormat + 2, w.channels);
            store32(holder + kHandleFormat + 4, w.rate);
            store32(holder + kHandleFormat + 8, w.bytes_per_second);
            store16(holder + kHandleFormat + 12, w.block_align);
            store16(holder + kHandleFormat + 14, w.bits);
            // Any nonzero word serves as an open stream here; the file close model zeroes it and
            // the reopen model sets it again.
            store32(reader + kWaveStream, 0xF11E);
            store32(reader + kWaveData + kChunkSize, w.data_bytes);
            store32(reader + kWavePending, w.request);
            answer_eax(holder);
        }
        ret();
    });
    model_fake(gva::WaveRead, [] {
        const GuestVa holder = sarg(0), dst = sarg(1);
        const uint32_t data = load32(load32(holder) + kWaveData + kChunkSize), pos = load32(holder + kHandlePosition);
        // The position is tested first because data - pos would wrap if it lay past the end. With
        // 10 bytes of data and position 8, a request for 6 gives 2.
        const uint32_t n = pos < data ? std::min(sarg(2), data - pos) : 0;
        for (uint32_t i = 0; i < n; ++i) store8(dst + i, wave_byte(pos + i));
        store32(holder + kHandlePosition, pos + n);
        answer_eax(n);
        ret();
    });
    model_fake(gva::WaveClose, [this] {
        wave_closes.push_back(sarg(0));
        // Opening allocated two blocks, so both leave the heap's live set; the reader's address
        // comes from the holder's first word.
        heap->live.erase(load32(sarg(0)));
        heap->live.erase(sarg(0));
        ret();
    });
    model_fake(gva::WaveFileClose, [this] {
        store32(cpu.ecx + kWaveStream, 0);
        ++file_closes;
        ret();
    });
    model_fake(gva::WaveFileReopen, [this] {
        store32(cpu.ecx + kWaveStream, 0xF11E);
        ++file_reopens;
        ret();
    });
}

void VoiceTest::TearDown() {
    fakes.clear();  // test fakes over model addresses go first
    model_clear();
    SoundTest::TearDown();
}

GuestVa VoiceTest::make_bank(const std::string& folder) {
    const GuestVa bank = heap->allocate(kBankBytes);
    test_guest_clear(bank, kBankBytes);
    store32(bank + kBankDevice, kDevice);
    store32(bank + kBankRate, 44100);
    const float factors[6] = {1, 0, 1, 1, 0, 1};
    for (int i = 0; i < 6; ++i) storef32(bank + kBankFactors + 4 * i, factors[i]);
    put_text(bank + kBankFolder, folder);
    return bank;
}

void VoiceTest::make_events() {
    for (uint32_t i = 0; i < kEventCount; ++i) store32(kEventTable + 4 * i, kEventBase + i);
}

GuestVa VoiceTest::buffer_voice(GuestVa bank, const std::string& name, uint32_t option) {
    put_text(kName, name);
    return call_guest(gva::SndVoiceCreateBuffer, {bank, kName, option});
}

// The map's at throws if the voice's word names no buffer of the model, and the reference stays
// valid while further buffers are added.
LibBuffer& VoiceTest::buf(GuestVa voice) { return buffers.at(load32(voice + kVoiceBuffer)); }

// The pattern tells apart offsets that differ by 256: byte 0 is 1 and byte 256 is 2. Data copied
// from the wrong block therefore fails the comparison.
bool VoiceTest::holds_data(GuestVa va, uint32_t n, uint32_t from) {
    for (uint32_t i = 0; i < n; ++i)
        if (load8(va + i) != wave_byte(from + i)) return false;
    return true;
}

bool VoiceTest::holds_value(GuestVa va, uint32_t n, uint8_t value) {
    for (uint32_t i = 0; i < n; ++i)
        if (load8(va + i) != value) return false;
    return true;
}

unsigned VoiceTest::count_calls(GuestVa va) const {
    return static_cast<unsigned>(std::count_if(lib_calls.begin(), lib_calls.end(), [va](const Call& c) { return c.va == va; }));
}

void VoiceTest::advance(uint32_t buffer, uint32_t bytes) {
    LibBuffer& b = buffers.at(buffer);
    // Playing is tested before each byte, so a buffer that does not loop stops at its end even
    // when more bytes were asked for.
    for (uint32_t i = 0; i < bytes && b.playing && !b.released; ++i) {
        heard.push_back(load8(b.data + b.play));
        // The wrap comes before the notification check, so reaching the end of a 100-byte buffer
        // signals offset 0 and not offset 100.
        if (++b.play == b.size) {
            b.play = 0;
            if (!b.looping) b.playing = false;
        }
        for (const auto& [offset, event] : b.notes)
            if (offset == b.play) signalled.insert(event - kEventBase);
    }
}
