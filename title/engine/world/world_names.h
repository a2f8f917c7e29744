#pragma once
// Materials, material lists and lights of the world library: the records, the module statics,
// and the names of their routines.
//
// `EngMaterial` (28 base bytes, extensions behind): +0 texture (one reference owned), +4 colour
// bytes r, g, b, a, +8 reserved word, +12/+16/+20 the three surface coefficients (ambient,
// second, diffuse), +24 i16 reference count.
// `EngMaterialList` (12 bytes, embedded in its owner): +0 array of material pointers from the
// memory table, +4 count, +8 capacity; every entry below the count owns one reference.
// `EngLight` (62 base bytes, extensions behind): +0 object type 3, +1 light type, +2 flags, +3
// grey flag, +4 node, +8/+12 the link in the node's object list, +16 node-sync callback, +20
// radius, +24..+36 colour r, g, b, a, +40 cone value (-cos of the cone angle), +44/+48 the
// sector-link list head, +52/+56 the link in the world's light list, +60 u16 visit stamp.
#include <cstdint>

#include "host/core/translated.h"

// Materials (material.cpp).
GUEST_EXTERN(EngMaterialSetDefaultCoefficients, 0x182AA0)  // (three floats or 0)
GUEST_EXTERN(EngMaterialModuleOpen, 0x182AE7)              // (instance, offset, size) -> instance or 0
GUEST_EXTERN(EngMaterialModuleClose, 0x182B37)             // (instance, offset, size) -> instance
GUEST_EXTERN(EngMaterialCreate, 0x182B80)                  // () -> material or 0
GUEST_EXTERN(EngMaterialDestroy, 0x182C14)                 // (material) -> 1
GUEST_EXTERN(EngMaterialClone, 0x182C77)                   // (material) -> material or 0
GUEST_EXTERN(EngMaterialSetTexture, 0x182D5B)              // (material, texture or 0) -> material
GUEST_EXTERN(EngMaterialRegisterExtension, 0x182D96)       // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngMaterialRegisterExtStream, 0x182DC5)       // (id, read, write, size) -> offset or -1
GUEST_EXTERN(EngMaterialSetExtCallbackA, 0x182DF0)         // (id, callback) -> offset or -1
GUEST_EXTERN(EngMaterialGetExtOffset, 0x182E13)            // (id) -> offset or -1

// Material lists (material_list.cpp).
GUEST_EXTERN(EngMaterialListDeinit, 0x18E060)      // (list) -> list
GUEST_EXTERN(EngMaterialListInit, 0x18E0EF)        // (list) -> list
GUEST_EXTERN(EngMaterialListAllocArray, 0x18E114)  // (n) -> block of 4 n bytes or 0
GUEST_EXTERN(EngMaterialListCopy, 0x18E141)        // (destination, source) -> destination or 0
GUEST_EXTERN(EngMaterialListGet, 0x18E25B)         // (list, index) -> material
GUEST_EXTERN(EngMaterialListReserve, 0x18E26B)     // (list, capacity) -> list or 0
GUEST_EXTERN(EngMaterialListAppend, 0x18E308)      // (list, material) -> index or -1
GUEST_EXTERN(EngMaterialListFind, 0x18E434)        // (list, material) -> last index or -1

// Material and material-list chunks (material_stream.cpp).
GUEST_EXTERN(EngMaterialStreamReadStruct, 0x182E3C)  // (stream, record, size out) -> record or 0
GUEST_EXTERN(EngMaterialStreamRead, 0x182F01)        // (stream) -> material or 0
GUEST_EXTERN(EngMaterialStreamGetSize, 0x1830F5)     // (material) -> body length
GUEST_EXTERN(EngMaterialStreamWrite, 0x183142)       // (material, stream) -> material or 0
GUEST_EXTERN(EngMaterialListStreamGetSize, 0x18E46C) // (list) -> body length
GUEST_EXTERN(EngMaterialListStructSize, 0x18E509)    // (list) -> 4 + 4 count
GUEST_EXTERN(EngMaterialListStreamWrite, 0x18E52A)   // (list, stream) -> list or 0
GUEST_EXTERN(EngMaterialListStreamRead, 0x18E69B)    // (stream, list) -> list or 0

