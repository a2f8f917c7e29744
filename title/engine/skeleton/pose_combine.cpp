// Pose combination: the current key frames of two skeletons mixed or layered into a third,
// node by node, through the output skeleton's scheme callbacks. A sub-skeleton's index i stands
// for its parent's node startNode + i; nodes outside a partial range take the other input's keys.
#include <algorithm>
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/skeleton/eng_skeleton.h"

namespace guest {
namespace {
using namespace skeleton_steps;

int32_t count_of(GuestVa s) { return static_cast<int32_t>(load32(s + kNodeCount)); }
int32_t start_of(GuestVa s) { return static_cast<int32_t>(load32(s + kStartNode)); }
bool is_sub(GuestVa s) { return (load32(s + kFlags) & kFlagSub) != 0; }

// out.blendKeys(out key, a key, b key, alpha) / out.addKeys(out key, a key, b key).
void call_scheme(Routine& rt, GuestVa out, GuestVa slot, GuestVa ko, GuestVa ka, GuestVa kb, const float* alpha) {
    if (alpha) push32(f32_bits(*alpha));
    push32(kb);
    push32(ka);
    push32(ko);
    rt.call_indirect(load32(out + slot), kHostCaller);
    pop_args(alpha ? 16 : 12);
}
void blend(Routine& rt, GuestVa out, GuestVa ko, GuestVa ka, GuestVa kb, float alpha) {
    call_scheme(rt, out, kBlendKeys, ko, ka, kb, &alpha);
}
void add(Routine& rt, GuestVa out, GuestVa ko, GuestVa ka, GuestVa kb) {
    call_scheme(rt, out, kAddKeys, ko, ka, kb, nullptr);
}

// src's keys first..last-1 over out's, in out's key size; nothing for an empty range.
void copy_range(Routine& rt, GuestVa out, GuestVa src, int32_t first, int32_t last) {
    if (last <= first) return;
    const uint32_t size = load32(out + kKeyFrameSize);
    copy_bytes(rt, current_key(out, first), current_key(src, first), (last - first) * size);
}

// Out full: the partial input `part` blended over its range, `whole` copied around it.
void blend_around(Routine& rt, GuestVa out, GuestVa whole, GuestVa part, bool part_is_a, float alpha) {
    const int32_t start = start_of(part), end = start + count_of(part);
    copy_range(rt, out, whole, 0, start);
    for (int32_t p = start; p < end; ++p) {
        const GuestVa kp = current_key(part, p - start), kw = current_key(whole, p);
        blend(rt, out, current_key(out, p), part_is_a ? kp : kw, part_is_a ? kw : kp, alpha);
    }
    copy_range(rt, out, whole, end, count_of(out));
}
}  // namespace

uint32_t EngSkeletonBlend(Routine& rt, GuestVa out, GuestVa a, GuestVa b, float alpha) {
    for (int32_t i = 0; i < count_of(out); ++i)
        blend(rt, out, current_key(out, i), current_key(a, i), current_key(b, i), alpha);
    return 1;
}

uint32_t EngSkeletonAdd(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
    for (int32_t i = 0; i < count_of(out); ++i) add(rt, out, current_key(out, i), current_key(a, i), current_key(b, i));
    return 1;
}

uint32_t EngSkeletonBlendSub(Routine& rt, GuestVa out, GuestVa a, GuestVa b, float alpha) {
    if (is_sub(out)) {
        const int32_t start = start_of(out);
        for (int32_t p = start; p < start + count_of(out); ++p)
            blend(rt, out, current_key(out, p - start), current_key(a, p - start_of(a)),
                  current_key(b, p - start_of(b)), alpha);
    } else if (is_sub(a)) {
        blend_around(rt, out, b, a, true, alpha);
    } else {
        blend_around(rt, out, a, b, false, alpha);
    }
    return 1;
}

// b layered on a. A full out is addressed by parent index and covers b's range only (never past
// out's own nodes); a sub-skeleton out has b's range.
uint32_t EngSkeletonAddSub(Routine& rt, GuestVa out, GuestVa a, GuestVa b) {
    const int32_t offset = is_sub(out) ? 0 : start_of(b);
    const int32_t count = is_sub(out) ? count_of(out) : std::min(count_of(b), count_of(out) - offset);
    for (int32_t i = 0; i < count; ++i)
        add(rt, out, current_key(out, offset + i), current_key(a, start_of(b) + i), current_key(b, i));
    return 1;
}

uint32_t EngSkeletonCopyKeys(Routine& rt, GuestVa dst, GuestVa src) {
    copy_bytes(rt, dst + kCurrentKeys, src + kCurrentKeys, load32(dst + kNodeCount) * load32(dst + kKeyFrameSize));
    return 1;
}
}  // namespace guest
