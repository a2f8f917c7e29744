// Diagnostics of the voice engine: voice positions, per-voice statistics and raw dumps, and
// the staleness tracker of looping PCM rings. None of them changes the audio.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/devices/apu_device.h"
#include "host/devices/device_config.h"
#include "host/devices/device_env.h"
#include "host/devices/apu_methods.h"
#include "host/devices/apu_voice.h"
#include "host/platform/files.h"
#include "host/platform/log.h"

using namespace apu_voice;

namespace {

constexpr uint64_t kHashSeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kHashPrime = 0x100000001B3ull;
// Rings are compared in blocks of this many bytes; with the block limit below, only the first 1
// MiB of a ring is followed.
constexpr uint32_t kRingBlock = 1024;
constexpr uint32_t kMaxRingBlocks = 1024;

// What one voice delivered since the last print. Printing clears the sums, but last_left stays, so
// a sign change across two periods is still counted.
struct VoiceStats {
    uint32_t frames = 0;
    uint32_t crossings = 0;
    double squares = 0;
    float last_left = 0;
    bool has_first = false;
    uint32_t first_address = 0;
    const char* label = "?";
    uint32_t format = 0;
    ApuVoiceDiag diag;
};

enum class DumpMode { None, All, One };
// In One mode the file is opened when the mode is decided; in All mode each voice's file is opened
// at its first frames.
struct Dump {
    DumpMode mode = DumpMode::None;
    int voice = -1;
    std::string base;
    FILE* one = nullptr;
    FILE* files[kApuVoices] = {};
    // A voice whose file could not be opened is not tried again until the dump is decided anew.
    bool failed[kApuVoices] = {};
};

// Follows one looping ring by two kinds of hash per block. lap_hash covers the frames as delivered
// on the last lap, to find blocks that were played again unchanged; content_hash covers the guest
// memory when the block was last entered, to measure how far ahead new data reaches. alive is set
// once a block has changed between laps.
struct RingTracker {
    uint32_t base = 0, bytes = 0, blocks = 0;
    int64_t block = -1;
    uint32_t seen = 0;
    uint64_t hash = 0;
    bool nonzero = false, alive = false;
    uint32_t laps = 0, entries = 0, stale = 0, total_stale = 0;
    // -1 means no lead has been measured since the last print.
    int64_t lead_min = -1;
    uint64_t lead_sum = 0, lead_count = 0;
    uint64_t lap_hash[kMaxRingBlocks] = {};
    uint64_t content_hash[kMaxRingBlocks] = {};
    bool lap_valid[kMaxRingBlocks] = {};
    bool content_valid[kMaxRingBlocks] = {};
    bool in_use = false;  // tracking a ring of the device in force
};

// The frame thread runs until the process ends: what it uses is never destroyed.
VoiceStats g_stats[kApuVoices];
Dump& g_dump = *new Dump;
RingTracker* g_rings[kApuVoices] = {};
uint32_t g_frames = 0;
uint32_t g_stat_seconds = 0, g_ring_seconds = 0;
uint32_t g_stale_lines = 0;
// Zero point of the times in the stale lines; a diagnostics reset does not move it.
const auto g_start = std::chrono::steady_clock::now();

bool ring_on() { return device_config().apu_ring; }

uint64_t mix(uint64_t h, uint64_t word) {
    h = (h ^ word) * kHashPrime;
    // The multiplication carries differences only upwards, so the shift brings the high bits back
    // down.
    return h ^ (h >> 29);
}

// Null means nothing is written for this voice. The caller has checked that v is below kApuVoices,
// since it indexes both arrays.
FILE* dump_file(uint32_t v) {
    if (g_dump.mode == DumpMode::One) return static_cast<int>(v) == g_dump.voice ? g_dump.one : nullptr;
    if (g_dump.mode != DumpMode::All || g_dump.failed[v]) return nullptr;
    if (!g_dump.files[v]) {
        char name[512];
        std::snprintf(name, sizeof name, "%s.%u.raw", g_dump.base.c_str(), v);
        g_dump.files[v] = platform::file_fopen_write_regular(name);
        if (!g_dump.files[v]) g_dump.failed[v] = true;
    }
    return g_dump.files[v];
}

}  // namespace

