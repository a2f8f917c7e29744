#pragma once
// The file loader's routines and guest words, named once for the loader's code and its tests.
#include "host/core/translated.h"
#include "title/engine/view/eng_view.h"

// Pools and request groups.
GUEST_EXTERN(SizeLoaderPools, 0x07C390)
GUEST_EXTERN(TakeLoaderFile, 0x07C5DE)
GUEST_EXTERN(TakeNextFree, 0x07C63B)
GUEST_EXTERN(IsLoaderFileFree, 0x07C6FC)
GUEST_EXTERN(FreeLoaderFile, 0x07C70E)
GUEST_EXTERN(TakeArchiveRecord, 0x07C72A)
GUEST_EXTERN(IsArchiveRecordFree, 0x07C783)
GUEST_EXTERN(FreeArchiveRecord, 0x07C796)
GUEST_EXTERN(TakeArchiveStream, 0x07C7B4)
GUEST_EXTERN(IsArchiveStreamFree, 0x07C811)
GUEST_EXTERN(FreeArchiveStream, 0x07C823)
GUEST_EXTERN(TakeRequest, 0x07C83F)
GUEST_EXTERN(IsRequestFree, 0x07C898)
GUEST_EXTERN(FreeRequest, 0x07C8AB)
GUEST_EXTERN(FreeFinishedRequests, 0x07C8C9)
GUEST_EXTERN(TakeRequestGroup, 0x07C943)
GUEST_EXTERN(IsRequestGroupFree, 0x07C99F)
GUEST_EXTERN(FreeRequestGroup, 0x07C9B7)
GUEST_EXTERN(CreateRequestGroup, 0x07C9E0)
GUEST_EXTERN(DestroyRequestGroup, 0x07CA27)
GUEST_EXTERN(SetCurrentRequestGroup, 0x07CA7E)
GUEST_EXTERN(GetCurrentRequestGroup, 0x07CA9A)
GUEST_EXTERN(GetQueuedRequestCount, 0x07CAA4)
GUEST_EXTERN(QueueRequest, 0x07CAC0)
GUEST_EXTERN(GetQueueHead, 0x07CBD3)
GUEST_EXTERN(GetQueueTail, 0x07CBFA)
GUEST_EXTERN(PopQueueHead, 0x07CC22)
GUEST_EXTERN(RemoveQueuedRequest, 0x07CCB4)
GUEST_EXTERN(IsRequestQueued, 0x07CD55)

// File names and loader files.
GUEST_EXTERN(TrimFileName, 0x07A860)
GUEST_EXTERN(BlankToUnderscore, 0x07A91C)
GUEST_EXTERN(FixFileName, 0x07A951)
GUEST_EXTERN(FileExistsNow, 0x07AA6F)
GUEST_EXTERN(OpenLoaderFile, 0x07AAE4)
GUEST_EXTERN(CloseLoaderFile, 0x07ACE6)
GUEST_EXTERN(SeekLoaderFile, 0x07B16C)
GUEST_EXTERN(GetFilePosition, 0x07B208)
GUEST_EXTERN(IsFileAtEnd, 0x07B213)

namespace loader {
// Pool cursors (the element the next take returns, 0 when none is known) and bases.
inline constexpr GuestVa kGroupCursor = 0x33C740, kRequestCursor = 0x33C744, kArchiveCursor = 0x33C748,
                         kFileCursor = 0x33C74C, kStreamCursor = 0x33C750;
inline constexpr GuestVa kFileBase = 0x33C754, kArchiveBase = 0x33C758, kStreamBase = 0x33C75C,
                         kRequestBase = 0x33C760, kGroupBase = 0x33C764;
// The request group every queue routine works on (0 = none), and the loader's default group.
inline constexpr GuestVa kCurrentGroup = 0x33C768, kDefaultGroup = 0x33C73C;

// Element counts and sizes of the pools.
inline constexpr uint32_t kFileCount = 8, kFileSize = 32892;
inline constexpr uint32_t kArchiveCount = 8, kArchiveSize = 24;
inline constexpr uint32_t kStreamCount = 50, kStreamSize = 32908;
inline constexpr uint32_t kRequestCount = 16, kRequestSize = 108;
inline constexpr uint32_t kGroupCount = 1, kGroupSize = 12;

// RequestGroup fields.
inline constexpr uint32_t kGroupHead = 0, kGroupTail = 4, kGroupCount16 = 8, kGroupFlags16 = 10;
// FileRequest fields used by the queue.
inline constexpr uint32_t kReqPrev = 0, kReqNext = 4, kReqPriority = 8, kReqFlags = 12;

// LoaderFile fields.
inline constexpr uint32_t kFileFlags = 0, kFileHandle = 52, kFileLength = 56, kFilePosition = 60,
                          kFileBlockValid = 64, kFileTransferred = 96, kFileCachedBlock = 120;
// LoaderFile flag bits.
inline constexpr uint32_t kFileOpen = 0x1, kFileHandleOpen = 0x4, kFileAtEnd = 0x8, kFileOpenCleared = 0x10,
                          kFileDirect = 0x20;
}  // namespace loader

