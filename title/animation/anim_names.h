#pragma once
// The animation family's routines, named once for the family, the game code that calls them and
// their tests.
#include "host/core/translated.h"

// The animation table, its names and the loaded animations (anim_table.cpp).
GUEST_EXTERN(AnimBankInit, 0x01111B)
GUEST_EXTERN(AnimFindName, 0x0111D9)
GUEST_EXTERN(AnimRegisterName, 0x011279)
GUEST_EXTERN(AnimNamePoolReserve, 0x011344)
GUEST_EXTERN(AnimGet, 0x012B00)
GUEST_EXTERN(AnimGetFrameCount, 0x0110F4)
GUEST_EXTERN(AnimGetName, 0x012AD3)

// The ANI3 blob's readers and parser (anim_bank_parse.cpp).
GUEST_EXTERN(ReadU32Cursor, 0x011046)
GUEST_EXTERN(ReadF32Cursor, 0x01109D)
GUEST_EXTERN(AnimBankParse, 0x0115D3)

// The bank slots, loading and the refresh-rate scale (anim_banks.cpp).
GUEST_EXTERN(RateScale, 0x011000)
GUEST_EXTERN(RateScaleInverse, 0x011023)
GUEST_EXTERN(AnimFindBank, 0x011223)
GUEST_EXTERN(AnimFindFreeBank, 0x011452)
GUEST_EXTERN(AnimBankLoad, 0x01148B)
GUEST_EXTERN(AnimBankUnloadByName, 0x01283A)
GUEST_EXTERN(AnimBankUnload, 0x01285D)
GUEST_EXTERN(AnimBankUnloadAll, 0x012905)
GUEST_EXTERN(AnimBankShutdown, 0x012942)
GUEST_EXTERN(AnimBankLink, 0x0129CC)
GUEST_EXTERN(AnimBankCheckNames, 0x012A75)
