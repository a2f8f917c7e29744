// The voice resamplers: a windowed-sinc interpolator over a doubled history ring (default)
// and linear interpolation (ZUZAZE_APU_RESAMPLE=linear).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/devices/apu_methods.h"
#include "host/devices/apu_voice.h"
#include "host/devices/apu_voice_vector.h"
#include "host/devices/device_config.h"
#include "host/platform/log.h"

namespace {

constexpr int kTablePerUnit = 512;
constexpr int kTableUsed = 4096;
constexpr int kRing = kApuSincRing;
constexpr int kCentre = 31;
constexpr int kPrime = 33;

float g_sinc[kApuSincTable];

// The choice follows the switches handed in last: a scene that built its table once still
// resamples as the switches of its own test say.
bool linear_chosen() {
    static bool linear = false;
    static DecidedPerConfig decided;
    decide_per_config(decided, [] { linear = device_config().apu_resample_linear; });
    return linear;
}

// Frames to fetch for n outputs from position p at step 1/c, halving n until it fits.
int frames_needed(int* n, float c, float p) {
    int k = static_cast<int>(std::floor(static_cast<float>(*n - 1) / c + p));
    while (k > kApuMaxFetch && *n > 1) {
        *n /= 2;
        k = static_cast<int>(std::floor(static_cast<float>(*n - 1) / c + p));
    }
    if (k > kApuMaxFetch) return kApuMaxFetch;
    return k < 1 ? 0 : k;
}

int fetch_into(MCPXAPUState* s, uint32_t v, float (*buf)[2], int k) {
    if (k <= 0) return 0;
    const int r = apu_voice_fetch(s, v, buf, k);
    return r < 0 ? 0 : r;
}

int nothing_written(MCPXAPUState* s, uint32_t v, int fetched) {
    return fetched > 0 || (apu_voice_word(s, v, apu_voice::kState) & apu_voice::kStateActive) ? 0 : -1;
}

void ring_put(ApuResamplerState& rs, int index, const float frame[2]) {
    rs.ring[0][index] = rs.ring[0][index + kRing] = frame[0];
    rs.ring[1][index] = rs.ring[1][index + kRing] = frame[1];
}

}  // namespace

double bessel_i0(double x) {
    const double q = (x / 2) * (x / 2);
    double term = 1, sum = 1;
    for (int k = 1; k <= 39; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
        if (term < 1e-12 * sum) break;
    }
    return sum;
}

void apu_resampler_init() {
    const double i0_beta = bessel_i0(8.0);
    for (int i = 0; i < kApuSincTable; ++i) {
        const double x = static_cast<double>(i) / kTablePerUnit;
        const double sinc = i == 0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
        const double r = x / 8.0;
        const double window = r < 1.0 ? bessel_i0(8.0 * std::sqrt(1.0 - r * r)) / i0_beta : 0.0;
        g_sinc[i] = i >= kTableUsed ? 0.0f : static_cast<float>(sinc * window);
    }
    LOG_INFO(apu, "voice resampler: %s",
                 linear_chosen() ? "linear (ZUZAZE_APU_RESAMPLE=linear)"
                          : "windowed sinc, 16 taps (ZUZAZE_APU_RESAMPLE=linear for the old one)");
}

bool apu_resampler_linear() { return linear_chosen(); }
const float* apu_sinc_table() { return g_sinc; }

