// Buffers: creation over contiguous pages entered in the processor's page table, release, lock
// and unlock, and the output setting.
#include <cstring>

#include "host/devices/apu_register_map.h"
#include "host/kernel/kernel_call.h"
#include "title/console/audio/audio_names.h"
#include "title/console/audio/audio_state.h"

namespace guest::audio {

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagAdpcm = 0x69;
constexpr uint32_t kMaxFrames = 0x1000000;  // the voice's 24-bit offsets

// Voice format words: sample size (bits 28-29) and container class (bits 30-31).
constexpr uint32_t kPcm8 = 0x00000000;
constexpr uint32_t kPcm16 = 0x50000000;
constexpr uint32_t kAdpcm = 0x80000000;

struct Format {
    bool ok = false;
    bool adpcm = false;
    uint32_t voice_format = 0;
    uint32_t frame_bytes = 0;
    uint32_t rate = 0;
    uint8_t silence = 0;
};

// The wave format at fmt (its fields may sit at any alignment): PCM 8-bit unsigned or 16-bit
// signed, or four-bit ADPCM in blocks of 36 bytes per channel; mono or stereo.
Format parse_format(GuestVa fmt) {
    Format f;
    const uint16_t tag = load16(fmt), channels = load16(fmt + 2), align = load16(fmt + 12), bits = load16(fmt + 14);
    if (channels != 1 && channels != 2) return f;
    const uint32_t layout = (channels == 2 ? apu_voice::kFmtStereo : 0) | (channels - 1u) << 16;
    f.rate = load32(fmt + 4);
    if (tag == kTagPcm && (bits == 8 || bits == 16) && align == channels * bits / 8) {
        f.voice_format = (bits == 8 ? kPcm8 : kPcm16) | layout;
        f.frame_bytes = align;
        f.silence = bits == 8 ? 0x80 : 0;
    } else if (tag == kTagAdpcm && align == kAdpcmBlock * channels) {
        f.voice_format = kAdpcm | layout;
        f.frame_bytes = align;
        f.adpcm = true;
    } else {
        return f;
    }
    f.ok = true;
    return f;
}

// First-fit run of free page-table entries; -1 when none is long enough.
int64_t sge_alloc(uint32_t count) {
    Library& lib = library();
    for (uint32_t first = 0, run = 0; first + run < kSgeEntries;) {
        if (lib.sge_used[first + run]) {
            first += run + 1;
            run = 0;
        } else if (++run == count) {
            std::memset(lib.sge_used + first, 1, count);
            lib.sge_free -= count;
            return first;
        }
    }
    return -1;
}

void sge_release(uint32_t first, uint32_t count) {
    Library& lib = library();
    std::memset(lib.sge_used + first, 0, count);
    lib.sge_free += count;
}

// A free 2D voice, preferring one that is off the voice list; 0 when none is free.
uint32_t voice_alloc() {
    Library& lib = library();
    uint32_t waiting = 0;
    for (uint32_t v = kFirstVoice; v < kVoiceCount; ++v) {
        if (buffer_of(v).used) continue;
        if (!lib.linked[v]) return v;
        if (!waiting) waiting = v;
    }
    return waiting;
}

// The voice record of a new buffer: no envelopes, filter or HRTF; its pages from the page
// table; bins, volumes and pitch from the buffer.
void voice_program(uint32_t v, uint32_t bus) {
    const Buffer& b = buffer_of(v);
    for (uint32_t k = 0; k < b.sge_count; ++k) {
        method(apu_method::kSgeIndex, b.sge_first + k);
        method(apu_method::kSgePage, bus + k * kPage);
    }
    method(apu_method::kCurrentVoice, v);
    for (uint32_t w = 0; w < 5; ++w) method(apu_method::kEnvelope + 4 * w, 0);
    method(apu_method::kHrtf, apu_voice_none);
    method(apu_method::kRelease, 0);
    method(apu_method::kFilters, 0);
    method(apu_method::kFilters + 4, 0);
    method(apu_method::kBase, b.sge_first * kPage);
    method(apu_method::kLoop, 0);
    method(apu_method::kCurrentOffset, 0);
    method(apu_method::kEndOffset, b.frames - 1);
    write_bins(v);
    write_volumes(v);
    write_pitch(v);
}

// Creates a buffer from the 24-byte description: +8 bytes, +12 the wave format, +16 a mix-bin
// list or 0 (the front left and right bins at full volume).
uint32_t buffer_create(GuestVa desc, GuestVa out, GuestVa from) {
    if (out) store32(out, 0);
    if (!desc || !out) return kErrInvalidArg;
    const uint32_t bytes = load32(desc + 8);
    const GuestVa fmt = load32(desc + 12), bins = load32(desc + 16);
    const Format f = fmt ? parse_format(fmt) : Format{};
    if (!f.ok) return kErrInvalidArg;
    const uint32_t frames = f.adpcm ? bytes / f.frame_bytes * kAdpcmFrames : bytes / f.frame_bytes;
    if (frames == 0 || frames > kMaxFrames) return kErrInvalidArg;
    Slot slots[kSlots] = {{0, 0}, {1, 0}};
    uint32_t slot_count = 2;
    if (bins && !read_mix_bins(bins, slots, &slot_count)) return kErrInvalidArg;
    const uint32_t pages = (bytes + kPage - 1) / kPage;
    if (pages > kSgeEntries) return kErrOutOfMemory;

    push32(pages * kPage);
    kernel_call_export(KernelExport::MmAllocateContiguousMemory, from);
    const GuestVa data = cpu.eax;
    if (!data) return kErrOutOfMemory;
    push32(data);
    kernel_call_export(KernelExport::MmGetPhysicalAddress, from);
    const uint32_t bus = cpu.eax;
    std::memset(guest_ptr(data), f.silence, pages * kPage);
    guest_barrier();

    Library& lib = library();
    uint32_t v;
    {
        std::lock_guard<std::mutex> g(lib.lock);
        v = voice_alloc();
        const int64_t first = v ? sge_alloc(pages) : -1;
        if (first >= 0) {
            Buffer& b = buffer_of(v);
            b = Buffer{};
            b.used = true;
            b.data = data;
            b.size = bytes;
            b.sge_first = static_cast<uint32_t>(first);
            b.sge_count = pages;
            b.format = f.voice_format;
            b.frame_bytes = f.frame_bytes;
            b.adpcm = f.adpcm;
            b.frames = frames;
            std::memcpy(b.slots, slots, sizeof slots);
            b.slot_count = slot_count;
            b.pitch = pitch_of(f.rate);
            lib.bytes_allocated += bytes;
            voice_program(v, bus);
            store32(buffer_object(v), v);
        } else {
            v = 0;
        }
    }
    if (!v) {
        push32(data);
        kernel_call_export(KernelExport::MmFreeContiguousMemory, from);
        return kErrOutOfMemory;
    }
    store32(out, buffer_object(v));
    return kOk;
}

}  // namespace

