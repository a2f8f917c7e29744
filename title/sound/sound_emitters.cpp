// Positional emitters: named sounds placed in the world. A group handed over as one array is
// spread over a 10 x 10 grid across its bounds, each emitter in every cell its far-distance
// square touches; single emitters hang in the bank's attached list. Each update evaluates the
// attached emitters and those of the listener's cell: an audible one is started and gets its
// level and pan, one out of reach is released. Emitters taken off the attached list by a stop
// of all are left unlinked, so that they can be attached again.
#include "host/core/translated.h"
#include "title/console/crt/crt_names.h"
#include "title/files/table_calls.h"
#include "title/sound/sound_instance.h"
#include "title/sound/sound_names.h"
#include "title/sound/sound_play.h"

using namespace snd;

namespace guest {
namespace {
// The two axes of the grid: the emitter's coordinate and the bank's bounds.
struct Axis {
    uint32_t field, min, max;
};
constexpr Axis kAxes[] = {{kEmitterX, kBankMinX, kBankMaxX}, {kEmitterZ, kBankMinZ, kBankMaxZ}};

GuestVa cell(GuestVa bank, int32_t row, int32_t column) {
    return bank + kBankGrid + static_cast<uint32_t>(row) * kRowBytes + static_cast<uint32_t>(column) * kCellBytes;
}

bool current_cell_valid(GuestVa bank) { return load_s32(bank + kBankCellRow) >= 0 && load_s32(bank + kBankCellColumn) >= 0; }

void release(Routine& rt, GuestVa bank, GuestVa emitter, GuestVa entry) {
    if (load32(emitter + kEmitterInstance) != 0)
        without_immediate(rt, bank, gva::SndInstanceRelease, entry, {load32(emitter + kEmitterInstance)});
    store32(emitter + kEmitterInstance, 0);
}

// One grid index: K(0) + K(scale) * (v - min) / (max - min), truncated, limited to 0..9.
int32_t grid_index(Routine& rt, double v, GuestVa min, GuestVa max, GuestVa entry) {
    rt.fld(v);
    rt.fsub(loadf32(min));
    rt.fmul(K(kEmitterCellScale));
    rt.fld_f32(max);
    rt.fsub(loadf32(min));
    rt.fdivp(1);
    rt.fadd(K(kNotPaused));
    rt.call(gva::CrtFloatToInt, entry);
    const int32_t i = static_cast<int32_t>(cpu.eax);
    return i < 0 ? 0 : i > static_cast<int32_t>(kGridSide) - 1 ? static_cast<int32_t>(kGridSide) - 1 : i;
}

// st(0) := the emitter's distance from the listener; dx and dz (f32) go to the frame slots.
void distance(Routine& rt, GuestVa bank, GuestVa emitter, GuestVa dx, GuestVa dy, GuestVa dz, GuestVa entry) {
    const std::pair<GuestVa, uint32_t> axes[] = {{dx, kEmitterX}, {dy, kEmitterY}, {dz, kEmitterZ}};
    for (const auto& [slot, field] : axes) {
        rt.fld_f32(emitter + field);
        rt.fsub(loadf32(bank + kBankListenerX + (field - kEmitterX)));
        rt.fstp_f32(slot);
    }
    rt.fld_f32(dx);
    rt.fmul(loadf32(dx));
    rt.fld_f32(dy);
    rt.fmul(loadf32(dy));
    rt.faddp(1);
    rt.fld_f32(dz);
    rt.fmul(loadf32(dz));
    rt.faddp(1);
    cpu.esp -= 8;
    rt.fstp_f64(cpu.esp);
    rt.call(gva::CrtSqrt, entry);
    pop_args(8);
}

// The emitter step of both update passes.
void emitter_step(Routine& rt, GuestVa bank, GuestVa emitter, GuestVa entry) {
    frame_enter(8);
    const GuestVa level = cpu.ebp - 4, pan = cpu.ebp - 8;
    const uint32_t audible = call_cdecl(rt, gva::SndEmitterEvaluate, entry, {bank, emitter, level, pan});
    if (audible != 0) {
        if (load32(emitter + kEmitterInstance) == 0) {
            store32(emitter + kEmitterInstance,
                    without_immediate(rt, bank, gva::SndSetPlayByName, entry,
                                      {load32(emitter + kEmitterSet), load32(emitter + kEmitterName),
                                       load32(emitter + kEmitterSlot), load32(emitter + kEmitterPriority), 0}));
        }
        if (load32(emitter + kEmitterInstance) != 0) {
            store32(load32(emitter + kEmitterInstance) + kInstLevelA, load32(level));
            store32(load32(emitter + kEmitterInstance) + kInstPanA, load32(pan));
        }
    } else if (load32(emitter + kEmitterInstance) != 0) {
        release(rt, bank, emitter, entry);
    }
    frame_leave();
}
}  // namespace
}  // namespace guest

