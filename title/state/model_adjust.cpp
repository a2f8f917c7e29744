// Changes of one engine model through its geometry: the meshes rebuilt with the title's strip
// builder, the format flags set or cleared for the next rebuild, and the colour or alpha of every
// material set or scaled. All are reached through function pointers of the title's data; the
// routines without a result leave eax as their last step left it.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/mesh_header_names.h"
#include "title/state/model_records.h"
#include "title/state/state_names.h"

GUEST_EXTERN(StripMeshBuilder, 0x162AC0)

using namespace model_records;

namespace {
// Format bit 0 has a geometry's meshes built by the installed builder.
constexpr uint32_t kInstalledBuilder = eng_world::kFmtStrips, kLockTriangles = eng_world::kLockTriangles;
// The alpha factor below which nothing changes (a double), and the product above which the
// alpha becomes 255.
constexpr GuestVa kLowestFactor = 0x231278, kHighestAlpha = 0x2313B0;
constexpr uint8_t kOpaque = 255;
}  // namespace

namespace guest {
namespace {
// visit(material) for materials 0 to count - 1, the count read once.
template <class Visit>
void for_each_material(GuestVa geometry, Visit visit) {
    const int32_t count = load_s32(geometry + kGeoMaterialCount);
    for (int32_t i = 0; i < count; ++i) visit(load32(load32(geometry + kGeoMaterials) + 4 * i));
}
}  // namespace
}  // namespace guest

// (model) -> model: the meshes built once by the engine's own builder (bit 0 clear), then again
// by the title's strip builder, which stays installed for every later rebuild of a geometry with
// bit 0 set.
GUEST_FUNCTION(ModelRebuildMeshes, 0x161561) {
    constexpr GuestVa self = gva::ModelRebuildMeshes;
    frame_enter(8);
    const GuestVa geometry = cpu.ebp - 4, format = cpu.ebp - 8;
    store32(geometry, load32(arg32(0) + kModelGeometry));
    store32(format, load32(load32(geometry) + kGeoFormat));
    call_cdecl(*this, gva::EngGeometryLock, self, {load32(geometry), kLockTriangles});
    store32(load32(geometry) + kGeoFormat, load32(format) & ~kInstalledBuilder);
    call_cdecl(*this, gva::EngGeometryUnlock, self, {load32(geometry)});
    call_cdecl(*this, gva::EngGeometryLock, self, {load32(geometry), kLockTriangles});
    store32(load32(geometry) + kGeoFormat, load32(format) | kInstalledBuilder);
    call_cdecl(*this, gva::EngMeshBuilderSet, self, {gva::StripMeshBuilder, 0});
    call_cdecl(*this, gva::EngGeometryUnlock, self, {load32(geometry)});
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (model, mask): the bits act at the geometry's next rebuild.
GUEST_FUNCTION(ModelClearGeometryFlags, 0x1615DB) {
    const GuestVa geometry = load32(stack_arg32(0) + kModelGeometry);
    store32(geometry + kGeoFormat, load32(geometry + kGeoFormat) & ~stack_arg32(1));
    ret();
}
GUEST_FUNCTION(ModelSetGeometryFlags, 0x16160D) {
    const GuestVa geometry = load32(stack_arg32(0) + kModelGeometry);
    store32(geometry + kGeoFormat, load32(geometry + kGeoFormat) | stack_arg32(1));
    ret();
}

// (model, colour): the four colour bytes copied into each material as one word.
GUEST_FUNCTION(ModelSetMaterialColour, 0x16163B) {
    frame_enter();
    for_each_material(load32(arg32(0) + kModelGeometry),
                      [&](GuestVa material) { store32(material + kMatColour, load32(arg32(1))); });
    frame_leave();
    ret();
}

// (model, alpha): each material's alpha byte, its colour channels kept.
GUEST_FUNCTION(ModelSetMaterialAlpha, 0x16168D) {
    frame_enter();
    for_each_material(load32(arg32(0) + kModelGeometry),
                      [&](GuestVa material) { store8(material + kMatAlpha, arg32(1) & 0xFF); });
    frame_leave();
    ret();
}

// (model, factor): nothing below the lowest factor; else each alpha times the factor, 255 above
// the highest product, else the product truncated (its low byte kept).
GUEST_FUNCTION(ModelScaleMaterialAlpha, 0x1616F4) {
    constexpr GuestVa self = gva::ModelScaleMaterialAlpha;
    frame_enter(4);
    const GuestVa alpha = cpu.ebp - 4;
    fld_f32(arg_addr(1));
    if (!(fcomp(KD(kLowestFactor)) & kBelow)) {
        for_each_material(load32(arg32(0) + kModelGeometry), [&](GuestVa material) {
            store32(alpha, load8(material + kMatAlpha));
            fild32(alpha);
            fmul(argf32(1));
            uint8_t scaled = kOpaque;
            if (!(fcomp(K(kHighestAlpha)) & kAbove)) {
                fild32(alpha);
                fmul(argf32(1));
                call(gva::CrtFloatToInt, self);
                scaled = static_cast<uint8_t>(cpu.eax);
            }
            store8(material + kMatAlpha, scaled);
        });
    }
    frame_leave();
    ret();
}
