#pragma once
// Effect definitions: named, typed, reference-counted records (`EngFxDef`) grouped in
// dictionaries (`EngFxDict`), kept by the effect-definition module (engine module 0x12C), bound
// to materials together with up to eight textures (`EngFxBinding`), and the one type in use,
// the state list (type 5, `EngFxStateList`) that the rendering plug-in draws with.
//
// `EngFxDef` (48-byte header, then its type's data): +0 type id (0..8; 0 is the empty
// definition), +4 reference count, +8 name (31 characters and a terminator), +40/+44 next and
// previous link in its dictionary (0 while in none). Links point at the neighbour's link field
// (+40) or at the list's head; every list is circular and inserts at its head.
// `EngFxDict` (16 bytes): +0/+4 first and last definition link (the dictionary itself when
// empty), +8/+12 its link in the module's dictionary list.
// Module part (24 bytes in the global block): +0/+4 the dictionary list's head, +8 current
// dictionary, +12 search-path capacity, +16 search path, +20 file-name buffer (one block of
// 2 x capacity + 32 bytes).
// Type table (nine 20-byte entries at 0x3BCA48, by type id): +0 id, +4 destroy (definition),
// +8 read (stream, payload length) -> definition, +12 write (definition, stream) -> non-zero,
// +16 size (definition) -> payload bytes. The read callback gets the length of the payload it
// stands at as a second cdecl argument, which a callback may ignore.
// Material link table (nine 16-byte entries at 0x3F2F20, by type id): +0 type id, +4 material
// extension id (0: not linked), +8 the extension's offset in a material, +12 extra-data bytes.
// `EngFxBinding` (56 + extra bytes): +0 link, +4 texture count (0..8), +8 eight textures (one
// reference each), +40 eight flag bytes, +48 definition (one reference), +52 the extra data's
// address (binding + 56, or 0 without extra data).
// `EngFxStateList` (72 bytes): the header, +48 record count, +52 the 136-byte records, +56 a
// setting pair, +64 a setting word, +68 a run-time word that is never stored.
#include <cstdint>

#include "host/core/translated.h"

GUEST_EXTERN(EngFxStateListGetData, 0x19B400)  // (definition) -> definition + 48
GUEST_EXTERN(EngFxStateListAttach, 0x19B606)   // () -> 1, or 0 when the module or the link was refused
GUEST_EXTERN(EngFxLinkMaterialType, 0x19B7AA)  // (type, extension id, extra bytes) -> 1 or 0

// Callbacks the module leaves in the engine's registries and its type table; they sit in the
// module's own synthetic block.
GUEST_EXTERN(EngFxModuleOpen, 0xFE12FD00)              // (instance, offset, size) -> instance
GUEST_EXTERN(EngFxModuleClose, 0xFE12FD04)             // (instance, offset, size) -> instance
GUEST_EXTERN(EngFxMatExtConstruct, 0xFE12FD08)         // (material, offset, size) -> material
GUEST_EXTERN(EngFxMatExtDestruct, 0xFE12FD0C)          // (material, offset, size) -> material
GUEST_EXTERN(EngFxMatExtCopy, 0xFE12FD10)              // (destination, source, offset, size) -> destination or 0
GUEST_EXTERN(EngFxMatExtStreamGetSize, 0xFE12FD14)     // (material, offset, size) -> payload bytes
GUEST_EXTERN(EngFxMatExtStreamWrite, 0xFE12FD18)       // (stream, length, material, offset, size) -> stream or 0
GUEST_EXTERN(EngFxMatExtStreamRead, 0xFE12FD1C)        // (stream, length, material, offset, size) -> stream or 0
GUEST_EXTERN(EngFxStateListStreamRead, 0xFE12FD20)     // (stream, payload length) -> definition or 0
GUEST_EXTERN(EngFxStateListStreamWrite, 0xFE12FD24)    // (definition, stream) -> definition or 0
GUEST_EXTERN(EngFxStateListStreamGetSize, 0xFE12FD28)  // (definition) -> payload bytes
GUEST_EXTERN(EngFxStateListDestroy, 0xFE12FD2C)        // (definition) -> 1

