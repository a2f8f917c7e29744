/*
 * Drives the device's frame thread, which waits until a block is due, steps one frame at a time
 * and sends each full block of eight frames to the host output. The output queue's level sets the
 * pace while the device consumes; otherwise the host clock does, through a deadline. Each step
 * sorts its frame by the engine's control registers, and that class decides whether the frame is
 * mixed, silent or not counted at all. The state's mutex is held throughout, except during waits,
 * the yield between frames and the fallback output's wait for a buffer.
 */
#include "host/devices/apu_thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/devices/apu_device.h"
#include "host/devices/apu_diag.h"
#include "host/devices/apu_mixdown.h"
#include "host/devices/apu_voice.h"
#include "host/devices/device_config.h"
#include "host/devices/wav_dump.h"
#include "host/platform/audio_out.h"
#include "host/platform/log.h"

namespace {

constexpr uint64_t kStoppedAfterUs = 200000;
constexpr uint64_t kGraceUs = 5000;

// The frame clock's microseconds as the nanoseconds RunningTime counts. The limits below count
// only the time the process ran: a stop of the process (Ctrl+Z, a paused machine) stops the
// device's own thread too, and is neither a device that stopped consuming nor an engine that
// stayed off.
uint64_t frame_clock_ns(int64_t us) { return us > 0 ? static_cast<uint64_t>(us) * 1000 : 0; }

// The fallback output takes the lock as an untyped pointer with these two callbacks, so that it
// can release the device's mutex while it waits for a buffer.
void unlock_state(void* lock) { static_cast<std::unique_lock<std::mutex>*>(lock)->unlock(); }
void relock_state(void* lock) { static_cast<std::unique_lock<std::mutex>*>(lock)->lock(); }

const ApuOutputOps kSdlOutput = {
    audio_out_init,
    audio_out_active,
    audio_out_queued_samples,
    audio_out_submit,
    audio_out_samples_played,
    audio_out_underrun_count,
    audio_out_note_idle,
    audio_out_buffer_count,
    audio_out_buffer_samples,
    audio_out_fallback_open,
    [](const int16_t* frames, std::unique_lock<std::mutex>& lock) {
        audio_out_fallback_write(frames, unlock_state, relock_state, &lock);
    },
};

void raise_priority() {
    if (!device_config().audio_priority) return;
    // Given a thread id, Linux applies the nice value to that thread alone. Raising priority
    // usually needs a privilege, so a refusal is logged and the thread goes on.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), -5) != 0)
        LOG_INFO(apu, "the frame thread keeps normal priority (the host refused: %s)", std::strerror(errno));
}

}  // namespace

int64_t apu_clock_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const ApuOutputOps* apu_default_output() { return &kSdlOutput; }

void audio_output_mute(int mute) { audio_out_set_muted(mute != 0); }

void audio_output_init(MCPXAPUState* s) {
    s->low_mark = 1024;
    s->high_mark = 3072;
    if (const DeviceConfig& c = device_config(); !c.audio_wav.empty()) wav_dump_open(c.audio_wav.c_str(), c.audio_wav_secs);
    if (s->out->init()) {
        const int a = s->out->buffer_count();
        const int b = s->out->buffer_samples();
        // The target is one buffer more than the device holds, less one 256-sample block, and
        // never above the device's capacity. Three buffers of 512 give 1792, cut to 1536. The
        // marks are in bytes at 4 per stereo sample, so low is 3072 and high 6144.
        int q = b * (a + 1) - 256;
        if (q > a * b) q = a * b;
        if (q < 1) q = 1;
        s->low_mark = q / 2 * 4;
        s->high_mark = q * 4;
        LOG_INFO(apu, "Using %s audio backend (pacing: %d..%d samples queued)", "SDL", q / 2, q);
        if (q < 512) LOG_INFO(apu, "device buffers hold under two EP periods; expect underruns");
        return;
    }
    s->fallback_open = s->out->fallback_open();
    if (s->fallback_open) {
        LOG_INFO(apu, "queued audio output unavailable: using the plain output");
        return;
    }
    // The one line a machine without a sound device gets.
    const char* why = audio_out_error();
    LOG_WARN(apu, "no sound device%s%s%s: the game runs silent", why[0] ? " (" : "", why, why[0] ? ")" : "");
}

