/*
 * Reads push-buffer words from guest RAM, decodes them as jumps, calls, returns or method headers,
 * and hands the methods' data words to the executor. pb_walk_dma keeps a cursor between calls,
 * follows DMA_GET when it is moved and can stop at a flip hold with a method half done;
 * pb_walk_segment walks one given range and carries nothing over. Both measure work from the start
 * of the walk and give up past a limit, so a looping buffer cannot keep the thread. The single
 * Walker record has no lock, so walks must come from one thread.
 */
#include "host/gpu/pb_walker.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "host/core/guest_memory.h"
#include "host/gpu/flip_pacing.h"
#include "host/gpu/gpu_env.h"
#include "host/gpu/gpu_limits.h"
#include "host/gpu/nv2a_aperture.h"
#include "host/gpu/nv2a_draw.h"
#include "host/gpu/nv2a_exec.h"
#include "host/gpu/nv2a_method_names.h"
#include "host/gpu/nv2a_scanout.h"
#include "host/gpu/nv2a_report.h"
#include "host/gpu/nv2a_status_ack.h"
#include "host/platform/log.h"

namespace {
constexpr uint32_t kNoCursor = 0xFFFFFFFFu;
constexpr uint32_t kPosMask = 0x0FFFFFFCu;
constexpr uint32_t kDmaWalkWordLimit = 0x400000;
constexpr uint32_t kSegmentWordLimit = 0x100000;
// In bytes, unlike the word limits above: 0x400000 bytes hold 0x100000 words, which equals
// kSegmentWordLimit.
constexpr uint32_t kSegmentSpan = 0x400000;
constexpr uint32_t kUnrecognisedLimit = 64;
constexpr uint32_t kInventoryRows = 4096;
// Work units one walk may cause (gpu_limits.h): a few hundred full-screen clears, many times
// what a real frame asks for, and well under a second of the poller's time.
constexpr uint64_t kWalkWorkLimit = uint64_t{1} << 27;

enum class Kind { Jump, Call, Return, Unrecognised, Method };

struct Decoded {
    Kind kind;
    uint32_t target, count, subchannel, method;
    bool non_increasing;
};

// The order of the tests matters: 0x20001000 has clear low bits and would pass as a method, and a
// return word has bit 17 set, which the unrecognised test would reject. For example, 0x00041D94 is
// one data word for method 0x1D94 on subchannel 0, 0x00001001 is a jump to 0x1000, and a zero word
// is a method with no data, which does nothing.
inline Decoded decode(uint32_t w) {
    if ((w & 0xE0000003u) == 0x20000000u) return {Kind::Jump, w & 0x1FFFFFFCu, 0, 0, 0, false};
    if ((w & 3) == 1) return {Kind::Jump, w & ~3u, 0, 0, 0, false};
    if ((w & 3) == 2) return {Kind::Call, w & ~3u, 0, 0, 0, false};
    if ((w & 0xFFFF0003u) == 0x00020000u) return {Kind::Return, 0, 0, 0, 0, false};
    if ((w & 0x00030003u) != 0) return {Kind::Unrecognised, 0, 0, 0, 0, false};
    return {Kind::Method, 0, (w >> 18) & 0x7FF, (w >> 13) & 7, w & 0x1FFC, (w & 0xE0000000u) == 0x40000000u};
}

struct AddrWord {
    uint32_t address, word;
};
struct Flow {
    uint32_t from, word, to;
};

struct Walker {
    uint32_t cursor = kNoCursor;
    // The value the walk itself last put in DMA_GET; finding another there means it was moved from
    // outside.
    uint32_t last_get_written = 0;
    // Pending method, carried from one walk to the next.
    uint32_t pending = 0, method = 0, subchannel = 0, index = 0;
    bool non_increasing = false;
    bool in_call = false;
    uint32_t return_address = 0;
    // Rings of the last eight headers and flow changes, kept for the bad-target log; the counters
    // run on and are masked with 7.
    AddrWord headers[8] = {};
    uint32_t header_counter = 0;
    Flow flows[8] = {};
    uint32_t flow_counter = 0;
    PbCounters counters;
    uint32_t ack_counter = 0;
    // One entry for each of 8 subchannels times 2048 methods, holding the inventory row plus one;
    // 0 means not seen yet.
    uint16_t inventory_index[16384] = {};
    PbInventoryRow inventory[kInventoryRows] = {};
    uint32_t inventory_rows = 0;
    bool inventory_full_logged = false;
};
Walker g_walker;
std::atomic<int> g_in_call{0};  // read by the flip pacing, possibly from another thread

inline uint32_t read_phys(uint32_t phys) { return load32(phys | kContigWindowVa); }

void note_flow(uint32_t from, uint32_t word, uint32_t to) {
    g_walker.flows[g_walker.flow_counter++ & 7] = {from, word, to};
}

// Three copies of one flag have to change together: the walker's, the method state's and the
// atomic that other threads may read.
void set_in_call(bool v) {
    g_walker.in_call = v;
    nv2a_state().walk_in_call = v;
    g_in_call.store(v ? 1 : 0, std::memory_order_relaxed);
}

// Counts, and executes when execution is on; transform constants may take the fast path.
inline void execute(uint32_t subchannel, uint32_t method, uint32_t param) {
    // Counted even with execution off, so the method inventory works as a plain scan.
    pb_inventory_count(subchannel, method);
    if (!gpu_switches().pb_exec) return;
    if (subchannel == 0 && method >= 0x0B80 && method <= 0x0BFF && nv2a_const_fast(method, param)) return;
    nv2a_exec_method(subchannel, method, param);
}

// With method 0x0B80 and index 3 the word goes to 0x0B8C; a non-increasing header sends them all
// to 0x0B80.
inline uint32_t data_method(const Walker& w) { return w.non_increasing ? w.method : w.method + 4 * w.index; }

bool target_ok(uint32_t target, uint32_t word, uint32_t address, uint32_t put) {
    if (target < kGuestRamSize) return true;
    Walker& w = g_walker;
    // Logs the first 16 and then every hundredth, so a broken buffer can't flood the log; the
    // history is added to the first four.
    const uint32_t n = ++w.counters.bad_targets;
    if (n <= 16 || n % 100 == 0) {
        LOG_INFO(gpu, "[PB] bad target #%u 0x%08X from word 0x%08X at 0x%08X (PUT 0x%08X); resync", n,
                     target, word, address, put);
        if (n <= 4) {
            const uint32_t hn = w.header_counter < 8 ? w.header_counter : 8;
            for (uint32_t i = 0; i < hn; ++i) {
                const AddrWord& h = w.headers[(w.header_counter - 1 - i) & 7];
                LOG_INFO(gpu, "[PB]   earlier header 0x%08X at 0x%08X", h.word, h.address);
            }
            const uint32_t fn = w.flow_counter < 8 ? w.flow_counter : 8;
            for (uint32_t i = 0; i < fn; ++i) {
                const Flow& f = w.flows[(w.flow_counter - 1 - i) & 7];
                LOG_INFO(gpu, "[PB]   earlier flow 0x%08X at 0x%08X -> 0x%08X", f.word, f.from, f.to);
            }
        }
    }
    return false;
}

// The walk gives up at `address`: one line per kind and run says why.
void notice_walk_end(GpuNotice kind, uint32_t address, uint32_t put, const char* why) {
    if (!gpu_notice_first(kind)) return;
    LOG_INFO(gpu, "[PB] walk ended at 0x%08X (PUT 0x%08X): %s; continuing from PUT (reported once)", address,
                 put, why);
}

bool over_work_limit(uint64_t work_start) { return gpu_work_units() - work_start > kWalkWorkLimit; }

// Runs the pending method's data words up to put; returns the words consumed. Sets *over when
// the walk's work passed its limit, and stops with *held after a word whose flip started a hold
// of the flip pacing (when none was in force as the walk began).
uint32_t run_pending(uint32_t put, uint64_t work_start, bool* over, bool* held, bool held_before,
                     const FlipPacing& pacing) {
    Walker& w = g_walker;
    uint32_t words = 0;
    // Reaching put with words still pending is normal: the count and index stay in the walker and
    // the next walk goes on from there.
    while (w.pending && w.cursor < kGuestRamSize && w.cursor != put) {
        if (over_work_limit(work_start)) {
            *over = true;
            return words;
        }
        execute(w.subchannel, data_method(w), read_phys(w.cursor));
        ++words;
        w.cursor = (w.cursor + 4) & kPosMask;
        w.index++;
        w.pending--;
        // Cursor, index and count have already moved past this word, so resuming after the hold
        // does not run the flip a second time.
        if (!held_before && pacing.hold_active) {
            *held = true;
            return words;
        }
    }
    if (w.pending && w.cursor >= kGuestRamSize && gpu_notice_first(GpuNotice::kMethodPastRam)) {
        LOG_INFO(gpu, "[PB] method 0x%04X has %u data words past the end of RAM at 0x%08X (PUT 0x%08X) (reported once)",
                     data_method(w), w.pending, w.cursor, put);
    }
    return words;
}

// Drops the pending method and any open call, as both belong to the old position. From inside the
// walk, written must be the register's raw value: a masked one could compare unequal again and
// resync without end.
void resync(uint32_t get, uint32_t written) {
    Walker& w = g_walker;
    const uint32_t old = w.cursor;
    w.cursor = get & kPosMask;
    w.last_get_written = written;
    set_in_call(false);
    w.pending = 0;
    note_flow(old, 0xFFFFFFFFu, w.cursor);
}
}  // namespace

