#include "host/devices/apu_voice_vector.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#define VOICE_AVX2 __attribute__((target("avx2")))

namespace {

constexpr int kCentre = 31;
constexpr int kTableUsed = 4096;
constexpr float kTablePerUnit = 512.0f;
constexpr int kLanes = 8;
constexpr int kGroups = kApuFrameSamples / kLanes;

VOICE_AVX2 inline __m256 abs_ps(__m256 v) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), v); }

// Rows r[0..7] become columns: r[i] lane j <- r[j] lane i.
VOICE_AVX2 inline void transpose8(__m256 r[8]) {
    __m256 t[8], u[8];
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm256_unpacklo_ps(r[i], r[i + 1]);
        t[i + 1] = _mm256_unpackhi_ps(r[i], r[i + 1]);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 8; i += 4) {
        u[i] = _mm256_shuffle_ps(t[i], t[i + 2], 0x44);
        u[i + 1] = _mm256_shuffle_ps(t[i], t[i + 2], 0xEE);
        u[i + 2] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0x44);
        u[i + 3] = _mm256_shuffle_ps(t[i + 1], t[i + 3], 0xEE);
    }
#pragma GCC unroll 8
    for (int i = 0; i < 4; ++i) {
        r[i] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x20);
        r[i + 4] = _mm256_permute2f128_ps(u[i], u[i + 4], 0x31);
    }
}

// Eight frames' (left, right) pairs from two vectors of lefts and rights.
VOICE_AVX2 inline void store_pairs(float (*out)[2], __m256 left, __m256 right) {
    const __m256 lo = _mm256_unpacklo_ps(left, right), hi = _mm256_unpackhi_ps(left, right);
    _mm256_storeu_ps(out[0], _mm256_permute2f128_ps(lo, hi, 0x20));
    _mm256_storeu_ps(out[4], _mm256_permute2f128_ps(lo, hi, 0x31));
}

}  // namespace

bool apu_voice_vector_available() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

// Two floats as the low half of a vector, from an address of float alignment only: a movq, which
// (unlike a load through a double pointer) asks no eight-byte alignment of the address.
VOICE_AVX2 inline __m128d load_float_pair(const float* p) {
    return _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// table[at[l]] and table[at[l] + 1] of eight lanes l: one 8-byte load per lane, the pairs
// then parted into two vectors.
VOICE_AVX2 inline void table_pairs(const float* table, const int32_t* at, __m256& t0, __m256& t1) {
    auto pair = [table](int32_t i) { return reinterpret_cast<const double*>(table + i); };
    const __m128d a = _mm_loadh_pd(load_float_pair(table + at[0]), pair(at[1]));
    const __m128d b = _mm_loadh_pd(load_float_pair(table + at[2]), pair(at[3]));
    const __m128d c = _mm_loadh_pd(load_float_pair(table + at[4]), pair(at[5]));
    const __m128d d = _mm_loadh_pd(load_float_pair(table + at[6]), pair(at[7]));
    const __m256 x = _mm256_castpd_ps(_mm256_set_m128d(c, a)), y = _mm256_castpd_ps(_mm256_set_m128d(d, b));
    t0 = _mm256_shuffle_ps(x, y, 0x88);
    t1 = _mm256_shuffle_ps(x, y, 0xDD);
}

// The lanes' sums over one block of up to eight taps of one channel: row l is lane l's run of
// eight samples from `first` on, turned so that vector t holds tap first + t of every lane.
VOICE_AVX2 inline void block_sums(const float* channel, const int32_t* pushed, int first, int n, const float* taps,
                                  __m256& sum, __m256* weights) {
    __m256 rows[kLanes];
#pragma GCC unroll 8
    for (int l = 0; l < kLanes; ++l) rows[l] = _mm256_loadu_ps(channel + pushed[l] + first);
    transpose8(rows);
#pragma GCC unroll 8
    for (int t = 0; t < n; ++t) {
        const __m256 tap = _mm256_load_ps(taps + kApuFrameSamples * t);
        sum = _mm256_add_ps(sum, _mm256_mul_ps(tap, rows[t]));
        if (weights) *weights = _mm256_add_ps(*weights, tap);
    }
}

// The sums of `count` (1 or 2) groups of eight frames from `grp` on, each group with at most
// one push per frame (rates up to 1:1): its eight windows start within eight entries of each
// other, so each tap's samples come from one run of the history, put in lane order by one
// permutation. Two groups run side by side, each lane's sums still over the taps in order.
template <int Count>
VOICE_AVX2 inline void narrow_sums_of(const ApuSincWindows& w, const int32_t* pushed, const float* taps, int k0,
                                      int taps_used, int grp, __m256 (*sums)[3]) {
    __m256i lane[Count];
    int32_t start[Count];
    for (int c = 0; c < Count; ++c) {
        const int j0 = kLanes * (grp + c);
        start[c] = pushed[j0];
        lane[c] = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pushed + j0)), _mm256_set1_epi32(start[c]));
        sums[c][0] = sums[c][1] = sums[c][2] = _mm256_setzero_ps();
    }
    for (int t = 0; t < taps_used; ++t) {
#pragma GCC unroll 2
        for (int c = 0; c < Count; ++c) {
            const __m256 tap = _mm256_load_ps(taps + kApuFrameSamples * t + kLanes * (grp + c));
            const float* at = w.channel[0] + start[c] + k0 + t;
            sums[c][0] = _mm256_add_ps(sums[c][0], _mm256_mul_ps(tap, _mm256_permutevar8x32_ps(_mm256_loadu_ps(at), lane[c])));
            at = w.channel[1] + start[c] + k0 + t;
            sums[c][1] = _mm256_add_ps(sums[c][1], _mm256_mul_ps(tap, _mm256_permutevar8x32_ps(_mm256_loadu_ps(at), lane[c])));
            sums[c][2] = _mm256_add_ps(sums[c][2], tap);
        }
    }
}