// Block reading.
GUEST_EXTERN(StartFileRead, 0x07AD2B)
GUEST_EXTERN(ContinueBlockRead, 0x07AEE5)
GUEST_EXTERN(GetFileBytesDone, 0x07B120)
GUEST_EXTERN(StopFileRead, 0x07B14C)
GUEST_EXTERN(FileReadDone, 0x07B223)
GUEST_EXTERN(ResetReadStats, 0x07B4C3)
GUEST_EXTERN(ResetReadStatsIfAny, 0x07B4DC)

// The request pump, the loader's state and its error screen.
GUEST_EXTERN(RunFileRequests, 0x07BB20)
GUEST_EXTERN(CompleteHeadRequest, 0x07BA99)
GUEST_EXTERN(IsFileLoaderOk, 0x07B3FB)
GUEST_EXTERN(GetFileLoaderError, 0x07B4B9)
GUEST_EXTERN(GetFileLoaderWord, 0x07C386)
GUEST_EXTERN(ShowDiscErrorScreen, 0x07B412)
GUEST_EXTERN(ShowDiscErrorOnCamera, 0x07B497)
GUEST_EXTERN(SetDiscErrorScreenEnabled, 0x07C365)
GUEST_EXTERN(IsDiscErrorScreenEnabled, 0x07C372)
GUEST_EXTERN(SetArchiveOpenTrace, 0x07C30D)

// Request builders and services, the loader's start and flush (the start with archive files,
// 0x07B59D, is StorageStartup of the flow names).
GUEST_EXTERN(QueueExists, 0x07B5C1)
GUEST_EXTERN(QueueOpen, 0x07B659)
GUEST_EXTERN(QueueClose, 0x07B71C)
GUEST_EXTERN(QueueRead, 0x07B792)
GUEST_EXTERN(QueueSeek, 0x07B825)
GUEST_EXTERN(QueueTell, 0x07B8AF)
GUEST_EXTERN(QueueEofTest, 0x07B925)
GUEST_EXTERN(CancelRequest, 0x07B99B)
GUEST_EXTERN(IsRequestDone, 0x07BA12)
GUEST_EXTERN(GetRequestBytes, 0x07BA2F)
GUEST_EXTERN(ReleaseRequest, 0x07BA52)
GUEST_EXTERN(InitFileLoader, 0x07B50F)
GUEST_EXTERN(InitFileLoaderPlain, 0x07B500)
GUEST_EXTERN(FlushFileRequests, 0x07B5AC)

// Blocking file operations.
GUEST_EXTERN(LoaderExists, 0x07BD59)
GUEST_EXTERN(LoaderOpen, 0x07BDB8)
GUEST_EXTERN(LoaderClose, 0x07BE1A)
GUEST_EXTERN(LoaderRead, 0x07BE6F)
GUEST_EXTERN(LoaderSeek, 0x07BEE3)
GUEST_EXTERN(LoaderTell, 0x07BF4C)
GUEST_EXTERN(LoaderReadS8, 0x07BFA0)
GUEST_EXTERN(LoaderReadU16, 0x07C013)
GUEST_EXTERN(LoaderReadU32, 0x07C0AC)
GUEST_EXTERN(LoaderReadBytes, 0x07C171)
GUEST_EXTERN(LoaderReadLine, 0x07C1DF)
GUEST_EXTERN(LoaderAtEnd, 0x07C262)
GUEST_EXTERN(LoaderFileSize, 0x07C2CA)

