/*
 * Turns writes to the method window into edits of voice records in guest memory, per-voice host
 * state and device registers. apu_method is the entry: it notes the method and its data, runs
 * those that carry their own voice number or need none, then those that act on the voice last
 * chosen by method 0x2F8, so that one has to come first. Record edits go through the field
 * accessors and the bus translation below, under the voice's spin lock. The processor's side
 * shares the translation, the lock, voice off and the notifiers.
 */
#include "host/devices/apu_methods.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

#include "host/core/memory_layout.h"
#include "host/devices/apu_device.h"
#include "host/devices/apu_hrtf.h"

namespace {


// Voice record offsets the front end writes.
constexpr uint32_t kFormat = 4, kEnvAmp = 8, kEnvAmp2 = 12, kEnvPitch = 16, kEnvPitch2 = 20, kMisc = 24, kHrtfWord = 28;
constexpr uint32_t kBase = 32, kLoop = 36, kCounters = 52, kState = 84, kCurrent = 88, kEnd = 92, kVolume0 = 96,
                   kRelease = 108, kFilter0 = 116, kLink = 124;
// Masks in the kState word, not values: apu_voice_set_field shifts its argument up to the mask, so
// callers pass 1 or 0.
constexpr uint32_t kActive = 1u << 21, kPaused = 1u << 18;

// The bits above the number carry a method's arguments. The result can reach 65535, so callers
// check it against kApuVoices before indexing.
uint16_t voice_of(uint32_t data) { return static_cast<uint16_t>(data & 0xFFFF); }

// Drops the signal history of the voice's previous sound. The HRTF taps and delay are not touched,
// so their glide goes on from where it stood. The caller holds the voice's lock.
void clear_voice_host(MCPXAPUState* s, uint32_t v) {
    ApuVoiceHost& h = s->voices[v];
    std::memset(h.filter, 0, sizeof h.filter);
    h.gains_init = false;
    h.hrtf.write_index = 0;
    std::memset(h.hrtf.left_line, 0, sizeof h.hrtf.left_line);
    std::memset(h.hrtf.right_line, 0, sizeof h.hrtf.right_line);
    h.rs.p = 0;
    h.rs.primed = false;
}

// Holds the spin locks of one voice, or of two taken in voice order (so two methods never wait
// on each other); a voice beyond the host tables has none (the processor never walks to it).
class VoiceLocks {
public:
    // kVoices in lo_ or hi_ means nothing is held there. Voices 7 and 3 lock 3, then 7. The same
    // voice twice locks once, since the spin lock is not recursive and a second take would spin
    // forever.
    explicit VoiceLocks(MCPXAPUState* s, uint32_t v, uint32_t w = kApuVoices) : s_(s) {
        lo_ = std::min(v, w);
        hi_ = std::max(v, w);
        if (lo_ == hi_ || hi_ >= kVoices) hi_ = kVoices;
        if (lo_ >= kVoices) lo_ = kVoices;
        if (lo_ < kVoices) apu_voice_spin_lock(s_, lo_);
        if (hi_ < kVoices) apu_voice_spin_lock(s_, hi_);
    }
    ~VoiceLocks() {
        if (hi_ < kVoices) apu_voice_spin_unlock(s_, hi_);
        if (lo_ < kVoices) apu_voice_spin_unlock(s_, lo_);
    }
    // A copy would release the same locks a second time.
    VoiceLocks(const VoiceLocks&) = delete;
    VoiceLocks& operator=(const VoiceLocks&) = delete;

private:
    static constexpr uint32_t kVoices = kApuVoices;
    MCPXAPUState* s_;
    uint32_t lo_, hi_;
};

// Voice on and release edit the voice under its spin lock, whether or not the title holds the
// voice's lock flag; as a lock of the flag's would, they wake the frame thread when the title
// does not hold it.
void wake_unless_held(MCPXAPUState* s, uint32_t v) {
    if (!s->voice_lock_flag[v].load()) s->wake.notify_one();
}

// Links the voice into a list, rewinds it, sets its envelope counters and marks it active, all
// under one hold of the lock. Bits 16-17 of the link register choose a list head; 0 there means
// insertion after the voice in its low 16 bits.
void voice_on(MCPXAPUState* s, uint32_t data) {
    const uint32_t v = voice_of(data);
    if (v >= static_cast<uint32_t>(kApuVoices)) return;
    const uint32_t link = s->reg(apu_reg::kLinkVoice);
    const int list = (link >> 16) & 3;
    const uint32_t after = link & 0xFFFF;
    {
        // Inserted after another voice, that voice's link changes too: both are held, so the
        // walk meets the new link only with the voice's own next in place.
        const VoiceLocks held(s, v, list ? kApuVoices : after);
        if (list) {
            const uint32_t head = apu_reg::list_head(list);
            apu_voice_set_field(s, v, kLink, 0xFFFF, s->reg(head));
            // Published only after the voice's own next is written, so a walk starting at the new
            // head finds the rest of the list.
            s->set_reg_release(head, v);
        } else {
            // With 3 linked to 9, inserting 5 after 3 first gives 5 the next 9, then 3 the next 5.
            apu_voice_set_field(s, v, kLink, 0xFFFF, apu_voice_field(s, after, kLink, 0xFFFF));
            apu_voice_set_field(s, after, kLink, 0xFFFF, v);
        }
        apu_voice_set_field(s, v, kCurrent, 0xFFFFFF, 0);
        s->streams[v].current = 0;
        s->streams[v].consumed = 0;

        const uint32_t amp_state = data >> 28;
        apu_voice_set_field(s, v, kState, 0xF0000000u, amp_state);
        // The field is 12 bits wide, so times 16 it fits the 16-bit counter: 0x123 becomes 0x1230,
        // and 0xFFF gives 0xFFF0. States other than 1 to 3 leave the counter as it was.
        if (amp_state == 1) apu_voice_set_field(s, v, kCounters, 0xFFFF, apu_voice_field(s, v, kEnvAmp, 0xFFF000) * 16);
        if (amp_state == 2) apu_voice_set_field(s, v, kCounters, 0xFFFF, 0);
        if (amp_state == 3) apu_voice_set_field(s, v, kCounters, 0xFFFF, apu_voice_field(s, v, kEnvAmp2, 0xFFF000) * 16);
        const uint32_t pitch_state = (data >> 24) & 0xF;
        apu_voice_set_field(s, v, kState, 0x0F000000u, pitch_state);
        // The pitch envelope follows the same scheme, in the upper half of the counter word.
        if (pitch_state == 1)
            apu_voice_set_field(s, v, kCounters, 0xFFFF0000u, apu_voice_field(s, v, kEnvPitch, 0xFFF000) * 16);
        if (pitch_state == 2) apu_voice_set_field(s, v, kCounters, 0xFFFF0000u, 0);
        if (pitch_state == 3)
            apu_voice_set_field(s, v, kCounters, 0xFFFF0000u, apu_voice_field(s, v, kEnvPitch2, 0xFFF000) * 16);

        std::memset(s->page_copy[v], 0, kApuPageCopyBytes);
        clear_voice_host(s, v);
        // Active goes last: the state word is stored with release, so a reader that loads it with
        // acquire and sees the bit also sees the setup before it.
        apu_voice_set_field(s, v, kState, kActive, 1);
    }
    wake_unless_held(s, v);
}

// Moves both envelopes to state 6, with counters loaded from 12-bit fields times 16. The voice
// stays active and linked here; apu_voice_off is what clears the active bit.
void voice_release(MCPXAPUState* s, uint32_t data) {
    const uint32_t v = voice_of(data);
    if (v >= static_cast<uint32_t>(kApuVoices)) return;
    {
        const VoiceLocks held(s, v);
        apu_voice_set_field(s, v, kCounters, 0xFFFF, apu_voice_field(s, v, kRelease, 0xFFF) * 16);
        apu_voice_set_field(s, v, kState, 0xF0000000u, 6);
        apu_voice_set_field(s, v, kCounters, 0xFFFF0000u, apu_voice_field(s, v, kMisc, 0xFFF) * 16);
        apu_voice_set_field(s, v, kState, 0x0F000000u, 6);
    }
    wake_unless_held(s, v);
}

// Taps of the current HRTF entry from method 0x400 + 4m: bytes alternate left and right.
void hrtf_taps(MCPXAPUState* s, uint32_t m, uint32_t data) {
    // Method 0x160 stores any 16-bit index unchecked, so the bound is tested here.
    if (s->hrtf_current >= static_cast<uint32_t>(kApuHrtfEntries)) return;
    ApuHrtfEntry& e = s->hrtf[s->hrtf_current];
    // Signed bytes as fractions: 0x40 gives 0.5 and 0x80 gives -1.
    auto byte = [data](int i) { return static_cast<float>(static_cast<int8_t>(data >> (8 * i))) / 128.0f; };
    // Words 0 to 14 fill taps 0 to 29 of both ears, two per ear each; word 15 holds tap 30 and the
    // delay. A voice filters with its own copy, so an edit here reaches it only when method 0x31C
    // loads the entry again.
    if (m < 15) {
        e.left[2 * m] = byte(0);
        e.right[2 * m] = byte(1);
        e.left[2 * m + 1] = byte(2);
        e.right[2 * m + 1] = byte(3);
    } else {
        e.left[30] = byte(0);
        e.right[30] = byte(1);
        // Signed with 9 fraction bits: 0x0200 is 1 frame and 0x8000 is -64. apu_hrtf_load limits
        // the range later.
        e.delay = static_cast<float>(static_cast<int16_t>(data >> 16)) / 512.0f;
    }
}

// The idle-voice trap: the voice processor met a voice on a list that is not active.
void idle_voice_trap(MCPXAPUState* s) {
    if (!(s->reg(apu_reg::kTrapEnable) & 0x8000)) return;
    s->regs[apu_reg::kFectl].fetch_or(0xFE0);
    apu_irq_raise(s, kApuIrqTrap);
    s->diag.traps.fetch_add(1);
}

}  // namespace

