#pragma once
// The title's shared stubs (shared_stubs.cpp): the few empty or constant routines that the
// compiler made of many functions of the image, each one host routine at all of its addresses.
// Callers name the first address; any other entry reaches the same routine.
#include "host/core/translated.h"

GUEST_EXTERN(EmptyStub, 0x012BEB)       // (): nothing, eax as it was
GUEST_EXTERN(ReturnZero, 0x0136A7)      // () -> 0
GUEST_EXTERN(EmptyStubArg1, 0x06FC5C)   // (one argument, popped): nothing
GUEST_EXTERN(ReturnOne, 0x071CB0)       // () -> 1
GUEST_EXTERN(ReturnMinusOne, 0x0731DC)  // () -> -1
GUEST_EXTERN(ReturnOneFramed, 0x17F87B)  // () -> 1, with a frame of its own
