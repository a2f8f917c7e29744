// Sample fetch: PCM and IMA ADPCM frames from guest memory, through the SGE page table or
// from stream packets, with loops, buffer ends, stream notifications and the per-voice
// choice between the two host copies of a physical page.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <limits>

#include "host/core/memory_map.h"
#include "host/devices/apu_device.h"
#include "host/devices/apu_methods.h"
#include "host/devices/apu_voice.h"
#include "host/platform/log.h"

using namespace apu_voice;

namespace {

constexpr uint32_t kPage = 0x1000;
// A 36-byte block has a 4-byte header and 32 data bytes per channel, and decodes to 1 + 64 frames.
// The fetch advances 64 frames per block, so the 65th is not played.
constexpr int kAdpcmFrames = 64;
constexpr int kAdpcmBlockBytes = 36;
// Sizes the block and decode buffers on the stack; a format with more fields per block has to be
// turned away before they are filled.
constexpr int kMaxBlockFields = 32;

}  // namespace

const int16_t kImaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a nibble: magnitudes 0 to 3 move to a smaller step, 4 to 7 to a
// larger one.
const int8_t kImaIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

namespace {

ApuFetchCounters g_counters;
std::atomic<bool> g_block_field_line{false};

// Two bits per page, four pages to a byte: page 6 sits in byte 1, bits 4 and 5. 0 means no copy is
// recorded yet, 1 the copy at the RAM base, 2 the one 0x80000000 above it.
int page_copy_get(const MCPXAPUState* s, uint32_t v, uint32_t page) {
    return (s->page_copy[v][page >> 2] >> ((page & 3) * 2)) & 3;
}

// Rewrites the whole byte to change two bits and is not atomic, so two threads must not set pages
// of the same voice at once.
void page_copy_set(MCPXAPUState* s, uint32_t v, uint32_t page, int value) {
    uint8_t& b = s->page_copy[v][page >> 2];
    const int shift = (page & 3) * 2;
    b = static_cast<uint8_t>((b & ~(3 << shift)) | (value << shift));
}

// Guards the indexing of page_copy: the voice must be in range and the 28-bit address inside the
// first 64 MB.
bool has_page_map(uint32_t v, uint32_t bus) { return v < static_cast<uint32_t>(kApuVoices) && (bus & 0x0FFFFFFF) < kGuestRamSize; }

// The host copy of the page a fetch last read through its recorded copy: the next samples in
// that page are read without the lookups. Kept for one fetch (or one ADPCM block read), over
// which the recorded copies do not change.
struct PageCache {
    // Not page-aligned, so an empty cache matches no address.
    uint32_t page = 0xFFFFFFFF;  // bus address of the page
    const uint8_t* host = nullptr;
};

// Bytes of a sample read whole from one page, or byte-wise across a page end.
inline __attribute__((always_inline)) void read_sample(MCPXAPUState* s, uint32_t v, uint32_t bus, uint8_t* dst,
                                                     uint32_t width, PageCache& cache) {
    const uint32_t at = bus & (kPage - 1);
    // A four-byte read at page offset 0xFFE would end at 0x1002. The next page may use the other
    // host copy, so such a read goes through apu_voice_read, which chooses per page.
    if (at + width > kPage) {
        apu_voice_read(s, v, bus, dst, width);
        return;
    }
    if (bus - at == cache.page) {
        std::memcpy(dst, cache.host + at, width);
        return;
    }
    if (has_page_map(v, bus)) {
        // A page with a recorded copy lies in the first 64 MB of RAM or of the window, and
        // the read does not leave the page.
        const uint32_t p = bus & 0x0FFFFFFF;
        const int copy = page_copy_get(s, v, p >> 12);
        if (copy == 1 || copy == 2) {
            cache = {bus - at, s->ram + (copy == 2 ? 0x80000000u : 0) + (p - at)};
            std::memcpy(dst, cache.host + at, width);
            return;
        }
    }
    // Taken for addresses without a page map and for the first touch of a page, when apu_voice_mem
    // records the copy. The cache is not filled here; the next read in the page does that. An
    // unreadable host range gives zero bytes.
    const uint8_t* p = apu_voice_mem(s, v, bus);
    if (apu_host_range_ok(p, width))
        std::memcpy(dst, p, width);
    else
        std::memset(dst, 0, width);
}

// The SGE translation of one fetch call, reading each table entry once.
struct SgePages {
    MCPXAPUState* s;
    // No 32-bit address shifted right by 12 can reach this value, so the first call loads an
    // entry.
    uint32_t entry = 0xFFFFFFFF;
    uint32_t page = 0;
    uint32_t operator()(uint32_t x) {
        if ((x >> 12) != entry) {
            entry = x >> 12;
            page = apu_sge_translate(s, x & ~(kPage - 1));
        }
        return page + (x & (kPage - 1));
    }
};

// Turns one sample into a float from -1 up to just below 1. Sizes 2 and 3 both need four readable
// bytes.
inline __attribute__((always_inline)) float sample_value(const uint8_t* b, uint32_t size) {
    switch (size) {
    // Eight-bit samples are unsigned around 128: 0 gives -1, 128 gives 0 and 255 gives about
    // 0.992.
    case 0: return (static_cast<float>(b[0]) - 128.0f) / 128.0f;
    case 1: {
        int16_t v;
        std::memcpy(&v, b, 2);
        return static_cast<float>(v) / 32768.0f;
    }
    case 2: {
        uint32_t w;
        std::memcpy(&w, b, 4);
        // The shift drops the top byte of the container and moves the 24-bit sign to bit 31, so
        // 0x00800000 becomes -1.0.
        return static_cast<float>(static_cast<int32_t>(w << 8)) / 2147483648.0f;
    }
    default: {
        int32_t v;
        std::memcpy(&v, b, 4);
        return static_cast<float>(v) / 2147483648.0f;
    }
    }
}

// Each channel has its own 4-byte header: byte 2 is the step index, which must stay within the
// 89-entry table, and byte 3 must be zero.
bool adpcm_header_ok(const uint8_t* block, int channels) {
    for (int c = 0; c < channels; ++c)
        if (block[4 * c + 2] > 88 || block[4 * c + 3] != 0) return false;
    return true;
}

struct Packet {
    bool stream;
    uint32_t address;  // stream: bus address of the packet
    // Inclusive. A stream packet of length zero gives -1, so no frame is read from it.
    int64_t end;       // last frame
    uint32_t container;
};

// Reads block w of an ADPCM voice into `block` and gives its first and last bus addresses.
void read_adpcm_block(MCPXAPUState* s, uint32_t v, const Packet& pk, uint32_t base, uint32_t frame_bytes, uint32_t w,
                      uint8_t* block, uint32_t* first, uint32_t* last) {
    if (pk.stream) {
        // A stream packet lies contiguous on the bus, so its blocks are addressed directly without
        // the page table.
        const uint32_t at = pk.address + w * frame_bytes;
        apu_voice_read(s, v, at, block, frame_bytes);
        *first = at;
        *last = at + frame_bytes - 1;
        return;
    }
    const uint32_t start = base + w * frame_bytes;
    SgePages sge{s};
    // Local to one block read, so the second read in load_adpcm_block sees the copy that was just
    // switched.
    PageCache cache;
    // Goes word by word because a block may cross into a table page that lies elsewhere on the
    // bus. The last address is that of the final word, which is enough to name its page.
    for (uint32_t i = 0; i < frame_bytes / 4; ++i) {
        const uint32_t bus = sge(start + 4 * i);
        read_sample(s, v, bus, block + 4 * i, 4, cache);
        if (i == 0) *first = bus;
        *last = bus;
    }
}

// Reads and decodes an ADPCM block, switching a page to its other copy when the header is
// invalid in the copy in use but valid in the other.
int load_adpcm_block(MCPXAPUState* s, uint32_t v, const Packet& pk, uint32_t base, uint32_t frame_bytes, uint32_t w,
                     int channels, int frames, int16_t* decoded) {
    uint8_t block[kMaxBlockFields * kAdpcmBlockBytes];
    uint32_t first = 0, last = 0;
    read_adpcm_block(s, v, pk, base, frame_bytes, w, block, &first, &last);
    // The block is read again only if a page really changed copy. If the header is still invalid,
    // the second apu_adpcm_bad_header call switches the pages back, and the block is decoded as it
    // stands.
    if (!adpcm_header_ok(block, channels) && apu_adpcm_bad_header(s, v, first, last)) {
        read_adpcm_block(s, v, pk, base, frame_bytes, w, block, &first, &last);
        if (adpcm_header_ok(block, channels)) {
            const uint32_t n = ++g_counters.page_switches;
            if (n <= 20 || (n & (n - 1)) == 0)
                LOG_INFO(apu, "voice %u block %u at %08X: header invalid in the copy in use, valid in the other; "
                             "page switched (%u so far)",
                             v, w, first, n);
        } else {
            apu_adpcm_bad_header(s, v, first, last);
            ++g_counters.bad_blocks;
        }
    }
    return adpcm_decode_frames(decoded, block, static_cast<int>(frame_bytes), channels, frames);
}

}  // namespace