bool read_mix_bins(GuestVa list, Slot* slots, uint32_t* count) {
    const uint32_t n = load32(list);
    const GuestVa pairs = load32(list + 4);
    if (n == 0 || n > kSlots || !pairs) return false;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bin = load32(pairs + 8 * i);
        if (bin >= kApuBinCount) return false;
        slots[i] = {bin, clamp_volume(load_s32(pairs + 8 * i + 4))};
    }
    *count = n;
    return true;
}

}  // namespace guest::audio

using namespace guest::audio;

// (device, description, buffer out, 0)
GUEST_FUNCTION(SndLibCreateBuffer, 0x2093D8) {
    const GuestVa device = stack_arg32(0), desc = stack_arg32(1), out = stack_arg32(2);
    bool ok;
    {
        std::lock_guard<std::mutex> g(library().lock);
        ok = device_valid(device);
    }
    if (!ok) {
        if (out) store32(out, 0);
        return finish(kErrInvalidArg, 16);
    }
    finish(buffer_create(desc, out, gva::SndLibCreateBuffer), 16);
}

// (description, buffer out): on the library's device, set up first when needed.
GUEST_FUNCTION(SndLibCreateBufferNoDevice, 0x2095D9) {
    const GuestVa desc = stack_arg32(0), out = stack_arg32(1);
    if (!device_set_up(gva::SndLibCreateBufferNoDevice)) {
        if (out) store32(out, 0);
        return finish(kErrOutOfMemory, 8);
    }
    finish(buffer_create(desc, out, gva::SndLibCreateBufferNoDevice), 8);
}

// (buffer): a playing buffer's voice is stopped, and the processor done with it, before its
// memory goes back.
GUEST_FUNCTION(SndLibReleaseBuffer, 0x204E01) {
    Library& lib = library();
    GuestVa data = 0;
    {
        std::lock_guard<std::mutex> g(lib.lock);
        if (const uint32_t v = buffer_voice(stack_arg32(0))) {
            Buffer& b = buffer_of(v);
            if (b.playing && !b.pending) voice_halt(v);
            data = b.data;
            sge_release(b.sge_first, b.sge_count);
            lib.bytes_allocated -= b.size;
            b = Buffer{};
            store32(buffer_object(v), 0);
        }
    }
    if (!data) return finish(kErrInvalidArg, 4);
    push32(data);
    kernel_call_export(KernelExport::MmFreeContiguousMemory, gva::SndLibReleaseBuffer);
    finish(kOk, 4);
}

// (buffer, offset, bytes, region 1 out, length 1 out, region 2 out or 0, length 2 out or 0,
// flags): the sample memory in place. A range over the end continues from the start in the
// second region, or ends at the end when the caller asks for one region only.
GUEST_FUNCTION(SndLibLock, 0x206814) {
    with_buffer(gva::SndLibLock, 32, [](uint32_t, Buffer& b) {
        const uint32_t offset = stack_arg32(1);
        uint32_t bytes = stack_arg32(2);
        const GuestVa region1 = stack_arg32(3), length1 = stack_arg32(4);
        const GuestVa region2 = stack_arg32(5), length2 = stack_arg32(6);
        if (offset >= b.size || !bytes || !region1 || !length1) return kErrInvalidArg;
        if (bytes > b.size) bytes = b.size;
        const uint32_t first = bytes < b.size - offset ? bytes : b.size - offset;
        const uint32_t rest = region2 ? bytes - first : 0;
        store32(region1, b.data + offset);
        store32(length1, first);
        if (region2) store32(region2, rest ? b.data : 0);
        if (length2) store32(length2, rest);
        return kOk;
    });
}

// (buffer, region 1, length 1, region 2, length 2): the processor reads the memory itself. A
// playing voice is handed over, so the frames that read what the title wrote see it written; a
// voice that does not play gets it with the methods that start it.
GUEST_FUNCTION(SndLibUnlock, 0x204DE1) {
    with_buffer(gva::SndLibUnlock, 20, [](uint32_t v, Buffer& b) {
        if (b.playing && !b.pending) voice_handover(v);
        return kOk;
    });
}

// (buffer, 0): a buffer feeds its own mix bins, the only output the library offers.
GUEST_FUNCTION(SndLibSetOutput, 0x2066C4) {
    with_buffer(gva::SndLibSetOutput, 8, [](uint32_t, Buffer&) { return stack_arg32(1) ? kErrInvalidArg : kOk; });
}