namespace {

// Decided from the switches; a new hand-in closes the old files and decides again.
DecidedPerConfig g_dump_decided;

void decide_dump() {
    // The old files must be closed before g_dump is replaced, or their handles would be lost.
    if (g_dump.one) std::fclose(g_dump.one);
    for (FILE* f : g_dump.files)
        if (f) std::fclose(f);
    g_dump = Dump{};
    const char* which = device_config().apu_voice_dump.c_str();
    const char* file = device_config().apu_voice_dump_file.c_str();
    // An empty switch leaves the fresh Dump in mode None.
    if (!which || !which[0]) return;
    if (std::strcmp(which, "all") == 0) {
        g_dump.mode = DumpMode::All;
        g_dump.base = file && file[0] ? file : "voice_dump";
        LOG_INFO(apu, "voice dump: every voice -> %s.<voice>.raw", g_dump.base.c_str());
        return;
    }
    g_dump.mode = DumpMode::One;
    // Anything but "all" is taken as one voice number, so "12" dumps voice 12 alone.
    g_dump.voice = std::atoi(which);
    const char* name = file && file[0] ? file : "voice_dump.raw";
    g_dump.one = platform::file_fopen_write_regular(name);
    LOG_INFO(apu, "voice dump: voice %d -> %s", g_dump.voice, g_dump.one ? name : "(open failed)");
}

}  // namespace

void apu_dump_init() { decide_per_config(g_dump_decided, decide_dump); }

// Decides first, so that the answer follows the configuration in force. It is also true when the
// single file could not be opened; dump_file then gives null and nothing is written.
bool apu_voice_dump_on(uint32_t v) {
    apu_dump_init();
    return (g_dump.mode == DumpMode::All) || (g_dump.mode == DumpMode::One && static_cast<int>(v) == g_dump.voice);
}

void apu_voice_note(uint32_t v, const ApuVoiceDiag& d) {
    // The note is kept only while tracing, and the latest one wins; the statistics line prints it.
    if (v < static_cast<uint32_t>(kApuVoices) && apu_trace_on()) g_stats[v].diag = d;
}

void apu_voice_stats_add(MCPXAPUState*, uint32_t v, const float (*frames)[2], int count, uint32_t first_address,
                         uint32_t format) {
    if (v >= static_cast<uint32_t>(kApuVoices)) return;
    const bool dump = apu_voice_dump_on(v);
    if (!apu_trace_on() && !dump) return;
    VoiceStats& st = g_stats[v];
    // The first delivery after a print fixes the address, its label and the format shown for the
    // whole period.
    if (!st.has_first) {
        st.has_first = true;
        st.first_address = first_address;
        st.label = apu_phys_kind(first_address);
        st.format = format;
    }
    for (int i = 0; i < count; ++i) {
        const float left = frames[i][0];
        st.squares += static_cast<double>(left) * left;
        // Zero counts as positive: going from -0.1 to 0 is a crossing, from 0 to 0.1 is not.
        if ((left < 0) != (st.last_left < 0)) ++st.crossings;
        st.last_left = left;
    }
    st.frames += static_cast<uint32_t>(count);
    if (!dump) return;
    if (FILE* f = dump_file(v)) {
        // Room for 32 stereo frames, which is why the count is capped below; frames past that are
        // left out of the dump.
        int16_t out[64];
        const int n = std::min(count, 32);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                out[2 * i + c] = static_cast<int16_t>(std::clamp(frames[i][c] * 32767.0f, -32768.0f, 32767.0f));
        // An item of 4 bytes is one frame, 16 bits left and 16 bits right, with 1.0 written as
        // 32767.
        std::fwrite(out, 4, static_cast<size_t>(n), f);
    }
}