ApuFetchCounters& apu_fetch_counters() { return g_counters; }

// Table entries are 8 bytes, and the first word is the page's bus address. For x = 0x2345 the
// entry at table + 16 is read and 0x345 added.
uint32_t apu_sge_translate(MCPXAPUState* s, uint32_t x) {
    return apu_bus_read32(s->reg(apu_reg::kSgeTable) + (x >> 12) * 8) + (x & (kPage - 1));
}

namespace {

// The decoder's step for every step index and nibble and the index that follows, in one word
// (the step times 256, plus the next index): the arithmetic of one nibble done once for all.
struct ImaNibbles {
    int32_t step_next[89][16];
};

const ImaNibbles& ima_nibbles() {
    // Built on first use; the language makes the initialisation of a local static run once even
    // with several threads.
    static const ImaNibbles t = [] {
        ImaNibbles n{};
        for (int index = 0; index < 89; ++index)
            for (int nibble = 0; nibble < 16; ++nibble) {
                const int step = kImaStepTable[index];
                // Index 8 has step 16: nibble 5 gives 2 + 4 + 16 = 22 and moves to index 12,
                // stored as 22 * 256 + 12 = 5644.
                int diff = step >> 3;
                if (nibble & 1) diff += step >> 2;
                if (nibble & 2) diff += step >> 1;
                if (nibble & 4) diff += step;
                const int next = std::clamp(index + kImaIndexTable[nibble & 7], 0, 88);
                // The next index is at most 88 and fits the low byte, so a shift by 8 gives back
                // the signed step and a mask the index, for negative steps too.
                n.step_next[index][nibble] = (nibble & 8 ? -diff : diff) * 256 + next;
            }
        return n;
    }();
    return t;
}

}  // namespace

