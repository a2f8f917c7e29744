// The engine's chunk readers over asset bytes taken from the input: a memory stream walks the
// chunks, hands image chunks to the image reader (and writes, corrects and releases what it
// makes), string chunks to the string readers and word chunks to the word reader, steps into
// container chunks and skips the rest; a second stream searches for the type the first byte
// names. Every block the engine allocates carries a guard behind it that must be intact when
// the input is done, so a reader that writes past what it allocated is caught even though the
// guest window itself never faults.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/core/image/image_names.h"

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr uint32_t kMaxInput = 1u << 20;

uint32_t callg(GuestVa routine, std::initializer_list<uint32_t> args) { return fuzz_call(routine, args); }

void setup_once() {
    static const bool done = (start(), true);
    (void)done;
}

// A fresh engine with the image module, its registry and gamma constants.
void open_image_engine() {
    open_engine();
    place_registry(0x33497C, 28);
    guest_store<float>(0x2311C8, 1.0f);
    guest_store<float>(0x2313B0, 255.0f);
    guest_store<double>(0x2404E8, 255.0);
    guest_store<double>(0x2320B0, 0.5);
    for (uint32_t i = 0; i < 26; ++i) store32(0x1B532E + 4 * i, i % 2 ? 0x1B5296 : 0x1B5272);
    FUZZ_CHECK(callg(gva::EngImageModuleOpen, {eng::kGlobals, 0x1200, 544}) != 0);
}

GuestVa open_read(uint32_t size) { return engine_fuzz::open_read(kScratch, kInput, size); }

void use_image(GuestVa image) {
    const GuestVa w = callg(gva::EngStreamOpen, {eng_stream::kTypeMemory, eng_stream::kModeWrite, 0});
    callg(gva::EngImageStreamWrite, {image, w});
    callg(gva::EngStreamClose, {w, kScratch + 0x10});
    callg(gva::EngImageGammaCorrect, {image});
    callg(gva::EngImageSetAlphaFromColor, {image});
    callg(gva::EngImageDestroy, {image});
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setup_once();
    if (size > kMaxInput) return 0;
    open_image_engine();
    if (size) guest_write(kInput, data, size);
    const uint32_t n = static_cast<uint32_t>(size);

    const GuestVa s = open_read(n);
    const GuestVa info = kScratch + 0x20;
    for (int i = 0; i < 64 && callg(gva::EngStreamReadChunkInfo, {s, info}); ++i) {
        const uint32_t type = load32(info), length = load32(info + 4);
        if (type == eng_stream::kChunkImage) {
            if (const GuestVa image = callg(gva::EngImageStreamRead, {s})) use_image(image);
        } else if (type == eng_stream::kChunkString || type == eng_stream::kChunkWideString) {
            const GuestVa reader =
                type == eng_stream::kChunkString ? gva::EngStreamReadStringData : gva::EngStreamReadWideStringData;
            if (const GuestVa text = callg(reader, {0, s, length})) callg(gva::EngStringFree, {text});
        } else if (type == eng_stream::kChunkStruct) {
            callg(gva::EngStreamReadWords, {s, kScratch + 0x100, length < 256 ? length : 256});
        } else if (type == eng_stream::kChunkExtension || type == eng_stream::kChunkTexDict) {
            continue;  // containers: their inner chunks follow
        } else if (!callg(gva::EngStreamSkip, {s, length})) {
            break;
        }
    }
    callg(gva::EngStreamClose, {s, 0});

    // A reader that searches: the type the first byte names, then a string.
    const GuestVa t = open_read(n);
    if (n > 0 && callg(gva::EngStreamFindChunk, {t, data[0] % 27u, kScratch + 0x40, kScratch + 0x44}) &&
        data[0] % 27u == eng_stream::kChunkImage) {
        if (const GuestVa image = callg(gva::EngImageStreamRead, {t})) use_image(image);
    }
    if (const GuestVa text = callg(gva::EngStreamReadString, {0, t})) callg(gva::EngStringFree, {text});
    callg(gva::EngStreamClose, {t, 0});

    check_heap_and_stack();
    return 0;
}
