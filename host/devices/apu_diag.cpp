/*
 * Gathers figures on the audio path and prints them to the log while tracing is on. The output
 * part compares what the host device has played with what a 48 kHz clock says it should have, and
 * books a starve when the shortfall outgrows the normal lag. apu_frame_stats times the trap spells
 * in the same record that apu_host_stats prints, while the interrupt and bin figures have records
 * of their own. Nothing here takes a lock, so callers must not overlap.
 */
#include "host/devices/apu_diag.h"

#include <cmath>
#include <cstdio>

#include "host/devices/apu_device.h"
#include "host/devices/device_config.h"
#include "host/devices/device_env.h"
#include "host/devices/apu_thread.h"
#include "host/platform/log.h"

namespace {

// Host statistics: how the device's consumption keeps up with what the frame thread submits.
struct HostStats {
    // Not touched by apu_host_stats_reset, so the first submit is logged once per device even when
    // the accounting restarts.
    bool first_logged = false;
    int64_t start = 0;  // 0: accounting not started
    uint64_t played_base = 0;
    uint64_t submitted = 0;
    // Samples the clock expects to have been played since the start, less those really played.
    int64_t deficit = 0;
    // The part of the deficit already explained, as ordinary lag or as a starve that was booked.
    // Only what rises above it can count as new loss.
    double level = 0;
    int64_t prev_call = 0, prev_submit = 0;
    int64_t gap_max = 0;
    int queue_min = 0;
    uint32_t last_underruns = 0;
    // Stays set from the first new underrun until a starve is booked, since the deficit may take
    // several calls to grow large enough.
    bool underrun_seen = false;
    int64_t next_summary = 0;
    uint32_t starves = 0;
    double starved_ms = 0;
    uint32_t refused = 0;
    uint32_t spells = 0, long_spells = 0;
    int64_t spell_max = 0;
    int64_t spell_start = 0;  // 0: no spell running
};
HostStats g_host;

struct IrqStats {
    int64_t next = 0;
};
IrqStats g_irq;

struct BinStats {
    float peak[kApuBins] = {};
    uint32_t clips = 0;
    uint32_t frames = 0;
    uint32_t seconds = 0;
};
BinStats g_bins;

double ms(int64_t us) { return static_cast<double>(us) / 1000.0; }

}  // namespace

bool apu_host_trace_on() { return device_config().apu_trace || device_config().audio_host; }

// Only marks the accounting as not started. The next apu_host_stats call takes a new baseline,
// while the totals of starves, refusals and submitted samples carry on.
void apu_host_stats_reset() { g_host.start = 0; }

void apu_diag_reset() {
    g_host = HostStats{};
    g_irq = IrqStats{};
    g_bins = BinStats{};
}

// Compares clock and playback after one submission. It does nothing while the host trace is off or
// the output is not active.
void apu_host_stats(MCPXAPUState* s, int samples, int accepted, int queued) {
    if (!apu_host_trace_on() || !s->out->active()) return;
    HostStats& h = g_host;
    const int64_t now = s->now_us();
    const uint64_t played = s->out->samples_played();
    if (!h.first_logged) {
        h.first_logged = true;
        LOG_INFO(apu, "first submit t=%.6f", static_cast<double>(now) / 1e6);
    }
    if (!h.start) {
        h.start = now;
        h.played_base = played;
        h.level = 0;
        h.deficit = 0;
        h.last_underruns = s->out->underrun_count();
        h.queue_min = queued;
        h.next_summary = now + 1000000;
        h.prev_call = h.prev_submit = now;
    }
    const int64_t gap = now - h.prev_submit;
    if (gap > h.gap_max) h.gap_max = gap;
    if (queued < h.queue_min) h.queue_min = queued;
    // Microseconds times 48 / 1000 gives samples at 48 kHz. After 1,000,000 us 48,000 are
    // expected; if 47,520 were played, the deficit is 480 samples, or 10 ms.
    h.deficit = static_cast<int64_t>(h.played_base + static_cast<uint64_t>((now - h.start) * 48 / 1000)) -
                static_cast<int64_t>(played);
    const uint32_t underruns = s->out->underrun_count();
    if (underruns != h.last_underruns) h.underrun_seen = true;
    // Clock drift allowed since the last call: 200 parts per million of the elapsed samples. For
    // 10,000 us that is 480 * 0.0002 = 0.096 samples.
    const double allowance = static_cast<double>(now - h.prev_call) * 0.048 * 200 * 1e-6;
    const int buffer = s->out->buffer_samples();
    // A starve needs both an underrun and a deficit more than a whole buffer above the level. With
    // a buffer of 1024, level 0 and deficit 1504, it is booked as 1504 / 48 = 31.3 ms.
    if (h.underrun_seen && h.deficit > buffer + h.level) {
        h.last_underruns = underruns;
        h.underrun_seen = false;
        if (static_cast<double>(h.deficit) != h.level) {
            const double length = (static_cast<double>(h.deficit) - h.level) / 48.0;
            ++h.starves;
            h.starved_ms += length;
            LOG_INFO(apu, "[AUDIO-HOST] starve wav=%llu ms=%.1f queued=%d gap_ms=%.1f trapped=%d",
                         static_cast<unsigned long long>(h.submitted), length, queued, ms(gap), h.spell_start ? 1 : 0);
        }
        // The level jumps to the deficit so that the next call does not book the same loss again.
        h.level = static_cast<double>(h.deficit);
    } else {
        if (h.level < static_cast<double>(h.deficit)) {
            // After an underrun the level may creep up only by the drift allowance, and not during
            // the first 250 ms; otherwise it would swallow the loss before it is booked. Without
            // an underrun, a growing deficit is plain lag and is accepted whole.
            if (h.underrun_seen && now - h.start >= 250000)
                h.level = std::fmin(static_cast<double>(h.deficit), h.level + allowance);
            else if (!h.underrun_seen)
                h.level = static_cast<double>(h.deficit);
        }
        // Pulls the level down once the deficit has fallen more than a buffer below it. Level
        // 2000, buffer 1024 and deficit 500 give a new level of 1524.
        if (static_cast<double>(h.deficit) < h.level - buffer) h.level = static_cast<double>(h.deficit + buffer);
        h.last_underruns = underruns;
    }
    h.prev_call = now;
    h.prev_submit = now;
    // Refused blocks are counted as well, so the wav position in the log lines is that of the
    // submitted stream, not of what was played.
    h.submitted += static_cast<uint64_t>(samples);
    if (!accepted && h.refused++ < 100)
        LOG_INFO(apu, "[AUDIO-HOST] refused wav=%llu queued=%d", static_cast<unsigned long long>(h.submitted),
                     queued);
    if (now >= h.next_summary) {
        LOG_INFO(apu, "[AUDIO-HOST] wav=%llu played=%llu starves=%u starved_ms=%.1f pending_ms=%.1f deficit=%lld "
                     "refused=%u gap_max_ms=%.1f q_min=%d trap_spells=%u trap_long=%u trap_max_ms=%.1f underruns=%u",
                     static_cast<unsigned long long>(h.submitted), static_cast<unsigned long long>(played), h.starves,
                     h.starved_ms, (static_cast<double>(h.deficit) - h.level) / 48.0, static_cast<long long>(h.deficit),
                     h.refused, ms(h.gap_max), h.queue_min, h.spells, h.long_spells, ms(h.spell_max), underruns);
        LOG_INFO(apu, "last submit t=%.6f samples=%llu", static_cast<double>(now) / 1e6,
                     static_cast<unsigned long long>(h.submitted));
        // Only the extremes start afresh for the next second; the other figures in the line are
        // running totals.
        h.gap_max = 0;
        h.spell_max = 0;
        h.queue_min = queued;
        h.next_summary = now + 1000000;
    }
}