VOICE_AVX2 inline void narrow_sums(const ApuSincWindows& w, const int32_t* pushed, const float* taps, int k0,
                                   int taps_used, int grp, int count, __m256 (*sums)[3]) {
    if (count == 2)
        narrow_sums_of<2>(w, pushed, taps, k0, taps_used, grp, sums);
    else
        narrow_sums_of<1>(w, pushed, taps, k0, taps_used, grp, sums);
}

// Lanes are output frames. The taps of eight frames are computed tap by tap; each frame's
// window is a run of the history, read eight taps at a time and turned so that the lanes sum
// their windows in tap order.
VOICE_AVX2 void apu_sinc_taps_vector(const ApuSincWindows& w, float g, int k0, int k1, const float* table,
                                     float (*out)[2]) {
    if (w.count <= 0) return;
    alignas(32) float pos[kApuFrameSamples];
    int32_t pushed[kApuFrameSamples];
    // Lanes past the last frame repeat it and are not stored.
    for (int j = 0; j < kApuFrameSamples; ++j) {
        const int from = j < w.count ? j : w.count - 1;
        pos[j] = w.pos[from];
        pushed[j] = w.pushed[from];
    }
    const int groups = (w.count + kLanes - 1) / kLanes;
    const int taps_used = k1 - k0 + 1;
    // Tap k - k0 of frame j: its table position u, the whole index, then the tap itself.
    alignas(32) float u[kApuSincRing][kApuFrameSamples];
    alignas(32) int32_t index[kApuSincRing][kApuFrameSamples];
    alignas(32) float taps[kApuSincRing][kApuFrameSamples];
    const __m256 gv = _mm256_set1_ps(g), per_unit = _mm256_set1_ps(kTablePerUnit);
    const __m256i last = _mm256_set1_epi32(kTableUsed);
    // A voice at a whole-number rate keeps its position: its taps are the same for every frame.
    bool one_position = true;
    for (int j = 1; j < w.count; ++j) one_position &= pos[j] == pos[0];
    const int tap_groups = one_position ? 1 : groups;
    for (int grp = 0; grp < tap_groups; ++grp) {
        const __m256 p = _mm256_load_ps(pos + kLanes * grp);
        for (int t = 0; t < taps_used; ++t) {
            const __m256 d = _mm256_sub_ps(_mm256_set1_ps(static_cast<float>(k0 + t - kCentre)), p);
            const __m256 uv = _mm256_mul_ps(abs_ps(_mm256_mul_ps(d, gv)), per_unit);
            _mm256_store_ps(u[t] + kLanes * grp, uv);
            _mm256_store_si256(reinterpret_cast<__m256i*>(index[t] + kLanes * grp),
                               _mm256_min_epi32(_mm256_cvttps_epi32(uv), last));
        }
    }
    for (int t = 0; t < taps_used; ++t)
        for (int grp = 0; grp < tap_groups; ++grp) {
            const int j0 = kLanes * grp;
            __m256 t0, t1;
            table_pairs(table, index[t] + j0, t0, t1);
            const __m256 i = _mm256_cvtepi32_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(index[t] + j0)));
            const __m256 fraction = _mm256_sub_ps(_mm256_load_ps(u[t] + j0), i);
            _mm256_store_ps(taps[t] + j0, _mm256_add_ps(t0, _mm256_mul_ps(_mm256_sub_ps(t1, t0), fraction)));
        }
    if (one_position)
        for (int t = 0; t < taps_used; ++t) {
            const __m256 tap = _mm256_load_ps(taps[t]);
            for (int grp = 1; grp < groups; ++grp) _mm256_store_ps(taps[t] + kLanes * grp, tap);
        }
    // The sums of each group: left, right and the weights.
    __m256 sums[kGroups][3];
    auto narrow = [&](int grp) { return pushed[kLanes * grp + kLanes - 1] - pushed[kLanes * grp] < kLanes; };
    for (int grp = 0; grp < groups;) {
        if (narrow(grp) && grp + 1 < groups && narrow(grp + 1)) {
            narrow_sums(w, pushed, taps[0], k0, taps_used, grp, 2, sums + grp);
            grp += 2;
        } else if (narrow(grp)) {
            narrow_sums(w, pushed, taps[0], k0, taps_used, grp, 1, sums + grp);
            grp += 1;
        } else {
            const int j0 = kLanes * grp;
            sums[grp][0] = sums[grp][1] = sums[grp][2] = _mm256_setzero_ps();
            for (int first = 0; first < taps_used; first += kLanes) {
                const int n = taps_used - first < kLanes ? taps_used - first : kLanes;
                block_sums(w.channel[0], pushed + j0, k0 + first, n, taps[first] + j0, sums[grp][0], &sums[grp][2]);
                block_sums(w.channel[1], pushed + j0, k0 + first, n, taps[first] + j0, sums[grp][1], nullptr);
            }
            grp += 1;
        }
    }
    const __m256 floor_weight = _mm256_set1_ps(1e-6f);
    for (int grp = 0; grp < groups; ++grp) {
        const int j0 = kLanes * grp;
        const __m256 weights = sums[grp][2];
        const __m256 normalise = _mm256_cmp_ps(weights, floor_weight, _CMP_GT_OQ);
        const __m256 left = _mm256_blendv_ps(sums[grp][0], _mm256_div_ps(sums[grp][0], weights), normalise);
        const __m256 right = _mm256_blendv_ps(sums[grp][1], _mm256_div_ps(sums[grp][1], weights), normalise);
        alignas(32) float pairs[kLanes][2];
        store_pairs(pairs, left, right);
        const int n = w.count - j0 < kLanes ? w.count - j0 : kLanes;
        std::memcpy(out[j0], pairs, sizeof(float) * 2 * static_cast<size_t>(n));
    }
}

