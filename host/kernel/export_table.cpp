#include "host/kernel/export_table.h"

#include <array>
#include <cstdio>

namespace {

const char* const kNames[kKernelOrdinalLimit + 1] = {
    nullptr,  // 0
    "AvGetSavedDataAddress",  // 1
    "AvSendTVEncoderOption",  // 2
    "AvSetDisplayMode",  // 3
    "AvSetSavedDataAddress",  // 4
    "DbgBreakPoint",  // 5
    "DbgBreakPointWithStatus",  // 6
    "DbgLoadImageSymbols",  // 7
    "DbgPrint",  // 8
    "HalReadSMCTrayState",  // 9
    "DbgPrompt",  // 10
    "DbgUnLoadImageSymbols",  // 11
    "ExAcquireReadWriteLockExclusive",  // 12
    "ExAcquireReadWriteLockShared",  // 13
    "ExAllocatePool",  // 14
    "ExAllocatePoolWithTag",  // 15
    "ExEventObjectType",  // 16
    "ExFreePool",  // 17
    "ExInitializeReadWriteLock",  // 18
    "ExInterlockedAddLargeInteger",  // 19
    "ExInterlockedAddLargeStatistic",  // 20
    "ExInterlockedCompareExchange64",  // 21
    "ExMutantObjectType",  // 22
    "ExQueryPoolBlockSize",  // 23
    "ExQueryNonVolatileSetting",  // 24
    "ExReadWriteRefurbInfo",  // 25
    "ExRaiseException",  // 26
    "ExRaiseStatus",  // 27
    "ExReleaseReadWriteLock",  // 28
    "ExSaveNonVolatileSetting",  // 29
    "ExSemaphoreObjectType",  // 30
    "ExTimerObjectType",  // 31
    "ExfInterlockedInsertHeadList",  // 32
    "ExfInterlockedInsertTailList",  // 33
    "ExfInterlockedRemoveHeadList",  // 34
    "FscGetCacheSize",  // 35
    "FscInvalidateIdleBlocks",  // 36
    "FscSetCacheSize",  // 37
    "HalClearSoftwareInterrupt",  // 38
    "HalDisableSystemInterrupt",  // 39
    "HalDiskCachePartitionCount",  // 40
    "HalDiskModelNumber",  // 41
    "HalDiskSerialNumber",  // 42
    "HalEnableSystemInterrupt",  // 43
    "HalGetInterruptVector",  // 44
    "HalReadSMBusValue",  // 45
    "HalReadWritePCISpace",  // 46
    "HalRegisterShutdownNotification",  // 47
    "HalRequestSoftwareInterrupt",  // 48
    "HalReturnToFirmware",  // 49
    "HalWriteSMBusValue",  // 50
    "InterlockedCompareExchange",  // 51
    "InterlockedDecrement",  // 52
    "InterlockedIncrement",  // 53
    "InterlockedExchange",  // 54
    "InterlockedExchangeAdd",  // 55
    "InterlockedFlushSList",  // 56
    "InterlockedPopEntrySList",  // 57
    "InterlockedPushEntrySList",  // 58
    "IoAllocateIrp",  // 59
    "IoBuildAsynchronousFsdRequest",  // 60
    "IoBuildDeviceIoControlRequest",  // 61
    "IoBuildSynchronousFsdRequest",  // 62
    "IoCheckShareAccess",  // 63
    "IoCompletionObjectType",  // 64
    "IoCreateDevice",  // 65
    "IoCreateFile",  // 66
    "IoCreateSymbolicLink",  // 67
    "IoDeleteDevice",  // 68
    "IoDeleteSymbolicLink",  // 69
    "IoDeviceObjectType",  // 70
    "IoFileObjectType",  // 71
    "IoFreeIrp",  // 72
    "IoInitializeIrp",  // 73
    "IoInvalidDeviceRequest",  // 74
    "IoQueryFileInformation",  // 75
    "IoQueryVolumeInformation",  // 76
    "IoQueueThreadIrp",  // 77
    "IoRemoveShareAccess",  // 78
    "IoSetIoCompletion",  // 79
    "IoSetShareAccess",  // 80
    "IoStartNextPacket",  // 81
    "IoStartNextPacketByKey",  // 82
    "IoStartPacket",  // 83
    "IoSynchronousDeviceIoControlRequest",  // 84
    "IoSynchronousFsdRequest",  // 85
    "IofCallDriver",  // 86
    "IofCompleteRequest",  // 87
    "KdDebuggerEnabled",  // 88
    "KdDebuggerNotPresent",  // 89
    "IoDismountVolume",  // 90
    "IoDismountVolumeByName",  // 91
    "KeAlertResumeThread",  // 92
    "KeAlertThread",  // 93
    "KeBoostPriorityThread",  // 94
    "KeBugCheck",  // 95
    "KeBugCheckEx",  // 96
    "KeCancelTimer",  // 97
    "KeConnectInterrupt",  // 98
    "KeDelayExecutionThread",  // 99
    "KeDisconnectInterrupt",  // 100
    "KeEnterCriticalRegion",  // 101
    "MmGlobalData",  // 102
    "KeGetCurrentIrql",  // 103
    "KeGetCurrentThread",  // 104
    "KeInitializeApc",  // 105
    "KeInitializeDeviceQueue",  // 106
    "KeInitializeDpc",  // 107
    "KeInitializeEvent",  // 108
    "KeInitializeInterrupt",  // 109
    "KeInitializeMutant",  // 110
    "KeInitializeQueue",  // 111
    "KeInitializeSemaphore",  // 112
    "KeInitializeTimerEx",  // 113
    "KeInsertByKeyDeviceQueue",  // 114
    "KeInsertDeviceQueue",  // 115
    "KeInsertHeadQueue",  // 116
    "KeInsertQueue",  // 117
    "KeInsertQueueApc",  // 118
    "KeInsertQueueDpc",  // 119
    "KeInterruptTime",  // 120
    "KeIsExecutingDpc",  // 121
    "KeLeaveCriticalRegion",  // 122
    "KePulseEvent",  // 123
    "KeQueryBasePriorityThread",  // 124
    "KeQueryInterruptTime",  // 125
    "KeQueryPerformanceCounter",  // 126
    "KeQueryPerformanceFrequency",  // 127
    "KeQuerySystemTime",  // 128
    "KeRaiseIrqlToDpcLevel",  // 129
    "KeRaiseIrqlToSynchLevel",  // 130
    "KeReleaseMutant",  // 131
    "KeReleaseSemaphore",  // 132
    "KeRemoveByKeyDeviceQueue",  // 133
    "KeRemoveDeviceQueue",  // 134
    "KeRemoveEntryDeviceQueue",  // 135
    "KeRemoveQueue",  // 136
    "KeRemoveQueueDpc",  // 137
    "KeResetEvent",  // 138
    "KeRestoreFloatingPointState",  // 139
    "KeResumeThread",  // 140
    "KeRundownQueue",  // 141
    "KeSaveFloatingPointState",  // 142
    "KeSetBasePriorityThread",  // 143
    "KeSetDisableBoostThread",  // 144
    "KeSetEvent",  // 145
    "KeSetEventBoostPriority",  // 146
    "KeSetPriorityProcess",  // 147
    "KeSetPriorityThread",  // 148
    "KeSetTimer",  // 149
    "KeSetTimerEx",  // 150
    "KeStallExecutionProcessor",  // 151
    "KeSuspendThread",  // 152
    "KeSynchronizeExecution",  // 153
    "KeSystemTime",  // 154
    "KeTestAlertThread",  // 155
    "KeTickCount",  // 156
    "KeTimeIncrement",  // 157
    "KeWaitForMultipleObjects",  // 158
    "KeWaitForSingleObject",  // 159
    "KfRaiseIrql",  // 160
    "KfLowerIrql",  // 161
    "KiBugCheckData",  // 162
    "KiUnlockDispatcherDatabase",  // 163
    "LaunchDataPage",  // 164
    "MmAllocateContiguousMemory",  // 165
    "MmAllocateContiguousMemoryEx",  // 166
    "MmAllocateSystemMemory",  // 167
    "MmClaimGpuInstanceMemory",  // 168
    "MmCreateKernelStack",  // 169
    "MmDeleteKernelStack",  // 170
    "MmFreeContiguousMemory",  // 171
    "MmFreeSystemMemory",  // 172
    "MmGetPhysicalAddress",  // 173
    "MmIsAddressValid",  // 174
    "MmLockUnlockBufferPages",  // 175
    "MmLockUnlockPhysicalPage",  // 176
    "MmMapIoSpace",  // 177
    "MmPersistContiguousMemory",  // 178
    "MmQueryAddressProtect",  // 179
    "MmQueryAllocationSize",  // 180
    "MmQueryStatistics",  // 181
    "MmSetAddressProtect",  // 182
    "MmUnmapIoSpace",  // 183
    "NtAllocateVirtualMemory",  // 184
    "NtCancelTimer",  // 185
    "NtClearEvent",  // 186
    "NtClose",  // 187
    "NtCreateDirectoryObject",  // 188
    "NtCreateEvent",  // 189
    "NtCreateFile",  // 190
    "NtCreateIoCompletion",  // 191
    "NtCreateMutant",  // 192
    "NtCreateSemaphore",  // 193
    "NtCreateTimer",  // 194
    "NtDeleteFile",  // 195
    "NtDeviceIoControlFile",  // 196
    "NtDuplicateObject",  // 197
    "NtFlushBuffersFile",  // 198
    "NtFreeVirtualMemory",  // 199
    "NtFsControlFile",  // 200
    "NtOpenDirectoryObject",  // 201
    "NtOpenFile",  // 202
    "NtOpenSymbolicLinkObject",  // 203
    "NtProtectVirtualMemory",  // 204
    "NtPulseEvent",  // 205
    "NtQueueApcThread",  // 206
    "NtQueryDirectoryFile",  // 207
    "NtQueryDirectoryObject",  // 208
    "NtQueryEvent",  // 209
    "NtQueryFullAttributesFile",  // 210
    "NtQueryInformationFile",  // 211
    "NtQueryIoCompletion",  // 212
    "NtQueryMutant",  // 213
    "NtQuerySemaphore",  // 214
    "NtQuerySymbolicLinkObject",  // 215
    "NtQueryTimer",  // 216
    "NtQueryVirtualMemory",  // 217
    "NtQueryVolumeInformationFile",  // 218
    "NtReadFile",  // 219
    "NtReadFileScatter",  // 220
    "NtReleaseMutant",  // 221
    "NtReleaseSemaphore",  // 222
    "NtRemoveIoCompletion",  // 223
    "NtResumeThread",  // 224
    "NtSetEvent",  // 225
    "NtSetInformationFile",  // 226
    "NtSetIoCompletion",  // 227
    "NtSetSystemTime",  // 228
    "NtSetTimerEx",  // 229
    "NtSignalAndWaitForSingleObjectEx",  // 230
    "NtSuspendThread",  // 231
    "NtUserIoApcDispatcher",  // 232
    "NtWaitForSingleObject",  // 233
    "NtWaitForSingleObjectEx",  // 234
    "NtWaitForMultipleObjectsEx",  // 235
    "NtWriteFile",  // 236
    "NtWriteFileGather",  // 237
    "NtYieldExecution",  // 238
    "ObCreateObject",  // 239
    "ObDirectoryObjectType",  // 240
    "ObInsertObject",  // 241
    "ObMakeTemporaryObject",  // 242
    "ObOpenObjectByName",  // 243
    "ObOpenObjectByPointer",  // 244
    "ObpObjectHandleTable",  // 245
    "ObReferenceObjectByHandle",  // 246
    "ObReferenceObjectByName",  // 247
    "ObReferenceObjectByPointer",  // 248
    "ObSymbolicLinkObjectType",  // 249
    "ObfDereferenceObject",  // 250
    "ObfReferenceObject",  // 251
    "PhyGetLinkState",  // 252
    "PhyInitialize",  // 253
    "PsCreateSystemThread",  // 254
    "PsCreateSystemThreadEx",  // 255
    "PsQueryStatistics",  // 256
    "PsSetCreateThreadNotifyRoutine",  // 257
    "PsTerminateSystemThread",  // 258
    "PsThreadObjectType",  // 259
    "RtlAnsiStringToUnicodeString",  // 260
    "RtlAppendStringToString",  // 261
    "RtlAppendUnicodeStringToString",  // 262
    "RtlAppendUnicodeToString",  // 263
    "RtlAssert",  // 264
    "RtlCaptureContext",  // 265
    "RtlCaptureStackBackTrace",  // 266
    "RtlCharToInteger",  // 267
    "RtlCompareMemory",  // 268
    "RtlCompareMemoryUlong",  // 269
    "RtlCompareString",  // 270
    "RtlCompareUnicodeString",  // 271
    "RtlCopyString",  // 272
    "RtlCopyUnicodeString",  // 273
    "RtlCreateUnicodeString",  // 274
    "RtlDowncaseUnicodeChar",  // 275
    "RtlDowncaseUnicodeString",  // 276
    "RtlEnterCriticalSection",  // 277
    "RtlEnterCriticalSectionAndRegion",  // 278
    "RtlEqualString",  // 279
    "RtlEqualUnicodeString",  // 280
    "RtlExtendedIntegerMultiply",  // 281
    "RtlExtendedLargeIntegerDivide",  // 282
    "RtlExtendedMagicDivide",  // 283
    "RtlFillMemory",  // 284
    "RtlFillMemoryUlong",  // 285
    "RtlFreeAnsiString",  // 286
    "RtlFreeUnicodeString",  // 287
    "RtlGetCallersAddress",  // 288
    "RtlInitAnsiString",  // 289
    "RtlInitUnicodeString",  // 290
    "RtlInitializeCriticalSection",  // 291
    "RtlIntegerToChar",  // 292
    "RtlIntegerToUnicodeString",  // 293
    "RtlLeaveCriticalSection",  // 294
    "RtlLeaveCriticalSectionAndRegion",  // 295
    "RtlLowerChar",  // 296
    "RtlMapGenericMask",  // 297
    "RtlMoveMemory",  // 298
    "RtlMultiByteToUnicodeN",  // 299
    "RtlMultiByteToUnicodeSize",  // 300
    "RtlNtStatusToDosError",  // 301
    "RtlRaiseException",  // 302
    "RtlRaiseStatus",  // 303
    "RtlTimeFieldsToTime",  // 304
    "RtlTimeToTimeFields",  // 305
    "RtlTryEnterCriticalSection",  // 306
    "RtlUlongByteSwap",  // 307
    "RtlUnicodeStringToAnsiString",  // 308
    "RtlUnicodeStringToInteger",  // 309
    "RtlUnicodeToMultiByteN",  // 310
    "RtlUnicodeToMultiByteSize",  // 311
    "RtlUnwind",  // 312
    "RtlUpcaseUnicodeChar",  // 313
    "RtlUpcaseUnicodeString",  // 314
    "RtlUpcaseUnicodeToMultiByteN",  // 315
    "RtlUpperChar",  // 316
    "RtlUpperString",  // 317
    "RtlUshortByteSwap",  // 318
    "RtlWalkFrameChain",  // 319
    "RtlZeroMemory",  // 320
    "XboxEEPROMKey",  // 321
    "XboxHardwareInfo",  // 322
    "XboxHDKey",  // 323
    "XboxKrnlVersion",  // 324
    "XboxSignatureKey",  // 325
    "XeImageFileName",  // 326
    "XeLoadSection",  // 327
    "XeUnloadSection",  // 328
    "READ_PORT_BUFFER_UCHAR",  // 329
    "READ_PORT_BUFFER_USHORT",  // 330
    "READ_PORT_BUFFER_ULONG",  // 331
    "WRITE_PORT_BUFFER_UCHAR",  // 332
    "WRITE_PORT_BUFFER_USHORT",  // 333
    "WRITE_PORT_BUFFER_ULONG",  // 334
    "XcSHAInit",  // 335
    "XcSHAUpdate",  // 336
    "XcSHAFinal",  // 337
    "XcRC4Key",  // 338
    "XcRC4Crypt",  // 339
    "XcHMAC",  // 340
    "XcPKEncPublic",  // 341
    "XcPKDecPrivate",  // 342
    "XcPKGetKeyLen",  // 343
    "XcVerifyPKCS1Signature",  // 344
    "XcModExp",  // 345
    "XcDESKeyParity",  // 346
    "XcKeyTable",  // 347
    "XcBlockCrypt",  // 348
    "XcBlockCryptCBC",  // 349
    "XcCryptService",  // 350
    "XcUpdateCrypto",  // 351
    "RtlRip",  // 352
    "XboxLANKey",  // 353
    "XboxAlternateSignatureKeys",  // 354
    "XePublicKeyData",  // 355
    "HalBootSMCVideoMode",  // 356
    "IdexChannelObject",  // 357
    "HalIsResetOrShutdownPending",  // 358
    "IoMarkIrpMustComplete",  // 359
    "HalInitiateShutdown",  // 360
    "RtlSnprintf",  // 361
    "RtlSprintf",  // 362
    "RtlVsnprintf",  // 363
    "RtlVsprintf",  // 364
    "HalEnableSecureTrayEject",  // 365
    "HalWriteSMCScratchRegister",  // 366
    nullptr,  // 367
    nullptr,  // 368
    nullptr,  // 369
    nullptr,  // 370
    nullptr,  // 371
    nullptr,  // 372
    nullptr,  // 373
    "HostAllocateZeroed",  // 374
    "HostFree",  // 375
    "HostPageGranularity",  // 376
    "HostStubTwoArguments",  // 377
    "HostReturnFirstArgument",  // 378
};

// Argument bytes by ordinal. Ordinals not listed take 4.
constexpr uint16_t kNoSize[] = {16, 22, 30, 31, 40, 41, 64, 70, 71, 156, 157, 164, 259, 322, 323, 324, 325, 326,
                                353, 354, 355, 356, 357, 367, 368, 369, 370, 371, 372, 373};
constexpr uint16_t kBytes0[] = {1,   5,   8,   35,  36,  42,  51,  52,  53,  54,  55,  56,  57,  58,  86,
                                87,  88,  89,  101, 102, 103, 104, 120, 121, 122, 125, 126, 127, 129, 130,
                                154, 160, 161, 162, 238, 240, 245, 249, 250, 251, 321, 358, 360, 361, 362,
                                363, 364, 365, 376};
constexpr uint16_t kBytes8[] = {9,   10,  15,  20,  32,  33,  39,  43,  44,  47,  59,  67,  74,  78,  81,  93,
                                94,  110, 111, 113, 115, 116, 117, 133, 135, 143, 144, 146, 147, 148, 167, 168,
                                169, 170, 172, 176, 183, 185, 188, 198, 203, 205, 210, 217, 221, 224, 225, 228,
                                231, 253, 257, 261, 262, 263, 272, 273, 274, 288, 289, 290, 297, 304, 305, 317,
                                320, 337, 346, 350, 351, 374, 375, 377, 378};
constexpr uint16_t kBytes12[] = {7,   11,  19,  25,  73,  82,  99,  107, 108, 112, 114, 119, 123, 145, 153, 175,
                                 177, 178, 182, 192, 194, 197, 199, 201, 215, 222, 232, 233, 246, 260, 264, 267,
                                 268, 269, 270, 271, 276, 279, 280, 281, 284, 285, 293, 298, 300, 308, 309, 311,
                                 314, 319, 329, 330, 331, 332, 333, 334, 336, 338, 339, 341, 342, 344, 347, 352};
constexpr uint16_t kBytes16[] = {2,   21,  29,  45,  50,  83,  118, 131, 132, 149, 189,
                                 191, 193, 204, 209, 234, 243, 282, 283, 292, 312};
constexpr uint16_t kBytes20[] = {24,  63,  75,  76,  79,  80,  85,  96,  150, 159, 166, 184, 206, 211, 212, 213,
                                 214, 216, 218, 223, 226, 227, 230, 244, 247, 266, 299, 310, 315, 345, 348};
constexpr uint16_t kBytes24[] = {3, 46, 65, 105, 202, 235, 241};
constexpr uint16_t kBytes28[] = {60, 62, 109, 208, 239, 254, 340, 349};
constexpr uint16_t kBytes32[] = {84, 158, 219, 220, 229, 236, 237};
constexpr uint16_t kBytes36[] = {61, 190};
constexpr uint16_t kBytes40[] = {66, 200, 207, 255};

template <size_t N>
constexpr void fill(std::array<int8_t, kKernelOrdinalLimit + 1>& t, const uint16_t (&list)[N], int8_t v) {
    for (uint16_t o : list) t[o] = v;
}

constexpr std::array<int8_t, kKernelOrdinalLimit + 1> make_arg_bytes() {
    std::array<int8_t, kKernelOrdinalLimit + 1> t{};
    for (auto& v : t) v = 4;
    t[0] = -1;
    fill(t, kNoSize, -1);
    fill(t, kBytes0, 0);
    fill(t, kBytes8, 8);
    fill(t, kBytes12, 12);
    fill(t, kBytes16, 16);
    fill(t, kBytes20, 20);
    fill(t, kBytes24, 24);
    fill(t, kBytes28, 28);
    fill(t, kBytes32, 32);
    fill(t, kBytes36, 36);
    fill(t, kBytes40, 40);
    return t;
}
constexpr auto kArgBytes = make_arg_bytes();

// The data exports and the offsets of their objects in the kernel data area.
struct DataExport {
    uint16_t ordinal;
    uint16_t offset;
};
constexpr DataExport kDataExports[] = {
    {322, 0x000}, {324, 0x010}, {156, 0x020}, {164, 0x030}, {259, 0x040}, {16, 0x050},
    {326, 0x060}, {64, 0x070},  {70, 0x080},  {22, 0x090},  {30, 0x0A0},  {31, 0x0B0},
    {71, 0x0C0},  {157, 0x0D0}, {356, 0x0E0}, {323, 0x100}, {325, 0x110}, {353, 0x120},
    {354, 0x130}, {355, 0x300}, {41, 0x420},  {42, 0x460},  {40, 0x4A0},  {357, 0x500},
};

// Ordinals 1..364 the replacement does not serve as exports of their own (they are shared
// stubs, data served as routines, or not served); the census lists them as unresolved.
constexpr uint16_t kCensusMissing[] = {
    6, 7, 10, 11, 12, 13, 18, 19, 20, 21, 22, 25, 26, 27, 28, 30, 31, 32, 33, 34,
    35, 36, 37, 43, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 63, 72, 75, 76, 77, 78,
    80, 88, 89, 90, 91, 92, 94, 101, 102, 103, 104, 105, 106, 108, 110, 111, 112, 114, 115, 116,
    117, 118, 120, 121, 122, 123, 130, 131, 132, 133, 134, 135, 136, 138, 140, 141, 144, 146, 147, 148,
    152, 154, 155, 157, 162, 163, 174, 185, 188, 191, 194, 201, 204, 205, 206, 208, 209, 212, 213, 214,
    216, 220, 223, 227, 229, 230, 232, 237, 239, 240, 241, 242, 243, 244, 245, 248, 249, 254, 256, 257,
    261, 262, 263, 264, 265, 266, 267, 268, 270, 271, 272, 273, 274, 275, 276, 278, 280, 281, 282, 283,
    284, 285, 286, 287, 288, 292, 293, 295, 296, 297, 298, 299, 300, 303, 306, 307, 309, 310, 311, 313,
    314, 315, 316, 317, 318, 319, 320, 329, 330, 331, 332,
};

// The areas of bridges. A new area is one more line here.
constexpr KernelExportArea kAreas[] = {
    kernel_exports_debug,
    kernel_exports_hal,
    kernel_exports_xbox,
    kernel_exports_crypto,
    kernel_exports_objects,
    kernel_exports_rtl,
    kernel_exports_memory,
    kernel_exports_threads,
    kernel_exports_files,
};

struct BridgeTable {
    GuestFn by_ordinal[kKernelOrdinalLimit + 1] = {};
    KernelBridgeList list{};
};

const BridgeTable& bridge_table() {
    static const BridgeTable table = [] {
        BridgeTable t;
        for (KernelExportArea area : kAreas) {
            for (const KernelBridgeRow& row : area()) {
                if (t.list.count < std::size(t.list.rows)) t.list.rows[t.list.count++] = &row;
                // The first row of an ordinal wins; kernel_bridge_table_check reports the rest.
                if (row.ordinal >= 1 && row.ordinal <= kKernelOrdinalLimit && !t.by_ordinal[row.ordinal] &&
                    kernel_data_export_offset(row.ordinal) < 0)
                    t.by_ordinal[row.ordinal] = row.bridge;
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

const uint32_t kTitleImportOrdinals[] = {1, 2, 3, 4, 8, 15, 16, 17, 23, 24, 40, 41, 42, 44, 46, 47, 49, 62, 65, 67, 69, 71, 74, 81, 83, 84, 85, 86, 87, 95, 97, 98, 99, 100, 107, 109, 113, 119, 124, 126, 127, 128, 129, 137, 139, 142, 143, 145, 149, 150, 151, 153, 156, 158, 159, 160, 161, 164, 165, 166, 168, 169, 170, 171, 173, 175, 176, 178, 179, 180, 181, 182, 184, 187, 189, 190, 193, 195, 197, 198, 199, 200, 202, 203, 207, 210, 211, 215, 217, 218, 219, 222, 225, 226, 228, 233, 234, 236, 238, 246, 247, 250, 252, 253, 255, 256, 258, 259, 260, 269, 277, 279, 289, 291, 294, 301, 302, 304, 305, 308, 312, 322, 323, 324, 325, 326, 327, 328, 335, 336, 337, 338, 339, 340, 344, 345, 346, 347, 349, 353, 354, 355, 356, 357, 358, 359, 0};

const char* kernel_export_name(uint32_t ordinal) {
    return ordinal <= kKernelOrdinalLimit ? kNames[ordinal] : nullptr;
}

int32_t stdcall_args_for_ordinal(uint32_t ordinal) {
    return ordinal <= kKernelOrdinalLimit ? kArgBytes[ordinal] : -1;
}

int32_t kernel_data_export_offset(uint32_t ordinal) {
    for (const DataExport& d : kDataExports)
        if (d.ordinal == ordinal) return d.offset;
    return -1;
}

GuestFn bridge_for_ordinal(uint32_t ordinal) {
    return ordinal <= kKernelOrdinalLimit ? bridge_table().by_ordinal[ordinal] : nullptr;
}

const char* kernel_export_for_ordinal(uint32_t ordinal) {
    bool served = ordinal >= 1 && ordinal <= 364;
    for (uint16_t o : kCensusMissing)
        if (o == ordinal) served = false;
    return served ? kNames[ordinal] : nullptr;
}

const KernelBridgeList& kernel_bridge_rows() { return bridge_table().list; }

uint32_t kernel_bridge_table_check() {
    const KernelBridgeList& list = kernel_bridge_rows();
    uint32_t faults = 0;
    bool seen[kKernelOrdinalLimit + 1] = {};
    for (uint32_t i = 0; i < list.count; ++i) {
        const KernelBridgeRow& row = *list.rows[i];
        const char* what = nullptr;
        if (row.ordinal < 1 || row.ordinal > kKernelOrdinalLimit) {
            what = "is not a kernel ordinal";
        } else if (kernel_data_export_offset(row.ordinal) >= 0) {
            what = "is a data export and takes no bridge";
        } else if (seen[row.ordinal]) {
            what = "has a second bridge (the first one serves it)";
        } else if (stdcall_args_for_ordinal(row.ordinal) >= 0 &&
                   static_cast<uint32_t>(stdcall_args_for_ordinal(row.ordinal)) != row.arg_bytes) {
            std::fprintf(stderr,
                         "  [KERNEL] bridge of ordinal %u (%s) takes %u argument bytes but the export takes %d; "
                         "its calls would unbalance the guest stack\n",
                         row.ordinal, kNames[row.ordinal] ? kNames[row.ordinal] : "?", row.arg_bytes,
                         stdcall_args_for_ordinal(row.ordinal));
            ++faults;
        }
        if (what) {
            std::fprintf(stderr, "  [KERNEL] bridge row for ordinal %u %s\n", row.ordinal, what);
            ++faults;
        }
        if (row.ordinal <= kKernelOrdinalLimit) seen[row.ordinal] = true;
    }
    if (faults) std::fflush(stderr);
    return faults;
}