// Returns the microseconds to wait before the next frame, 0 meaning go now. Only the first frame
// of a block is paced; the other seven follow at once.
int64_t apu_pacing_wait(MCPXAPUState* s, int64_t now) {
    if (s->frame_counter & 7) return 0;
    int64_t lead = 0;
    bool cap = false;
    if (s->out->active()) {
        const int q = s->out->queued_samples();
        const int low = s->low_mark / 4, high = s->high_mark / 4;
        // The time at the high mark restarts whenever the queue is below it or has gone down since
        // the last look, so it grows only while nothing is being consumed.
        if (q < high || q < s->last_queued || !s->queue_full_counting) {
            s->queue_full_counting = true;
            s->queue_full.start_at(frame_clock_ns(now));
            if (s->stopped_consuming) {
                s->stopped_consuming = false;
                LOG_INFO(apu, "audio device consuming again: the queue paces the APU");
            }
        }
        s->last_queued = q;
        const uint64_t full_ns = s->queue_full.look_at(frame_clock_ns(now));
        if (!s->stopped_consuming && q >= high && full_ns >= kStoppedAfterUs * 1000) {
            s->stopped_consuming = true;
            if (!std::exchange(s->stopped_line_said, true))
                LOG_INFO(apu, "audio device stopped consuming (%d samples queued for %d ms): the host clock paces "
                             "the APU and periods are dropped",
                             q, 200);
        }
        if (!s->stopped_consuming) {
            if (q >= high) return kApuPeriodUs;
            if (q <= low)
                lead = static_cast<int64_t>(high) * kApuPeriodUs / 256;
            else
                cap = true;
        }
    } else {
        s->stopped_consuming = false;
    }
    // After falling more than a period behind, start afresh from now; otherwise the missed periods
    // would be made up in a burst.
    if (s->deadline == 0 || now - s->deadline > kApuPeriodUs) s->deadline = now;
    // Refilling a low queue pushes the deadline far ahead. Between the marks that lead is cut to
    // one period, so the thread does not sleep it off while the queue drains.
    if (cap && s->deadline - now > kApuPeriodUs) s->deadline = now + kApuPeriodUs;
    const int64_t w = s->deadline - now - lead;
    return w > 0 ? w : 0;
}

void apu_output_block(MCPXAPUState* s, std::unique_lock<std::mutex>& lock) {
    // Called before the counter goes up, so the block is full at frames 7, 15 and so on.
    if ((s->frame_counter + 1) & 7) return;
    ApuOutputBlock block = s->block;
    // Silent frames write no samples and rely on finding zeros here. Copying and clearing come
    // before the output call because the fallback may release the lock.
    std::memset(&s->block, 0, sizeof s->block);
    const bool active = s->out->active();
    if (!(active && s->stopped_consuming)) wav_dump_write(block.s, kApuBlockFrames);
    if (active) {
        if (s->stopped_consuming) return;
        const int queued = apu_host_trace_on() ? s->out->queued_samples() : 0;
        const int accepted = s->out->submit(block.s, kApuBlockFrames);
        apu_host_stats(s, kApuBlockFrames, accepted, queued);
    } else if (s->fallback_open) {
        s->out->fallback_write(block.s, lock);
    }
}

