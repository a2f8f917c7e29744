#pragma once
// The register map of the console's two OHCI 1.0 USB host controllers as the console's USB
// library sees it: the two 4 KB register pages, the register offsets and their bits. No device
// state: the USB library reaches the controllers by guest loads and stores in the pages.
#include <cstdint>

#include "host/core/guest_types.h"

inline constexpr GuestVa kOhciBase[2] = {0xFED00000, 0xFED08000};
inline constexpr uint32_t kOhciPageSize = 0x1000;

// Register offsets.
enum OhciReg : uint32_t {
    kHcRevision = 0x00,
    kHcControl = 0x04,
    kHcCommandStatus = 0x08,
    kHcInterruptStatus = 0x0C,
    kHcInterruptEnable = 0x10,
    kHcInterruptDisable = 0x14,
    kHcHCCA = 0x18,
    kHcPeriodCurrentED = 0x1C,
    kHcControlHeadED = 0x20,
    kHcControlCurrentED = 0x24,
    kHcBulkHeadED = 0x28,
    kHcBulkCurrentED = 0x2C,
    kHcDoneHead = 0x30,
    kHcFmInterval = 0x34,
    kHcFmRemaining = 0x38,
    kHcFmNumber = 0x3C,
    kHcPeriodicStart = 0x40,
    kHcLSThreshold = 0x44,
    kHcRhDescriptorA = 0x48,
    kHcRhDescriptorB = 0x4C,
    kHcRhStatus = 0x50,
    kHcRhPortStatus1 = 0x54,
    kOhciRegEnd = 0x64,
};

// Bits.
inline constexpr uint32_t kHcfsMask = 0xC0, kHcfsOperational = 0x80;
inline constexpr uint32_t kCtlPLE = 1u << 2, kCtlCLE = 1u << 4, kCtlBLE = 1u << 5;
inline constexpr uint32_t kCmdHCR = 1u << 0, kCmdCLF = 1u << 1, kCmdBLF = 1u << 2;
inline constexpr uint32_t kIntWDH = 1u << 1, kIntSF = 1u << 2, kIntRHSC = 1u << 6, kIntMIE = 1u << 31;
inline constexpr uint32_t kPortCCS = 1u << 0, kPortPES = 1u << 1, kPortPPS = 1u << 8, kPortCSC = 1u << 16,
                          kPortPRSC = 1u << 20;
