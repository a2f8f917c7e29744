#pragma once
// The cloth module: mass-spring grids kept on an id-ordered list, simulated by their id and drawn
// as engine models. Every routine is reached through the title's data; each answers 0 for success
// and 1 for an id no cloth has (0 among them), printing one of the title's texts.
#include <cstdint>

#include "host/core/translated.h"

// Creation (cloth_create.cpp).
GUEST_EXTERN(ClothCreate, 0x0A9321)     // (id out, columns, rows, a, b, c, integration, time step, orientation) -> 0
GUEST_EXTERN(ClothBuildGrid, 0x0A9A35)  // (columns, rows, a, b, c, orientation, templates, count, model out, node out) -> points

// The simulation step (cloth_simulate.cpp).
GUEST_EXTERN(ClothSimulate, 0x0A7D60)   // (id) -> 0 found, 1 not

// Accessors, destroy and drawing (cloth_access.cpp).
GUEST_EXTERN(ClothGetPointTable, 0x0A8C73)     // (id, out)
GUEST_EXTERN(ClothGetColumns, 0x0A8CF3)        // (id, out)
GUEST_EXTERN(ClothGetRows, 0x0A8D5F)           // (id, out)
GUEST_EXTERN(ClothSetIterations, 0x0A8DCC)     // (id, value)
GUEST_EXTERN(ClothGetIterations, 0x0A8E37)     // (id, out)
GUEST_EXTERN(ClothSetPointPosition, 0x0A8EA4)  // (id, column, row, x, y, z), column and row from 1
GUEST_EXTERN(ClothSetPointMovable, 0x0A8F72)   // (id, column, row, flag)
GUEST_EXTERN(ClothGetPointMovable, 0x0A8FF5)   // (id, column, row, out)
GUEST_EXTERN(ClothGetMode, 0x0A907A)           // (id, out)
GUEST_EXTERN(ClothSetMode, 0x0A90E7)           // (id, value)
GUEST_EXTERN(ClothSetTimeStep, 0x0A9152)       // (id, value float)
GUEST_EXTERN(ClothGetTimeStep, 0x0A91BD)       // (id, out)
GUEST_EXTERN(ClothGetHidden, 0x0AA12A)         // (id, out)
GUEST_EXTERN(ClothSetHidden, 0x0AA197)         // (id, value)
GUEST_EXTERN(ClothDestroy, 0x0A922A)           // (id holder) -> 0 removed (the holder 0), 1 not
GUEST_EXTERN(ClothDrawAll, 0x0AA202)           // () -> 0 when one was drawn, else 1

namespace guest::cloth {
inline constexpr GuestVa kListHead = 0x33FA54;
// ClothNode: the point table, the parameters, the next node.
inline constexpr uint32_t kNodeBytes = 12, kNodePoints = 0, kNodeParams = 4, kNodeNext = 8;
// ClothParams.
inline constexpr uint32_t kParamsBytes = 72, kColumns = 0, kRows = 4, kTimeStep = 8, kId = 12, kOrientation = 16,
                          kIntegration = 20, kTemplates = 24, kTemplateCount = 28, kIterations = 32, kMass = 36,
                          kGravity = 40, kMode = 52, kHidden = 56, kModel = 60, kEngNode = 68;
// ClothPoint.
inline constexpr uint32_t kPointBytes = 88, kForce = 0, kPosition = 12, kBuildPosition = 24, kStep = 36,
                          kVelocity = 48, kSpare = 60, kDamping = 72, kStiffness = 76, kRestLength = 80,
                          kMovable = 84;
// ClothSpringTemplate: kind, column and row offsets.
inline constexpr uint32_t kTemplateBytes = 12, kTemplateKind = 0, kTemplateColumn = 4, kTemplateRow = 8;
inline constexpr GuestVa kTemplateTable = 0x2715A8, kTemplateCountWord = 0x271668;

// The node of the cloth with that id, or 0.
inline GuestVa find_node(uint32_t id) {
    GuestVa node = load32(kListHead);
    while (node != 0 && load32(load32(node + kNodeParams) + kId) != id) node = load32(node + kNodeNext);
    return node;
}

// Everything the creation made for the cloth of a node taken out of the list, given back through
// the title heap and the engine in the order a failed build gives back its own: the points (with
// their arrays), the point table, the model, its node, its geometry and material, then the
// parameter block. The list node itself stays for the caller (cloth_create.cpp).
void give_back_cloth(Routine& rt, GuestVa node, GuestVa self);
}  // namespace guest::cloth