// One tap of an ear over eight frames: the sample `x` (or, where the delay has a fraction f,
// f x older + (1 - f) x x) times the tap, added to the sum.
VOICE_AVX2 inline __m256 ear_tap(__m256 sum, const float* tap, __m256 f, __m256 one_minus_f, __m256 between, __m256 x,
                                 __m256 older) {
    const __m256 lerp = _mm256_add_ps(_mm256_mul_ps(f, older), _mm256_mul_ps(one_minus_f, x));
    return _mm256_add_ps(sum, _mm256_mul_ps(_mm256_load_ps(tap), _mm256_blendv_ps(x, lerp, between)));
}

// The glide of the taps runs tap-wise over the frames (eight taps a lane each) and is kept for
// every frame; the ears' sums then run frame-wise (eight frames a lane) over linear copies of
// the delay lines, in which frame j's sample t frames ago is line[72 + j - t].
VOICE_AVX2 void apu_hrtf_filter_vector(ApuHrtfState* h, const float in[][2], float out[][2]) {
    constexpr int kOld = kHrtfLine - 1;
    constexpr int kTapsPadded = 32;
    // One slot before each line: a whole delay of 42 frames reads one sample past its oldest
    // for the interpolation it then does not use.
    alignas(32) float line_store[2][1 + kOld + kApuFrameSamples];
    float* line[2] = {line_store[0] + 1, line_store[1] + 1};
    line_store[0][0] = line_store[1][0] = 0;
    float* lines[2] = {h->left_line, h->right_line};
    // The 72 samples before this frame, oldest first, are the ring from one past the write
    // index on; the frame's 32 then go into the ring from the write index on.
    const int w0 = h->write_index;
    for (int e = 0; e < 2; ++e) {
        const int older = kHrtfLine - 1 - w0;  // entries w0 + 1 .. 72
        std::memcpy(line[e], lines[e] + w0 + 1, sizeof(float) * static_cast<size_t>(older));
        std::memcpy(line[e] + older, lines[e], sizeof(float) * static_cast<size_t>(w0));
        for (int j = 0; j < kApuFrameSamples; ++j) line[e][kOld + j] = in[j][e];
        const int tail = std::min(kApuFrameSamples, kHrtfLine - w0);
        std::memcpy(lines[e] + w0, line[e] + kOld, sizeof(float) * static_cast<size_t>(tail));
        std::memcpy(lines[e], line[e] + kOld + tail, sizeof(float) * static_cast<size_t>(kApuFrameSamples - tail));
    }
    h->write_index = (w0 + kApuFrameSamples) % kHrtfLine;

    // taps[e][k][j]: tap k of ear e after frame j's glide.
    alignas(32) float taps[2][kTapsPadded][kApuFrameSamples];
    float* cur[2] = {h->left_cur, h->right_cur};
    const float* tgt[2] = {h->left_tgt, h->right_tgt};
    const __m256 rate = _mm256_set1_ps(0.01f);
    // The delay's glide, a chain of its own, runs beside the left ear's taps.
    float delay[kApuFrameSamples];
    float cur_delay = h->cur_delay;
    const float tgt_delay = h->tgt_delay;
    for (int e = 0; e < 2; ++e) {
        alignas(32) float c[kTapsPadded] = {}, t[kTapsPadded] = {};
        std::memcpy(c, cur[e], sizeof(float) * kHrtfTaps);
        std::memcpy(t, tgt[e], sizeof(float) * kHrtfTaps);
        // The four quarters of the taps glide side by side (each tap's glide is a chain from
        // frame to frame); eight frames of each quarter are then turned into taps by frame.
        __m256 cv[4], tv[4];
        // A glide that has come to rest (a step leaves every tap's bits as they are) leaves
        // the taps there for the whole frame.
        bool still = true;
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) {
            cv[q] = _mm256_load_ps(c + kLanes * q);
            tv[q] = _mm256_load_ps(t + kLanes * q);
            const __m256 next = _mm256_add_ps(cv[q], _mm256_mul_ps(_mm256_sub_ps(tv[q], cv[q]), rate));
            still &= _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_castps_si256(next), _mm256_castps_si256(cv[q]))) == -1;
        }
        if (still) {
            for (int k = 0; k < kHrtfTaps; ++k) {
                const __m256 tap = _mm256_set1_ps(c[k]);
                for (int grp = 0; grp < kGroups; ++grp) _mm256_store_ps(taps[e][k] + kLanes * grp, tap);
            }
            if (e == 0)
                for (int j = 0; j < kApuFrameSamples; ++j) delay[j] = cur_delay += (tgt_delay - cur_delay) * 0.01f;
            continue;
        }
        for (int grp = 0; grp < kGroups; ++grp) {
            alignas(32) float rows[4][kLanes][kLanes];
#pragma GCC unroll 8
            for (int l = 0; l < kLanes; ++l) {
#pragma GCC unroll 4
                for (int q = 0; q < 4; ++q) {
                    cv[q] = _mm256_add_ps(cv[q], _mm256_mul_ps(_mm256_sub_ps(tv[q], cv[q]), rate));
                    _mm256_store_ps(rows[q][l], cv[q]);
                }
                if (e == 0) delay[kLanes * grp + l] = cur_delay += (tgt_delay - cur_delay) * 0.01f;
            }
            for (int q = 0; q < 4; ++q) {
                __m256 r[kLanes];
#pragma GCC unroll 8
                for (int l = 0; l < kLanes; ++l) r[l] = _mm256_load_ps(rows[q][l]);
                transpose8(r);
#pragma GCC unroll 8
                for (int l = 0; l < kLanes; ++l) _mm256_store_ps(taps[e][kLanes * q + l] + kLanes * grp, r[l]);
            }
        }