// Decodes only the groups needed for the requested frames, but returns how many frames the whole
// block holds. There is room for the state of two channels, so callers must not pass more. A block
// too short for its headers returns 0 and writes nothing.
int adpcm_decode_frames(int16_t* out, const uint8_t* in, int length, int channels, int frames) {
    if (channels < 1 || length < 4 * channels) return 0;
    const ImaNibbles& t = ima_nibbles();
    int predictor[2], index[2];
    for (int c = 0; c < channels; ++c) {
        int16_t p;
        std::memcpy(&p, in + 4 * c, 2);
        predictor[c] = p;
        // An index outside the table is forced into range, so a block with a bad header can still
        // be decoded without reading past the step table.
        index[c] = std::clamp(static_cast<int>(static_cast<int8_t>(in[4 * c + 2])), 0, 88);
        out[c] = p;
    }
    // One group is four bytes, or eight frames, per channel: 36 bytes mono and 72 bytes stereo
    // both hold 8. A request for 9 frames needs one group, for 10 frames two.
    const int groups = (length - 4 * channels) / (4 * channels);
    // Frame f > 0 comes from group (f - 1) / 8.
    const int decoded = std::min(groups, frames > 1 ? (frames - 2) / 8 + 1 : 0);
    const uint8_t* data = in + 4 * channels;
    for (int g = 0; g < decoded; ++g) {
        for (int c = 0; c < channels; ++c) {
            int16_t* frame = out + (1 + 8 * g) * channels + c;
            for (int k = 0; k < 4; ++k) {
                // Stereo data alternates four bytes of the left channel with four of the right,
                // and the low nibble of a byte is the earlier frame.
                const uint8_t byte = data[(g * channels + c) * 4 + k];
                for (int nibble : {byte & 0xF, byte >> 4}) {
                    const int32_t e = t.step_next[index[c]][nibble];
                    predictor[c] = std::clamp(predictor[c] + (e >> 8), -32768, 32767);
                    index[c] = e & 0xFF;
                    *frame = static_cast<int16_t>(predictor[c]);
                    frame += channels;
                }
            }
        }
    }
    return 1 + 8 * groups;
}