// SndEmittersStopAll(bank): every emitter's sound released, the attached list emptied (its
// members unlinked), the grid cleared and no current cell.
GUEST_FUNCTION(SndEmittersStopAll, 0x01C440) {
    frame_enter();
    const GuestVa entry = gva::SndEmittersStopAll;
    const GuestVa bank = arg32(0);
    for (GuestVa e = load32(bank + kBankEmitters); e != 0;) {
        const GuestVa next = load32(e + kEmitterNext);
        guest::release(*this, bank, e, entry);
        store32(e + kEmitterPrev, 0);
        store32(e + kEmitterNext, 0);
        e = next;
    }
    store32(bank + kBankEmitters, 0);
    if (guest::current_cell_valid(bank)) {
        const GuestVa c = guest::cell(bank, load_s32(bank + kBankCellRow), load_s32(bank + kBankCellColumn));
        for (uint32_t i = 0; i < load32(c + kCellCount); ++i)
            guest::release(*this, bank, load32(load32(c + kCellArray) + 4 * i), entry);
    }
    store32(bank + kBankCellColumn, 0xFFFFFFFF);
    store32(bank + kBankCellRow, 0xFFFFFFFF);
    guest::call_cdecl(*this, gva::SndEmitterGridClear, entry, {bank});
    frame_leave();
    ret();
}

// SndEmitterGridClear(bank): bounds 0, every cell's array freed, no grid.
GUEST_FUNCTION(SndEmitterGridClear, 0x01C5B6) {
    frame_enter();
    const GuestVa bank = arg32(0);
    for (uint32_t o : {kBankMinX, kBankMaxX, kBankMinZ, kBankMaxZ}) storef32(bank + o, 0.0);
    for (int32_t row = 0; row < static_cast<int32_t>(kGridSide); ++row) {
        for (int32_t column = 0; column < static_cast<int32_t>(kGridSide); ++column) {
            const GuestVa c = guest::cell(bank, row, column);
            if (load32(c + kCellArray) != 0) guest::call_cdecl(*this, gva::SndFree, gva::SndEmitterGridClear, {load32(c + kCellArray)});
            store32(c + kCellArray, 0);
            store32(c + kCellCount, 0);
        }
    }
    store32(bank + kBankGridCount, 0);
    frame_leave();
    ret();
}