// File-function tables.
GUEST_EXTERN(EnableArchiveFiles, 0x07CDA0)
GUEST_EXTERN(FillSharedFileFuncs, 0x07DD70)

namespace loader {
// The remaining FileRequest fields.
inline constexpr uint32_t kReqKind = 16, kReqState = 20, kReqFile = 24, kReqCallback = 28, kReqCallbackArg = 32,
                          kReqArgA = 36, kReqArgB = 40, kReqName = 44, kReqMode = 92, kReqTransferred = 96,
                          kReqElementSize = 100, kReqElementCount = 104;
// Name and mode areas of a request: the copies keep one byte fewer than the area.
inline constexpr uint32_t kReqNameBytes = 48, kReqModeBytes = 4;
// FileRequest flag bits and states.
inline constexpr uint32_t kReqInUse = 0x1, kReqDone = 0x2, kReqReleaseWhenDone = 0x4;
inline constexpr uint32_t kStateNew = 0, kStateInProgress = 1, kStateFinished = 2, kStateCompleted = 3,
                          kStateCancelled = 4;
inline constexpr uint32_t kKindExists = 1, kKindOpen = 2, kKindClose = 3, kKindRead = 4, kKindSeek = 6,
                          kKindTell = 7, kKindEofTest = 8;
// The priority of the loader's own requests.
inline constexpr uint32_t kDefaultPriority = 10;

// The LoaderFile fields of a read in progress.
inline constexpr uint32_t kFileRequested = 68, kFileDelivered = 72, kFileBlockIndex = 76, kFileBlockOffset = 80,
                          kFileRoundUp = 84, kFileReadMode = 86, kFileDestination = 88, kFileReadCursor = 92,
                          kFileOverlapped = 100, kFileCache = 124;
// The system's overlapped record inside the LoaderFile.
inline constexpr uint32_t kOverlappedOffset = 8, kOverlappedOffsetHigh = 12, kOverlappedEvent = 16;
// Reads: 32 KB blocks, system read lengths and direct positions in 2 KB sectors.
inline constexpr uint32_t kBlockBytes = 0x8000, kSectorBytes = 0x800;

// Read statistics.
inline constexpr GuestVa kReadStart = 0x33C720, kReadCount = 0x33C724, kReadTime = 0x33C728;
// The loader's error word, the error screen's switch and clear colour, the archive-open trace.
inline constexpr GuestVa kLoaderError = 0x33C72C, kErrorScreenSwitch = 0x264618, kErrorClearColour = 0x33C730,
                         kArchiveOpenTrace = 0x33C738;
// The text that resets the read statistics, and the mode the size query opens with.
inline constexpr GuestVa kTraceResetText = 0x264620, kSizeQueryMode = 0x26461C;
// The pump's switch over request kinds 1 to 8.
inline constexpr GuestVa kPumpCases = 0x07BD39;
}  // namespace loader

// Archive files.
GUEST_EXTERN(OpenArchive, 0x07CDF0)
GUEST_EXTERN(CloseArchive, 0x07CE31)
GUEST_EXTERN(LoadArchiveEntryData, 0x07CEC8)
GUEST_EXTERN(LoadArchiveEntryByName, 0x07CF65)
GUEST_EXTERN(GetArchiveEntryName, 0x07CFCE)
GUEST_EXTERN(FreeArchiveDirectory, 0x07D002)
GUEST_EXTERN(FindOpenArchive, 0x07D021)
GUEST_EXTERN(CompareNames, 0x07D076)
GUEST_EXTERN(FindArchiveEntry, 0x07D0B8)
GUEST_EXTERN(SearchArchiveDirectory, 0x07D12C)
GUEST_EXTERN(ReadArchiveDirectory, 0x07D268)
GUEST_EXTERN(GetArchiveEntry, 0x07D46B)
GUEST_EXTERN(TableReadU16, 0x07D9C4)
GUEST_EXTERN(TableReadU32, 0x07DA1D)
GUEST_EXTERN(TableReadBytes, 0x07DA9F)