int pb_walk_mode_dma() { return gpu_switches().walk_dma ? 1 : 0; }
int pb_exec_enabled() { return gpu_switches().exec_enabled() ? 1 : 0; }
int pb_in_call() { return g_in_call.load(std::memory_order_relaxed); }
const PbCounters& pb_counters() { return g_walker.counters; }
uint32_t pb_cursor() { return g_walker.cursor; }
uint32_t pb_inventory_rows() { return g_walker.inventory_rows; }
const PbInventoryRow* pb_inventory_row(uint32_t i) {
    return i < g_walker.inventory_rows ? &g_walker.inventory[i] : nullptr;
}

void pb_walker_reset() {
    g_walker.~Walker();
    new (&g_walker) Walker();
    g_in_call.store(0);
}

void pb_inventory_count(uint32_t subchannel, uint32_t method) {
    Walker& w = g_walker;
    // Subchannel 1 with method 0x0100 gives 0x800 | 0x40, entry 0x840.
    uint16_t& idx = w.inventory_index[((subchannel << 11) | (method >> 2)) & 0x3FFF];
    if (idx) {
        w.inventory[idx - 1].count++;
        return;
    }
    if (w.inventory_rows >= kInventoryRows) {
        if (!w.inventory_full_logged) {
            w.inventory_full_logged = true;
            LOG_INFO(gpu, "[PB] method table full at %d -- inventory is truncated", int(kInventoryRows));
        }
        return;
    }
    w.inventory[w.inventory_rows] = {method, subchannel, 1};
    // Incremented first, so the entry holds row + 1 and 0 keeps meaning unseen.
    idx = static_cast<uint16_t>(++w.inventory_rows);
}