// A spell runs from the first Held or Grace frame to the first frame of another class. Its length
// is known only at its end, so a spell still running is missing from the summary.
void apu_frame_stats(MCPXAPUState* s, ApuFrameClass cls, int64_t now) {
    if (apu_host_trace_on()) {
        const bool trapped = cls == ApuFrameClass::Held || cls == ApuFrameClass::Grace;
        if (trapped && !g_host.spell_start) {
            // Zero means that no spell is running, so a clock reading of 0 is stored as 1.
            g_host.spell_start = now ? now : 1;
        } else if (!trapped && g_host.spell_start) {
            const int64_t length = now - g_host.spell_start;
            g_host.spell_start = 0;
            ++g_host.spells;
            if (length > g_host.spell_max) g_host.spell_max = length;
            if (length > 20000) {
                ++g_host.long_spells;
                LOG_INFO(apu, "[AUDIO-HOST] trap spell %.1f ms ending at wav=%llu", ms(length),
                             static_cast<unsigned long long>(g_host.submitted));
            }
        }
    }
    if (!apu_trace_on()) return;
    // The first call only sets the timer, which puts the first line five seconds later.
    if (!g_irq.next) {
        g_irq.next = now + 5000000;
        return;
    }
    if (now < g_irq.next) return;
    g_irq.next = now + 5000000;
    LOG_INFO(apu, "[APU-IRQ] traps %u se_frames %u fe-trapped-frames %u underruns %u", s->diag.traps.load(),
                 s->diag.processed_frames, s->diag.held_frames, s->out->active() ? s->out->underrun_count() : 0u);
}

void apu_bin_stats(const ApuMixBins* bins, bool clipped) {
    if (!apu_trace_on()) return;
    for (int b = 0; b < kApuBins; ++b)
        for (int i = 0; i < kApuFrameSamples; ++i) g_bins.peak[b] = std::fmax(g_bins.peak[b], std::fabs(bins->bin[b][i]));
    if (clipped) ++g_bins.clips;
    // Passes on the 1500th, 3000th and each further multiple of 1500 frames; the seconds field
    // counts these reports.
    if (++g_bins.frames % 1500) return;
    ++g_bins.seconds;
    char peaks[12 * kApuBins + 1] = "";
    // snprintf returns the length it wanted, which can exceed the room left. The n < sizeof test
    // above the call keeps the remaining size from wrapping round to a huge number. An entry such
    // as " b07=0.123" takes 10 of the 12 characters set aside per bin.
    size_t n = 0;
    for (int b = 0; b < kApuBins; ++b)
        if (g_bins.peak[b] > 1e-4f && n < sizeof peaks)
            n += std::snprintf(peaks + n, sizeof peaks - n, " b%02d=%.3f", b, static_cast<double>(g_bins.peak[b]));
    LOG_INFO(apu, "[APU-BIN] t=%us clip=%u%s", g_bins.seconds, g_bins.clips, peaks);
    for (float& p : g_bins.peak) p = 0;
    g_bins.clips = 0;
}