// Archive streams.
GUEST_EXTERN(SplitArchivePath, 0x07D489)
GUEST_EXTERN(ArchiveEntryExists, 0x07D521)
GUEST_EXTERN(ArchiveStreamOpen, 0x07D58B)
GUEST_EXTERN(ArchiveStreamClose, 0x07D748)
GUEST_EXTERN(ArchiveStreamRead, 0x07D761)
GUEST_EXTERN(ArchiveStreamSeek, 0x07D810)
GUEST_EXTERN(ArchiveStreamTell, 0x07D8CA)
GUEST_EXTERN(ArchiveStreamGets, 0x07D8D8)
GUEST_EXTERN(ArchiveStreamHasData, 0x07D964)
GUEST_EXTERN(ArchiveEntrySize, 0x07D97E)
GUEST_EXTERN(ArchiveStreamOpenEntry, 0x07DABB)
GUEST_EXTERN(QueueArchiveStreamOpen, 0x07DC22)
GUEST_EXTERN(QueueArchiveStreamRead, 0x07DC84)
GUEST_EXTERN(QueueArchiveStreamSeek, 0x07DCE2)

// The rest of the file-function tables.
GUEST_EXTERN(DisableArchiveFiles, 0x07CDD0)
GUEST_EXTERN(FillFileFuncTableBody, 0x07DD86)
GUEST_EXTERN(FillFileFuncTable, 0x07DEFC)

GUEST_EXTERN(StorageRecordsReset, 0x07E41F)
GUEST_EXTERN(StorageStartup, 0x07B59D)

namespace loader {
// The loader's own file-function table (plain files, for the archive code) and the shared one.
inline constexpr GuestVa kOwnFuncs = 0x33C788, kSharedFuncs = 0x33C7E0;
inline constexpr uint32_t kFuncTableBytes = 84;
// FileFuncTable slots.
inline constexpr uint32_t kFnKind = 0, kFnExists = 4, kFnOpen = 8, kFnClose = 12, kFnRead = 16, kFnSeek = 20,
                          kFnTell = 24, kFnReadLine = 28, kFnAtEnd = 32, kFnSize = 36, kFnQueueRead = 40,
                          kFnQueueSeek = 44, kFnCancel = 48, kFnIsDone = 52, kFnBytes = 56, kFnRelease = 60,
                          kFnAlloc = 64, kFnRealloc = 68, kFnFree = 72;

// The open-archive list head (newest first).
inline constexpr GuestVa kArchiveList = 0x33C770;
// ArchiveRecord fields and the ArchiveDirEntry records of its directory block.
inline constexpr uint32_t kArcNext = 0, kArcFlags = 4, kArcCount = 8, kArcBlock = 12, kArcData = 16, kArcName = 20;
inline constexpr uint32_t kDirEntryBytes = 12, kDirName = 0, kDirSize = 4, kDirOffset = 8;
// Archive and directory names are built in 48-byte buffers.
inline constexpr uint32_t kArchiveNameBytes = 48;

// ArchiveStream fields past its LoaderFile copy; its flag bit 1 marks a stream.
inline constexpr uint32_t kStreamName = 4, kStreamNameBytes = 48, kStreamArchive = 32892, kStreamEntry = 32896,
                          kStreamPosition = 32900, kStreamEntrySize = 32904;
inline constexpr uint32_t kFileIsStream = 0x2;
// Archive paths: the archive part and the normalised entry part each in 64 bytes.
inline constexpr uint32_t kPathPartBytes = 64;

// Strings of the title image: the directory name's delimiters and suffix, the open modes of the
// directory file, the data file and the size query, the separators of the open trace.
inline constexpr GuestVa kDirDelimiters = 0x264628, kDirSuffix = 0x26462C, kDirMode = 0x264634, kDataMode = 0x264638,
                         kEntrySizeMode = 0x264640, kTraceSeparator = 0x26463C, kTraceSeparatorEntry = 0x264644;
}  // namespace loader
