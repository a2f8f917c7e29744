// The effect-definition module's readers over the input: the first byte chooses a dictionary
// chunk's body (0), a definition chunk's body (1), a material's binding payload (2) or a state
// list's payload (3); the rest is the stream. Whatever the reader answers, nothing it took may be
// left allocated once its result is released and the module closed, and the texture's count
// must be back where it started.
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/engine_fuzz.h"
#include "title/engine/fx/fx_def_names.h"

GUEST_EXTERN(EngTexRefStreamRead, 0x1971A8)

namespace {
using namespace engine_fuzz;
constexpr GuestVa kInput = 0x02000000;
constexpr GuestVa kScratch = 0x00400000;
constexpr GuestVa kBlock = kScratch, kMaterial = kScratch + 0x100;
constexpr uint32_t kPartOffset = 0x1400, kExtOffset = 0x20;
constexpr uint32_t kMaxInput = 1u << 16;
GuestFn g_stream_open = nullptr;

// Only memory streams: a definition looked for by name finds no file.
void open_memory_only() {
    if (fuzz_arg(0) != eng_stream::kTypeMemory) {
        cpu.eax = 0;
        return ret();
    }
    g_stream_open();
}

// A texture reference: a presence word, then for a texture one word standing for its chunk.
void fake_texref_read() {
    guest::HostRoutine rt;
    constexpr GuestVa kWord = 0x00400090;
    const GuestVa stream = fuzz_arg(0), slot = fuzz_arg(1);
    store32(kWord, 0);
    uint32_t answer = 0;
    if (call_cdecl(rt, gva::EngStreamRead, 0, {stream, kWord, 4}) == 4) {
        answer = 4;
        if (load32(kWord) != 0) {
            answer = 0;
            if (call_cdecl(rt, gva::EngStreamRead, 0, {stream, kWord, 4}) == 4) {
                store32(kFuzzTexture + eng_texture::kRefCount, load32(kFuzzTexture + eng_texture::kRefCount) + 1);
                store32(slot, kFuzzTexture);
                answer = 8;
            }
        }
    }
    cpu.eax = answer;
    ret();
}

void setup_once() {
    static const bool done = [] {
        start();
        g_stream_open = dispatch_replace(gva::EngStreamOpen, open_memory_only);
        dispatch_replace(gva::EngTexRefStreamRead, fake_texref_read);
        dispatch_replace(gva::EngTextureDestroy, fake_texture_destroy);
        return true;
    }();
    (void)done;
}

// Gives up the reference a reader handed out; a definition still in the current dictionary
// goes when the module closes.
void release(GuestVa def) {
    guest::HostRoutine rt;
    if (def != 0) guest::EngFxDefRelease(rt, def);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    guest::HostRoutine rt;
    setup_once();
    if (size < 1 || size > kMaxInput) return 0;
    open_engine();
    place_stack_guard();
    const uint32_t n = static_cast<uint32_t>(size - 1);
    if (n) guest_write(kInput, data + 1, n);
    const GuestVa r = open_read(kBlock, kInput, n);
    const size_t blocks = g_live.size();  // the engine's own and the open stream's
    store32(kFuzzTexture + eng_texture::kRefCount, 1);

    // The module as the plug-in's attach leaves it, then opened.
    eng_fx::statics() = {};
    eng_fx::statics().partOffset = kPartOffset;
    guest::EngFxTypeTableClear();
    test_guest_clear(eng_fx::kLinkTable, eng_fx::kTypeCount * eng_fx::kLinkEntrySize);
    guest::EngFxTypeRegister(5, gva::EngFxStateListStreamRead, gva::EngFxStateListStreamWrite,
                             gva::EngFxStateListStreamGetSize, gva::EngFxStateListDestroy);
    const GuestVa link = eng_fx::link_entry(5);
    store32(link + eng_fx::kLinkType, 5);
    store32(link + eng_fx::kLinkExtId, 299);
    store32(link + eng_fx::kLinkOffset, kExtOffset);
    fuzz_call(gva::EngFxModuleOpen, {eng::kGlobals, kPartOffset, eng_fx::kPartSize});

    switch (data[0] & 3) {
        case 0:
            if (const GuestVa dict = guest::EngFxDictStreamRead(rt, r)) guest::EngFxDictDestroy(rt, dict);
            break;
        case 1:
            release(guest::EngFxDefStreamRead(rt, r));
            break;
        case 2:
            test_guest_clear(kMaterial, 0x40);
            fuzz_call(gva::EngFxMatExtConstruct, {kMaterial, kExtOffset, 4});
            fuzz_call(gva::EngFxMatExtStreamRead, {r, n, kMaterial, kExtOffset, 4});
            fuzz_call(gva::EngFxMatExtDestruct, {kMaterial, kExtOffset, 4});
            break;
        default:
            release(fuzz_call(gva::EngFxStateListStreamRead, {r, n}));
            break;
    }
    fuzz_call(gva::EngFxModuleClose, {eng::kGlobals, kPartOffset, eng_fx::kPartSize});
    FUZZ_CHECK(g_live.size() == blocks);
    FUZZ_CHECK(load32(kFuzzTexture + eng_texture::kRefCount) == 1);
    fuzz_call(gva::EngStreamClose, {r, 0});
    check_stack_guard();
    check_heap_and_stack();
    return 0;
}