// The end is computed in 64 bits so that a large length cannot wrap. A range must lie wholly in
// RAM or wholly in the window; one that straddles the end of RAM fails.
bool apu_host_range_ok(const uint8_t* p, uint32_t length) {
    const uint8_t* base = apu_state() ? apu_state()->ram : nullptr;
    if (!p || !base || p < base) return false;
    const uint64_t at = static_cast<uint64_t>(p - base);
    const uint64_t end = at + length;
    if (end <= guest_ram_size) return true;
    return at >= kContigWindowVa && end <= uint64_t{kContigWindowVa} + kContigWindowSize;
}

// One per thread, so the cache needs no lock, and turning it on in one thread leaves the others
// uncached.
thread_local ApuBusRuns apu_bus_runs;

void apu_bus_cache_begin() {
    // Forgetting every slot keeps a translation from outliving the walk that made it.
    apu_bus_runs = ApuBusRuns{};
    apu_bus_runs.on = true;
}
void apu_bus_cache_end() { apu_bus_runs.on = false; }

// The slow path behind apu_bus_ptr. Bus 0x1090 is run 0x21, offset 0x10; a range that crosses into
// the next run is translated by itself and not kept.
uint8_t* apu_bus_ptr_lookup(uint32_t bus, uint32_t length) {
    ApuBusRuns& r = apu_bus_runs;
    const uint32_t at = bus & (kApuBusRunBytes - 1);
    if (r.on && at + length <= kApuBusRunBytes) {
        const uint32_t run = bus / kApuBusRunBytes;
        for (int i = 0; i < kApuBusRunSlots; ++i)
            if (r.host[i] && r.run[i] == run) {
                r.last = i;
                return r.host[i] + at;
            }
        uint8_t* h = apu_phys_to_host(bus - at);
        // A run that does not fit whole is not cached, because a hit skips the bounds check. The
        // requested part may still fit, so it is tested alone.
        if (!apu_host_range_ok(h, kApuBusRunBytes)) return apu_host_range_ok(h + at, length) ? h + at : nullptr;
        // Slots are replaced in turn: the fifth run takes the place of the first.
        const int slot = r.next++ % kApuBusRunSlots;
        r.run[slot] = run;
        r.host[slot] = h;
        r.last = slot;
        return h + at;
    }
    uint8_t* p = apu_phys_to_host(bus);
    return apu_host_range_ok(p, length) ? p : nullptr;
}