void apu_voice_stats_print() {
    // Flushed before the trace check, so the raw files are brought up to date even when no
    // statistics are printed.
    if (g_dump.one) std::fflush(g_dump.one);
    for (FILE* f : g_dump.files)
        if (f) std::fflush(f);
    if (!apu_trace_on()) return;
    // Counts prints, which serve as seconds because the caller comes once per 1500 processed
    // frames.
    ++g_stat_seconds;
    for (uint32_t v = 0; v < static_cast<uint32_t>(kApuVoices); ++v) {
        VoiceStats& st = g_stats[v];
        if (!st.frames) continue;
        const uint32_t f = st.format;
        // The rms is in 16-bit units, so a steady 0.5 shows as 16384. zcr is sign changes per
        // frame: 0.50 means one every second frame.
        LOG_INFO(apu, "[APU-VSTAT] t=%us v=%u fmt=%08X stream=%u st=%u ss=%u cs=%u spb=%u rate=%.3f ea=%.2f vol=%03X/%03X "
                     "bin=%u/%u addr=%08X %s frames=%u rms=%.0f zcr=%.2f",
                     g_stat_seconds, v, f, (f >> 24) & 1, (f >> 27) & 1, (f >> 28) & 3, f >> 30, (f >> 16) & 0x1F,
                     static_cast<double>(st.diag.rate), static_cast<double>(st.diag.env), st.diag.volume[0],
                     st.diag.volume[1], st.diag.bin[0], st.diag.bin[1], st.first_address, st.has_first ? st.label : "?",
                     st.frames, std::sqrt(st.squares / st.frames) * 32768.0,
                     static_cast<double>(st.crossings) / st.frames);
        char bins[12 * 8 + 1] = "";
        size_t n = 0;
        // Volume 4095 is a silent slot and is left out. An entry such as " b31:7FF" takes 8
        // characters, so eight of them fit the buffer.
        for (int i = 0; i < 8; ++i)
            if (st.diag.volume[i] < 4095 && n < sizeof bins)
                n += std::snprintf(bins + n, sizeof bins - n, " b%u:%03X", st.diag.bin[i], st.diag.volume[i]);
        LOG_INFO(apu, "[APU-VBINS] t=%us v=%u%s", g_stat_seconds, v, bins);
        st.frames = 0;
        st.crossings = 0;
        st.squares = 0;
        // Makes the next delivery record its address and format again.
        st.has_first = false;
    }
}

// Walks the lists by the links in the voice records and leaves the list registers used by the
// rendering walk untouched. A number of kApuVoices or more ends a list, and the count bounds a
// looped one.
void apu_voice_positions_log(MCPXAPUState* s) {
    for (int list = 1; list <= 3; ++list) {
        uint32_t v = s->reg(apu_reg::list_head(list)) & 0xFFFF;
        for (int count = 0; count < kApuVoices && v < static_cast<uint32_t>(kApuVoices); ++count) {
            if (apu_voice_word(s, v, kState) & kStateActive)
                LOG_INFO(apu, "voice %u pos=%u/%u", v, apu_voice_field(s, v, kCurrent, 0xFFFFFF),
                             apu_voice_field(s, v, kEnd, 0xFFFFFF));
            v = apu_voice_field(s, v, kLink, 0xFFFF);
        }
    }
}

uint64_t apu_ring_hash(MCPXAPUState* s, uint32_t base_offset, uint32_t offset, uint32_t length) {
    uint8_t bytes[kRingBlock];
    // The stack buffer holds one block; a longer request is cut to it.
    length = std::min(length, kRingBlock);
    uint32_t done = 0;
    while (done < length) {
        const uint32_t x = base_offset + offset + done;
        // Each piece ends at a 4 KiB page border, because every page is translated on its own.
        // 1024 bytes from 0x1F00 are read as 0x100 and then 0x300.
        const uint32_t piece = std::min(length - done, 0x1000 - (x & 0xFFF));
        const uint8_t* p = apu_bus_ptr(apu_sge_translate(s, x), piece);
        if (p)
            std::memcpy(bytes + done, p, piece);
        else
            std::memset(bytes + done, 0, piece);
        done += piece;
    }
    uint64_t h = kHashSeed;
    uint32_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w;
        std::memcpy(&w, bytes + i, 8);
        h = mix(h, w);
    }
    // Bytes left over when the length is not a multiple of 8; a whole block has none.
    for (; i < length; ++i) h = (h ^ bytes[i]) * kHashPrime;
    return h;
}