void pb_resync_to_get(uint32_t get) {
    if (!pb_exec_enabled()) return;
    resync(get, get & kPosMask);
}

// Walks from the cursor to put and returns true only when a flip hold stopped it short of put;
// pb_cursor then says where to resume.
bool pb_walk_dma(uint32_t put) {
    Walker& w = g_walker;
    put &= kPosMask;
    if (!pb_exec_enabled()) return false;
    if (w.cursor == kNoCursor) {
        // With no position known, as when no resync came first, whatever lies before put is passed
        // over.
        w.cursor = put;
        w.pending = 0;
        return false;
    }
    const bool exec_on = gpu_switches().pb_exec;
    if (exec_on) walk_vblank_snapshot();
    // From here on there is no return before the matching release at the end, so failures set
    // early and break.
    nv2a_draw_hold(true);
    uint32_t* get_reg = nv2a_reg_ptr(nv2a::kUserDmaGet);
    auto get_ref = [&] { return guest_word_atomic(get_reg); };

    const uint64_t work_start = gpu_work_units();
    const FlipPacing& pacing = flip_pacing();  // looked up once: the hold is tested after every word
    // A hold already in force does not stop the walk; only one that starts during it does.
    const bool held_before = pacing.hold_active;
    bool over = false, held = false;
    // Words left over from the last walk have to go first, or they would be decoded as headers.
    uint32_t words = run_pending(put, work_start, &over, &held, held_before, pacing);
    uint32_t unrecognised = 0, jumps = 0;
    bool early = over;
    while (!early && !held && w.cursor != put) {
        if (get_reg) {
            const uint32_t g = get_ref().load(std::memory_order_acquire);
            // Compared before the store below, which would otherwise overwrite a move made from
            // outside. The walk then goes on from the new position, or ends if that is put.
            if (g != w.last_get_written) {
                resync(g, g);
                continue;
            }
            get_ref().store(w.cursor, std::memory_order_release);
            w.last_get_written = w.cursor;
        }
        // Every 256th header, because the poller's own acknowledgement has to wait until the walk
        // on its thread returns.
        if (exec_on && (++w.ack_counter & 0xFF) == 0) nv2a_status_ack();
        if (w.cursor >= kGuestRamSize) {
            notice_walk_end(GpuNotice::kPositionPastRam, w.cursor, put, "the position left guest RAM");
            early = true;
            break;
        }
        const uint32_t address = w.cursor;
        const uint32_t word = read_phys(address);
        ++words;
        w.headers[w.header_counter++ & 7] = {address, word};
        // Data words count too, but the limit is tested only here, between methods.
        if (words > kDmaWalkWordLimit) {
            notice_walk_end(GpuNotice::kWalkWords, address, put, "more than 4194304 words in one walk (a jump loop?)");
            early = true;
            break;
        }
        if (unrecognised > kUnrecognisedLimit) {
            notice_walk_end(GpuNotice::kUnrecognised, address, put, "more than 64 unrecognised words since the last method");
            early = true;
            break;
        }
        // Advanced before the decoding, so that a call saves the address of the word after it.
        w.cursor = (w.cursor + 4) & kPosMask;
        const Decoded d = decode(word);
        switch (d.kind) {
        case Kind::Jump:
            if (!target_ok(d.target, word, address, put)) {
                early = true;
                break;
            }
            w.cursor = d.target;
            note_flow(address, word, d.target);
            ++jumps;
            break;
        case Kind::Call:
            if (!target_ok(d.target, word, address, put)) {
                early = true;
                break;
            }
            if (w.in_call) {  // one call level only
                notice_walk_end(GpuNotice::kNestedCall, address, put, "a call inside a call");
                set_in_call(false);
                early = true;
                break;
            }
            w.return_address = w.cursor;
            set_in_call(true);
            w.cursor = d.target;
            w.counters.calls++;
            note_flow(address, word, d.target);
            break;
        case Kind::Return:
            // A return outside a call is skipped and the walk goes on with the next word.
            if (w.in_call) {
                w.cursor = w.return_address;
                set_in_call(false);
                note_flow(address, word, w.return_address);
            }
            break;
        case Kind::Unrecognised: ++unrecognised; break;
        case Kind::Method:
            w.pending = d.count;
            w.method = d.method;
            w.subchannel = d.subchannel;
            w.index = 0;
            w.non_increasing = d.non_increasing;
            words += run_pending(put, work_start, &over, &held, held_before, pacing);
            unrecognised = 0;
            break;
        }
        // run_pending tests the limit before each word, so the work of the last one is caught
        // here.
        if (over || over_work_limit(work_start)) over = early = true;
    }
    if (over)
        notice_walk_end(GpuNotice::kWalkWork, w.cursor, put,
                        "its clears and draws passed the work limit of one walk (a loop around them?)");
    if (early) {
        // Giving up means skipping: the rest up to put is not executed, and the data words still
        // owed are forgotten.
        w.pending = 0;
        w.cursor = put;
    }
    nv2a_draw_hold(false);  // every draw of the walk is shaded before DMA_GET reaches PUT
    if (get_reg) {
        get_ref().store(w.cursor, std::memory_order_release);
        w.last_get_written = w.cursor;
    }
    w.counters.words += words;
    w.counters.unrecognised += unrecognised;
    w.counters.jumps += jumps;
    w.counters.walks++;
    // A hold on the very last word leaves nothing to resume.
    return held && w.cursor != put;
}

