// Sound definitions: a named list of 60-byte steps, created, cloned, grown, shrunk and freed,
// the two searches over a step list, and the sound table of a set kept by definition name.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_def.h"
#include "title/sound/sound_names.h"

using namespace snd;

namespace guest {
void free_if_set(Routine& rt, GuestVa block, GuestVa entry) {
    if (block != 0) call_cdecl(rt, gva::SndFree, entry, {block});
}

void copy_step(GuestVa to, GuestVa from) {
    for (uint32_t w = 0; w < kStepBytes; w += 4) store32(to + w, load32(from + w));
}

bool names_equal(Routine& rt, GuestVa a, GuestVa b, GuestVa entry) { return call_cdecl(rt, gva::CrtStricmp, entry, {a, b}) == 0; }

uint32_t set_def_index(Routine& rt, GuestVa set, GuestVa name, GuestVa entry) {
    for (uint32_t i = 0; i < load32(set + kSetSoundCount); ++i) {
        const GuestVa def = load32(load32(set + kSetSounds) + i * kEntryBytes + kEntryDef);
        if (def != 0 && names_equal(rt, load32(def + kDefName), name, entry)) return i;
    }
    return kNoIndex;
}
}  // namespace guest

// SndDefCreate(name): a definition holding a copy of the name, no steps and room for one; 0
// when any part of it cannot be made.
GUEST_FUNCTION(SndDefCreate, 0x021027) {
    frame_enter(4);
    const GuestVa def = cpu.ebp - 4, entry = gva::SndDefCreate;
    store32(def, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kDefBytes}));
    if (load32(def) == 0) return guest::answer(0);
    store32(load32(def) + kDefName, guest::call_cdecl(*this, gva::SndStrDup, entry, {arg32(0)}));
    store32(load32(def) + kDefSteps, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kStepBytes}));
    store32(load32(def) + kDefStepCount, 0);
    if (load32(load32(def) + kDefName) == 0 || load32(load32(def) + kDefSteps) == 0) {
        guest::call_cdecl(*this, gva::SndDefFree, entry, {load32(def)});
        return guest::answer(0);
    }
    guest::answer(load32(def));
}

// SndDefFree(def): the names, every step's two strings, the step array and the record. A
// definition whose step array was never made has no steps to walk, whatever its count says.
GUEST_FUNCTION(SndDefFree, 0x020C94) {
    frame_enter();
    const GuestVa entry = gva::SndDefFree;
    const GuestVa def = arg32(0);
    if (def == 0) return guest::answer(0);
    guest::free_if_set(*this, load32(def + kDefName), entry);
    guest::free_if_set(*this, load32(def + kDefName2), entry);
    if (load32(def + kDefSteps) != 0) {
        for (int32_t i = 0; i < load_s32(def + kDefStepCount); ++i) {
            const GuestVa step = load32(def + kDefSteps) + i * kStepBytes;
            guest::free_if_set(*this, load32(step + kStepArg), entry);
            guest::free_if_set(*this, load32(step + kStepName), entry);
        }
        guest::call_cdecl(*this, gva::SndFree, entry, {load32(def + kDefSteps)});
    }
    guest::call_cdecl(*this, gva::SndFree, entry, {def});
    frame_leave();
    ret();
}

// SndDefClone(def): a deep copy (names and step strings copied; voices shared as pointers), or
// 0 when the record, its name or its step array cannot be made.
GUEST_FUNCTION(SndDefClone, 0x020D5C) {
    frame_enter(4);
    const GuestVa copy = cpu.ebp - 4, entry = gva::SndDefClone;
    const GuestVa def = arg32(0);
    store32(copy, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kDefBytes}));
    if (load32(copy) == 0) return guest::answer(0);
    store32(load32(copy) + kDefName, guest::call_cdecl(*this, gva::SndStrDup, entry, {load32(def + kDefName)}));
    store32(load32(copy) + kDefName2, guest::call_cdecl(*this, gva::SndStrDup, entry, {load32(def + kDefName2)}));
    if (load32(load32(copy) + kDefName) == 0) {
        guest::call_cdecl(*this, gva::SndDefFree, entry, {load32(copy)});
        return guest::answer(0);
    }
    if (load32(def + kDefStepCount) == 0) return guest::answer(load32(copy));
    const GuestVa steps = guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {load32(def + kDefStepCount) * kStepBytes});
    if (steps == 0) {
        guest::call_cdecl(*this, gva::SndDefFree, entry, {load32(copy)});
        return guest::answer(0);
    }
    store32(load32(copy) + kDefSteps, steps);
    store32(load32(copy) + kDefStepCount, load32(def + kDefStepCount));
    for (int32_t i = 0; i < load_s32(def + kDefStepCount); ++i) {
        const GuestVa to = load32(load32(copy) + kDefSteps) + i * kStepBytes;
        guest::copy_step(to, load32(def + kDefSteps) + i * kStepBytes);
        for (uint32_t field : {kStepArg, kStepName})
            if (load32(to + field) != 0) store32(to + field, guest::call_cdecl(*this, gva::SndStrDup, entry, {load32(to + field)}));
    }
    guest::answer(load32(copy));
}

