// The world library's attachment to the engine: its eight modules registered in the order the
// engine is to open them, then the placement module, which hooks the objects of all of them.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/world_tree_steps.h"

namespace guest {
namespace {
struct WorldModule {
    uint32_t part_size, id;
    GuestVa open, close;
};
// The registration order is the open order; the engine closes them in reverse.
constexpr WorldModule kModules[] = {
    {4, 0x501, gva::EngMaterialModuleOpen, gva::EngMaterialModuleClose},
    {48, 0x502, gva::EngMeshHeaderModuleOpen, gva::EngMeshHeaderModuleClose},
    {4, 0x503, gva::EngGeometryModuleOpen, gva::EngGeometryModuleClose},
    {8, 0x504, gva::EngModelModuleOpen, gva::EngModelModuleClose},
    {4, 0x505, gva::EngLightModuleOpen, gva::EngLightModuleClose},
    {0, 0x50A, gva::EngSectorModuleOpen, gva::EngSectorModuleClose},
    {12, 0x507, gva::EngWorldModuleOpen, gva::EngWorldModuleClose},
    {0, 0x50B, gva::EngWorldStreamModuleOpen, gva::EngWorldStreamModuleClose},
};
}  // namespace
}  // namespace guest

// () -> 1, or 0 when a module was refused (every module is still offered, and those accepted
// stay) or the placement module could not register.
GUEST_FUNCTION(EngRegisterWorldModules, 0x1874E9) {
    constexpr GuestVa self = gva::EngRegisterWorldModules;
    frame_enter();
    int32_t r = 0;
    for (const WorldModule& m : kModules)
        r |= static_cast<int32_t>(call_cdecl(*this, gva::EngRegisterModule, self, {m.part_size, m.id, m.open, m.close}));
    if (r < 0) return eng_steps::leave_with(0);
    eng_steps::leave_with(call_cdecl(*this, gva::EngRegisterPlacementModule, self, {}) != 0 ? 1 : 0);
}