// Finds ring blocks that are played again without having been refilled. The count frames are taken
// as consecutive from frame index m0; they are hashed block by block, and a finished block is
// compared with its hash from the lap before.
void apu_ring_track(MCPXAPUState* s, uint32_t v, uint32_t m0, const float (*frames)[2], int count) {
    if (!ring_on() || v >= static_cast<uint32_t>(kApuVoices)) return;
    const uint32_t fmt = apu_voice_word(s, v, kFormat);
    const uint32_t container = fmt >> 30;
    // Indexed by the top two format bits; container 2 has size 0 and is thereby refused below.
    static constexpr uint32_t kContainerBytes[4] = {1, 2, 0, 4};
    // Container 1 with a count field of 1 gives 2 * 2 = 4 bytes, so a block is 256 frames.
    const uint32_t frame_bytes = (((fmt >> 16) & 0x1F) + 1) * kContainerBytes[container];
    // Blocks must hold whole frames: 6-byte frames are refused, as 1024 does not divide by 6.
    if (!frame_bytes || kRingBlock % frame_bytes) return;
    // The end field is the index of the last frame, hence the + 1. The largest ring, 2^24 frames
    // of 128 bytes, still fits the 32-bit field it is stored in.
    const uint64_t ring_bytes = (uint64_t{apu_voice_field(s, v, kEnd, 0xFFFFFF)} + 1) * frame_bytes;
    // With a single block the block number would not change, and nothing would ever be compared.
    if (ring_bytes < 2 * kRingBlock) return;
    const uint32_t base = apu_voice_field(s, v, kBase, 0xFFFFFF);
    if (!g_rings[v]) g_rings[v] = new RingTracker;
    RingTracker& t = *g_rings[v];
    // A new base or size means another ring: old hashes would give false matches, so all but the
    // running total starts over.
    if (!t.in_use || t.base != base || t.bytes != ring_bytes) {
        const uint32_t total = t.in_use ? t.total_stale : 0;  // a new device counts its own
        t = RingTracker{};
        t.total_stale = total;
        t.base = base;
        t.bytes = static_cast<uint32_t>(ring_bytes);
        // Only whole blocks count: a ring of 5000 bytes has 4, and its last 904 bytes are not
        // tracked.
        t.blocks = static_cast<uint32_t>(std::min<uint64_t>(ring_bytes / kRingBlock, kMaxRingBlocks));
        t.in_use = true;
    }
    const uint32_t per_block = kRingBlock / frame_bytes;
    for (int u = 0; u < count; ++u) {
        const uint32_t m = m0 + static_cast<uint32_t>(u);
        const int64_t b = m / per_block;
        if (b != t.block) {
            // Only a block heard from start to end is judged; one entered halfway has a hash over
            // fewer frames and could not be compared.
            if (t.block >= 0 && t.block < t.blocks && t.seen == per_block) {
                const size_t cur = static_cast<size_t>(t.block);
                if (t.lap_valid[cur]) {
                    if (t.hash != t.lap_hash[cur]) {
                        t.alive = true;
                    } else if (t.alive && t.nonzero) {
                        // Same sound as a lap ago in a ring known to change. Silence is excluded,
                        // since it repeats rightly, and so is a ring that has not changed yet,
                        // such as a fixed loop.
                        ++t.stale;
                        ++t.total_stale;
                        // Only the log lines are limited; the stale counts go on.
                        if (g_stale_lines++ < 200) {
                            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - g_start);
                            LOG_INFO(apu, "[APU-RING] stale v=%u blk=%u/%u lap=%u ms=%llu", v,
                                         static_cast<uint32_t>(cur), t.blocks, t.laps,
                                         static_cast<unsigned long long>(ms.count()));
                        }
                    }
                }
                t.lap_hash[cur] = t.hash;
                t.lap_valid[cur] = true;
            }
            // A step back to a lower block is taken as the wrap to the next lap.
            if (b < t.block) ++t.laps;
            t.block = b;
            t.seen = 0;
            t.hash = kHashSeed;
            t.nonzero = false;
            if (b < t.blocks) {
                const uint64_t content = apu_ring_hash(s, base, static_cast<uint32_t>(b) * kRingBlock, kRingBlock);
                ++t.entries;
                if (t.alive) {
                    uint32_t ahead = 0;
                    // Counts the blocks ahead whose memory differs from when they were last
                    // entered, and stops at the first that is unchanged or not entered before.
                    // Three such blocks of 256 frames are a lead of 768.
                    for (uint32_t k = 1; k < t.blocks; ++k) {
                        const uint32_t nb = static_cast<uint32_t>((b + k) % t.blocks);
                        if (!t.content_valid[nb] || apu_ring_hash(s, base, nb * kRingBlock, kRingBlock) == t.content_hash[nb])
                            break;
                        ++ahead;
                    }
                    const int64_t lead = static_cast<int64_t>(ahead) * per_block;
                    if (t.lead_min < 0 || lead < t.lead_min) t.lead_min = lead;
                    t.lead_sum += static_cast<uint64_t>(lead);
                    ++t.lead_count;
                }
                // Kept for the coming lap, when this block is one of those ahead.
                t.content_hash[b] = content;
                t.content_valid[b] = true;
            }
        }
        if (b < t.blocks) {
            uint64_t bits;
            // The 8 bytes are the left and right floats of one frame, so the comparison is of
            // exact bits.
            std::memcpy(&bits, frames[u], 8);
            if (bits) t.nonzero = true;
            t.hash = mix(t.hash, (bits << 32) | (bits >> 32));
            ++t.seen;
        }
    }
}

