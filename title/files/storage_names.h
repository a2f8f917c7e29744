/*
 * Fixes the guest addresses, offsets and codes through which the save screens and the storage
 * worker share one request. A requester fills in the block's operands and then stores a code. The
 * worker turns that code into a state, runs the matching case on a later pass, and the case ends
 * by clearing state and code and leaving a result. The unit lists carry what was found from one
 * screen step to the next. Since these values describe the title's own memory layout, changing one
 * moves no data; it only makes the code read the wrong place.
 */
#pragma once
// The storage manager's routines and guest words: the one-request block and its starters, the
// worker task and its cases, the units' save lists, the screens' step and the save folders'
// data files, named once for their code and tests.
#include <cstdint>

#include "host/core/translated.h"
#include "title/files/save_names.h"

// The request block, its starters and accessors.
GUEST_EXTERN(GetUnitFreeKB, 0x080250)
GUEST_EXTERN(StartStorageUnitOp, 0x08028F)
GUEST_EXTERN(StartStorageOp, 0x0802B5)
GUEST_EXTERN(StartStorageOp1, 0x0803C1)
GUEST_EXTERN(StartStorageEntryOp, 0x080412)
GUEST_EXTERN(StartStorageOp2, 0x080519)
GUEST_EXTERN(StartStorageOp3, 0x08056D)
GUEST_EXTERN(StartStorageOp4, 0x0805C1)
GUEST_EXTERN(StartStorageOp5, 0x080615)
GUEST_EXTERN(CountFilledEntry0, 0x080669)
GUEST_EXTERN(CountFilledEntry1, 0x0806BA)
GUEST_EXTERN(CountFilledEntry2, 0x08070E)
GUEST_EXTERN(CountFilledEntry3, 0x080762)
GUEST_EXTERN(CountFilledEntries12, 0x0807B6)
GUEST_EXTERN(IsStorageIdle, 0x08080A)
GUEST_EXTERN(WaitStorageIdle, 0x080837)
GUEST_EXTERN(InvalidateUnitSaveList, 0x080864)
GUEST_EXTERN(GetStorageResult, 0x08087A)
GUEST_EXTERN(GetStorageResultText, 0x080884)

// The units' save lists.
GUEST_EXTERN(FindUnitSave, 0x080943)
GUEST_EXTERN(GetUnitSave, 0x0809ED)
GUEST_EXTERN(CopyUnitSave, 0x080A96)
GUEST_EXTERN(CountUnitSaves, 0x080B53)
GUEST_EXTERN(FindUnitSaveIndex, 0x080BA9)
GUEST_EXTERN(FreeUnitSaveTable, 0x080FB5)

// The screens' step, the worker and its cases.
GUEST_EXTERN(StorageScreenStep, 0x080C48)
GUEST_EXTERN(StartStorageManager, 0x08102A)
GUEST_EXTERN(StartStorageWorker, 0x0810BB)
GUEST_EXTERN(StorageWorker, 0x08110A)
GUEST_EXTERN(StorageWaitUnitCase, 0x0812DD)
GUEST_EXTERN(StorageCheckUnitCase, 0x0813BB)
GUEST_EXTERN(StorageListStepCase, 0x08160C)
GUEST_EXTERN(StorageOpenHeaderCase, 0x081669)
GUEST_EXTERN(InitSaveHeader, 0x0817B5)
GUEST_EXTERN(InitSaveHeaderTailA, 0x081AB3)
GUEST_EXTERN(InitSaveHeaderTailB, 0x081B00)
GUEST_EXTERN(StorageReadHeaderCase, 0x081B55)
GUEST_EXTERN(StorageWriteHeaderCase, 0x081C9D)
GUEST_EXTERN(StorageWriteEntryCase, 0x081E80)
GUEST_EXTERN(StorageReadEntryCase, 0x08219E)
GUEST_EXTERN(StorageListUnitCase, 0x08229B)
GUEST_EXTERN(StopStorageManager, 0x08233F)
GUEST_EXTERN(StopStorageWorker, 0x082391)

// Save descriptors, folders and data files.
GUEST_EXTERN(StorageWaitFrame, 0x07FBBA)
GUEST_EXTERN(WaitSaveIoQuiet, 0x07FBC9)
GUEST_EXTERN(GetSaveAreaBytes, 0x07FBDE)
GUEST_EXTERN(FormatSaveFileName, 0x07FBE8)
GUEST_EXTERN(IsSaveFolderMissing, 0x07FC02)
GUEST_EXTERN(CreateDescSaveFolder, 0x07FC35)
GUEST_EXTERN(FormatSaveFolderName, 0x07FC8B)
GUEST_EXTERN(FormatSaveFolderNameWrap, 0x07FCA8)
GUEST_EXTERN(SetSaveDescName, 0x07FCD0)
GUEST_EXTERN(InitSaveDescriptors, 0x07FCE6)
GUEST_EXTERN(ClearSaveDescriptors, 0x07FD00)
GUEST_EXTERN(StorageEmptyRoutine, 0x07FD1E)
GUEST_EXTERN(SetSaveDescriptors, 0x07FD28)
GUEST_EXTERN(GetSaveDescriptors, 0x07FD3E)
GUEST_EXTERN(SaveFolderExists, 0x07FD64)
GUEST_EXTERN(GetSaveAreaSize, 0x07FDAC)
GUEST_EXTERN(OpenSaveFolder, 0x07FDEA)
GUEST_EXTERN(WriteSaveHeaderFile, 0x07FEA8)
GUEST_EXTERN(CloseSaveFolder, 0x07FF1E)
GUEST_EXTERN(CheckSaveFolder, 0x07FF8C)
GUEST_EXTERN(WriteSaveDataFile, 0x07FFFA)
GUEST_EXTERN(ReadSaveDataFile, 0x08008C)
GUEST_EXTERN(ReadSaveDataFileAlloc, 0x080122)
GUEST_EXTERN(ListSaveFolders, 0x0801A1)
GUEST_EXTERN(GetSaveSizeKB, 0x08026D)

