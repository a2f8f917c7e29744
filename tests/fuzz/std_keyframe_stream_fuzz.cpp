// The standard key frames' stream read over the input: the first four bytes are the animation's
// key-frame count, the rest the stored array. A read that succeeds must leave every frame's link
// on a frame of its array, and consume exactly 36 bytes per frame.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/keyframe/keyframe_names.h"
#include "title/engine/skeleton/eng_skeleton.h"

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kBlock = kScratch, kAnimation = kScratch + 0x100;
constexpr uint32_t kMaxInput = 1u << 16;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start();
    if (size < 4 || size > kMaxInput) return 0;
    open_engine();
    test_guest_clear(kScratch, 0x200);
    const uint32_t count = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    store32(kAnimation + eng_skeleton::kAnimKeyFrameCount, count);
    const uint32_t n = static_cast<uint32_t>(size - 4);
    if (n) guest_write(kInput, data + 4, n);
    const GuestVa r = open_read(kBlock, kInput, n);
    const bool ok = fuzz_call(gva::EngStdKeyFrameStreamRead, {r, kAnimation}) == kAnimation;
    const uint32_t position = load32(r + eng_stream::kPosition);
    fuzz_call(gva::EngStreamClose, {r, 0});
    if (ok) {
        const GuestVa frames = load32(kAnimation + eng_skeleton::kAnimKeyFrames);
        FUZZ_CHECK(uint64_t{count} * 36 == position);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t offset = load32(frames + 36 * i) - frames;
            FUZZ_CHECK(offset % 36 == 0 && offset < 36 * count);
        }
    }
    check_heap_and_stack();
    return 0;
}