// Decodes the whole block, so out must have room for every frame it holds, times the channels.
int adpcm_decode_block(int16_t* out, const uint8_t* in, int length, int channels) {
    return adpcm_decode_frames(out, in, length, channels, std::numeric_limits<int>::max());
}

// The first touch of a page records which host copy the bus rule picks. Later reads by this voice
// keep that copy even if the rule would now answer otherwise, until apu_page_copy_swap changes it.
uint8_t* apu_voice_mem(MCPXAPUState* s, uint32_t v, uint32_t bus) {
    if (!has_page_map(v, bus)) return apu_phys_to_host(bus);
    const uint32_t p = bus & 0x0FFFFFFF;
    const uint32_t page = p >> 12;
    int copy = page_copy_get(s, v, page);
    if (!copy) {
        // Compared at the page start, so the choice holds for the whole page. An address that
        // matches neither copy is not recorded and is looked up afresh each time.
        const uint8_t* h = apu_phys_to_host(bus & 0x0FFFF000);
        if (h == s->ram + (p & ~(kPage - 1)))
            copy = 1;
        else if (h == s->ram + 0x80000000u + (p & ~(kPage - 1)))
            copy = 2;
        else
            return apu_phys_to_host(bus);
        page_copy_set(s, v, page, copy);
    }
    return s->ram + (copy == 2 ? 0x80000000u : 0) + p;
}

bool apu_voice_read(MCPXAPUState* s, uint32_t v, uint32_t bus, uint8_t* dst, uint32_t length) {
    bool ok = true;
    while (length) {
        // Stops each piece at the page end, because neighbouring pages may use different copies:
        // four bytes at 0x1FFE are read as 2 + 2. Unreadable pieces become zeros and make the
        // result false, but the rest is still read.
        const uint32_t piece = std::min(length, kPage - (bus & (kPage - 1)));
        const uint8_t* p = apu_voice_mem(s, v, bus);
        if (apu_host_range_ok(p, piece)) {
            std::memcpy(dst, p, piece);
        } else {
            std::memset(dst, 0, piece);
            ok = false;
        }
        dst += piece;
        bus += piece;
        length -= piece;
    }
    return ok;
}

// Returns 1 when the page changed copy. A page with nothing recorded has no choice to reverse and
// is left alone.
int apu_page_copy_swap(MCPXAPUState* s, uint32_t v, uint32_t bus) {
    if (!has_page_map(v, bus)) return 0;
    const uint32_t page = (bus & 0x0FFFFFFF) >> 12;
    const int copy = page_copy_get(s, v, page);
    if (copy != 1 && copy != 2) return 0;
    // 3 - copy turns 1 into 2 and 2 into 1.
    page_copy_set(s, v, page, 3 - copy);
    return 1;
}

int apu_adpcm_bad_header(MCPXAPUState* s, uint32_t v, uint32_t first, uint32_t last) {
    const uint32_t n = ++g_counters.bad_headers;
    // Logs the first 30 and then only powers of two (32, 64, 128), which keeps a broken voice from
    // flooding the log.
    if (n <= 30 || (n & (n - 1)) == 0)
        LOG_INFO(apu, "voice %u: ADPCM header invalid at %08X (%s) [%u bad headers so far]", v, first,
                     apu_phys_kind(first), n);
    int swapped = apu_page_copy_swap(s, v, first);
    // The last page is switched only when it differs from the first; in the same page a second
    // switch would undo the first.
    if (((first ^ last) & 0x0FFFF000) != 0) swapped |= apu_page_copy_swap(s, v, last);
    return swapped;
}