// SndEmittersBuild(set, emitters, count): the group spread over a new grid of the set's bank;
// 0, or 1 when a cell cannot grow (everything is then stopped and cleared).
GUEST_FUNCTION(SndEmittersBuild, 0x01C6A9) {
    frame_enter(16);
    const GuestVa entry = gva::SndEmittersBuild;
    const GuestVa rmin = cpu.ebp - 4, cmin = cpu.ebp - 8, rmax = cpu.ebp - 12, cmax = cpu.ebp - 16;
    const GuestVa set = arg32(0), emitters = arg32(1), bank = load32(set + kSetBank);
    const int32_t count = static_cast<int32_t>(arg32(2));
    guest::call_cdecl(*this, gva::SndEmittersStopAll, entry, {bank});
    if (count < 1) return guest::answer(0);
    store32(bank + kBankMinX, load32(emitters + kEmitterX));
    store32(bank + kBankMaxX, load32(emitters + kEmitterX));
    store32(bank + kBankMinZ, load32(emitters + kEmitterZ));
    store32(bank + kBankMaxZ, load32(emitters + kEmitterZ));
    for (int32_t i = 0; i < count; ++i) {
        const GuestVa e = emitters + static_cast<uint32_t>(i) * kEmitterBytes;
        for (const guest::Axis& axis : guest::kAxes) {
            fld_f32(e + axis.field);
            fsub(loadf32(e + kEmitterFar));
            if (fcom(loadf32(bank + axis.min)) == kBelow) fst_f32(bank + axis.min);
            fpop();
            fld_f32(e + axis.field);
            fadd(loadf32(e + kEmitterFar));
            if (fcom(loadf32(bank + axis.max)) == kAbove) fst_f32(bank + axis.max);
            fpop();
        }
    }
    store32(bank + kBankCellColumn, 0xFFFFFFFF);
    store32(bank + kBankCellRow, 0xFFFFFFFF);
    store32(bank + kBankGridCount, static_cast<uint32_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const GuestVa e = emitters + static_cast<uint32_t>(i) * kEmitterBytes;
        store32(e + kEmitterSet, set);
        guest::call_cdecl(*this, gva::SndEmitterCells, entry, {bank, e, rmin, cmin, rmax, cmax});
        for (int32_t row = load_s32(rmin); row <= load_s32(rmax); ++row) {
            for (int32_t column = load_s32(cmin); column <= load_s32(cmax); ++column) {
                if (guest::call_cdecl(*this, gva::SndEmitterCellAdd, entry, {bank, e, uint32_t(row), uint32_t(column)}) != 0) {
                    guest::call_cdecl(*this, gva::SndEmittersStopAll, entry, {bank});
                    return guest::answer(1);
                }
            }
        }
    }
    guest::answer(0);
}

// SndEmitterCells(bank, emitter, row min, column min, row max, column max): the cells of the
// corners of the emitter's far-distance square.
GUEST_FUNCTION(SndEmitterCells, 0x01C8F5) {
    frame_enter();
    const GuestVa entry = gva::SndEmitterCells;
    const GuestVa bank = arg32(0), e = arg32(1);
    const struct {
        bool x_plus, z_plus;
        unsigned row_out, column_out;
    } corners[] = {{false, false, 2, 3}, {true, false, 4, 3}, {false, true, 2, 5}, {true, true, 4, 5}};
    for (const auto& c : corners) {
        push32(arg32(c.column_out));
        push32(arg32(c.row_out));
        for (const auto& [field, plus] : {std::pair{kEmitterZ, c.z_plus}, std::pair{kEmitterX, c.x_plus}}) {
            fld_f32(e + field);
            if (plus)
                fadd(loadf32(e + kEmitterFar));
            else
                fsub(loadf32(e + kEmitterFar));
            cpu.esp -= 4;
            fstp_f32(cpu.esp);
        }
        push32(bank);
        call(gva::SndEmitterCellAt, entry);
        pop_args(20);
    }
    frame_leave();
    ret();
}

// SndEmitterCellAt(bank, x, z, row out, column out): the cell of a point; (0, 0) while the
// bounds have no extent.
GUEST_FUNCTION(SndEmitterCellAt, 0x01C9CA) {
    frame_enter();
    const GuestVa entry = gva::SndEmitterCellAt;
    const GuestVa bank = arg32(0);
    if (loadf32(bank + kBankMinX) == loadf32(bank + kBankMaxX) || loadf32(bank + kBankMinZ) == loadf32(bank + kBankMaxZ)) {
        store32(arg32(3), 0);
        store32(arg32(4), 0);
    } else {
        store32(arg32(3),
                static_cast<uint32_t>(guest::grid_index(*this, argf32(1), bank + kBankMinX, bank + kBankMaxX, entry)));
        store32(arg32(4),
                static_cast<uint32_t>(guest::grid_index(*this, argf32(2), bank + kBankMinZ, bank + kBankMaxZ, entry)));
    }
    frame_leave();
    ret();
}

// SndEmitterCellAdd(bank, emitter, row, column): 0 added, 1 when the cell cannot grow.
GUEST_FUNCTION(SndEmitterCellAdd, 0x01CAC8) {
    frame_enter();
    const GuestVa c = guest::cell(arg32(0), static_cast<int32_t>(arg32(2)), static_cast<int32_t>(arg32(3)));
    const uint32_t n = load32(c + kCellCount);
    const GuestVa array = guest::call_cdecl(*this, gva::SndRealloc, gva::SndEmitterCellAdd, {load32(c + kCellArray), 4 * n + 4});
    if (array == 0) return guest::answer(1);
    store32(c + kCellArray, array);
    store32(array + 4 * n, arg32(1));
    store32(c + kCellCount, n + 1);
    guest::answer(0);
}