#pragma GCC unroll 4
        for (int q = 0; q < 4; ++q) _mm256_store_ps(c + kLanes * q, cv[q]);
        std::memcpy(cur[e], c, sizeof(float) * kHrtfTaps);
    }

    // Each frame's delays: whole frames and the fraction, per ear.
    alignas(32) float frac[2][kApuFrameSamples];
    alignas(32) int32_t base[2][kApuFrameSamples];
    h->cur_delay = cur_delay;
    for (int j = 0; j < kApuFrameSamples; ++j) {
        const float d[2] = {std::max(0.0f, delay[j]), std::max(0.0f, -delay[j])};
        for (int e = 0; e < 2; ++e) {
            const int whole = static_cast<int>(d[e]);
            frac[e][j] = d[e] - static_cast<float>(whole);
            base[e][j] = kOld + j - whole;
        }
    }

    alignas(32) float sums[2][kApuFrameSamples];
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    for (int e = 0; e < 2; ++e) {
        // Per group of eight frames: the fractions, and whether it reads its samples as one run
        // (the whole delay changes seldom, so eight frames mostly share it).
        __m256 f[kGroups], g[kGroups], between[kGroups];
        bool one_delay[kGroups];
        int fractions = 0;
        for (int grp = 0; grp < kGroups; ++grp) {
            const int j0 = kLanes * grp;
            f[grp] = _mm256_load_ps(frac[e] + j0);
            g[grp] = _mm256_sub_ps(one, f[grp]);
            between[grp] = _mm256_cmp_ps(f[grp], zero, _CMP_GT_OQ);
            fractions |= _mm256_movemask_ps(between[grp]);
            one_delay[grp] = true;
            for (int l = 1; l < kLanes; ++l) one_delay[grp] &= base[e][j0 + l] == base[e][j0] + l;
        }
        if (one_delay[0] && one_delay[1] && one_delay[2] && one_delay[3] && fractions == 0) {
            // Whole delays only (an ear on the near side has none): the taps over the runs,
            // the four groups' sums side by side.
            __m256 sum[kGroups] = {zero, zero, zero, zero};
            for (int k = 0; k < kHrtfTaps; ++k)
#pragma GCC unroll 4
                for (int grp = 0; grp < kGroups; ++grp)
                    sum[grp] = _mm256_add_ps(sum[grp], _mm256_mul_ps(_mm256_load_ps(taps[e][k] + kLanes * grp),
                                                                     _mm256_loadu_ps(line[e] + base[e][kLanes * grp] - k)));
            for (int grp = 0; grp < kGroups; ++grp) _mm256_store_ps(sums[e] + kLanes * grp, sum[grp]);
            continue;
        }
        if (one_delay[0] && one_delay[1] && one_delay[2] && one_delay[3]) {
            __m256 sum[kGroups] = {zero, zero, zero, zero};
            for (int k = 0; k < kHrtfTaps; ++k)
#pragma GCC unroll 4
                for (int grp = 0; grp < kGroups; ++grp) {
                    const float* at0 = line[e] + base[e][kLanes * grp];
                    sum[grp] = ear_tap(sum[grp], taps[e][k] + kLanes * grp, f[grp], g[grp], between[grp],
                                       _mm256_loadu_ps(at0 - k), _mm256_loadu_ps(at0 - k - 1));
                }
            for (int grp = 0; grp < kGroups; ++grp) _mm256_store_ps(sums[e] + kLanes * grp, sum[grp]);
            continue;
        }
        for (int grp = 0; grp < kGroups; ++grp) {
            const int j0 = kLanes * grp;
            __m256 sum = zero;
            if (one_delay[grp]) {
                const float* at0 = line[e] + base[e][j0];
                for (int k = 0; k < kHrtfTaps; ++k)
                    sum = ear_tap(sum, taps[e][k] + j0, f[grp], g[grp], between[grp], _mm256_loadu_ps(at0 - k),
                                  _mm256_loadu_ps(at0 - k - 1));
            } else {
                const __m256i at = _mm256_load_si256(reinterpret_cast<const __m256i*>(base[e] + j0));
                for (int k = 0; k < kHrtfTaps; ++k)
                    sum = ear_tap(sum, taps[e][k] + j0, f[grp], g[grp], between[grp], _mm256_i32gather_ps(line[e] - k, at, 4),
                                  _mm256_i32gather_ps(line[e] - k - 1, at, 4));
            }
            _mm256_store_ps(sums[e] + j0, sum);
        }
    }
    for (int grp = 0; grp < kGroups; ++grp)
        store_pairs(out + kLanes * grp, _mm256_load_ps(sums[0] + kLanes * grp), _mm256_load_ps(sums[1] + kLanes * grp));
}