// Runs one frame with the state's lock held. Processed and silent frames advance the frame counter
// and the output; held and grace frames leave both where they are, so a half-filled block resumes
// at the same slot. The sample counter advances in every class.
ApuFrameClass apu_frame_step(MCPXAPUState* s, ApuMixBins* bins, int64_t now, std::unique_lock<std::mutex>& lock) {
    apu_dsp_doorbell_ack(s);
    const uint32_t sectl = s->reg_acquire(apu_reg::kSectl);
    const uint32_t fectl = s->reg_acquire(apu_reg::kFectl);
    ApuFrameClass cls;
    if (sectl & kApuSectlRunning) {
        s->grace_started = false;
        if (fectl & kApuFectlMode) {
            cls = ApuFrameClass::Held;
        } else {
            s->engine_was_running = true;
            cls = ApuFrameClass::Process;
        }
    } else if (s->engine_was_running) {
        // A stop shorter than 5 ms counts as a pause and produces no output. Past that the engine
        // is taken as off, and silence follows until it runs again.
        if (!s->grace_started) {
            s->grace_started = true;
            s->grace.start_at(frame_clock_ns(now));
        }
        if (s->grace.look_at(frame_clock_ns(now)) < kGraceUs * 1000) {
            cls = ApuFrameClass::Grace;
        } else {
            s->engine_was_running = false;
            cls = ApuFrameClass::Silence;
        }
    } else {
        cls = ApuFrameClass::Silence;
    }

    const int32_t before = s->frame_counter;
    bool counted = false;
    if (cls == ApuFrameClass::Process) {
        std::memset(bins, 0, sizeof *bins);
        if (s->voice_processor) s->voice_processor(s, bins);
        apu_mixdown(s, bins);
        ++s->diag.processed_frames;
        counted = true;
    } else if (cls == ApuFrameClass::Held) {
        ++s->diag.held_frames;
    } else if (cls == ApuFrameClass::Silence) {
        counted = true;
    }
    if (counted) {
        apu_output_block(s, lock);
        ++s->frame_counter;
        // Moved once per block, on its first frame, the same frame that apu_pacing_wait paces.
        if ((before & 7) == 0) s->deadline += kApuPeriodUs;
    }

    uint64_t counter = s->sample_counter.fetch_add(kApuFrameSamples) + kApuFrameSamples;
    const uint32_t period = s->reg(apu_reg::kCounterPeriod);
    if (period && counter >= period && (sectl & kApuSectlRunning)) {
        // Subtracting the period keeps the remainder, so interrupts hold their average rate. With
        // a period of 48 the counter goes 32, 64 (raise, leaving 16), then 48 (raise, leaving 0).
        s->sample_counter.fetch_sub(period);
        apu_irq_raise(s, kApuIrqCounter);
    }
    // The exchange takes the request and clears it in one step, so one set by another thread
    // afterwards is kept for the next frame.
    if (s->recompute_pending.exchange(false)) apu_irq_recompute(s);
    apu_irq_post(s, lock);
    apu_frame_stats(s, cls, now);
    return cls;
}

void apu_thread(void* state) {
    auto* s = static_cast<MCPXAPUState*>(state);
    raise_priority();
    ApuMixBins bins;
    std::unique_lock<std::mutex> lock(s->lock);
    while (!s->quit.load()) {
        while (s->not_started.load() && !s->quit.load()) {
            // Changed under the lock and announced on parked_cv, so a waiter that sees it set
            // knows no frame is in progress.
            s->parked = true;
            if (s->out->active()) s->out->note_idle();
            apu_host_stats_reset();
            s->parked_cv.notify_all();
            s->wake.wait(lock);
            s->parked = false;
        }
        for (;;) {
            const int64_t w = apu_pacing_wait(s, s->now_us());
            if (w <= 0 || s->quit.load()) break;
            // Rounded up to whole milliseconds, so a remainder of 1 microsecond waits 1 ms instead
            // of spinning. An early wake only recomputes the wait.
            s->wake.wait_for(lock, std::chrono::milliseconds((w + 999) / 1000));
        }
        if (s->quit.load()) break;
        const ApuFrameClass cls = apu_frame_step(s, &bins, s->now_us(), lock);
        // The yield while unlocked gives threads waiting for the mutex a chance to take it before
        // this loop locks it again.
        lock.unlock();
        sched_yield();
        lock.lock();
        // Read again because the title may have changed them since the step. If the frame would
        // still be held or in grace, a short sleep prevents a busy loop, since such frames do not
        // move the deadline.
        const uint32_t fectl = s->reg(apu_reg::kFectl), sectl = s->reg(apu_reg::kSectl);
        if ((cls == ApuFrameClass::Held && (fectl & kApuFectlMode)) ||
            (cls == ApuFrameClass::Grace && !(sectl & kApuSectlRunning)))
            s->wake.wait_for(lock, std::chrono::milliseconds(1));
    }
    lock.unlock();
}

ApuVoiceProcessorFn apu_default_voice_processor() { return apu_voice_processor; }
// Must run before voices are resampled by the sinc path, whose table is all zeros until this fills
// it.
void apu_voice_processor_init() { apu_resampler_init(); }
