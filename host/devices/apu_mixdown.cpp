/*
 * Folds the 32 mix bins of a frame into 32 stereo 16-bit samples of the output block, and zeroes
 * doorbell words in guest memory to show that their commands were taken. The frame step
 * acknowledges doorbells first in every frame, but mixes only when the voice engine is processing.
 * The doorbell setting is parsed at the first acknowledgement and kept in one global record, which
 * apu_dsp_init clears so that it is read again. The mix writes only the current frame's slot of
 * the block; sending the block out is the frame thread's work.
 */
#include "host/devices/apu_mixdown.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/devices/apu_device.h"
#include "host/devices/apu_diag.h"
#include "host/devices/apu_methods.h"
#include "host/devices/device_config.h"
#include "host/platform/log.h"

namespace {

constexpr float kHalfPower = 0.70710677f;
constexpr float kKnee = 0.85f;
constexpr float kWidth = 1.0f - kKnee;  // 0.14999998 in single precision
constexpr uint32_t kDoorbellOffset = 0x810;
constexpr int kMaxListed = 8;

struct DoorbellConfig {
    bool read = false;
    bool off = false;
    bool automatic = false;
    uint32_t listed[kMaxListed] = {};
    uint32_t acks[kMaxListed] = {};
    int count = 0;
    uint32_t auto_acks = 0;
    // Remembered so that the mapping is logged when the page changes, not on every frame.
    uint32_t last_page = 0;
};
DoorbellConfig g_bell;

ApuMixdownConfig read_mixdown_config() {
    const DeviceConfig& d = device_config();
    return ApuMixdownConfig{d.mixdown_all, d.mixdown_legacy, d.mixdown_gain};
}

// A listed doorbell must lie in guest RAM or the contiguous window; anything else is refused
// when the list is read rather than written from the frame thread.
bool doorbell_address_ok(uint32_t a) {
    uint8_t* base = apu_state() ? apu_state()->ram : nullptr;
    // The ram pointer is the host address of guest address 0, so a guest address serves directly
    // as an offset.
    return base && apu_host_range_ok(base + a, 4);
}

void read_doorbell_config() {
    g_bell = DoorbellConfig{};
    // Set before parsing, so a setting that is off or yields no usable address is not parsed again
    // each frame.
    g_bell.read = true;
    const char* v = device_config().dsp_doorbell.c_str();
    if (!v || !v[0] || std::strcmp(v, "auto") == 0) {
        g_bell.automatic = true;
        LOG_INFO(apu, "DSP doorbell ack: auto (GP scratch page 0 + 0x%X, from GPSADDR)", kDoorbellOffset);
        return;
    }
    if (std::strcmp(v, "0") == 0 || std::strcmp(v, "off") == 0) {
        g_bell.off = true;
        return;
    }
    char text[256];
    std::snprintf(text, sizeof text, "%s", v);
    const char* p = text;
    while (g_bell.count < kMaxListed) {
        char* end = nullptr;
        // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal. Parsing ends at the first
        // text that is no number, so in "0x100,,0x200" the second comma ends the list after one
        // address.
        const unsigned long a = std::strtoul(p, &end, 0);
        if (end == p) break;
        p = end;
        if (*p == ',') ++p;
        if (a == 0) continue;
        if (a > 0xFFFFFFFFul || !doorbell_address_ok(static_cast<uint32_t>(a))) {
            LOG_INFO(apu, "DSP doorbell 0x%08lX refused: not in guest RAM or the contiguous window", a);
            continue;
        }
        g_bell.listed[g_bell.count++] = static_cast<uint32_t>(a);
    }
    if (g_bell.count)
        LOG_INFO(apu, "DSP doorbell ack: %d address(es), first 0x%08X", g_bell.count, g_bell.listed[0]);
}

}  // namespace

const ApuMixdownConfig& apu_mixdown_config() {
    static ApuMixdownConfig c;
    static DecidedPerConfig decided;
    decide_per_config(decided, [] { c = read_mixdown_config(); });
    return c;
}

float apu_soft_clip(float x) {
    const float a = std::fabs(x);
    if (a <= kKnee) return x;
    // Dividing by the width inside tanh and multiplying outside gives slope 1 at the knee, so the
    // curve joins the straight part without a corner. An input of 1.0 gives 0.85 + 0.15 * tanh(1),
    // about 0.964.
    const float y = std::fmin(1.0f, kKnee + kWidth * std::tanh((a - kKnee) / kWidth));
    return x < 0 ? -y : y;
}