// SndEmittersUpdate(bank): the attached emitters, then those of the listener's cell; emitters
// of the cell left behind that are out of reach are released.
GUEST_FUNCTION(SndEmittersUpdate, 0x01CB7E) {
    frame_enter(20);
    const GuestVa entry = gva::SndEmittersUpdate;
    const GuestVa row = cpu.ebp - 4, column = cpu.ebp - 8, dx = cpu.ebp - 12, dy = cpu.ebp - 16, dz = cpu.ebp - 20;
    const GuestVa bank = arg32(0);
    guest::call_cdecl(*this, gva::SndEmittersUpdateAttached, entry, {bank});
    if (load32(bank + kBankGridCount) == 0) {
        frame_leave();
        return ret();
    }
    guest::call_cdecl(*this, gva::SndEmitterCellAt, entry,
                     {bank, load32(bank + kBankListenerX), load32(bank + kBankListenerZ), row, column});
    const GuestVa here = guest::cell(bank, load_s32(row), load_s32(column));
    for (uint32_t i = 0; i < load32(here + kCellCount); ++i)
        guest::emitter_step(*this, bank, load32(load32(here + kCellArray) + 4 * i), entry);
    const uint32_t immediate = load32(bank + kBankImmediate);
    store32(bank + kBankImmediate, 0);
    const bool moved = load32(row) != load32(bank + kBankCellRow) || load32(column) != load32(bank + kBankCellColumn);
    if (moved && guest::current_cell_valid(bank)) {
        const GuestVa left = guest::cell(bank, load_s32(bank + kBankCellRow), load_s32(bank + kBankCellColumn));
        for (uint32_t i = 0; i < load32(left + kCellCount); ++i) {
            const GuestVa e = load32(load32(left + kCellArray) + 4 * i);
            if (load32(e + kEmitterInstance) == 0) continue;
            guest::distance(*this, bank, e, dx, dy, dz, entry);
            if (fcomp(loadf32(e + kEmitterFar)) == kAbove) guest::release(*this, bank, e, entry);
        }
    }
    if (moved) {
        store32(bank + kBankCellRow, load32(row));
        store32(bank + kBankCellColumn, load32(column));
    }
    store32(bank + kBankImmediate, immediate);
    frame_leave();
    ret();
}

// SndEmitterEvaluate(bank, emitter, level out, pan out): 1 with the level and pan of an emitter
// within its far distance, else 0 with both 0.
GUEST_FUNCTION(SndEmitterEvaluate, 0x01CE7A) {
    frame_enter(20);
    const GuestVa entry = gva::SndEmitterEvaluate;
    const GuestVa dx = cpu.ebp - 4, dy = cpu.ebp - 8, dz = cpu.ebp - 12, d = cpu.ebp - 16, a = cpu.ebp - 20;
    const GuestVa bank = arg32(0), e = arg32(1);
    guest::distance(*this, bank, e, dx, dy, dz, entry);
    fstp_f32(d);
    if (loadf32(d) > loadf32(e + kEmitterFar)) {
        storef32(arg32(2), 0.0);
        storef32(arg32(3), 0.0);
        return guest::answer(0);
    }
    if (loadf32(d) <= loadf32(e + kEmitterNear)) {
        fld1();
    } else {
        fld_f32(d);
        fsub(loadf32(e + kEmitterNear));
        fmul(K(kEmitterLevelSlope));
        fld_f32(e + kEmitterFar);
        fsub(loadf32(e + kEmitterNear));
        fdivp(1);
        fadd(K(kEmitterLevelTop));
    }
    fstp_f32(arg32(2));
    if ((load32(e + kEmitterFlags) & kEmitterNoDirection) != 0) {
        storef32(arg32(3), 0.0);
        return guest::answer(1);
    }
    cpu.esp -= 16;
    fld_f32(dx);
    fchs();
    fstp_f64(cpu.esp + 8);
    fld_f32(dz);
    fchs();
    fstp_f64(cpu.esp);
    call(gva::CrtAtan2, entry);
    pop_args(16);
    fsub(loadf32(bank + kBankHeading));
    fstp_f32(a);
    if (loadf32(a) < K(kEmitterPanLow)) {
        fld_f32(a);
        fadd(K(kEmitterFullTurn));
        fstp_f32(a);
    } else if (loadf32(a) > K(kEmitterPanHalf)) {
        fld_f32(a);
        fsub(K(kEmitterFullTurn));
        fstp_f32(a);
    }
    // Beyond the ends the angle folds back: from end e towards the other end o.
    const auto fold = [&](GuestVa end, GuestVa other) {
        fld_f32(a);
        fsub(K(end));
        fmul(K(other));
        fdiv(K(end));
        fadd(K(end));
        fstp_f32(a);
    };
    if (loadf32(a) < K(kEmitterPanRight))
        fold(kEmitterPanRight, kEmitterPanLeft);
    else if (loadf32(a) > K(kEmitterPanLeft))
        fold(kEmitterPanLeft, kEmitterPanRight);
    fld_f32(a);
    fsub(K(kEmitterPanRight));
    fmul(K(kEmitterPanScale));
    fdiv(K(kEmitterPanHalf));
    fadd(K(kEmitterLevelTop));
    fstp_f32(arg32(3));
    guest::answer(1);
}