namespace eng_fx {
inline constexpr uint32_t kModuleId = 0x12C, kErrorClass = 0x120, kPartSize = 24;
inline constexpr uint32_t kTypeCount = 9, kMaxTextures = 8;

// EngFxDef.
inline constexpr uint32_t kDefType = 0, kDefRefs = 4, kDefName = 8, kDefLink = 40, kDefPrev = 44, kDefSize = 48;
inline constexpr uint32_t kNameChars = 31, kNameField = 32;
// EngFxDict.
inline constexpr uint32_t kDictFirst = 0, kDictLast = 4, kDictLink = 8, kDictSize = 16;
// Module part.
inline constexpr uint32_t kPartFirst = 0, kPartLast = 4, kPartCurrent = 8, kPartCapacity = 12, kPartPath = 16,
                          kPartFileName = 20;
inline constexpr uint32_t kInitialPathCapacity = 256;

// Type table.
inline constexpr GuestVa kTypeTable = 0x3BCA48;
inline constexpr uint32_t kTypeEntrySize = 20;
inline constexpr uint32_t kTypeId = 0, kTypeDestroy = 4, kTypeRead = 8, kTypeWrite = 12, kTypeSize = 16;
inline constexpr GuestVa type_entry(uint32_t type) { return kTypeTable + kTypeEntrySize * type; }

// Material link table.
inline constexpr GuestVa kLinkTable = 0x3F2F20;
inline constexpr uint32_t kLinkEntrySize = 16;
inline constexpr uint32_t kLinkType = 0, kLinkExtId = 4, kLinkOffset = 8, kLinkExtra = 12;
inline constexpr GuestVa link_entry(uint32_t type) { return kLinkTable + kLinkEntrySize * type; }

// EngFxBinding.
inline constexpr uint32_t kBindLink = 0, kBindCount = 4, kBindTextures = 8, kBindFlags = 40, kBindDef = 48,
                          kBindExtra = 52, kBindSize = 56;

// EngFxStateList.
inline constexpr uint32_t kStateListType = 5, kStateListExtId = 299;
inline constexpr uint32_t kSlCount = 48, kSlRecords = 52, kSlSettingPair = 56, kSlSetting = 64, kSlRuntime = 68,
                          kSlSize = 72, kSlRecordSize = 136;

// Chunks.
inline constexpr uint32_t kChunkDef = 0x20, kChunkDict = 0x21;

// The module's statics: the part offset (negative while the module is not registered), the
// open counter and the dictionary the open made.
struct Statics {
    int32_t partOffset = -1;
    int32_t openCount = 0;
    GuestVa defaultDict = 0;
};
Statics& statics();
// The module's part, or 0 while the module is not registered.
GuestVa part();
}  // namespace eng_fx

namespace guest {
// Module life.
uint32_t EngFxModuleRegister(Routine& rt);
uint32_t EngFxModuleInit(Routine& rt);
uint32_t EngFxModuleDeinit(Routine& rt);

// Types.
uint32_t EngFxTypeTableClear();
uint32_t EngFxTypeRegister(uint32_t type, GuestVa read, GuestVa write, GuestVa size, GuestVa destroy);

// Definitions.
GuestVa EngFxDefInit(Routine& rt, GuestVa def, uint32_t type);
GuestVa EngFxDefCreateEmpty(Routine& rt);
GuestVa EngFxDefSetName(Routine& rt, GuestVa def, GuestVa name);
GuestVa EngFxDefAddRef(GuestVa def);
void EngFxDefRelease(Routine& rt, GuestVa def);
GuestVa EngFxDefFind(Routine& rt, GuestVa name);

// Dictionaries.
GuestVa EngFxDictCreate(Routine& rt);
void EngFxDictDestroy(Routine& rt, GuestVa dict);
GuestVa EngFxDictAddDef(Routine& rt, GuestVa dict, GuestVa def);
GuestVa EngFxDictRemoveDef(Routine& rt, GuestVa def);
GuestVa EngFxDictFindDef(Routine& rt, GuestVa dict, GuestVa name);
GuestVa EngFxDictSetCurrent(GuestVa dict);
GuestVa EngFxDictGetCurrent();
uint32_t EngFxForAllDicts(Routine& rt, GuestVa callback, uint32_t data);
GuestVa EngFxDictForAllDefs(Routine& rt, GuestVa dict, GuestVa callback, uint32_t data);

// Search path.
GuestVa EngFxSetSearchPath(Routine& rt, GuestVa path);
GuestVa EngFxGetSearchPath();

// Streams and files.
uint32_t EngFxDictStreamGetSize(Routine& rt, GuestVa dict);
GuestVa EngFxDictStreamWrite(Routine& rt, GuestVa dict, GuestVa stream);
GuestVa EngFxDictStreamRead(Routine& rt, GuestVa stream);
uint32_t EngFxDefStreamGetSize(Routine& rt, GuestVa def);
uint32_t EngFxDefStreamWrite(Routine& rt, GuestVa def, GuestVa stream);
GuestVa EngFxDefStreamRead(Routine& rt, GuestVa stream);
uint32_t EngFxDefSave(Routine& rt, GuestVa def);

// Material bindings.
uint32_t EngFxTypeIsLinked(uint32_t type);
GuestVa EngFxMaterialCreateBinding(Routine& rt, GuestVa material, uint32_t type, uint32_t count);
GuestVa EngFxMaterialRemoveBinding(Routine& rt, GuestVa material, uint32_t type);
GuestVa EngFxMaterialGetBinding(GuestVa material, uint32_t type);
GuestVa EngFxBindingCreate(Routine& rt, GuestVa link, uint32_t count);
void EngFxBindingDestroy(Routine& rt, GuestVa binding);
GuestVa EngFxBindingSetTexture(Routine& rt, GuestVa binding, uint32_t index, GuestVa texture);
GuestVa EngFxBindingGetTexture(GuestVa binding, uint32_t index);
GuestVa EngFxBindingSetTextureFlags(GuestVa binding, uint32_t index, uint8_t flags);
uint32_t EngFxBindingGetTextureFlags(GuestVa binding, uint32_t index);
GuestVa EngFxBindingSetDef(Routine& rt, GuestVa binding, GuestVa def);
GuestVa EngFxBindingGetDef(GuestVa binding);

// State lists.
GuestVa EngFxStateListCreate(Routine& rt, uint32_t count);
GuestVa EngFxStateListSetRuntimeWord(GuestVa def, uint32_t value);
}  // namespace guest