VOICE_AVX2 void apu_mix_ramp_vector(float* bin, const float* x, float start, float step) {
    const __m256 s = _mm256_set1_ps(start), st = _mm256_set1_ps(step);
    for (int j0 = 0; j0 < kApuFrameSamples; j0 += kLanes) {
        const __m256 n = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_setr_epi32(1, 2, 3, 4, 5, 6, 7, 8), _mm256_set1_epi32(j0)));
        const __m256 gain = _mm256_add_ps(s, _mm256_mul_ps(n, st));
        _mm256_storeu_ps(bin + j0, _mm256_add_ps(_mm256_loadu_ps(bin + j0), _mm256_mul_ps(gain, _mm256_loadu_ps(x + j0))));
    }
}

// Lanes 0 and 1 are the two channels.
VOICE_AVX2 void apu_filter_pair_vector(ApuFilterState filter[2], float (*x)[2]) {
    auto pair = [filter](float ApuFilterState::*field) { return _mm_setr_ps(filter[0].*field, filter[1].*field, 0, 0); };
    const __m128 cutoff = pair(&ApuFilterState::cutoff), resonance = pair(&ApuFilterState::resonance),
                 gain = pair(&ApuFilterState::gain);
    __m128 high = pair(&ApuFilterState::high), band = pair(&ApuFilterState::band), low = pair(&ApuFilterState::low);
    const __m128 thousandth = _mm_set1_ps(0.001f), lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
    for (int j = 0; j < kApuFrameSamples; ++j) {
        const __m128 in = _mm_castpd_ps(load_float_pair(x[j]));
        const __m128 b = _mm_sub_ps(band, _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(band, band), band), thousandth));
        high = _mm_sub_ps(_mm_sub_ps(_mm_mul_ps(gain, in), low), _mm_mul_ps(b, resonance));
        band = _mm_add_ps(_mm_mul_ps(cutoff, high), b);
        low = _mm_add_ps(_mm_mul_ps(band, cutoff), low);
        // std::clamp: below -1 gives -1, above 1 gives 1, anything else (NaN too) itself.
        const __m128 clamped = _mm_blendv_ps(_mm_blendv_ps(low, hi, _mm_cmplt_ps(hi, low)), lo, _mm_cmplt_ps(low, lo));
        _mm_store_sd(reinterpret_cast<double*>(x[j]), _mm_castps_pd(clamped));
    }
    alignas(16) float h[4], b[4], l[4], sum[4], diff[4];
    _mm_store_ps(h, high);
    _mm_store_ps(b, band);
    _mm_store_ps(l, low);
    _mm_store_ps(sum, _mm_add_ps(low, high));
    _mm_store_ps(diff, _mm_sub_ps(low, high));
    for (int c = 0; c < 2; ++c) {
        filter[c].high = h[c];
        filter[c].band = b[c];
        filter[c].low = l[c];
        filter[c].low_plus_high = sum[c];
        filter[c].low_minus_high = diff[c];
    }
}
