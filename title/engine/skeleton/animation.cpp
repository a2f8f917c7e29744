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

// Answers 0 when the module has no freelist; otherwise the take hook's result comes back
// unchanged, so callers test it for 0 before storing fields.
GuestVa take_object(Routine& rt) {
    const GuestVa list = load32(kAnimFreeList);
    return list != 0 ? eng_steps::call_slot1(rt, eng::kTakeHook, list, self) : 0;
}

// The scheme callback in `slot` of the animation's scheme.
uint32_t scheme_call(Routine& rt, GuestVa animation, GuestVa slot, std::initializer_list<uint32_t> args) {
    // The slot is an offset inside the scheme, so the animation's kAnimScheme must be stored
    // before any call through here.
    return call_cdecl(rt, load32(load32(animation + kAnimScheme) + slot), self, args);
}

bool write_word(Routine& rt, GuestVa stream, GuestVa routine, uint32_t value) {
    return skeleton_steps::write_field(rt, stream, routine, value, self);
}
// This overload reads the four bytes straight into guest memory, for fields of an object already
// taken; the other fills a host variable, for values needed before there is an object.
bool read_word(Routine& rt, GuestVa stream, GuestVa routine, GuestVa into) {
    return call_cdecl(rt, routine, self, {stream, into, 4}) != 0;
}
bool read_word(Routine& rt, GuestVa stream, uint32_t& value) {
    return skeleton_steps::read_field(rt, stream, gva::EngStreamReadExact, value, self);
}
}  // namespace

GuestVa EngAnimationCreate(Routine& rt, int32_t type_id, int32_t key_frame_count, uint32_t user_word, float duration) {
    const GuestVa scheme = EngInterpSchemeFind(rt, type_id);
    if (scheme == 0) return 0;
    // The product is formed in 64 bits so that an oversized count is seen: 0x8000000 frames of 36
    // bytes make 0x120000000, which 32 bits would cut to 0x20000000. Both refusals come before an
    // object is taken, so there is nothing to give back.
    const int64_t bytes = int64_t{key_frame_count} * load32(scheme + kSchemeKeyFrameSize);
    if (key_frame_count < 0 || bytes > 0xFFFFFFFF) return 0;
    const GuestVa a = take_object(rt);
    if (a == 0) return 0;
    store32(a + kAnimScheme, scheme);
    store32(a + kAnimKeyFrameCount, static_cast<uint32_t>(key_frame_count));
    store32(a + kAnimUserWord, user_word);
    storef32(a + kAnimDuration, duration);
    store32(a + kAnimKeyFrames, eng_steps::mem_alloc(rt, static_cast<uint32_t>(bytes), self));
    return a;
}

void EngAnimationDestroy(Routine& rt, GuestVa animation) {
    // An animation without a key array is accepted, which lets the stream reader drop one that
    // failed partway.
    if (const GuestVa frames = load32(animation + kAnimKeyFrames)) {
        eng_steps::mem_free(rt, frames, self);
        store32(animation + kAnimKeyFrames, 0);
    }
    eng_steps::call_slot2(rt, eng::kReturnHook, load32(kAnimFreeList), animation, self);
}

int32_t EngAnimationStreamGetSize(Routine& rt, GuestVa animation) {
    return static_cast<int32_t>(kAnimHeaderBytes + scheme_call(rt, animation, kSchemeStreamKeysSize, {animation}));
}

uint32_t EngAnimationStreamWrite(Routine& rt, GuestVa animation, GuestVa stream) {
    // The chunk header carries the length ahead of the body, so the scheme's size callback has to
    // agree with what its write callback puts out.
    const uint32_t length = static_cast<uint32_t>(EngAnimationStreamGetSize(rt, animation));
    // The first failure ends the chain, and what was already written stays in the stream.
    // EngAnimationStreamRead takes the body fields in this same order, so the two must change
    // together.
    const bool ok =
        call_cdecl(rt, gva::EngStreamWriteChunkHeader, self, {stream, kChunkAnimation, length, eng_stream::kChunkVersion, eng_stream::kChunkBuild}) != 0 &&
        write_word(rt, stream, gva::EngStreamWriteBytes, kBodyVersion) &&
        write_word(rt, stream, gva::EngStreamWriteBytes, load32(load32(animation + kAnimScheme) + kSchemeTypeId)) &&
        write_word(rt, stream, gva::EngStreamWriteBytes, load32(animation + kAnimKeyFrameCount)) &&
        write_word(rt, stream, gva::EngStreamWriteBytes, load32(animation + kAnimUserWord)) &&
        write_word(rt, stream, gva::EngStreamWriteWords, load32(animation + kAnimDuration)) &&
        scheme_call(rt, animation, kSchemeStreamWriteKeys, {animation, stream}) != 0;
    return ok ? 1 : 0;
}

GuestVa EngAnimationStreamRead(Routine& rt, GuestVa stream) {
    uint32_t version = 0, type_id = 0;
    // Reading starts at the body's version word, so the caller must already have consumed the
    // chunk header.
    if (!read_word(rt, stream, version) || version != kBodyVersion) return 0;
    if (!read_word(rt, stream, type_id)) return 0;
    const GuestVa scheme = EngInterpSchemeFind(rt, static_cast<int32_t>(type_id));
    if (scheme == 0) return 0;
    const GuestVa a = take_object(rt);
    if (a == 0) return 0;
    store32(a + kAnimScheme, scheme);
    // Cleared before any read can fail, because the failure path calls EngAnimationDestroy, which
    // frees whatever nonzero address this field holds.
    store32(a + kAnimKeyFrames, 0);
    // The key callback runs last, when the frame count is already in the object, and takes the
    // stream first, the reverse of the write callback's order.
    const bool ok = read_word(rt, stream, gva::EngStreamReadExact, a + kAnimKeyFrameCount) &&
                    read_word(rt, stream, gva::EngStreamReadExact, a + kAnimUserWord) &&
                    read_word(rt, stream, gva::EngStreamReadWords, a + kAnimDuration) &&
                    scheme_call(rt, a, kSchemeStreamReadKeys, {stream, a}) != 0;
    if (ok) return a;
    EngAnimationDestroy(rt, a);
    return 0;
}
}  // namespace guest
