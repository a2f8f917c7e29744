// The standard render node's default fill and update callbacks, and the blend between two
// morph targets that rewrites a model's positions and normals in its vertex buffer.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/held_calls.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/core/vector/lerp_lanes.h"
#include "title/engine/world/instanced_names.h"
#include "title/engine/world/instanced_steps.h"
#include "title/math/x87_steps.h"

using namespace eng_inst;

namespace guest {
namespace {
using inst_steps::leave_with;
// The blend of two targets: difference, product, sum, each stored as a single.
using mathsteps::lerp3_stored;
using lerp_lanes::lerp3_single;
using lerp_lanes::lerp3_single_pushed_over;
using single_lanes::apart;
// The offset of a turn's rows in the targets, made opaque to the compiler at each turn: it then
// adds it to each target's address where it reads the row, instead of keeping a running address
// for each target of its own, which the packing call in each turn has it store and load again.
inline uint32_t one_offset(uint32_t row) {
    asm("" : "+r"(row));
    return row;
}
}  // namespace
}  // namespace guest

// (model, set, reuse) -> the fill's answer: the geometry's first morph target, its prelit
// colours and texture sets as its format flags have them.
GUEST_FUNCTION(EngModelFillInstance, 0x18DC1E) {
    constexpr GuestVa self = gva::EngModelFillInstance;
    frame_enter();
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    const uint32_t flags = load32(geometry + kGeoFormat);
    uint32_t tex_count = 0;
    GuestVa tex_array = 0;
    if (flags & kRfTextured) {
        tex_count = load32(geometry + kGeoTexSetCount);
        tex_array = geometry + kGeoTexSets;
    }
    const GuestVa colours = (flags & kRfPrelit) ? load32(geometry + kGeoColours) : 0;
    const GuestVa target = load32(geometry + kGeoTargets);
    const GuestVa normals = (flags & kRfNormals) ? load32(target + kTargetNormals) : 0;
    const GuestVa positions = load32(target + kTargetPositions);
    leave_with(call_cdecl(*this, gva::EngInstancedMeshSetFill, self, {arg32(1), positions, normals, 0, colours, tex_count, tex_array, arg32(2)}));
}

// (model, set) -> 1, or 0 when a refill after a lock failed.
GUEST_FUNCTION(EngModelUpdateInstance, 0x18DCF7) {
    constexpr GuestVa self = gva::EngModelUpdateInstance;
    frame_enter();
    const GuestVa geometry = load32(arg32(0) + kModelGeometry);
    if (load16(geometry + kGeoLock) != 0 && call_cdecl(*this, gva::EngModelFillInstance, self, {arg32(0), arg32(1), 1}) == 0)
        return leave_with(0);
    if (load32(geometry + kGeoMorphTargets) != 1 && (load32(arg32(0) + kModelMorphFlags) & 1))
        call_cdecl(*this, gva::EngInstancedMeshSetMorph, self, {geometry, arg32(1), arg32(0) + kModelMorphFlags});
    leave_with(1);
}