uint32_t apu_method_window_read(uint32_t offset) { return offset == 0x10 ? 128 : 0; }

void apu_voice_spin_lock(MCPXAPUState* s, uint32_t voice) {
    uint32_t expected = 0;
    while (!s->voice_spin[voice].compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
        // A failed exchange writes the value it found into expected. Left at 1, the next try would
        // match a held lock and appear to take it.
        expected = 0;
        sched_yield();
    }
}

void apu_voice_spin_unlock(MCPXAPUState* s, uint32_t voice) { s->voice_spin[voice].store(0, std::memory_order_release); }

// Takes the spin lock itself, so the caller must not hold it. The flag thus changes only once the
// current holder is done with the voice, and the wake comes after the unlock.
void apu_voice_set_lock(MCPXAPUState* s, uint32_t voice, uint32_t value) {
    apu_voice_spin_lock(s, voice);
    s->voice_lock_flag[voice].store(static_cast<uint8_t>(value));
    apu_voice_spin_unlock(s, voice);
    s->wake.notify_one();
}

void apu_notify(MCPXAPUState* s, uint32_t voice, uint32_t k, uint8_t status) {
    // Voice 2 with k = 1 lies at base + 128 + 32 + 16.
    const uint32_t at = s->reg(apu_reg::kNotifierBase) + voice * 64 + 32 + 16 * k;
    if (uint8_t* p = apu_bus_ptr(at, 16)) {
        // Status is stored before byte 14, so whoever sees the 1 there finds the new status. The
        // interrupt is raised even when the address does not translate.
        reinterpret_cast<std::atomic<uint8_t>*>(p + 15)->store(status);
        reinterpret_cast<std::atomic<uint8_t>*>(p + 14)->store(1);
    }
    apu_irq_raise(s, kApuIrqNotify);
}

