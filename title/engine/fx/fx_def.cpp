// Effect definitions and their dictionaries: creation, names, references, membership, look-up
// by name in the dictionaries and, failing that, in a file named by the search path and the name.
//
// A definition is created with the creator's reference; each dictionary it is in and each
// binding that holds it add one. The last release takes it out of its dictionary and hands it
// to its type's destroy callback (type 0 and types without one are freed directly).
#include "title/engine/fx/fx_def_steps.h"

namespace guest {
using namespace eng_fx;
using namespace fx_steps;

namespace {
GuestVa def_of(GuestVa link) { return link - kDefLink; }
GuestVa dict_of(GuestVa link) { return link - kDictLink; }
}  // namespace

GuestVa EngFxDefInit(Routine& rt, GuestVa def, uint32_t type) {
    clear(def, kDefSize);
    store32(def + kDefType, type);
    store32(def + kDefRefs, 1);
    if (type != 0) {
        if (const GuestVa current = EngFxDictGetCurrent()) EngFxDictAddDef(rt, current, def);
    }
    return def;
}

GuestVa EngFxDefCreateEmpty(Routine& rt) {
    const GuestVa def = alloc_block(rt, kDefSize);
    return def != 0 ? EngFxDefInit(rt, def, 0) : 0;
}

GuestVa EngFxDefSetName(Routine& rt, GuestVa def, GuestVa name) {
    // The field's last byte is never written, so the name stays terminated.
    call_cdecl_indirect(rt, load32(eng::kStrCopyBounded), kHostCaller, {def + kDefName, name, kNameChars});
    return def;
}

GuestVa EngFxDefAddRef(GuestVa def) {
    store32(def + kDefRefs, load32(def + kDefRefs) + 1);
    return def;
}

void EngFxDefRelease(Routine& rt, GuestVa def) {
    const int32_t refs = static_cast<int32_t>(load32(def + kDefRefs)) - 1;
    store32(def + kDefRefs, static_cast<uint32_t>(refs));
    if (refs != 0) return;
    EngFxDictRemoveDef(rt, def);
    const uint32_t type = load32(def + kDefType);
    const GuestVa destroy = type != 0 ? type_callback(type, kTypeDestroy) : 0;
    if (destroy != 0)
        call_cdecl(rt, destroy, kHostCaller, {def});
    else
        free_block(rt, def);
}

GuestVa EngFxDictCreate(Routine& rt) {
    // Without the module's part there is no list to keep a dictionary in.
    const GuestVa p = part();
    if (p == 0) return 0;
    const GuestVa dict = alloc_block(rt, kDictSize);
    if (dict == 0) return 0;
    list_make_empty(dict + kDictFirst);
    list_insert_first(p + kPartFirst, dict + kDictLink);
    return dict;
}

void EngFxDictDestroy(Routine& rt, GuestVa dict) {
    const GuestVa p = part();
    if (p != 0 && load32(p + kPartCurrent) == dict) store32(p + kPartCurrent, 0);
    list_walk(dict + kDictFirst, [&rt](GuestVa link) {
        EngFxDictRemoveDef(rt, def_of(link));
        return true;
    });
    list_unlink(dict + kDictLink);
    free_block(rt, dict);
}

GuestVa EngFxDictAddDef(Routine& rt, GuestVa dict, GuestVa def) {
    EngFxDefAddRef(def);
    // A move between dictionaries gives up the old one's reference: the count stays.
    if (load32(def + kDefLink) != 0) {
        list_unlink(def + kDefLink);
        EngFxDefRelease(rt, def);
    }
    list_insert_first(dict + kDictFirst, def + kDefLink);
    return dict;
}

GuestVa EngFxDictRemoveDef(Routine& rt, GuestVa def) {
    if (load32(def + kDefLink) != 0) {
        list_unlink(def + kDefLink);
        store32(def + kDefLink, 0);
        store32(def + kDefPrev, 0);
        EngFxDefRelease(rt, def);
    }
    return def;
}

GuestVa EngFxDictFindDef(Routine& rt, GuestVa dict, GuestVa name) {
    GuestVa found = 0;
    list_walk(dict + kDictFirst, [&](GuestVa link) {
        if (call_cdecl_indirect(rt, load32(eng::kStrCompare), kHostCaller, {def_of(link) + kDefName, name}) != 0) return true;
        found = def_of(link);
        return false;
    });
    return found;
}

GuestVa EngFxDictSetCurrent(GuestVa dict) {
    if (const GuestVa p = part()) store32(p + kPartCurrent, dict);
    return dict;
}

GuestVa EngFxDictGetCurrent() {
    const GuestVa p = part();
    return p != 0 ? load32(p + kPartCurrent) : 0;
}

uint32_t EngFxForAllDicts(Routine& rt, GuestVa callback, uint32_t data) {
    if (const GuestVa p = part())
        list_walk(p + kPartFirst, [&](GuestVa link) { return call_cdecl(rt, callback, kHostCaller, {dict_of(link), data}) != 0; });
    return 1;
}

GuestVa EngFxDictForAllDefs(Routine& rt, GuestVa dict, GuestVa callback, uint32_t data) {
    list_walk(dict + kDictFirst, [&](GuestVa link) { return call_cdecl(rt, callback, kHostCaller, {def_of(link), data}) != 0; });
    return dict;
}

GuestVa EngFxDefFind(Routine& rt, GuestVa name) {
    const GuestVa p = part();
    if (p == 0) return 0;
    GuestVa def = 0;
    if (const GuestVa current = load32(p + kPartCurrent)) {
        def = EngFxDictFindDef(rt, current, name);
    } else {
        list_walk(p + kPartFirst, [&](GuestVa link) {
            def = EngFxDictFindDef(rt, dict_of(link), name);
            return def == 0;
        });
    }
    if (def != 0) return EngFxDefAddRef(def);

    // The file: the search path with the name appended (a path that needs a separator ends in one).
    const GuestVa file_name = load32(p + kPartFileName);
    if (file_name == 0) return 0;
    call_cdecl_indirect(rt, load32(eng::kStrCopy), kHostCaller, {file_name, load32(p + kPartPath)});
    call_cdecl_indirect(rt, load32(kStrAppendBounded), kHostCaller, {file_name, name, kNameChars});
    const GuestVa stream = call_cdecl(rt, gva::EngStreamOpen, kHostCaller, {eng_stream::kTypeFileName, eng_stream::kModeRead, file_name});
    if (stream == 0) return 0;
    if (call_cdecl(rt, gva::EngStreamFindChunk, kHostCaller, {stream, kChunkDef, 0, 0}) != 0) def = EngFxDefStreamRead(rt, stream);
    call_cdecl(rt, gva::EngStreamClose, kHostCaller, {stream, 0});
    return def;
}
}  // namespace guest
