// The effect-definition module's life: its registration with the engine (module 0x12C with a
// 24-byte part), the open that makes the default dictionary and the search-path block, the close
// that frees them, the type table, and the search path.
#include "title/engine/fx/fx_def_steps.h"

namespace eng_fx {
Statics& statics() {
    static Statics s;
    return s;
}
GuestVa part() {
    const int32_t offset = statics().partOffset;
    return offset >= 0 ? eng::kGlobals + static_cast<uint32_t>(offset) : 0;
}
}  // namespace eng_fx

namespace guest {
using namespace eng_fx;
using namespace fx_steps;

uint32_t EngFxTypeTableClear() {
    clear(kTypeTable, kTypeCount * kTypeEntrySize);
    return 1;
}

uint32_t EngFxTypeRegister(uint32_t type, GuestVa read, GuestVa write, GuestVa size, GuestVa destroy) {
    if (type >= kTypeCount) return 0;
    const GuestVa entry = type_entry(type);
    store32(entry + kTypeId, type);
    store32(entry + kTypeDestroy, destroy);
    store32(entry + kTypeRead, read);
    store32(entry + kTypeWrite, write);
    store32(entry + kTypeSize, size);
    return 1;
}

uint32_t EngFxModuleRegister(Routine& rt) {
    EngFxTypeTableClear();
    clear(kLinkTable, kTypeCount * kLinkEntrySize);
    const uint32_t offset =
        call_cdecl(rt, gva::EngRegisterModule, kHostCaller, {kPartSize, kModuleId, gva::EngFxModuleOpen, gva::EngFxModuleClose});
    statics().partOffset = static_cast<int32_t>(offset);
    return static_cast<int32_t>(offset) >= 0 ? 1 : 0;
}

uint32_t EngFxModuleInit(Routine& rt) {
    const GuestVa p = part();
    if (p == 0) return 0;
    list_make_empty(p + kPartFirst);
    const GuestVa dict = EngFxDictCreate(rt);
    statics().defaultDict = dict;
    if (dict == 0) return 0;
    store32(p + kPartCurrent, dict);
    const uint32_t bytes = 2 * kInitialPathCapacity + 32;
    const GuestVa block = eng_steps::mem_alloc(rt, bytes, kHostCaller);
    if (block == 0) {
        EngFxDictDestroy(rt, load32(p + kPartCurrent));
        statics().defaultDict = 0;
        report_out_of_memory(rt, bytes);
        return 0;
    }
    clear(block, bytes);
    store32(p + kPartPath, block);
    store32(p + kPartFileName, block + kInitialPathCapacity);
    store32(p + kPartCapacity, kInitialPathCapacity);
    return 1;
}

uint32_t EngFxModuleDeinit(Routine& rt) {
    const GuestVa p = part();
    if (p == 0) return 1;
    if (const GuestVa block = load32(p + kPartPath)) {
        free_block(rt, block);
        store32(p + kPartPath, 0);
        store32(p + kPartFileName, 0);
        store32(p + kPartCapacity, 0);
    }
    // Only the dictionary the open made goes; others belong to whoever created them.
    list_walk(p + kPartFirst, [&rt](GuestVa link) {
        const GuestVa dict = link - kDictLink;
        if (dict != statics().defaultDict) return true;
        EngFxDictDestroy(rt, dict);
        statics().defaultDict = 0;
        return false;
    });
    return 1;
}

GuestVa EngFxSetSearchPath(Routine& rt, GuestVa path) {
    const GuestVa p = part();
    // While the module is closed there is no block to hold a path.
    if (p == 0 || load32(p + kPartPath) == 0) return 0;
    const uint32_t n = call_cdecl_indirect(rt, load32(eng::kStrLength), kHostCaller, {path}) + 1;
    if (load32(p + kPartCapacity) < n) {
        const uint32_t bytes = 2 * n + 32;
        const GuestVa block = call_cdecl_indirect(rt, load32(eng::kMemRealloc), kHostCaller, {load32(p + kPartPath), bytes});
        if (block == 0) {
            report_out_of_memory(rt, bytes);
            return 0;
        }
        store32(p + kPartPath, block);
        store32(p + kPartFileName, block + n);
        store32(p + kPartCapacity, n);
    }
    call_cdecl_indirect(rt, load32(eng::kStrCopy), kHostCaller, {load32(p + kPartPath), path});
    return path;
}

GuestVa EngFxGetSearchPath() {
    const GuestVa p = part();
    return p != 0 ? load32(p + kPartPath) : 0;
}
}  // namespace guest

// (instance, offset, size) -> instance, whether or not the open's set-up succeeded.
GUEST_FUNCTION(EngFxModuleOpen, 0xFE12FD00) {
    const GuestVa instance = stack_arg32(0);
    ++eng_fx::statics().openCount;
    guest::EngFxModuleInit(*this);
    cpu.eax = instance;
    ret();
}

// (instance, offset, size) -> instance.
GUEST_FUNCTION(EngFxModuleClose, 0xFE12FD04) {
    const GuestVa instance = stack_arg32(0);
    guest::EngFxModuleDeinit(*this);
    --eng_fx::statics().openCount;
    cpu.eax = instance;
    ret();
}
