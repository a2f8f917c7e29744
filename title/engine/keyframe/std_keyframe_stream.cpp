// The standard key frames as an animation's chunk stores them: per key frame its eight floats
// from time to posZ as words, then its previous-frame link as the byte offset of the frame it
// names within the array, 36 bytes in all, nothing before, between or after.
//
// The stored count comes with the animation's header, so the read refuses a count whose array
// could not be allocated, and a stored link that names no frame of the array makes the frame its
// own predecessor, so that no link leads the player outside the array.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/keyframe/std_keyframe.h"
#include "title/engine/skeleton/eng_skeleton.h"

namespace guest {
namespace {
constexpr uint32_t kStoredFloats = eng_keyframe::kPosZ + 4 - eng_keyframe::kTime;  // 32 bytes

// The array's size in bytes, or -1 for a count that has no array.
int64_t array_bytes(GuestVa animation) {
    const int32_t count = static_cast<int32_t>(load32(animation + eng_skeleton::kAnimKeyFrameCount));
    const int64_t bytes = int64_t{count} * eng_keyframe::kStdKeyFrameSize;
    return count < 0 || bytes > 0xFFFFFFFF ? -1 : bytes;
}
}  // namespace
}  // namespace guest

// (stream, animation) -> animation, or 0.
GUEST_FUNCTION(EngStdKeyFrameStreamRead, 0xFE111E1C) {
    using namespace eng_keyframe;
    constexpr GuestVa self = gva::EngStdKeyFrameStreamRead;
    const GuestVa stream = stack_arg32(0), animation = stack_arg32(1);
    const int64_t bytes = array_bytes(animation);
    if (bytes < 0) {
        cpu.eax = 0;
        return ret();
    }
    const GuestVa frames = eng_steps::mem_alloc(*this, static_cast<uint32_t>(bytes), self);
    store32(animation + eng_skeleton::kAnimKeyFrames, frames);
    if (frames == 0) {
        cpu.eax = 0;
        return ret();
    }
    cpu.esp -= 4;
    const GuestVa link = cpu.esp;
    bool ok = true;
    for (uint32_t key = frames; ok && key < frames + bytes; key += kStdKeyFrameSize) {
        ok = call_cdecl(*this, gva::EngStreamReadWords, self, {stream, key + kTime, kStoredFloats}) != 0 &&
             call_cdecl(*this, gva::EngStreamReadExact, self, {stream, link, 4}) != 0;
        if (ok) {
            const uint32_t offset = load32(link);
            store32(key + kPrevFrame, offset < bytes ? frames + offset / kStdKeyFrameSize * kStdKeyFrameSize : key);
        }
    }
    cpu.esp += 4;
    cpu.eax = ok ? animation : 0;
    ret();
}

// (animation, stream) -> 1, or 0 when the stream refuses a write.
GUEST_FUNCTION(EngStdKeyFrameStreamWrite, 0xFE111E20) {
    using namespace eng_keyframe;
    constexpr GuestVa self = gva::EngStdKeyFrameStreamWrite;
    const GuestVa animation = stack_arg32(0), stream = stack_arg32(1);
    const GuestVa frames = load32(animation + eng_skeleton::kAnimKeyFrames);
    const int32_t count = static_cast<int32_t>(load32(animation + eng_skeleton::kAnimKeyFrameCount));
    cpu.esp -= 4;
    const GuestVa link = cpu.esp;
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        const GuestVa key = frames + kStdKeyFrameSize * static_cast<uint32_t>(i);
        ok = call_cdecl(*this, gva::EngStreamWriteWords, self, {stream, key + kTime, kStoredFloats}) != 0;
        store32(link, load32(key + kPrevFrame) - frames);
        ok = ok && call_cdecl(*this, gva::EngStreamWriteBytes, self, {stream, link, 4}) != 0;
    }
    cpu.esp += 4;
    cpu.eax = ok ? 1 : 0;
    ret();
}

// (animation) -> 36 x the key-frame count, 0 for a count of 0 or below.
GUEST_FUNCTION(EngStdKeyFrameStreamSize, 0xFE111E24) {
    const int64_t bytes = array_bytes(stack_arg32(0));
    cpu.eax = bytes < 0 ? 0 : static_cast<uint32_t>(bytes);
    ret();
}
