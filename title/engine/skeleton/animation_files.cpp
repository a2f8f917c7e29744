// Animations in named files, and an animation's key frames made relative to its own pose at a
// given time.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/skeleton/eng_skeleton.h"
#include "title/engine/skeleton/skeleton_module.h"

namespace guest {
namespace {
using namespace eng_skeleton;
constexpr GuestVa self = kHostCaller;

GuestVa open_file(Routine& rt, GuestVa name, uint32_t mode) {
    return call_cdecl(rt, gva::EngStreamOpen, self, {eng_stream::kTypeFileName, mode, name});
}
void close(Routine& rt, GuestVa stream) { call_cdecl(rt, gva::EngStreamClose, self, {stream, 0}); }
}  // namespace

GuestVa EngAnimationRead(Routine& rt, GuestVa name) {
    const GuestVa stream = open_file(rt, name, eng_stream::kModeRead);
    if (stream == 0) return 0;
    GuestVa animation = 0;
    if (call_cdecl(rt, gva::EngStreamFindChunk, self, {stream, kChunkAnimation, 0, 0}) != 0)
        animation = EngAnimationStreamRead(rt, stream);
    close(rt, stream);
    return animation;
}

uint32_t EngAnimationWrite(Routine& rt, GuestVa animation, GuestVa name) {
    const GuestVa stream = open_file(rt, name, eng_stream::kModeWrite);
    if (stream == 0) return 0;
    const uint32_t result = EngAnimationStreamWrite(rt, animation, stream);
    close(rt, stream);
    return result;
}

// Every node's chain is walked forward from its first key frame until a key frame at the
// duration. A successor always lies after its predecessor, so the search starts past it (a key
// frame linked to itself would otherwise be its own successor forever) and stops at the end of
// the array, which also ends a chain that never reaches the duration; a node whose first
// key frame lies beyond the array is not visited.
uint32_t EngAnimationMakeRelative(Routine& rt, GuestVa animation, int32_t node_count, float time) {
    const GuestVa scheme = load32(animation + kAnimScheme);
    const uint32_t size = load32(scheme + kSchemeKeyFrameSize);
    const GuestVa s = EngSkeletonCreate(rt, node_count, 0, 0, 0, static_cast<int32_t>(size));
    if (s == 0) return 0;
    EngSkeletonSetAnimation(rt, s, animation);
    EngSkeletonSetTime(rt, s, time);
    const GuestVa frames = load32(animation + kAnimKeyFrames);
    const GuestVa end = frames + size * load32(animation + kAnimKeyFrameCount);
    for (int32_t i = 0; i < node_count; ++i) {
        const GuestVa pose = skeleton_steps::current_key(s, static_cast<uint32_t>(i));
        GuestVa k = frames + size * static_cast<uint32_t>(i);
        if (k + size > end) break;  // fewer key frames than nodes
        while (k != 0) {
            call_cdecl(rt, load32(scheme + kSchemeSubKeys), self, {k, pose});
            if (loadf32(k + kKeyTime) == loadf32(animation + kAnimDuration)) break;
            GuestVa next = 0;
            for (GuestVa j = k + size; j + size <= end && next == 0; j += size)
                if (load32(j + kKeyPrevFrame) == k) next = j;
            k = next;
        }
    }
    call_cdecl(rt, gva::EngSkeletonDestroy, self, {s});
    return 1;
}
}  // namespace guest
