/*
 * Sets guest memory to the state the effect tests start from and replaces the engine's texture
 * calls with fakes, some of which leave a trace in `log`. SetUp clears the statics and the record
 * area, creates the record freelist with the engine's own code and then installs the fakes. The
 * builders hand out pieces of that cleared area, so they rely on SetUp having run. Fakes and tests
 * share each texture's reference count and name through guest memory.
 */
#include "tests/title/engine/fx/fx_effect_fixture.h"

#include <iterator>

#include "tests/support/guest_calls.h"
#include "title/engine/core/stream/stream_names.h"

GUEST_EXTERN(EngFreeListCreate, 0x1B978C)
GUEST_EXTERN(EngTextureDestroy, 0x1A650C)
GUEST_EXTERN(EngTexDictAddTexture, 0x1A6717)
GUEST_EXTERN(EngTexDictGetCurrent, 0x1A68E1)
GUEST_EXTERN(EngTextureStreamGetSize, 0x1B4233)
GUEST_EXTERN(EngTextureStreamWrite, 0x1B4292)
GUEST_EXTERN(EngTextureStreamRead, 0x1B43E2)

using namespace fx_effect_test;
using namespace eng_effect;

namespace {
constexpr GuestVa kChunkBuffer = engine_test::kScratch + 0xE000;
constexpr uint32_t kPackedVersion = 0x0800FFFF;
}  // namespace

void FxEffectTest::SetUp() {
    ImageTest::SetUp();
    test_guest_clear(0x3BCA00, 0x40);
    test_guest_clear(kRecords, 0x20000);
    store32(kMaterialExt, kMaterialOffset);
    store32(kModelExt, kModelOffset);
    store32(kSectorExt, kSectorOffset);
    store32(kRecordFreeList, call_guest(gva::EngFreeListCreate, {kRecordSize, 50, 16}));
    ASSERT_NE(load32(kRecordFreeList), 0u);
    storef32(kOne, 1.0f);

    on(gva::EngTextureDestroy, [this] {
        // The return address is at esp, so the first argument is at esp+4. The count is only
        // lowered: a texture at zero references stays readable, so its name can still be logged.
        const GuestVa t = load32(cpu.esp + 4);
        store32(t + kTexRefCount, load32(t + kTexRefCount) - 1);
        log.push_back("destroy " + name_of(t));
        answer(1);
    });
    on(gva::EngTexDictGetCurrent, [this] { answer(dictionary); });
    on(gva::EngTexDictAddTexture, [this] {
        log.push_back("dict " + name_of(load32(cpu.esp + 8)));
        answer(load32(cpu.esp + 8));
    });
    on(gva::EngTextureStreamGetSize, [] { answer(4); });
    on(gva::EngTextureStreamWrite, [] {
        guest::HostRoutine rt;
        const GuestVa texture = load32(cpu.esp + 4), stream = load32(cpu.esp + 8);
        // Twelve header bytes and the four-byte texture address make the 16 bytes written; the
        // header's length word counts the address alone, as the size fake does.
        store32(kChunkBuffer + 0, 6);
        store32(kChunkBuffer + 4, 4);
        store32(kChunkBuffer + 8, kPackedVersion);
        store32(kChunkBuffer + 12, texture);
        answer(call_cdecl(rt, gva::EngStreamWrite, 0, {stream, kChunkBuffer, 16}) != 0 ? texture : 0);
    });
    on(gva::EngTextureStreamRead, [this] {
        guest::HostRoutine rt;
        // Only the address is read here, so the caller must have consumed the chunk header
        // already.
        if (call_cdecl(rt, gva::EngStreamRead, 0, {load32(cpu.esp + 4), kChunkBuffer, 4}) != 4) return answer(0);
        const GuestVa texture = load32(kChunkBuffer);
        if (missing.count(texture) != 0) return answer(0);
        store32(texture + kTexRefCount, load32(texture + kTexRefCount) + 1);
        answer(texture);
    });
}

void FxEffectTest::TearDown() {
    fakes_.clear();
    ImageTest::TearDown();
}

void FxEffectTest::on(GuestVa va, std::function<void()> fake) {
    fakes_.push_back(std::make_unique<ScopedFake>(va, std::move(fake)));
}

void FxEffectTest::answer(uint32_t v) {
    answer_eax(v);
    ret();
}

GuestVa FxEffectTest::new_record() {
    // The memory is zero only because SetUp cleared it. Entries are never reused, and the 497th
    // would start at kDictionary.
    const GuestVa r = next_record_;
    next_record_ += 0x100;
    return r;
}

GuestVa FxEffectTest::material(GuestVa texture) {
    const GuestVa m = new_record();
    store32(m + kMatTexture, texture);
    return m;
}

GuestVa FxEffectTest::texture(const std::string& name, uint32_t width, uint32_t height) {
    const GuestVa surface = new_record(), t = new_record();
    store32(surface + kSurfWidth, width);
    store32(surface + kSurfHeight, height);
    store32(t + kTexSurface, surface);
    store32(t + kTexRefCount, 1);
    store32(t + kTexFilter, 2);
    store32(t + kTexAddressU, 1);
    store32(t + kTexAddressV, 1);
    put_string(t + kTexName, name);
    return t;
}

std::string FxEffectTest::name_of(GuestVa texture) { return get_string(texture + kTexName); }

uint32_t FxEffectTest::set_type(GuestVa material, uint32_t type) {
    return call_guest(gva::EngEffectSetType, {material, type});
}