void apu_mixdown(MCPXAPUState* s, const ApuMixBins* bins) {
    const ApuMixdownConfig& c = apu_mixdown_config();
    const auto& b = bins->bin;
    // A block holds eight frames of 32 stereo samples, and the low three bits of the counter pick
    // the slot. Counter 10 gives slot 2, which starts at entry 128.
    int16_t* out = s->block.s + 2 * kApuFrameSamples * (s->frame_counter & 7);
    bool first_clipped = false;
    for (int i = 0; i < kApuFrameSamples; ++i) {
        float left, right;
        if (!c.all_bins) {
            left = b[0][i];
            right = b[1][i];
        } else if (c.legacy) {
            left = right = 0;
            for (int k = 0; k < kApuBins; k += 2) {
                left += b[k][i];
                right += b[k + 1][i];
            }
        } else {
            // Bins 2 and 3 feed both sides at 0.707, which is half power each, so their total
            // power is kept. Bins 4 and 5 go to one side at the same level, and from 6 on even
            // bins go left and odd bins right at full level.
            const float centre = (b[3][i] + b[2][i]) * kHalfPower;
            left = centre + b[0][i] + b[4][i] * kHalfPower;
            for (int k = 6; k < kApuBins; k += 2) left += b[k][i];
            right = centre + b[1][i] + b[5][i] * kHalfPower;
            for (int k = 7; k < kApuBins; k += 2) right += b[k][i];
        }
        left *= c.gain;
        right *= c.gain;
        // Taken after the gain but before the soft clip, which would hide any excess over 1.
        if (i == 0) first_clipped = std::fabs(left) > 1.0f || std::fabs(right) > 1.0f;
        left = left == left ? apu_soft_clip(left) : 0.0f;  // a NaN never reaches the conversion
        right = right == right ? apu_soft_clip(right) : 0.0f;
        out[2 * i] = static_cast<int16_t>(left * 32767.0f);
        out[2 * i + 1] = static_cast<int16_t>(right * 32767.0f);
    }
    apu_bin_stats(bins, first_clipped);
}

void apu_dsp_init(MCPXAPUState*) {
    g_bell = DoorbellConfig{};
    LOG_INFO(apu, "DSP GP/EP initialized (STUBBED - passthrough mode)");
}

void apu_dsp_doorbell_ack(MCPXAPUState* s) {
    if (!g_bell.read) read_doorbell_config();
    if (g_bell.off) return;
    const uint32_t gps = s->reg(apu_reg::kGpsAddr);
    if (g_bell.automatic && gps) {
        const uint32_t page = apu_bus_read32(gps);
        // The first word of the table must be a nonzero address aligned to 4 KB. A page at
        // 0x00123000 puts the doorbell at 0x00123810.
        if (page && !(page & 0xFFF)) {
            if (page != g_bell.last_page) {
                g_bell.last_page = page;
                LOG_INFO(apu, "DSP doorbell: GP scratch SGE table 0x%08X maps page 0x%08X (%s); doorbell at physical "
                             "0x%08X",
                             gps, page, apu_phys_kind(page), page + kDoorbellOffset);
            }
            uint8_t* page_host = apu_phys_to_host(page);
            uint8_t* word = page_host ? page_host + kDoorbellOffset : nullptr;
            if (word && apu_host_range_ok(word, 4)) {
                auto* w = reinterpret_cast<std::atomic<uint32_t>*>(word);
                const uint32_t cmd = w->load();
                if (cmd) {
                    if (g_bell.auto_acks++ < 3)
                        LOG_INFO(apu, "DSP doorbell (auto): command 0x%08X acknowledged", cmd);
                    w->store(0);
                }
            }
        }
    }
    // In automatic mode the list is empty, so this loop does nothing.
    for (int i = 0; i < g_bell.count; ++i) {
        uint8_t* w = s->ram + g_bell.listed[i];
        uint32_t cmd;
        // Copied bytewise because a listed address need not be a multiple of four.
        std::memcpy(&cmd, w, 4);
        if (!cmd) continue;
        if (g_bell.acks[i]++ < 3)
            LOG_INFO(apu, "DSP doorbell 0x%08X: command 0x%08X acknowledged", g_bell.listed[i], cmd);
        std::memset(w, 0, 4);
    }
}