// SndDefInsertStep(def, index): a zeroed step at index (0..count), the later ones moved up; 1
// with the definition unchanged when the array cannot grow.
GUEST_FUNCTION(SndDefInsertStep, 0x0210A5) {
    frame_enter();
    const GuestVa entry = gva::SndDefInsertStep;
    const GuestVa def = arg32(0);
    const GuestVa steps = guest::call_cdecl(*this, gva::SndRealloc, entry,
                                           {load32(def + kDefSteps), (load32(def + kDefStepCount) + 1) * kStepBytes});
    if (steps == 0) return guest::answer(1);
    store32(def + kDefSteps, steps);
    for (int32_t i = load_s32(def + kDefStepCount); i > static_cast<int32_t>(arg32(1)); --i)
        guest::copy_step(load32(def + kDefSteps) + i * kStepBytes, load32(def + kDefSteps) + (i - 1) * kStepBytes);
    store32(def + kDefStepCount, load32(def + kDefStepCount) + 1);
    guest::call_cdecl(*this, gva::CrtMemset, entry, {load32(def + kDefSteps) + arg32(1) * kStepBytes, 0, kStepBytes});
    guest::answer(0);
}

// SndDefRemoveStep(def, index): the step's strings freed, the later steps moved down. The last
// step leaves a zeroed first slot in the kept array; otherwise the array shrinks, and 1 (new
// count, old array) when it cannot.
GUEST_FUNCTION(SndDefRemoveStep, 0x021164) {
    frame_enter();
    const GuestVa entry = gva::SndDefRemoveStep;
    const GuestVa def = arg32(0);
    const GuestVa step = load32(def + kDefSteps) + arg32(1) * kStepBytes;
    guest::free_if_set(*this, load32(step + kStepArg), entry);
    guest::free_if_set(*this, load32(step + kStepName), entry);
    const int32_t later = static_cast<int32_t>(load32(def + kDefStepCount) - 1 - arg32(1));  // wraps, as the guest's
    if (later > 0) guest::call_cdecl(*this, gva::CrtMemmove, entry, {step, step + kStepBytes, later * kStepBytes});
    store32(def + kDefStepCount, load32(def + kDefStepCount) - 1);
    if (load32(def + kDefStepCount) == 0) {
        guest::call_cdecl(*this, gva::CrtMemset, entry, {load32(def + kDefSteps), 0, kStepBytes});
        return guest::answer(0);
    }
    const GuestVa steps =
        guest::call_cdecl(*this, gva::SndRealloc, entry, {load32(def + kDefSteps), load32(def + kDefStepCount) * kStepBytes});
    if (steps == 0) return guest::answer(1);
    store32(def + kDefSteps, steps);
    guest::answer(0);
}

// SndDefFindStep(def, start, kind): the first step from start on whose kind word is kind; -1.
GUEST_FUNCTION(SndDefFindStep, 0x02129C) {
    frame_enter();
    const GuestVa def = arg32(0);
    for (int32_t i = static_cast<int32_t>(arg32(1)); i < load_s32(def + kDefStepCount); ++i)
        if (load32(load32(def + kDefSteps) + i * kStepBytes + kStepKind) == arg32(2)) return guest::answer(i);
    guest::answer(kNoIndex);
}

// SndDefFindStepBack(def, start, kind): the same going down from start; -1 for a start outside
// the list.
GUEST_FUNCTION(SndDefFindStepBack, 0x02124E) {
    frame_enter();
    const GuestVa def = arg32(0);
    if (static_cast<int32_t>(arg32(1)) >= load_s32(def + kDefStepCount)) return guest::answer(kNoIndex);
    for (int32_t i = static_cast<int32_t>(arg32(1)); i >= 0; --i)
        if (load32(load32(def + kDefSteps) + i * kStepBytes + kStepKind) == arg32(2)) return guest::answer(i);
    guest::answer(kNoIndex);
}

