#pragma once
// The save storage's routines, globals, unit records and title-image data, named once for its
// code and its tests.
#include <initializer_list>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
// Names StorageRecordsReset, the start-up of the storage units, and the title heap wrappers.

// Checksums.
GUEST_EXTERN(ByteSum8, 0x040150)
GUEST_EXTERN(ByteSum8CountTest, 0x040166)
GUEST_EXTERN(ByteSum8PointerStep, 0x040185)
GUEST_EXTERN(Crc16, 0x040197)
GUEST_EXTERN(Crc32, 0x0401F6)
GUEST_EXTERN(GetCrc16Table, 0x040254)
GUEST_EXTERN(GetCrc32Table, 0x04025E)

// Storage units.
GUEST_EXTERN(StorageUnitIndex, 0x07DF20)
GUEST_EXTERN(CloseUnitSearch, 0x07DF47)
GUEST_EXTERN(SetUnitDrive, 0x07DF86)
GUEST_EXTERN(GetUnitSpace, 0x07DFC7)
GUEST_EXTERN(RefreshUnitInfo, 0x07E050)
GUEST_EXTERN(UnitPortIndex, 0x07E3DA)
GUEST_EXTERN(UnitSlotIndex, 0x07E3E4)
GUEST_EXTERN(IsUnitMounted, 0x07E3FD)
GUEST_EXTERN(InitUnitRecords, 0x07E433)
GUEST_EXTERN(ListUnitSaves, 0x07E529)
GUEST_EXTERN(PollUnitPendingIo, 0x07E861)
GUEST_EXTERN(RescanStorageDevices, 0x07E8C6)
GUEST_EXTERN(CheckUnitRemoval, 0x07E90A)
GUEST_EXTERN(IsUnitRemovalPending, 0x07E993)
GUEST_EXTERN(RequestStorageRescan, 0x07E9AF)
GUEST_EXTERN(UnitReadyCode, 0x07E9BE)
GUEST_EXTERN(IsUnitReady, 0x07E9E6)
GUEST_EXTERN(GetUnitChangeFlag, 0x07EA2C)
GUEST_EXTERN(TakeUnitChangeFlag, 0x07EA41)
GUEST_EXTERN(ClearUnitChangeFlag, 0x07EA6F)
GUEST_EXTERN(GetStorageSpareWord, 0x07EAA2)
GUEST_EXTERN(ClearStorageSpareWord, 0x07EAAC)
GUEST_EXTERN(GetUnitFreeBytes, 0x07EAC0)
GUEST_EXTERN(IsValidUnitIndex, 0x07EB23)
GUEST_EXTERN(GetUnitNameText, 0x07EB43)
GUEST_EXTERN(IsStorageUnitMounted, 0x07EB7F)
GUEST_EXTERN(GetUnitClusterSize, 0x07F9FC)
GUEST_EXTERN(TestUnitFlags4, 0x07FA15)
GUEST_EXTERN(TestUnitFlags8, 0x07FA2C)
GUEST_EXTERN(GetStorageUnitInfo, 0x07FA43)
GUEST_EXTERN(GetStorageUnitTotal, 0x07FA6A)
GUEST_EXTERN(GetStorageUnitFlag, 0x07FA91)
GUEST_EXTERN(UnitNameToText, 0x07FAA5)
GUEST_EXTERN(IsUnitNameChar, 0x07FB1F)

// Save folders and save files.
GUEST_EXTERN(GetSaveIoState, 0x07E8BC)
GUEST_EXTERN(WriteSaveFile, 0x07EBAF)
GUEST_EXTERN(BeginSaveFileWrite, 0x07EE41)
GUEST_EXTERN(SaveFileWriteDone, 0x07EEFB)
GUEST_EXTERN(ComputeSaveSignature, 0x07F10A)
GUEST_EXTERN(CreateSaveFolder, 0x07F168)
GUEST_EXTERN(FindSaveFolder, 0x07F23A)
GUEST_EXTERN(ReadSaveFile, 0x07F38C)
GUEST_EXTERN(ReadUnitFileExact, 0x07F624)
GUEST_EXTERN(SaveSignaturesEqual, 0x07F675)
GUEST_EXTERN(ReadSaveFileAlloc, 0x07F6B8)
GUEST_EXTERN(SaveFolderHasFile, 0x07F964)

namespace saves {
// The CRC tables of the title image.
inline constexpr GuestVa kCrc16Table = 0x2447F8, kCrc32Table = 0x2449F8;

// The storage globals in front of the unit records.
inline constexpr GuestVa kSpareWord = 0x33C838, kRescanRequest = 0x33C83C, kTransferUnit = 0x33C840,
                         kWriteOverlapped = 0x33C844, kWriteOffsetLow = 0x33C84C, kWriteOffsetHigh = 0x33C850,
                         kWriteEvent = 0x33C854, kBytesExpected = 0x33C858, kSaveIoState = 0x33C85C,
                         kWriteBuffer = 0x33C860, kWriteBufferSize = 0x33C864;

// The nine storage-unit records.
inline constexpr GuestVa kUnitRecords = 0x33C868;
inline constexpr uint32_t kUnitCount = 9, kUnitBytes = 468;
inline constexpr uint32_t kUnitFlags = 0x000, kUnitSearch = 0x004, kUnitPort = 0x008, kUnitSlot = 0x00C,
                          kUnitDrive = 0x010, kUnitRoot = 0x011, kUnitName = 0x015, kUnitTotalBlocks = 0x038,
                          kUnitFreeBlocks = 0x03C, kUnitFolder = 0x040, kUnitTotalText = 0x144,
                          kUnitFreeText = 0x184, kUnitChange = 0x1C4, kUnitUsedFraction = 0x1C8,
                          kUnitPendingIo = 0x1CC, kUnitFileHandle = 0x1D0;
inline constexpr uint32_t kRootBytes = 4, kNameBytes = 35, kFolderBytes = 260;
inline constexpr GuestVa unit_record(uint32_t unit) { return kUnitRecords + kUnitBytes * unit; }

// Texts and formats of the title image (the first two hold the address of their text).
inline constexpr GuestVa kRootTemplateWord = 0x26464C, kOverLimitWord = 0x264658, kUnmountedName = 0x26465C,
                         kTotalFormat = 0x264664, kFreeFormat = 0x264668, kUnit0Name = 0x26466C,
                         kShortNameSuffix = 0x26467C, kMuSlot1Format = 0x264680, kMuSlot0Format = 0x264688,
                         kMuUnmountedName = 0x264694, kDoneTotalFormat = 0x26469C, kDoneFreeFormat = 0x2646A0,
                         kListNameFormat = 0x264744, kFindNameFormat = 0x264790, kExtraNameChars = 0x2647E0;

// The save search record: the folder path and the wide save name.
inline constexpr uint32_t kSearchRecordBytes = 844, kRecordFolder = 0x140, kRecordName = 0x244;
// One entry of a unit's save list.
inline constexpr uint32_t kListEntryBytes = 76, kEntryName = 0x00, kEntryFolder = 0x20, kEntryHeader = 0x48,
                          kEntryTextBytes = 32, kMaxListEntries = 4096;
// The prefix of a save file: length, signature, CRC of the first 24 bytes.
inline constexpr uint32_t kPrefixSigned = 24, kPrefixBytes = 28, kSignatureBytes = 20;
inline constexpr uint32_t kBlockBytes = 16384, kBlockLimit = 50000;
inline constexpr uint32_t kPendingWrite = 7;
inline constexpr uint32_t kIoIdle = 1, kIoInFlight = 0, kIoFailed = 2;
inline constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;
}  // namespace saves
