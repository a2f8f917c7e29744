#include "host/devices/apu_hrtf.h"

#include <algorithm>
#include <cmath>

namespace {

void load_ear(float* target, const float* taps) {
    float sum = 0;
    for (int k = 0; k < kHrtfTaps; ++k) sum += std::fabs(taps[k]);
    for (int k = 0; k < kHrtfTaps; ++k) target[k] = sum != 0.0f && sum != 1.0f ? taps[k] / sum : taps[k];
}

// One ear's output: the taps over the delay line, `d` frames late with linear interpolation
// between whole frames. Entry i of the line holds the sample written (write_index - i) mod 73
// frames ago; the walk goes back in time one entry per tap.
float ear_output(const float* line, const float* taps, int write_index, float d) {
    const int whole = static_cast<int>(d);
    const float f = d - static_cast<float>(whole);
    int i = write_index - whole;
    if (i < 0) i += kHrtfLine;
    float sum = 0;
    if (f > 0.0f) {
        for (int k = 0; k < kHrtfTaps; ++k) {
            const int older = i == 0 ? kHrtfLine - 1 : i - 1;
            sum += taps[k] * (f * line[older] + (1.0f - f) * line[i]);
            i = older;
        }
    } else {
        for (int k = 0; k < kHrtfTaps; ++k) {
            sum += taps[k] * line[i];
            i = i == 0 ? kHrtfLine - 1 : i - 1;
        }
    }
    return sum;
}

}  // namespace

void apu_hrtf_load(ApuHrtfState* h, const ApuHrtfEntry& entry, float delay) {
    h->tgt_delay = std::clamp(delay, -kHrtfMaxDelay, kHrtfMaxDelay);
    load_ear(h->left_tgt, entry.left);
    load_ear(h->right_tgt, entry.right);
}

void apu_hrtf_filter(ApuHrtfState* h, const float in[][2], float out[][2]) {
    for (int j = 0; j < 32; ++j) {
        for (int k = 0; k < kHrtfTaps; ++k) {
            h->left_cur[k] += (h->left_tgt[k] - h->left_cur[k]) * 0.01f;
            h->right_cur[k] += (h->right_tgt[k] - h->right_cur[k]) * 0.01f;
        }
        h->cur_delay += (h->tgt_delay - h->cur_delay) * 0.01f;
        const float l = in[j][0], r = in[j][1];
        h->left_line[h->write_index] = l;
        h->right_line[h->write_index] = r;
        out[j][0] = ear_output(h->left_line, h->left_cur, h->write_index, std::max(0.0f, h->cur_delay));
        out[j][1] = ear_output(h->right_line, h->right_cur, h->write_index, std::max(0.0f, -h->cur_delay));
        h->write_index = (h->write_index + 1) % kHrtfLine;
    }
}