namespace {
// The shared loop of the segment walk and of a called segment. A called segment follows
// jumps, ends at a return and skips nested calls; the top-level segment ends at a jump and
// walks calls as called segments.
uint32_t walk_range(uint32_t start, uint32_t end, bool called, uint64_t work_start, uint32_t* unrecognised,
                    uint32_t* jumps);

// A called segment of the segment walk; returns the words walked.
uint32_t walk_called(uint32_t start, uint32_t end, uint64_t work_start) {
    // Unrecognised words and jumps go straight to the totals, but the words are only returned, and
    // the calling segment adds them to its own count.
    uint32_t unrecognised = 0, jumps = 0;
    const uint32_t words = walk_range(start, end, true, work_start, &unrecognised, &jumps);
    g_walker.counters.unrecognised += unrecognised;
    g_walker.counters.jumps += jumps;
    return words;
}

// Ends a segment walk whose work passed the limit.
bool segment_over_work_limit(uint32_t at, uint64_t work_start) {
    if (!over_work_limit(work_start)) return false;
    notice_walk_end(GpuNotice::kWalkWork, at & 0x0FFFFFFFu, at & 0x0FFFFFFFu,
                    "its clears and draws passed the work limit of one walk (a loop around them?)");
    return true;
}

// A segment walk leaves out what lies past the guest window: one line per run says what led
// there (the segment's start or end, a jump or a call word) and its value.
void notice_past_window(const char* what, uint32_t value, uint32_t at) {
    if (!gpu_notice_first(GpuNotice::kSegmentPastWindow)) return;
    LOG_INFO(gpu, "[PB] segment walk: %s 0x%08X at 0x%08X leads past the guest window (0x%08X..0x%08X); that part is "
                 "not walked (reported once)",
                 what, value, at, kContigWindowVa, kContigWindowEnd);
}

uint32_t walk_range(uint32_t start, uint32_t end, bool called, uint64_t work_start, uint32_t* unrecognised,
                    uint32_t* jumps) {
    Walker& w = g_walker;
    // Nothing beyond guest physical memory is ever read.
    if (start < kContigWindowVa || start >= kContigWindowEnd) {
        notice_past_window("start", start, start);
        return 0;
    }
    if (end > kContigWindowEnd) {
        // A called segment's span is only a bound; the top-level segment's end is what PUT said.
        if (!called) notice_past_window("end", end, start);
        end = kContigWindowEnd;
    }
    uint32_t words = 0;
    // The word limit is what ends a called segment whose jumps go in a circle without causing
    // work, as each jump sets a new end.
    while (start < end && words < kSegmentWordLimit) {
        if (segment_over_work_limit(start, work_start)) return words;
        const uint32_t word = load32(start);
        ++words;
        const Decoded d = decode(word);
        if (d.kind == Kind::Jump) {
            ++*jumps;
            // The top-level range comes with its own bounds, so a jump there only marks the end of
            // it.
            if (!called) break;
            if (d.target >= kGuestRamSize) {
                notice_past_window("jump", word, start);
                break;
            }
            start = d.target | kContigWindowVa;
            // The bound moves with the jump: target 0x10000 may run to 0x410000 within the window.
            end = (d.target + kSegmentSpan) | kContigWindowVa;
            if (end > kContigWindowEnd) end = kContigWindowEnd;
            continue;
        }
        start += 4;
        if (d.kind == Kind::Return) {
            if (called) break;
        } else if (d.kind == Kind::Call) {
            if (d.target >= kGuestRamSize) notice_past_window("call", word, start - 4);
            if (called) {
                if (d.target >= kGuestRamSize) break;
                // One call level only: a nested call is stepped over and its words stay unwalked.
                continue;
            }
            w.counters.calls++;
            if (d.target >= kGuestRamSize) continue;
            set_in_call(true);
            // The same work_start is passed down, so the called words share the segment's work
            // limit, and they count toward its word limit.
            words += walk_called(d.target | kContigWindowVa, (d.target + kSegmentSpan) | kContigWindowVa, work_start);
            set_in_call(false);
        } else if (d.kind == Kind::Unrecognised) {
            ++*unrecognised;
        } else {
            for (uint32_t i = 0; i < d.count; ++i) {
                // A method cut off by end stops here; nothing is carried over to the next walk.
                if (start >= end || segment_over_work_limit(start, work_start)) return words;
                execute(d.subchannel, d.non_increasing ? d.method : d.method + 4 * i, load32(start));
                start += 4;
                ++words;
            }
        }
    }
    return words;
}
}  // namespace

