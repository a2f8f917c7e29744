// The animation player: an animation's key frames are stored in the order a forward-playing
// skeleton consumes them, so a forward step takes frames from a cursor, a backward step follows
// each frame's link to the previous frame of its node, and each node's current frame is
// interpolated between the two frames around the time. The animation loops, with a callback at
// each wrap and one at a chosen time.
#include <cmath>
#include <cstdint>

#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/skeleton/eng_skeleton.h"

namespace guest {
void skeleton_steps::copy_bytes(Routine& rt, GuestVa dst, GuestVa src, uint32_t bytes) {
    push32(bytes);
    push32(src);
    push32(dst);
    rt.call(gva::CrtMemcpy, kHostCaller);
    pop_args(12);
}

namespace {
using namespace skeleton_steps;
constexpr uint32_t kStdSize = 36;

float f(GuestVa va) { return static_cast<float>(loadf32(va)); }
float current_time(GuestVa s) { return f(s + kCurrentTime); }
float duration(GuestVa s) { return f(load32(s + kAnimation) + kAnimDuration); }

// The three key arrays of a skeleton, each nodeCount frames of keyFrameSize bytes.
struct KeyArrays {
    GuestVa current, from, to;
};
KeyArrays key_arrays(GuestVa s) {
    const uint32_t span = load32(s + kNodeCount) * load32(s + kKeyFrameSize);
    return {s + kCurrentKeys, s + kCurrentKeys + span, s + kCurrentKeys + 2 * span};
}

// One key frame: nine words in line for the standard step, else the run-time's copy.
void copy_key(Routine& rt, GuestVa dst, GuestVa src, uint32_t size, bool standard) {
    if (!standard) return copy_bytes(rt, dst, src, size);
    for (uint32_t w = 0; w < kStdSize; w += 4) store32(dst + w, load32(src + w));
}

// callback(skeleton, data); a callback that answers 0 is removed.
void run_callback(Routine& rt, GuestVa s, GuestVa field, GuestVa data_field) {
    const GuestVa callback = load32(s + field);
    if (callback == 0) return;
    push32(load32(s + data_field));
    push32(s);
    rt.call_indirect(callback, kHostCaller);
    pop_args(8);
    if (cpu.eax == 0) store32(s + field, 0);
}
void run_callbacks(Routine& rt, GuestVa s, bool crossed, bool wrapped) {
    if (crossed) run_callback(rt, s, kTimeCallback, kTimeCallbackData);
    if (wrapped) run_callback(rt, s, kLoopCallback, kLoopCallbackData);
}

// interpolateKeys(current, from, to, currentTime) for node i unless its current frame carries
// the current time already. `size` is the step between the nodes' frames.
void interpolate_node(Routine& rt, GuestVa s, const KeyArrays& k, uint32_t i, uint32_t size) {
    const float now = current_time(s);
    if (f(k.current + size * i + kKeyTime) == now) return;
    push32(f32_bits(now));
    push32(k.to + size * i);
    push32(k.from + size * i);
    push32(k.current + size * i);
    rt.call_indirect(load32(s + kInterpolateKeys), kHostCaller);
    pop_args(16);
}

// t - d·k for the k that brings t to at most d (t > d > 0), as repeated subtraction in single
// precision gives it; where a subtraction would no longer change t, the exact remainder.
float wrap_down(float t, float d, float callback_time, bool& crossed) {
    while (t > d) {
        const float next = t - d;
        if (next == t) {  // the loop would stand still here
            crossed = crossed || t >= callback_time;
            t = std::fmod(t, d);
        } else {
            t = next;
        }
        crossed = crossed || t >= callback_time;
    }
    return t;
}
// t + d·k for the k that brings t to 0 or above (t < 0 < d), likewise.
float wrap_up(float t, float d) {
    while (t < 0.0f) {
        const float next = t + d;
        if (next != t) {
            t = next;
        } else {
            const float r = std::fmod(t, d);
            t = r < 0.0f ? r + d : 0.0f;
        }
    }
    return t;
}

// Forward play; the standard variant steps 36 bytes per node and copies frames in line, while
// the arrays still start where keyFrameSize puts them.
uint32_t add_time(Routine& rt, GuestVa s, float delta, bool standard) {
    if (!(delta > 0.0f) || !(duration(s) > 0.0f)) return 1;
    const GuestVa animation = load32(s + kAnimation);
    const float callback_time = f(s + kTimeCallbackTime);
    float now = current_time(s);
    bool crossed = now < callback_time && static_cast<float>(now + delta) >= callback_time;
    bool wrapped = false;
    now = now + delta;
    storef32(s + kCurrentTime, now);
    if (now > duration(s)) {
        now = wrap_down(now, duration(s), callback_time, crossed);
        wrapped = true;
        EngSkeletonSetAnimation(rt, s, animation);
        storef32(s + kCurrentTime, now);
    }
    if (load32(s + kNextKeyFrame) == 0) {  // the position was lost: replay from 0
        EngSkeletonSetAnimation(rt, s, animation);
        EngSkeletonSetTime(rt, s, now);
    }

    const uint32_t n = load32(s + kNodeCount), key_size = load32(s + kKeyFrameSize);
    const uint32_t size = standard ? kStdSize : key_size;
    const KeyArrays k = key_arrays(s);
    const GuestVa end = load32(animation + kAnimKeyFrames) + load32(animation + kAnimKeyFrameCount) * key_size;
    // Take the frames whose predecessors now lie strictly before the current time, the earliest
    // (then the lowest node) first, never past the end of the animation's array.
    for (;;) {
        float earliest = current_time(s);
        int32_t chosen = -1;
        for (uint32_t i = 0; i < n; ++i) {
            const float t = f(k.to + size * i + kKeyTime);
            if (t < earliest) {
                earliest = t;
                chosen = static_cast<int32_t>(i);
            }
        }
        const GuestVa next = load32(s + kNextKeyFrame);
        if (chosen < 0 || next + key_size > end) break;
        copy_key(rt, k.from + size * chosen, k.to + size * chosen, key_size, standard);
        copy_key(rt, k.to + size * chosen, next, key_size, standard);
        store32(s + kNextKeyFrame, next + size);
    }
    for (uint32_t i = 0; i < n; ++i) interpolate_node(rt, s, k, i, size);
    run_callbacks(rt, s, crossed, wrapped);
    return 1;
}

// A link of a from-frame that leads to an earlier frame inside the animation's array.
bool earlier_frame(GuestVa animation, GuestVa from, uint32_t key_size) {
    const GuestVa frames = load32(animation + kAnimKeyFrames), prev = load32(from + kKeyPrevFrame);
    const uint32_t count = load32(animation + kAnimKeyFrameCount);
    return prev >= frames && (prev - frames) % key_size == 0 && (prev - frames) / key_size < count &&
           f(prev + kKeyTime) < f(from + kKeyTime);
}
}  // namespace

uint32_t EngSkeletonSetAnimation(Routine& rt, GuestVa s, GuestVa animation) {
    const uint32_t n = load32(s + kNodeCount);
    const GuestVa scheme = load32(animation + kAnimScheme);
    const int32_t key_size = static_cast<int32_t>(load32(scheme + kSchemeKeyFrameSize));
    if (static_cast<int32_t>(load32(animation + kAnimKeyFrameCount)) < static_cast<int32_t>(2 * n) ||
        key_size > static_cast<int32_t>(load32(s + kKeyStride)))
        return 0;
    store32(s + kAnimation, animation);
    storef32(s + kCurrentTime, 0.0);
    store32(s + kKeyFrameSize, key_size);
    for (uint32_t w = 0; w < 16; w += 4) store32(s + kKeyToMatrix + w, load32(scheme + kSchemeKeyToMatrix + w));
    const KeyArrays k = key_arrays(s);
    const GuestVa frames = load32(animation + kAnimKeyFrames);
    const uint32_t span = n * key_size;
    copy_bytes(rt, k.current, frames, span);
    copy_bytes(rt, k.from, frames, span);
    copy_bytes(rt, k.to, frames + span, span);
    store32(s + kNextKeyFrame, frames + 2 * span);
    return 1;
}

uint32_t EngSkeletonAddTime(Routine& rt, GuestVa s, float delta) { return add_time(rt, s, delta, false); }
uint32_t EngSkeletonAddTimeStd(Routine& rt, GuestVa s, float delta) { return add_time(rt, s, delta, true); }

uint32_t EngSkeletonSubTime(Routine& rt, GuestVa s, float delta) {
    if (!(duration(s) > 0.0f)) return 1;
    const GuestVa animation = load32(s + kAnimation);
    const float callback_time = f(s + kTimeCallbackTime);
    float now = current_time(s);
    bool crossed = now > callback_time && static_cast<float>(now - delta) <= callback_time;
    bool wrapped = false;
    now = now - delta;
    storef32(s + kCurrentTime, now);
    if (now < 0.0f) {
        now = wrap_up(now, duration(s));
        storef32(s + kCurrentTime, now);
        EngSkeletonSetAnimation(rt, s, animation);
        EngSkeletonAddTime(rt, s, now);
        crossed = crossed || current_time(s) < callback_time;
        wrapped = true;
    }
    const uint32_t n = load32(s + kNodeCount), key_size = load32(s + kKeyFrameSize);
    const KeyArrays k = key_arrays(s);
    for (uint32_t i = 0; i < n; ++i) {
        const GuestVa from = k.from + key_size * i, to = k.to + key_size * i;
        while (current_time(s) < f(from + kKeyTime) && earlier_frame(animation, from, key_size)) {
            copy_bytes(rt, to, from, key_size);
            copy_bytes(rt, from, load32(from + kKeyPrevFrame), key_size);
        }
        interpolate_node(rt, s, k, i, key_size);
    }
    store32(s + kNextKeyFrame, 0);
    run_callbacks(rt, s, crossed, wrapped);
    return 1;
}

uint32_t EngSkeletonSetTime(Routine& rt, GuestVa s, float time) {
    if (!(duration(s) > 0.0f)) return 1;
    const float delta = time - current_time(s);
    if (delta < 0.0f) {
        EngSkeletonSubTime(rt, s, -delta);
    } else if (load32(s + kNextKeyFrame) != 0) {
        EngSkeletonAddTime(rt, s, delta);
    } else {
        EngSkeletonSetAnimation(rt, s, load32(s + kAnimation));
        EngSkeletonAddTime(rt, s, time);
    }
    return 1;
}

GuestVa EngSkeletonSetTimeCallback(GuestVa s, GuestVa callback, float time, uint32_t data) {
    store32(s + kTimeCallback, callback);
    storef32(s + kTimeCallbackTime, time);
    store32(s + kTimeCallbackData, data);
    return s;
}

GuestVa EngSkeletonSetLoopCallback(GuestVa s, GuestVa callback, uint32_t data) {
    store32(s + kLoopCallback, callback);
    store32(s + kLoopCallbackData, data);
    return s;
}
}  // namespace guest