namespace storage {
// The request block.
inline constexpr GuestVa kOpHeader = 0x33DDC8, kOpResult = 0x33DDCC, kOpMode = 0x33DDD0, kOpState = 0x33DDD4,
                         kOpEntry = 0x33DDD8, kOpCode = 0x33DDDC, kOpData = 0x33DDE0, kOpUnit = 0x33DDE4,
                         kOpKey = 0x33DDE8;
// StorageScreenStep copies a listed save's name here and passes this address to SetSaveDescName
// before it posts kCodeHeader.
inline constexpr GuestVa kSaveNameBuffer = 0x33DA2C;
// The mode decides how StorageCheckUnitCase treats an absent folder: a write goes on if the space
// suffices, a read ends with result 4, a list with 13.
inline constexpr uint32_t kModeWrite = 1, kModeRead = 2, kModeList = 3;
// Store the code after the operands, since it is what starts the worker. The worker looks up code
// - 1, so code 0 wraps round and is ignored. Changing the code while a case waits for its unit
// ends that request with result 1.
inline constexpr uint32_t kCodeCheck = 1, kCodeUnit = 2, kCodeList = 4, kCodeWrite = 5, kCodeRead = 6,
                          kCodeHeader = 7, kCodeWriteEntry = 8, kCodeReadEntry = 9, kCodeStartUp = 10;

// SaveHeader and its SaveEntry directory.
inline constexpr uint32_t kHdrName = 0x00, kHdrSize = 0x14, kHdrFormat = 0x18, kHdrUnit = 0x1C, kHdrKey = 0x20,
                          kHdrLoadState = 0x24, kHdrEntries = 0x28;
// The directory starts at 40 and takes 16 * 44 = 704 bytes, ending at 744; the remaining 144 of
// the 888 bytes follow it.
inline constexpr uint32_t kHeaderBytes = 888, kHeaderFormat = 7, kNameField = 20, kEntrySlots = 16;
inline constexpr uint32_t kSlotBytes = 44, kSlotTag = 0, kSlotOffset = 16, kSlotSize = 20, kSlotFileNo = 24,
                          kSlotFileSize = 28, kTagBytes = 16;
// Unchecked: slot must be below kEntrySlots. Slot 2 gives header + 40 + 88 = header + 128.
inline constexpr GuestVa header_slot(GuestVa header, uint32_t slot) { return header + kHdrEntries + kSlotBytes * slot; }

// The nine UnitSaveList records.
inline constexpr GuestVa kUnitLists = 0x33D8E8;
// A count of -1 means the unit still waits to be listed. Free the table before storing it, because
// FreeUnitSaveTable uses the count to find the headers it must free.
inline constexpr uint32_t kListBytes = 36, kListPresent = 0, kListCurrent = 4, kListSettled = 8, kListNameText = 12,
                          kListFreeBytes = 16, kListListed = 20, kListCount = 24, kListTable = 28,
                          kListResult = 32;
// Valid for units 0 to 8: unit 2 gives 0x33D930, while unit 9 would land exactly on
// kSaveNameBuffer.
inline constexpr GuestVa unit_list(uint32_t unit) { return kUnitLists + kListBytes * unit; }

// Save descriptors and the names formed from them.
inline constexpr GuestVa kDescTable = 0x33D8E0, kDescCount = 0x33D8E4, kDefaultDesc = 0x264800;
// The name runs to the descriptor's end: 8 + 128 = 136.
inline constexpr uint32_t kDescBytes = 136, kDescName = 8, kDescNameBytes = 128;
inline constexpr GuestVa kFolderFormat = 0x2647FC, kFileFormat = 0x2647F0;
inline constexpr uint32_t kSaveAreaBytes = 0x2C000;

// The worker: its task, its two case tables and the result texts.
inline constexpr int32_t kWorkerKey = 21;
// Ten words each: the state table ends where the code table begins, hence the worker's limit of 9
// on both indexes.
inline constexpr GuestVa kWorkerLabel = 0x2648C0, kStateTable = 0x8128D, kCodeTable = 0x812B5;
inline constexpr GuestVa kResultTextTable = 0x8090B, kFallbackText = 0x2649E0;
}  // namespace storage