// (geometry, set, blend): positions (and packed normals) of the set's vertices set to the blend
// of targets a and b at position x rate; out-of-range targets give target 0.
GUEST_FUNCTION(EngInstancedMeshSetMorph, 0x18D7EA) {
    constexpr GuestVa self = gva::EngInstancedMeshSetMorph;
    frame_enter(24);
    const GuestVa base_out = cpu.ebp - 4, t = cpu.ebp - 8, normal = cpu.ebp - 20;
    const GuestVa geometry = arg32(0), set = arg32(1), blend = arg32(2);
    // A set whose fill failed has no buffer to write into.
    if (load32(set + kSetBuffer) == 0) return leave_with(0);
    int32_t a = load_s16(blend + kBlendFrom), b = load_s16(blend + kBlendTo);
    const int32_t targets = static_cast<int32_t>(load32(geometry + kGeoMorphTargets));
    if (a < 0 || a >= targets || b < 0 || b >= targets) a = b = 0;
    const uint32_t stride = load32(set + kSetStride), count = load32(set + kSetVertices);
    call_stdcall(*this, gva::GfxVertexBufferLock, self, {load32(set + kSetBuffer), 0, count * stride, base_out, 0});
    const GuestVa base = load32(base_out);
    const GuestVa ta = load32(geometry + kGeoTargets) + kTargetSize * static_cast<uint32_t>(a);
    const GuestVa tb = load32(geometry + kGeoTargets) + kTargetSize * static_cast<uint32_t>(b);
    const bool normals = (load32(geometry + kGeoFormat) & kRfNormals) != 0;
    if (a == b) {
        const GuestVa pos = load32(ta + kTargetPositions), nrm = load32(ta + kTargetNormals);
        for (uint32_t v = 0; v < count; ++v) {
            const GuestVa out = base + v * stride;
            for (uint32_t c = 0; c < 12; c += 4) store32(out + c, load32(pos + 12 * v + c));
            if (normals) store32(out + 12, call_cdecl(*this, gva::EngPackNormal, self, {nrm + 12 * v}));
        }
    } else {
        fld_f32(blend + kBlendPos);
        fmul(loadf32(blend + kBlendRate));
        fstp_f32(t);
        const GuestVa pa = load32(ta + kTargetPositions), pb = load32(tb + kTargetPositions);
        const GuestVa na = load32(ta + kTargetNormals), nb = load32(tb + kTargetNormals);
        // Where the vertices written lie apart from the targets and the single at t, and the
        // normal local from the normal targets, each blend may take the lanes.
        const uint64_t written = count == 0 ? 0 : uint64_t(count - 1) * stride + 12, read = 12 * uint64_t(count);
        const bool lanes = count > 0 && apart(base, written, pa, read) && apart(base, written, pb, read) &&
                           apart(base, written, t, 4) &&
                           (!normals || (apart(normal, 12, na, read) && apart(normal, 12, nb, read)));
        if (lanes && normals) {
            // The product at t popped above goes to its register now, so that the Routine holds
            // nothing the turns' blends do not push again.
            sync();
            // A turn's one call through the table is the normal's packing, and its blends round as
            // the precision control says: the turns run in a form compiled for the kind the
            // control has at the start, and the steps take the rest where the packing changes it
            // (and the last vertex). Both blends take the single at t read once (the position's
            // stores lie apart from it), and every row of the targets with the word after it,
            // which the next row begins with; the position's last sum is pushed over by the
            // normal's first step.
            auto blend_turns = [&](auto single) {
                const uint32_t last = 12 * (count - 1);
                uint32_t row = 0;
                for (GuestVa out = base; row < last; row += 12, out += stride) {
                    if (((cpu.x87_control & 0x300) == 0) != decltype(single)::value) break;
                    assume_precision(single);
                    row = one_offset(row);
                    const __m128 tv = lerp_lanes::load_t(t);
                    if (!lerp3_single_pushed_over<true>(out, pa + row, pb + row, tv))
                        lerp3_stored(*this, out, pa + row, pb + row, t);
                    if (!lerp3_single<true>(*this, normal, na + row, nb + row, tv))
                        lerp3_stored(*this, normal, na + row, nb + row, t);
                    store32(out + 12, call_cdecl(*this, gva::EngPackNormal, self, {normal}));
                }
                return row / 12;
            };
            for (uint32_t v = (cpu.x87_control & 0x300) == 0 ? blend_turns(std::true_type{}) : blend_turns(std::false_type{});
                 v < count; ++v) {
                const GuestVa out = base + v * stride;
                lerp3_stored(*this, out, pa + 12 * v, pb + 12 * v, t);
                lerp3_stored(*this, normal, na + 12 * v, nb + 12 * v, t);
                store32(out + 12, call_cdecl(*this, gva::EngPackNormal, self, {normal}));
            }
        } else {
            for (uint32_t v = 0; v < count; ++v) {
                const GuestVa out = base + v * stride;
                if (!(lanes && lerp3_single(*this, out, pa + 12 * v, pb + 12 * v, t)))
                    lerp3_stored(*this, out, pa + 12 * v, pb + 12 * v, t);
                if (normals) {
                    if (!(lanes && lerp3_single(*this, normal, na + 12 * v, nb + 12 * v, t)))
                        lerp3_stored(*this, normal, na + 12 * v, nb + 12 * v, t);
                    store32(out + 12, call_cdecl(*this, gva::EngPackNormal, self, {normal}));
                }
            }
        }
    }
    call_stdcall(*this, gva::EngVertexBufferUnlock, self, {load32(set + kSetBuffer)});
    frame_leave();
    ret();
}
