// The state list, definition type 5: n render-state records of 136 bytes and three setting words
// that the rendering plug-in gives their meaning; its four type callbacks; and the attach step
// that registers the module, the type and its material link (extension 299).
//
// Stored payload: the record count, the records as held in memory, the setting pair, the setting
// word; the run-time word is not stored.
#include "title/engine/fx/fx_def_steps.h"

namespace guest {
using namespace eng_fx;
using namespace fx_steps;

namespace {
constexpr uint32_t kMaxRecords = (0xFFFFFFFFu - 16) / kSlRecordSize;

// Payload bytes of n records; the count is bounded first, so the product cannot wrap.
uint32_t payload_size(uint32_t count) { return 4 + kSlRecordSize * count + 8 + 4; }

// Takes a definition that never was handed out back: out of its dictionary, then its creation
// reference dropped, which destroys it.
void discard(Routine& rt, GuestVa def) {
    EngFxDictRemoveDef(rt, def);
    EngFxDefRelease(rt, def);
}
}  // namespace

GuestVa EngFxStateListCreate(Routine& rt, uint32_t count) {
    if (count > kMaxRecords) return 0;
    const GuestVa def = alloc_block(rt, kSlSize);
    if (def == 0) return 0;
    EngFxDefInit(rt, def, kStateListType);
    // The settings and the run-time word start cleared rather than with what the block held.
    clear(def + kSlCount, kSlSize - kSlCount);
    store32(def + kSlCount, count);
    if (count != 0) {
        const uint32_t bytes = kSlRecordSize * count;
        const GuestVa records = eng_steps::mem_alloc(rt, bytes, kHostCaller);
        if (records == 0) {
            EngFxDictRemoveDef(rt, def);
            free_block(rt, def);
            report_out_of_memory(rt, bytes);
            return 0;
        }
        store32(def + kSlRecords, records);
    }
    return def;
}

GuestVa EngFxStateListSetRuntimeWord(GuestVa def, uint32_t value) {
    store32(def + kSlRuntime, value);
    return def + kSlCount;
}
}  // namespace guest

// (definition) -> the state list's data: count, records, settings.
GUEST_FUNCTION(EngFxStateListGetData, 0x19B400) {
    cpu.eax = stack_arg32(0) + eng_fx::kSlCount;
    ret();
}

// (definition) -> payload bytes.
GUEST_FUNCTION(EngFxStateListStreamGetSize, 0xFE12FD28) {
    cpu.eax = guest::payload_size(load32(stack_arg32(0) + eng_fx::kSlCount));
    ret();
}

// (definition, stream) -> definition, or 0 at the first refused write.
GUEST_FUNCTION(EngFxStateListStreamWrite, 0xFE12FD24) {
    using namespace eng_fx;
    using namespace guest::fx_steps;
    const GuestVa def = stack_arg32(0), stream = stack_arg32(1);
    const uint32_t count = load32(def + kSlCount);
    bool ok = call_cdecl(*this, gva::EngStreamWrite, gva::EngFxStateListStreamWrite, {stream, def + kSlCount, 4}) != 0;
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = call_cdecl(*this, gva::EngStreamWrite, gva::EngFxStateListStreamWrite, {stream, load32(def + kSlRecords) + kSlRecordSize * i, kSlRecordSize}) != 0;
    ok = ok && call_cdecl(*this, gva::EngStreamWrite, gva::EngFxStateListStreamWrite, {stream, def + kSlSettingPair, 8}) != 0;
    ok = ok && call_cdecl(*this, gva::EngStreamWrite, gva::EngFxStateListStreamWrite, {stream, def + kSlSetting, 4}) != 0;
    cpu.eax = ok ? def : 0;
    ret();
}

// (stream, payload length) -> a new state list with its creation reference, or 0 with nothing
// left behind. A count that the payload cannot hold is refused before anything is allocated.
GUEST_FUNCTION(EngFxStateListStreamRead, 0xFE12FD20) {
    using namespace eng_fx;
    using namespace guest::fx_steps;
    const GuestVa stream = stack_arg32(0);
    const uint32_t length = stack_arg32(1);
    auto answer = [](uint32_t value) {
        cpu.eax = value;
        ret();
    };
    uint32_t count = 0;
    if (!read_word(*this, stream, count)) return answer(0);
    if (count > guest::kMaxRecords || guest::payload_size(count) > length) return answer(0);
    const GuestVa def = guest::EngFxStateListCreate(*this, count);
    if (def == 0) return answer(0);
    bool ok = true;
    for (uint32_t i = 0; ok && i < count; ++i)
        ok = call_cdecl(*this, gva::EngStreamRead, gva::EngFxStateListStreamRead, {stream, load32(def + kSlRecords) + kSlRecordSize * i, kSlRecordSize}) == kSlRecordSize;
    ok = ok && call_cdecl(*this, gva::EngStreamRead, gva::EngFxStateListStreamRead, {stream, def + kSlSettingPair, 8}) == 8;
    ok = ok && call_cdecl(*this, gva::EngStreamRead, gva::EngFxStateListStreamRead, {stream, def + kSlSetting, 4}) == 4;
    if (!ok) {
        guest::discard(*this, def);
        return answer(0);
    }
    answer(def);
}

// (definition) -> 1; the records and the definition go back to the memory table.
GUEST_FUNCTION(EngFxStateListDestroy, 0xFE12FD2C) {
    using namespace eng_fx;
    const GuestVa def = stack_arg32(0);
    if (load32(def + kSlCount) != 0) guest::fx_steps::free_block(*this, load32(def + kSlRecords));
    guest::fx_steps::free_block(*this, def);
    cpu.eax = 1;
    ret();
}

// () -> 1 with the module, type 5 and its material link registered; 0 when the module or the
// link was refused (every step still runs).
GUEST_FUNCTION(EngFxStateListAttach, 0x19B606) {
    using namespace eng_fx;
    const uint32_t module = guest::EngFxModuleRegister(*this);
    guest::EngFxTypeRegister(kStateListType, gva::EngFxStateListStreamRead, gva::EngFxStateListStreamWrite,
                             gva::EngFxStateListStreamGetSize, gva::EngFxStateListDestroy);
    const uint32_t link = guest::call_cdecl(*this, gva::EngFxLinkMaterialType, gva::EngFxStateListAttach, {kStateListType, kStateListExtId, 0});
    cpu.eax = module != 0 && link != 0 ? 1 : 0;
    ret();
}