// SndSetPutDef(def, set): a copy of def replaces the set's sound of the same name, or is
// appended as a new sound without template or flags; 1 when the table cannot grow.
GUEST_FUNCTION(SndSetPutDef, 0x020EA7) {
    frame_enter();
    const GuestVa entry = gva::SndSetPutDef;
    const GuestVa def = arg32(0), set = arg32(1);
    const uint32_t i = guest::set_def_index(*this, set, load32(def + kDefName), entry);
    if (i != kNoIndex) {
        const GuestVa e = load32(set + kSetSounds) + i * kEntryBytes;
        guest::call_cdecl(*this, gva::SndDefFree, entry, {load32(e + kEntryDef)});
        store32(e + kEntryDef, guest::call_cdecl(*this, gva::SndDefClone, entry, {def}));
        return guest::answer(0);
    }
    store32(set + kSetSoundCount, load32(set + kSetSoundCount) + 1);
    const GuestVa table =
        load32(set + kSetSounds) == 0
            ? guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {kEntryBytes})
            : guest::call_cdecl(*this, gva::SndRealloc, entry, {load32(set + kSetSounds), load32(set + kSetSoundCount) * kEntryBytes});
    if (table == 0) {
        store32(set + kSetSoundCount, load32(set + kSetSoundCount) - 1);
        return guest::answer(1);
    }
    store32(set + kSetSounds, table);
    const GuestVa e = table + (load32(set + kSetSoundCount) - 1) * kEntryBytes;
    store32(e + kEntryDef, guest::call_cdecl(*this, gva::SndDefClone, entry, {def}));
    store32(e + kEntryTemplate, 0);
    store32(e + kEntryFlags, 0);
    guest::answer(0);
}

// SndSetFindDef(set, name): the definition of the first sound of that name, or 0.
GUEST_FUNCTION(SndSetFindDef, 0x0212EF) {
    frame_enter();
    const GuestVa set = arg32(0);
    const uint32_t i = guest::set_def_index(*this, set, arg32(1), gva::SndSetFindDef);
    guest::answer(i == kNoIndex ? 0 : load32(load32(set + kSetSounds) + i * kEntryBytes + kEntryDef));
}

// SndSetRemoveDef(set, name): the sound removed and the id map pointed at the entries' new
// places (the removed sound's ids and ids of no sound become 0). 1 when there is no such
// sound, 3 when the table cannot shrink (the id map then left as it was). Map values beyond
// the table name no sound.
GUEST_FUNCTION(SndSetRemoveDef, 0x02134B) {
    frame_enter(4);
    const GuestVa saved = cpu.ebp - 4, entry = gva::SndSetRemoveDef;
    const GuestVa set = arg32(0);
    store32(saved, 0);
    if (load_s32(set + kSetIdCount) > 0) {
        store32(saved, guest::call_cdecl(*this, gva::SndAllocZeroed, entry, {load32(set + kSetIdCount) * 4}));
        if (load32(saved) != 0) {
            for (uint32_t id = 0; id < load32(set + kSetIdCount); ++id) {
                const uint32_t v = load32(load32(set + kSetIds) + id * 4);
                const bool names = v > 0 && v <= load32(set + kSetSoundCount);
                store32(load32(saved) + id * 4, names ? load32(load32(set + kSetSounds) + (v - 1) * kEntryBytes + kEntryDef) : 0);
            }
        }
    }
    const uint32_t i = guest::set_def_index(*this, set, arg32(1), entry);
    if (i == kNoIndex) {
        guest::free_if_set(*this, load32(saved), entry);
        return guest::answer(1);
    }
    const GuestVa e = load32(set + kSetSounds) + i * kEntryBytes;
    guest::call_cdecl(*this, gva::SndDefFree, entry, {load32(e + kEntryDef)});
    store32(e + kEntryDef, 0);
    store32(e + kEntryTemplate, 0);
    store32(set + kSetSoundCount, load32(set + kSetSoundCount) - 1);
    if (i < load32(set + kSetSoundCount))
        guest::call_cdecl(*this, gva::CrtMemmove, entry, {e, e + kEntryBytes, (load32(set + kSetSoundCount) - i) * kEntryBytes});
    if (load32(set + kSetSoundCount) > 0) {
        const GuestVa table =
            guest::call_cdecl(*this, gva::SndRealloc, entry, {load32(set + kSetSounds), load32(set + kSetSoundCount) * kEntryBytes});
        if (table == 0) {
            guest::free_if_set(*this, load32(saved), entry);
            return guest::answer(3);
        }
        store32(set + kSetSounds, table);
    }
    if (load32(saved) != 0) {
        for (uint32_t id = 0; id < load32(set + kSetIdCount); ++id) {
            const GuestVa def = load32(load32(saved) + id * 4);
            uint32_t v = 0;
            for (uint32_t j = 0; def != 0 && j < load32(set + kSetSoundCount); ++j) {
                if (load32(load32(set + kSetSounds) + j * kEntryBytes + kEntryDef) == def) {
                    v = j + 1;
                    break;
                }
            }
            store32(load32(set + kSetIds) + id * 4, v);
        }
        guest::call_cdecl(*this, gva::SndFree, entry, {load32(saved)});
    }
    guest::answer(0);
}

// SndFloatNear(a, b): 1 when |a - b| is below the title's tolerance; 0 otherwise, NaN included.
GUEST_FUNCTION(SndFloatNear, 0x0204F4) {
    frame_enter();
    fld(argf32(0));
    fsub(argf32(1));
    if (fcom(K(kNearSignBound)) == kBelow) fchs();
    cpu.eax = fcomp(KD(kNearTolerance)) == kBelow ? 1 : 0;
    frame_leave();
    ret();
}