namespace {

// Records, for each output frame that has its frames, the position and the fetched frames
// pushed into the ring before it, then leaves the ring as those pushes leave it. Returns the
// count of such frames.
int sinc_positions(ApuResamplerState& rs, const float (*fetched)[2], int got, int n, float c, ApuSincWindows& w) {
    for (int ch = 0; ch < 2; ++ch) {
        std::memcpy(w.channel[ch], rs.ring[ch] + rs.write_index, sizeof(float) * kRing);
        std::memset(w.channel[ch] + kRing + got, 0, sizeof(float) * 8);
    }
    for (int m = 0; m < got; ++m) {
        w.channel[0][kRing + m] = fetched[m][0];
        w.channel[1][kRing + m] = fetched[m][1];
    }
    const float step = 1.0f / c;
    int used = 0;
    w.count = 0;
    for (int j = 0; j < n; ++j) {
        bool starved = false;
        while (rs.p >= 1) {
            if (used == got) {
                starved = true;
                break;
            }
            ++used;
            rs.p -= 1;
        }
        if (starved) break;
        w.pos[j] = rs.p;
        w.pushed[j] = used;
        rs.p += step;
        ++w.count;
    }
    // The ring after `used` pushes holds the history's 64 frames from entry `used` on, the
    // oldest at the new write index, each channel twice.
    if (used) {
        const int at = (rs.write_index + used) % kRing;
        for (int ch = 0; ch < 2; ++ch) {
            float* ring = rs.ring[ch];
            std::memcpy(ring + at, w.channel[ch] + used, sizeof(float) * kRing);
            std::memcpy(ring, ring + kRing, sizeof(float) * static_cast<size_t>(at));
            std::memcpy(ring + kRing + at, ring + at, sizeof(float) * static_cast<size_t>(kRing - at));
        }
        rs.write_index = at;
    }
    return w.count;
}

void sinc_taps(const ApuSincWindows& w, float g, int k0, int k1, float (*out)[2]) {
    float tap[kRing];
    float weights_p = -1.0f;  // positions are never negative
    for (int j = 0; j < w.count; ++j) {
        // The weights depend on the position only: a voice at a whole-number rate keeps
        // them for the whole call.
        if (w.pos[j] != weights_p) {
            weights_p = w.pos[j];
            for (int k = k0; k <= k1; ++k) {
                const float u = std::fabs((static_cast<float>(k - kCentre) - w.pos[j]) * g) * kTablePerUnit;
                // Past the table's end the weight is 0: entries 4096 and 4097 are 0, so
                // clamping the index gives it without a branch.
                const int i = std::min(static_cast<int>(u), kTableUsed);
                tap[k] = g_sinc[i] + (g_sinc[i + 1] - g_sinc[i]) * (u - static_cast<float>(i));
            }
        }
        float left = 0, right = 0, weights = 0;
        const float* window_left = w.channel[0] + w.pushed[j];
        const float* window_right = w.channel[1] + w.pushed[j];
        for (int k = k0; k <= k1; ++k) {
            left += tap[k] * window_left[k];
            right += tap[k] * window_right[k];
            weights += tap[k];
        }
        if (weights > 1e-6f) {
            left /= weights;
            right /= weights;
        }
        out[j][0] = left;
        out[j][1] = right;
    }
}

}  // namespace

int apu_resample_sinc(MCPXAPUState* s, uint32_t v, float (*out)[2], int n, float c) {
    if (linear_chosen()) return apu_resample_linear(s, v, out, n, c);
    if (!(c > 0)) c = 1;
    n = std::min(n, kApuFrameSamples);  // the voice processor asks for one frame at most
    ApuResamplerState& rs = s->voices[v].rs;
    if (!rs.primed) {
        float first[kPrime][2];
        const int r = apu_voice_fetch(s, v, first, kPrime);
        if (r < kPrime) return r < 0 ? r : 0;
        std::memset(rs.ring, 0, sizeof rs.ring);
        for (int i = 0; i < kPrime; ++i) ring_put(rs, kCentre + i, first[i]);
        rs.write_index = 0;
        rs.p = 0;
        rs.primed = true;
    }
    float fetched[kApuMaxFetch][2];
    const int got = fetch_into(s, v, fetched, frames_needed(&n, c, rs.p));
    const float g = std::fmin(c, 1.0f) * 0.94f;
    const float h = std::fmin(31.0f, 8.0f / g);
    const int m = static_cast<int>(h);
    const int k0 = kCentre - m > 0 ? kCentre - m : 0;
    const int k1 = m + 32 < kRing - 1 ? m + 32 : kRing - 1;
    ApuSincWindows w;
    const int written = sinc_positions(rs, fetched, got, n, c, w);
    if (s->vector_voices)
        apu_sinc_taps_vector(w, g, k0, k1, g_sinc, out);
    else
        sinc_taps(w, g, k0, k1, out);
    return written > 0 ? written : nothing_written(s, v, got);
}

int apu_resample_linear(MCPXAPUState* s, uint32_t v, float (*out)[2], int n, float c) {
    if (!(c > 0)) c = 1;
    ApuResamplerState& rs = s->voices[v].rs;
    if (!rs.primed) {
        float first[2][2];
        const int r = apu_voice_fetch(s, v, first, 2);
        if (r < 2) return r < 0 ? r : 0;
        std::memcpy(rs.prev, first[0], sizeof rs.prev);
        std::memcpy(rs.cur, first[1], sizeof rs.cur);
        rs.p = 0;
        rs.primed = true;
    }
    const float step = 1.0f / c;
    float fetched[kApuMaxFetch][2];
    const int got = fetch_into(s, v, fetched, frames_needed(&n, c, rs.p));
    int used = 0;
    for (int j = 0; j < n; ++j) {
        while (rs.p >= 1) {
            if (used == got) return j > 0 ? j : nothing_written(s, v, got);
            std::memcpy(rs.prev, rs.cur, sizeof rs.prev);
            std::memcpy(rs.cur, fetched[used++], sizeof rs.cur);
            rs.p -= 1;
        }
        out[j][0] = rs.prev[0] + (rs.cur[0] - rs.prev[0]) * rs.p;
        out[j][1] = rs.prev[1] + (rs.cur[1] - rs.prev[1]) * rs.p;
        rs.p += step;
    }
    return n > 0 ? n : nothing_written(s, v, got);
}
