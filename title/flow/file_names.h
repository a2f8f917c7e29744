#pragma once
// The title's loader-backed file functions, whole-file loader and pack readers, with the guest
// words they keep and the neighbours they call, named once for their code and tests.
#include <cstdint>

#include "host/core/translated.h"
#include "title/flow/flow_names.h"
#include "title/state/name_wrap.h"

// Pack files and pack slots, read through the engine's file table.
GUEST_EXTERN(PackOpenSlot, 0x073F00)
GUEST_EXTERN(PackTakeSlot, 0x07411D)
GUEST_EXTERN(PackClearSlot, 0x074196)
GUEST_EXTERN(PackSlotValid, 0x0741D4)
GUEST_EXTERN(PackLoadEntry, 0x074201)
GUEST_EXTERN(PackNameFixup, 0x07445F)
GUEST_EXTERN(PackUnloadEntry, 0x0744D2)
GUEST_EXTERN(PackUnloadData, 0x0745D9)
GUEST_EXTERN(PackCloseSlot, 0x07468A)
GUEST_EXTERN(PackChecksum, 0x074C90)

// Packs loaded whole and parsed in memory.
GUEST_EXTERN(PackLoadInMemory, 0x0747A1)
GUEST_EXTERN(PackParse, 0x074814)
GUEST_EXTERN(PackGetEntry, 0x074A8C)
GUEST_EXTERN(PackFindEntry, 0x074B3B)
GUEST_EXTERN(PackFree, 0x074C23)

// Stream wrappers over the loader's blocking front doors (they take the address of a file
// record's handle word).
GUEST_EXTERN(LoaderNameQuery, 0x074CE0)
GUEST_EXTERN(LoaderOpenStream, 0x074CF1)
GUEST_EXTERN(LoaderCloseStream, 0x074D17)
GUEST_EXTERN(LoaderReadStream, 0x074D2F)
GUEST_EXTERN(LoaderReadLineStream, 0x074D55)
GUEST_EXTERN(LoaderEofStream, 0x074D7A)
GUEST_EXTERN(LoaderSeekStream, 0x074D8D)
GUEST_EXTERN(LoaderTellStream, 0x074DEF)

// The whole-file loader and its buffers.
GUEST_EXTERN(FreeFileBuffer, 0x074E02)
GUEST_EXTERN(LoadWholeFile, 0x074E3F)
GUEST_EXTERN(AllocFileBuffer, 0x074F12)
GUEST_EXTERN(LoaderReadWait, 0x074F85)
GUEST_EXTERN(LoaderBusyTryTake, 0x075030)
GUEST_EXTERN(LoaderBusyClear, 0x075051)
GUEST_EXTERN(LoaderReadDone, 0x075060)
GUEST_EXTERN(LoaderBusyGet, 0x075077)
GUEST_EXTERN(LoadFileBuffer, 0x075555)
GUEST_EXTERN(ReleaseFileBuffer, 0x07559D)

// The engine file table's loader-backed functions and their records (the installer,
// InstallLoaderFileFuncs, is named with the application shell).
GUEST_EXTERN(TitleFileExists, 0x075126)
GUEST_EXTERN(TitleFileOpen, 0x075167)
GUEST_EXTERN(TitleFileTake, 0x0751B5)
GUEST_EXTERN(TitleFileRelease, 0x075212)
GUEST_EXTERN(TitleFileValid, 0x075230)
GUEST_EXTERN(TitleFileClose, 0x075272)
GUEST_EXTERN(TitleFileRead, 0x0752C0)
GUEST_EXTERN(TitleFileWrite, 0x07530E)
GUEST_EXTERN(TitleFileGets, 0x07535C)
GUEST_EXTERN(TitleFilePuts, 0x0753A6)
GUEST_EXTERN(TitleFileEof, 0x0753EC)
GUEST_EXTERN(TitleFileSeek, 0x07542E)
GUEST_EXTERN(TitleFileSize, 0x075478)
GUEST_EXTERN(TitleFileFlush, 0x0754D1)
GUEST_EXTERN(TitleFileTell, 0x075513)

// Neighbours: the engine's file table and state object B's lent block.

namespace titlefiles {
// The open-file records: an in-use word and the loader's stream handle.
inline constexpr GuestVa kFileTable = 0x339E98;
inline constexpr uint32_t kFileCount = 20, kFileBytes = 12, kFileInUse = 0, kFileHandle = 8;
// Mode strings of the existence test, the size query and the whole-file load.
inline constexpr GuestVa kExistsMode = 0x2640E0, kSizeMode = 0x2640E4, kWholeFileMode = 0x2640DC;

// The one asynchronous whole-file read: its flag, its request and the bytes its completion
// reported (-1 between reads).
inline constexpr GuestVa kBusyFlag = 0x339E90, kReadRequest = 0x339E94, kReadCount = 0x2640A0;
// The size of state object B's block, lent to whole-file loads.
inline constexpr uint32_t kLentBlockBytes = 305 * 14048;

// Pack slots: 20 records of which 1 to 19 are used.
inline constexpr GuestVa kPackSlots = 0x339CB0;
inline constexpr uint32_t kPackSlotCount = 20, kPackSlotBytes = 24;
inline constexpr uint32_t kSlotNumber = 0, kSlotHandle = 4, kSlotRecord = 8;
// PackRecord fields.
inline constexpr uint32_t kPackBuffer = 0, kPackCount = 4, kPackDirectory = 8, kPackData = 12;
inline constexpr uint32_t kPackRecordBytes = 16;
// PackDirEntry fields.
inline constexpr uint32_t kEntryOffset = 0, kEntryStored = 4, kEntryPadding = 8, kEntryName = 12,
                          kEntryChecksum = 348, kEntryBytes = 352;
// The pack file's open mode, and the name fix-up's two rules (substring, delimiters, suffix).
inline constexpr GuestVa kPackMode = 0x263F4C;
inline constexpr GuestVa kFixupRules[2][3] = {{0x263F24, 0x263F2C, 0x263F30}, {0x263F38, 0x263F40, 0x263F44}};
// The texts the name builders put around a name.
inline constexpr GuestVa kNamePathPrefix = name_wrap::kEngPrefix, kNamePathSuffix = name_wrap::kEngSuffix;
inline constexpr GuestVa kWrapPrefix = name_wrap::kWrapPrefix, kWrapSuffix = name_wrap::kWrapSuffix;
}  // namespace titlefiles