// Starts a work budget of its own and leaves the returned words out of the walker's totals.
uint32_t pb_walk_call(uint32_t start, uint32_t end) { return walk_called(start, end, gpu_work_units()); }

void pb_walk_segment(uint32_t start, uint32_t end) {
    if (!pb_exec_enabled() || start >= end) return;
    if (end - start > kSegmentSpan) end = start + kSegmentSpan;
    if (gpu_switches().pb_exec) walk_vblank_snapshot();
    uint32_t unrecognised = 0, jumps = 0;
    nv2a_draw_hold(true);
    const uint32_t words = walk_range(start, end, false, gpu_work_units(), &unrecognised, &jumps);
    nv2a_draw_hold(false);
    g_walker.counters.words += words;
    g_walker.counters.unrecognised += unrecognised;
    g_walker.counters.jumps += jumps;
    g_walker.counters.walks++;
}

// The call count needs execution on, while the method table needs pb_scan and at least one row;
// rows come in order of first appearance.
void pb_report() {
    const Walker& w = g_walker;
    if (gpu_switches().pb_exec) {
        nv2a_report();
        LOG_INFO(gpu, "[PB] %u pushbuffer calls followed", w.counters.calls);
    }
    if (w.inventory_rows && gpu_switches().pb_scan) {
        LOG_INFO(gpu, "[PB] %u segments, %u words, %u jumps, %u calls, %u unrecognised -- %d distinct (subchannel, method) pairs",
                     w.counters.walks, w.counters.words, w.counters.jumps, w.counters.calls, w.counters.unrecognised,
                     int(w.inventory_rows));
        for (uint32_t i = 0; i < w.inventory_rows; ++i) {
            const PbInventoryRow& r = w.inventory[i];
            LOG_INFO(gpu, "[PB]   subch %u  method 0x%04X  x%-6u %s", r.subchannel, r.method, r.count,
                         nv2a_method_label(r.method));
        }
    }
}