void apu_voice_off(MCPXAPUState* s, uint32_t voice) {
    const uint32_t v = voice & 0xFFFF;
    if (v >= static_cast<uint32_t>(kApuVoices)) return;
    std::memset(s->page_copy[v], 0, kApuPageCopyBytes);
    apu_voice_set_field(s, v, kState, kActive, 0);
    // Bit 24 of the format word selects the notifier of the current stream segment; without it,
    // notifier 0 is used.
    const uint32_t k = apu_voice_field(s, v, kFormat, 1u << 24) ? s->streams[v].current : 0;
    apu_notify(s, v, k, 1);
}

void apu_method(MCPXAPUState* s, uint32_t method, uint32_t data) {
    s->set_reg(apu_reg::kLastMethod, method);
    s->set_reg(apu_reg::kLastData, data);
    // Methods on the current voice; a voice beyond the host tables is left alone.
    const uint32_t cur = s->reg(apu_reg::kCurVoice) & 0xFFFF;
    const bool cur_ok = cur < static_cast<uint32_t>(kApuVoices);
    if (method >= 0x200 && method < 0x280 && !(method & 3)) {
        s->bin_headroom[(method - 0x200) / 4].store(static_cast<uint8_t>(data & 7), std::memory_order_relaxed);
        return;
    }
    if (method >= 0x400 && method <= 0x43C && !(method & 3)) {
        hrtf_taps(s, (method - 0x400) / 4, data);
        return;
    }
    if (method >= 0x600 && method <= 0x803) {
        // The method's offset runs on from the chosen entry: index 2 with method 0x604 writes at
        // table + 16 + 4.
        const uint32_t at = s->reg(apu_reg::kStreamSgeTable) + s->stream_sge_index * 8 + (method - 0x600);
        apu_bus_write32(at, data);
        return;
    }
    switch (method) {
    case 0x120: s->set_reg(apu_reg::kLinkVoice, data); return;
    case 0x124: voice_on(s, data); return;
    case 0x128: {
        const VoiceLocks held(s, voice_of(data));
        apu_voice_off(s, data);
        return;
    }
    case 0x12C: voice_release(s, data); return;
    case 0x140:
        if (voice_of(data) < kApuVoices) {
            const VoiceLocks held(s, voice_of(data));
            apu_voice_set_field(s, voice_of(data), kState, kPaused, (data >> 18) & 1);
        }
        return;
    case 0x160: s->hrtf_current = data & 0xFFFF; return;
    case 0x190: s->stream_sge_index = data; return;
    case 0x280: s->hrtf_headroom.store(static_cast<uint8_t>(data & 7), std::memory_order_relaxed); return;
    case 0x2C0:
        for (int i = 0; i < 4; ++i) s->hrtf_bins[i].store(static_cast<uint8_t>((data >> (8 * i)) & 0x1F), std::memory_order_relaxed);
        return;
    case 0x2F8: s->set_reg(apu_reg::kCurVoice, data); return;
    case 0x804: s->sge_a = data; return;
    case 0x808: apu_bus_write32(s->reg(apu_reg::kSgeTable) + s->sge_a * 8, data & 0xFFFFF000u); return;
    case 0x1800: s->sge_b = data; return;
    case 0x1808: apu_bus_write32(s->reg(apu_reg::kSgeTable) + s->sge_b * 8, data & 0xFFFFF000u); return;
    case 0x8000: idle_voice_trap(s); return;
    default: break;
    }
    // Tested only after the switch above, so 0x2F8 can replace an out-of-range current voice.
    if (!cur_ok) return;
    // Handled before the lock below, which apu_voice_set_lock would otherwise wait on forever.
    if (method == 0x2FC) {
        apu_voice_set_lock(s, cur, data & 1);
        return;
    }
    // The methods on the current voice's record and stream state edit them under its lock.
    if (method < 0x300 || method > 0x3DC) return;
    const VoiceLocks held(s, cur);
    switch (method) {
    // The method's offset from 0x300 is the record offset: 0x308 writes kEnvAmp at 8.
    case 0x300: case 0x304: case 0x308: case 0x30C: case 0x310: case 0x314: case 0x318:
        apu_voice_set_word(s, cur, method - 0x300, data);
        return;
    case 0x31C: {
        const uint32_t entry = data & 0xFFFF;
        // The entry number is recorded even when no filter is loaded for it.
        apu_voice_set_field(s, cur, kHrtfWord, 0xFFFF, entry);
        // The register is tested unsigned: a negative voice number never indexes the table.
        if (s->reg(apu_reg::kCurVoice) < static_cast<uint32_t>(kApu3dVoices) && entry != 0xFFFF &&
            entry < static_cast<uint32_t>(kApuHrtfEntries))
            apu_hrtf_load(&s->voices[cur].hrtf, s->hrtf[entry], s->hrtf[entry].delay);
        return;
    }
    // Data 0x12304 gives first 0x123 and count 4.
    case 0x320: s->streams[cur].first[0] = data >> 8; s->streams[cur].count[0] = data & 0xFF; return;
    case 0x35C: s->streams[cur].first[1] = data >> 8; s->streams[cur].count[1] = data & 0xFF; return;
    // Four words from offset 96; 0x36C lands on 108, the word voice_release takes its release
    // value from.
    case 0x360: case 0x364: case 0x368: case 0x36C:
        apu_voice_set_word(s, cur, kVolume0 + (method - 0x360), data);
        return;
    case 0x374: apu_voice_set_word(s, cur, kFilter0, data); return;
    case 0x378: apu_voice_set_word(s, cur, kFilter0 + 4, data); return;
    // Only the upper half is written, so the link to the next voice in the lower half survives.
    case 0x37C: apu_voice_set_field(s, cur, kLink, 0xFFFF0000u, data >> 16); return;
    // These offsets are 24 bits wide; the top byte of each word keeps its value.
    case 0x3A0: apu_voice_set_field(s, cur, kBase, 0xFFFFFF, data); return;
    case 0x3A4: apu_voice_set_field(s, cur, kLoop, 0xFFFFFF, data); return;
    case 0x3D8: apu_voice_set_field(s, cur, kCurrent, 0xFFFFFF, data); return;
    case 0x3DC: apu_voice_set_field(s, cur, kEnd, 0xFFFFFF, data); return;
    default: return;
    }
}