// Fills out with up to n stereo frames and moves the voice's position on. It returns the number
// written, or -1 when the voice is paused, off or has no packet. A call stops at the end of a
// buffer or packet instead of going on into the loop or the next packet, so the count may fall
// short of n.
int apu_voice_fetch(MCPXAPUState* s, uint32_t v, float (*out)[2], int n) {
    apu_voice_set_field(s, v, kState, kStateFetched, 0);
    const uint32_t state = apu_voice_word(s, v, kState);
    if (state & kStatePaused) return -1;
    const uint32_t fmt = apu_voice_word(s, v, kFormat);
    const bool stream = fmt & kFmtStream;
    Packet pk{stream, 0, static_cast<int64_t>(apu_voice_field(s, v, kEnd, 0xFFFFFF)), fmt >> 30};
    ApuStreamState* st = v < static_cast<uint32_t>(kApuVoices) ? &s->streams[v] : nullptr;
    const uint32_t b = st ? st->current & 1 : 0;
    if (stream) {
        if (!st) return -1;
        if (!(fmt & kFmtPersist) && (state >> 28) < 6) {
            apu_voice_off(s, v);
            return -1;
        }
        // The current packet list is empty. A persistent voice stays on and reports the list again
        // at each such fetch; another voice is turned off.
        if (st->count[b] == 0) {
            apu_voice_set_field(s, v, kCurrent, 0xFFFFFF, 0);
            st->consumed = 0;
            if (fmt & kFmtPersist) {
                apu_notify(s, v, b, 1);
            } else {
                st->current = 0;
                apu_voice_off(s, v);
            }
            return -1;
        }
        const uint32_t entry = s->reg(apu_reg::kStreamSgeTable) + (st->first[b] + st->consumed) * 8;
        pk.address = apu_bus_read32(entry);
        const uint32_t word1 = apu_bus_read32(entry + 4);
        // The low 16 bits hold the packet's length in frames, so 256 makes 255 the last frame. The
        // packet's own container type replaces the one in the voice format.
        pk.end = static_cast<int64_t>(word1 & 0xFFFF) - 1;
        pk.container = (word1 >> 16) & 3;
    }
    const uint32_t block_fields = ((fmt >> 16) & 0x1F) + 1;
    const bool adpcm = pk.container == kContainerAdpcm;
    if (adpcm && block_fields > static_cast<uint32_t>(kMaxBlockFields)) {
        if (!g_block_field_line.exchange(true))
            LOG_INFO(apu, "voice %u: ADPCM samples per block %u is above %d; voice skipped", v,
                         block_fields, kMaxBlockFields);
        return -1;
    }
    const bool stereo = fmt & kFmtStereo;
    const int channels = stereo ? 2 : 1;
    static constexpr uint32_t kContainerBytes[4] = {1, 2, 0, 4};
    static constexpr uint32_t kSampleBytes[4] = {1, 2, 4, 4};
    const uint32_t cbytes = kContainerBytes[pk.container];
    // For ADPCM this is the size of a whole block, not of a frame: two fields make 72 bytes.
    // Stereo 16-bit PCM with two fields has 4 bytes per frame.
    const uint32_t frame_bytes = adpcm ? block_fields * kAdpcmBlockBytes : block_fields * cbytes;
    const uint32_t size = (fmt >> 28) & 3;
    const uint32_t base = apu_voice_field(s, v, kBase, 0xFFFFFF);
    const uint32_t m0 = apu_voice_field(s, v, kCurrent, 0xFFFFFF);
    // Signed and 64 bits wide, so it compares correctly with an end of -1.
    int64_t m = m0;
    int delivered = 0;
    uint32_t first_address = 0;
    int16_t decoded[(1 + 8 * (kMaxBlockFields * kAdpcmBlockBytes / 4)) * 2];
    int64_t decoded_block = -1;
    SgePages sge{s};
    PageCache cache;
    int decoded_frames = 0;
    // 16-bit samples in two-byte containers: the frames of one page are read as a run.
    const bool pcm16 = !adpcm && size == 1 && cbytes == 2;
    const uint32_t extent = stereo ? 4 : 2;  // bytes one frame of them reads
    for (int u = 0; u < n && m <= pk.end;) {
        if (adpcm) {
            // Frame 130 lies in block 2 at position 2.
            const uint32_t w = static_cast<uint32_t>(m / kAdpcmFrames);
            const int d = static_cast<int>(m % kAdpcmFrames);
            // The frames this call still takes from the block; only those are decoded.
            const int wanted = static_cast<int>(std::min<int64_t>({kAdpcmFrames - d, n - u, pk.end - m + 1}));
            if (static_cast<int64_t>(w) != decoded_block) {
                // Decoding starts at the block header even when the call begins mid-block, since
                // each predictor depends on the frames before it.
                decoded_frames = load_adpcm_block(s, v, pk, base, frame_bytes, w, channels, d + wanted, decoded);
                decoded_block = w;
                if (u == 0) first_address = stream ? pk.address + w * frame_bytes : apu_sge_translate(s, base + w * frame_bytes);
            }
            for (int e = d; e < d + wanted; ++e, ++u) {
                // Frames beyond what the block really holds are filled with silence.
                const float left = e < decoded_frames ? decoded[e * channels] / 32768.0f : 0.0f;
                out[u][0] = left;
                out[u][1] = stereo && e < decoded_frames ? decoded[e * channels + 1] / 32768.0f : left;
            }
            m += wanted;
            delivered += wanted;
            continue;
        }
        const uint32_t offset = static_cast<uint32_t>(m) * frame_bytes;
        const uint32_t frame = stream ? pk.address + offset : sge(base + offset);
        if (u == 0) first_address = frame;
        if (pcm16) {
            // Frames that start in this page of the table and read only this page of the bus.
            const uint32_t bus_room = kPage - (frame & (kPage - 1));
            // With 8 bytes left in the page and stereo frames of 4 bytes, (8 - 4) / 4 + 1 = 2
            // frames fit.
            int run = bus_room >= extent ? static_cast<int>((bus_room - extent) / frame_bytes) + 1 : 0;
            // The next page of the table may point anywhere on the bus, so a run in a buffer must
            // also end where the table page does.
            if (!stream) run = std::min(run, static_cast<int>((kPage - ((base + offset) & (kPage - 1)) - 1) / frame_bytes) + 1);
            run = static_cast<int>(std::min<int64_t>({run, n - u, pk.end - m + 1}));
            uint8_t bytes[2];
            if (run > 1) read_sample(s, v, frame, bytes, 2, cache);  // the page's copy, once
            // Fails when the read above did not fill the cache, as on the first touch of a page.
            // The frame then goes through the single-frame path below.
            if (run > 1 && cache.page == frame - (frame & (kPage - 1))) {
                const uint8_t* p = cache.host + (frame & (kPage - 1));
                for (int r = 0; r < run; ++r, ++u, p += frame_bytes) {
                    int16_t left;
                    std::memcpy(&left, p, 2);
                    out[u][0] = static_cast<float>(left) / 32768.0f;
                    int16_t right = left;
                    if (stereo) std::memcpy(&right, p + 2, 2);
                    out[u][1] = static_cast<float>(right) / 32768.0f;
                }
                m += run;
                delivered += run;
                continue;
            }
        }
        uint8_t bytes[4];
        read_sample(s, v, frame, bytes, kSampleBytes[size], cache);
        out[u][0] = sample_value(bytes, size);
        if (stereo) {
            read_sample(s, v, frame + cbytes, bytes, kSampleBytes[size], cache);
            out[u][1] = sample_value(bytes, size);
        } else {
            out[u][1] = out[u][0];
        }
        ++u;
        ++m;
        ++delivered;
    }
    if (delivered) {
        apu_voice_stats_add(s, v, out, delivered, first_address, fmt);
        // m0 is the position before this call, the place in the ring where the delivered frames
        // began.
        if (!stream && !adpcm && (fmt & kFmtLoop)) apu_ring_track(s, v, m0, out, delivered);
    }
    if (m > pk.end) {
        if (stream) {
            // Once the list's packets are used up, the voice changes to the other of its two lists
            // and reports the finished one.
            if (++st->consumed >= st->count[b]) {
                st->current = static_cast<uint8_t>((b + 1) & 1);
                st->consumed = 0;
                apu_notify(s, v, b, 1);
            }
            // The position counts frames within a packet, so the next packet starts at 0.
            apu_voice_set_field(s, v, kCurrent, 0xFFFFFF, 0);
        } else if (fmt & kFmtLoop) {
            apu_voice_set_field(s, v, kCurrent, 0xFFFFFF, apu_voice_field(s, v, kLoop, 0xFFFFFF));
        } else {
            apu_voice_off(s, v);
            // A finished buffer voice is left pointing at its last frame, not one past it.
            apu_voice_set_field(s, v, kCurrent, 0xFFFFFF, static_cast<uint32_t>(std::max<int64_t>(pk.end, 0)));
        }
    } else {
        apu_voice_set_field(s, v, kCurrent, 0xFFFFFF, static_cast<uint32_t>(m));
    }
    return delivered;
}