void apu_ring_stats_print() {
    ++g_ring_seconds;
    for (uint32_t v = 0; v < static_cast<uint32_t>(kApuVoices); ++v) {
        if (!g_rings[v] || !g_rings[v]->in_use) continue;
        RingTracker& t = *g_rings[v];
        // Rings that were not entered in this period, or have not been seen to change, print
        // nothing.
        if (t.entries && t.alive) {
            LOG_INFO(apu, "[APU-RING] t=%us v=%u bytes=%u entries=%u stale=%u stale_total=%u lead_min=%u lead_avg=%llu",
                         g_ring_seconds, v, t.bytes, t.entries, t.stale, t.total_stale, static_cast<uint32_t>(t.lead_min),
                         static_cast<unsigned long long>(t.lead_count ? t.lead_sum / t.lead_count : 0));
            // These cover one period; stale_total keeps running over all of them.
            t.stale = 0;
            t.lead_sum = t.lead_count = 0;
            t.lead_min = -1;
        }
        t.entries = 0;
    }
}

bool apu_ring_tracked(uint32_t v) {
    // A tracker stays allocated after a reset, so the pointer alone does not tell; in_use does.
    return v < static_cast<uint32_t>(kApuVoices) && g_rings[v] != nullptr && g_rings[v]->in_use;
}

// Leaves the dump files open, as they belong to the configuration and not to the device.
void apu_voice_diag_reset() {
    for (VoiceStats& st : g_stats) st = VoiceStats{};
    // The trackers stay allocated (a frame thread never sees one vanish) but track nothing.
    for (RingTracker* t : g_rings)
        if (t) t->in_use = false;
    g_frames = 0;
    g_stat_seconds = g_ring_seconds = 0;
    g_stale_lines = 0;
}

// Called once per processed frame, after the voices. Both periods below are counted in these
// frames, not in real time.
void apu_voice_frame_diag(MCPXAPUState* s) {
    ++g_frames;
    if (apu_trace_on() && g_frames % 60 == 0) apu_voice_positions_log(s);
    // 1500 frames of 32 samples are 48000 samples, one second at 48 kHz; the 60 above are 40 ms.
    if (g_frames % 1500) return;
    // A dump alone is reason enough to call this, for the flush of its files.
    if (apu_trace_on() || g_dump.mode != DumpMode::None) apu_voice_stats_print();
    if (ring_on()) apu_ring_stats_print();
}