// Lights (light.cpp).
GUEST_EXTERN(EngLightSetColor, 0x18539F)           // (light, four floats) -> light
GUEST_EXTERN(EngLightGetConeAngle, 0x1853FC)       // (light) -> angle in st(0)
GUEST_EXTERN(EngLightSetConeAngle, 0x18575C)       // (light, float angle) -> light or 0
GUEST_EXTERN(EngLightRegisterExtension, 0x1857AF)  // (size, id, ctor, dtor, copy) -> offset or -1
GUEST_EXTERN(EngLightRegisterExtStream, 0x1857DE)  // (id, read, write, size) -> offset or -1
GUEST_EXTERN(EngLightSetExtCallbackA, 0x185809)    // (id, callback) -> offset or -1
GUEST_EXTERN(EngLightGetExtOffset, 0x18582C)       // (id) -> offset or -1
GUEST_EXTERN(EngLightDestroy, 0x185CC7)            // (light) -> 1
GUEST_EXTERN(EngLightCreate, 0x185D07)             // (type) -> light or 0
GUEST_EXTERN(EngLightNodeSyncNone, 0x185E18)       // (light) -> light; a new light's sync callback
GUEST_EXTERN(EngLightModuleClose, 0x185E20)        // (instance, offset, size) -> instance
GUEST_EXTERN(EngLightModuleOpen, 0x185E88)         // (instance, offset, size) -> instance or 0

// Light chunks (light_stream.cpp).
GUEST_EXTERN(EngLightStreamGetSize, 0x185855)     // (light) -> body length
GUEST_EXTERN(EngLightStreamWrite, 0x185882)       // (light, stream) -> light or 0
GUEST_EXTERN(EngLightStreamRead, 0x1859B8)        // (stream) -> light or 0
GUEST_EXTERN(EngLightStreamReadStruct, 0x185BE2)  // (stream, record, size out) -> record or 0

// Engine core routines these modules call (the registries' stream routines are named in
// texture_chunk_steps.h).

namespace eng_world {
// EngMaterial fields.
inline constexpr uint32_t kMatTexture = 0, kMatColour = 4, kMatReserved = 8, kMatAmbient = 12, kMatSecond = 16,
                          kMatDiffuse = 20, kMatRefCount = 24;
// EngMaterialList fields, and the growth step of an append.
inline constexpr uint32_t kListArray = 0, kListCount = 4, kListCapacity = 8;
inline constexpr int32_t kListGrowth = 20;
// The stored material record (28 bytes) and the short form without coefficients.
inline constexpr uint32_t kMatRecordSize = 28, kMatRecordShort = 16;
inline constexpr uint32_t kRecColour = 4, kRecReserved = 8, kRecTextureFlag = 12, kRecAmbient = 16, kRecSecond = 20,
                          kRecDiffuse = 24;
// Material module statics and its registry.
inline constexpr GuestVa kMatPartOffset = 0x3BC16C, kMatOpenCount = 0x3BC170;
inline constexpr GuestVa kMatDefaults = 0x333A48;  // three floats
inline constexpr GuestVa kMaterialRegistry = 0x333A30;

// EngLight fields.
inline constexpr uint32_t kLightObjType = 0, kLightType = 1, kLightFlags = 2, kLightGrey = 3, kLightNode = 4,
                          kLightNodeLink = 8, kLightSync = 16, kLightRadius = 20, kLightRed = 24, kLightGreen = 28,
                          kLightBlue = 32, kLightAlpha = 36, kLightCone = 40, kLightSectorLinks = 44,
                          kLightWorldLink = 52, kLightStamp = 60;
inline constexpr uint8_t kObjectTypeLight = 3, kLightDefaultFlags = 3;
// The stored light record (24 bytes): radius, r, g, b, cone value, type << 16 | flags.
inline constexpr uint32_t kLightRecordSize = 24;
inline constexpr uint32_t kRecRadius = 0, kRecRed = 4, kRecGreen = 8, kRecBlue = 12, kRecCone = 16, kRecTypeFlags = 20;
// Light module statics and its registry.
inline constexpr GuestVa kLightPartOffset = 0x3BC18C, kLightOpenCount = 0x3BC190;
inline constexpr GuestVa kLightRegistry = 0x333A54;
inline constexpr GuestVa kLightVisitStamp = 0x3F312A;  // u16 in EngGlobals
// Title constants of the cone: the lower bound 0.0, the largest cone angle, and the arc
// cosine's single-precision coefficients: pi, pi/2 high and low parts, the numerator's
// p0..p5 and the denominator's q1..q4.
inline constexpr GuestVa kConeMin = 0x2311D8, kConeMax = 0x23F410;
inline constexpr GuestVa kAcosPi = 0x23F3DC, kAcosPio2Hi = 0x23F3E0, kAcosPio2Lo = 0x23F3E4, kAcosP0 = 0x23F3E8,
                         kAcosQ1 = 0x23F400;

// Chunk types of the world library.
inline constexpr uint32_t kChunkMaterial = 7, kChunkMaterialList = 8, kChunkLight = 0x12;
// Error class of the world library.
inline constexpr int32_t kErrClass = 2;
}  // namespace eng_world