// SndEmittersUpdateAttached(bank): the emitter step for every attached emitter.
GUEST_FUNCTION(SndEmittersUpdateAttached, 0x01D056) {
    frame_enter();
    const GuestVa bank = arg32(0);
    for (GuestVa e = load32(bank + kBankEmitters); e != 0; e = load32(e + kEmitterNext))
        guest::emitter_step(*this, bank, e, gva::SndEmittersUpdateAttached);
    frame_leave();
    ret();
}

// SndEmitterAttach(set, emitter): 0 attached to the set's bank, 1 already attached.
GUEST_FUNCTION(SndEmitterAttach, 0x01D14B) {
    frame_enter();
    const GuestVa set = arg32(0), e = arg32(1);
    if (load32(e + kEmitterPrev) != 0) return guest::answer(1);
    const GuestVa bank = load32(set + kSetBank);
    store32(e + kEmitterSet, set);
    store32(e + kEmitterPrev, bank + kBankEmitterNode);
    store32(e + kEmitterNext, load32(bank + kBankEmitters));
    if (load32(bank + kBankEmitters) != 0) store32(load32(bank + kBankEmitters) + kEmitterPrev, e);
    store32(bank + kBankEmitters, e);
    guest::answer(0);
}

// SndEmitterDetach(set, emitter): 0 detached (its sound released), 1 not attached.
GUEST_FUNCTION(SndEmitterDetach, 0x01D1B6) {
    frame_enter();
    const GuestVa e = arg32(1);
    if (load32(e + kEmitterPrev) == 0) return guest::answer(1);
    const GuestVa prev = load32(e + kEmitterPrev), next = load32(e + kEmitterNext);
    store32(prev + kEmitterNext, next);
    if (next != 0) store32(next + kEmitterPrev, prev);
    store32(e + kEmitterNext, 0);
    store32(e + kEmitterPrev, 0);
    if (load32(e + kEmitterInstance) != 0) {
        guest::call_cdecl(*this, gva::SndInstanceRelease, gva::SndEmitterDetach, {load32(e + kEmitterInstance)});
        store32(e + kEmitterInstance, 0);
    }
    guest::answer(0);
}

// SndEmitterSetPosition(any, emitter, x, y, z)
GUEST_FUNCTION(SndEmitterSetPosition, 0x01D21D) {
    for (unsigned i = 0; i < 3; ++i) store32(stack_arg32(1) + kEmitterX + 4 * i, stack_arg32(2 + i));
    ret();
}

// SndSetListener(bank, x, y, z, heading)
GUEST_FUNCTION(SndSetListener, 0x01D23D) {
    for (unsigned i = 0; i < 4; ++i) store32(stack_arg32(0) + kBankListenerX + 4 * i, stack_arg32(1 + i));
    ret();
}
