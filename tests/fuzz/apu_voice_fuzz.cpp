// Guest memory as the voice engine reads it: voice records, the SGE and stream SGE tables and
// sample data taken from the input, played for a few frames. Only guest RAM and the
// contiguous window are accessible in this window, so a read anywhere else crashes.
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/core/memory_layout.h"
#include "host/devices/apu_device.h"
#include "host/devices/apu_methods.h"
#include "host/devices/apu_mixdown.h"
#include "host/devices/apu_voice.h"

namespace {

constexpr uint32_t kRam = 64u << 20;
constexpr uint32_t kVoiceBase = 0x00100000;
constexpr uint32_t kSgeTable = 0x00130000;
constexpr uint32_t kStreamSgeTable = 0x00138000;
constexpr uint32_t kNotifiers = 0x00140000;
constexpr uint32_t kSamples = 0x00400000;
constexpr uint32_t kFirstVoice = 60;  // 3D voices and others
constexpr uint32_t kVoices = 6;

MCPXAPUState* device() {
    static MCPXAPUState* s = [] {
        auto* base = static_cast<uint8_t*>(
            mmap(nullptr, (size_t{1} << 32) + 0x10000, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
        if (base == MAP_FAILED || mprotect(base, kRam, PROT_READ | PROT_WRITE) != 0 ||
            mprotect(base + kContigWindowVa, kContigWindowSize, PROT_READ | PROT_WRITE) != 0)
            std::abort();
        guest_memory_base = base;
        guest_ram_size = kRam;
        // Standard error stays as it is: libFuzzer prints its statistics there, and the fetch's
        // lines about bad blocks are few (each kind is rate-limited).
        apu_resampler_init();
        MCPXAPUState* st = apu_state_create(base);
        st->set_reg(apu_reg::kVoiceBase, kVoiceBase);
        st->set_reg(apu_reg::kSgeTable, kSgeTable);
        st->set_reg(apu_reg::kStreamSgeTable, kStreamSgeTable);
        st->set_reg(apu_reg::kNotifierBase, kNotifiers);
        return st;
    }();
    return s;
}

// Takes bytes from the input, zeros once it is used up.
struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    void take(void* out, size_t n) {
        auto* o = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < n; ++i) o[i] = at < size ? data[at++] : 0;
    }
    uint32_t word() {
        uint32_t w;
        take(&w, 4);
        return w;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MCPXAPUState* s = device();
    Input in{data, size};
    const bool chain = size && (data[0] & 1);
    std::memset(s->voices, 0, sizeof s->voices);
    std::memset(s->streams, 0, sizeof s->streams);
    for (uint32_t v = 0; v < kVoices; ++v) {
        const uint32_t n = kFirstVoice + v;
        in.take(guest_memory_base + kVoiceBase + n * kApuVoiceBytes, kApuVoiceBytes);
        // Chain the voices on list 1 unless the input's link says otherwise.
        if (v + 1 < kVoices && chain) apu_voice_set_field(s, n, apu_voice::kLink, 0xFFFF, n + 1);
        s->streams[n].first[0] = in.word() & 0xFF;
        s->streams[n].count[0] = static_cast<uint8_t>(in.word());
        s->streams[n].first[1] = in.word() & 0xFF;
        s->streams[n].count[1] = static_cast<uint8_t>(in.word());
        std::memset(s->page_copy[n], 0, kApuPageCopyBytes);
        apu_method(s, 0x2F8, n);
        apu_method(s, 0x31C, in.word());
    }
    in.take(guest_memory_base + kSgeTable, 64 * 8);
    in.take(guest_memory_base + kStreamSgeTable, 256 * 8);
    for (uint32_t e = 0; e < 4; ++e) {
        apu_method(s, 0x160, e);
        for (uint32_t m = 0x400; m <= 0x43C; m += 4) apu_method(s, m, in.word());
    }
    s->set_reg(apu_reg::list_head(1), kFirstVoice);
    s->set_reg(apu_reg::list_head(2), in.word() & 0x1FF);
    s->set_reg(apu_reg::list_head(3), kApuNoVoice);
    in.take(guest_memory_base + kSamples, std::min<size_t>(size - std::min(size, in.at), 0x10000));
    ApuMixBins bins;
    for (int f = 0; f < 8; ++f) {
        std::memset(&bins, 0, sizeof bins);
        apu_voice_processor(s, &bins);
        apu_mixdown(s, &bins);
        s->frame_counter = (s->frame_counter + 1) & 7;
    }
    return 0;
}
