// Animation objects: taken from the module's freelist with their key-frame array from the
// memory table, and their chunk (type 27) written, read and measured.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/stream/stream_names.h"
#include "title/engine/skeleton/eng_skeleton.h"
#include "title/engine/skeleton/skeleton_module.h"
#include "title/engine/skeleton/stream_words.h"

namespace guest {
namespace {
using namespace eng_skeleton;
constexpr GuestVa self = kHostCaller;

GuestVa take_object() {
    const GuestVa list = load32(kAnimFreeList);
    return list != 0 ? eng_steps::call_slot1(eng::kTakeHook, list, self) : 0;
}

// The scheme callback in `slot` of the animation's scheme.
uint32_t scheme_call(GuestVa animation, GuestVa slot, std::initializer_list<uint32_t> args) {
    return call_cdecl(load32(load32(animation + kAnimScheme) + slot), self, args);
}

bool write_word(GuestVa stream, GuestVa routine, uint32_t value) {
    return skeleton_steps::write_field(stream, routine, value, self);
}
bool read_word(GuestVa stream, GuestVa routine, GuestVa into) {
    return call_cdecl(routine, self, {stream, into, 4}) != 0;
}
bool read_word(GuestVa stream, uint32_t& value) {
    return skeleton_steps::read_field(stream, gva::EngStreamReadExact, value, self);
}
}  // namespace

GuestVa EngAnimationCreate(int32_t type_id, int32_t key_frame_count, uint32_t user_word, float duration) {
    const GuestVa scheme = EngInterpSchemeFind(type_id);
    if (scheme == 0) return 0;
    const int64_t bytes = int64_t{key_frame_count} * load32(scheme + kSchemeKeyFrameSize);
    if (key_frame_count < 0 || bytes > 0xFFFFFFFF) return 0;
    const GuestVa a = take_object();
    if (a == 0) return 0;
    store32(a + kAnimScheme, scheme);
    store32(a + kAnimKeyFrameCount, static_cast<uint32_t>(key_frame_count));
    store32(a + kAnimUserWord, user_word);
    storef32(a + kAnimDuration, duration);
    store32(a + kAnimKeyFrames, eng_steps::mem_alloc(static_cast<uint32_t>(bytes), self));
    return a;
}

void EngAnimationDestroy(GuestVa animation) {
    if (const GuestVa frames = load32(animation + kAnimKeyFrames)) {
        eng_steps::mem_free(frames, self);
        store32(animation + kAnimKeyFrames, 0);
    }
    eng_steps::call_slot2(eng::kReturnHook, load32(kAnimFreeList), animation, self);
}

int32_t EngAnimationStreamGetSize(GuestVa animation) {
    return static_cast<int32_t>(kAnimHeaderBytes + scheme_call(animation, kSchemeStreamKeysSize, {animation}));
}

uint32_t EngAnimationStreamWrite(GuestVa animation, GuestVa stream) {
    const uint32_t length = static_cast<uint32_t>(EngAnimationStreamGetSize(animation));
    const bool ok =
        call_cdecl(gva::EngStreamWriteChunkHeader, self, {stream, kChunkAnimation, length, eng_stream::kChunkVersion, eng_stream::kChunkBuild}) != 0 &&
        write_word(stream, gva::EngStreamWriteBytes, kBodyVersion) &&
        write_word(stream, gva::EngStreamWriteBytes, load32(load32(animation + kAnimScheme) + kSchemeTypeId)) &&
        write_word(stream, gva::EngStreamWriteBytes, load32(animation + kAnimKeyFrameCount)) &&
        write_word(stream, gva::EngStreamWriteBytes, load32(animation + kAnimUserWord)) &&
        write_word(stream, gva::EngStreamWriteWords, load32(animation + kAnimDuration)) &&
        scheme_call(animation, kSchemeStreamWriteKeys, {animation, stream}) != 0;
    return ok ? 1 : 0;
}

GuestVa EngAnimationStreamRead(GuestVa stream) {
    uint32_t version = 0, type_id = 0;
    if (!read_word(stream, version) || version != kBodyVersion) return 0;
    if (!read_word(stream, type_id)) return 0;
    const GuestVa scheme = EngInterpSchemeFind(static_cast<int32_t>(type_id));
    if (scheme == 0) return 0;
    const GuestVa a = take_object();
    if (a == 0) return 0;
    store32(a + kAnimScheme, scheme);
    store32(a + kAnimKeyFrames, 0);
    const bool ok = read_word(stream, gva::EngStreamReadExact, a + kAnimKeyFrameCount) &&
                    read_word(stream, gva::EngStreamReadExact, a + kAnimUserWord) &&
                    read_word(stream, gva::EngStreamReadWords, a + kAnimDuration) &&
                    scheme_call(a, kSchemeStreamReadKeys, {stream, a}) != 0;
    if (ok) return a;
    EngAnimationDestroy(a);
    return 0;
}
}  // namespace guest
