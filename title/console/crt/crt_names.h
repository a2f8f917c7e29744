#pragma once
// Every routine of the console's C run-time that the title calls, by its guest address. Title
// code and tests include this header and call through gva::Name; the routines themselves are
// defined in this folder. Binding a synthetic address to a real one changes its line here and
// the routine's declaration.
#include "host/core/translated.h"

// At the title's own addresses.
GUEST_EXTERN(CrtStartup, 0x1D5723)  // the run-time's start-up: the title image's entry point
GUEST_EXTERN(CrtStrcmp, 0x1DA6B0)  // strcmp
GUEST_EXTERN(CrtStrcpy, 0x1DA740)  // strcpy
GUEST_EXTERN(CrtStrcat, 0x1DA750)  // strcat
GUEST_EXTERN(CrtStrlen, 0x1DA840)  // strlen
GUEST_EXTERN(CrtMemcpy, 0x1DA8D0)  // memcpy
GUEST_EXTERN(CrtStrncpy, 0x1DAC50)  // strncpy
GUEST_EXTERN(CrtMemset, 0x1DAD80)  // memset
GUEST_EXTERN(CrtFloatToInt, 0x1DAE10)  // float to integer (the compiler's helper)
GUEST_EXTERN(CrtPrintf, 0x1DAE85)  // printf
GUEST_EXTERN(CrtOperatorNew, 0x1DB302)  // operator new
GUEST_EXTERN(CrtIsNan, 0x1DBC48)  // NaN test
GUEST_EXTERN(CrtVsprintf, 0x1DBE29)  // vsprintf
GUEST_EXTERN(CrtSprintf, 0x1DBEB0)  // sprintf
GUEST_EXTERN(CrtStrstr, 0x1DBF40)  // strstr
GUEST_EXTERN(CrtFree, 0x1DBFC6)  // free
GUEST_EXTERN(CrtStrtok, 0x1DC01E)  // strtok
GUEST_EXTERN(CrtSin, 0x1DC1A8)  // sin (double)
GUEST_EXTERN(CrtExp, 0x1DC644)  // exp
GUEST_EXTERN(CrtToupper, 0x1DC7D0)  // toupper
GUEST_EXTERN(CrtPow, 0x1DC8F8)  // pow
GUEST_EXTERN(CrtQsort, 0x1DCC50)  // qsort
GUEST_EXTERN(CrtFtell, 0x1DD5A5)  // ftell
GUEST_EXTERN(CrtFflush, 0x1DD746)  // fflush
GUEST_EXTERN(CrtFseek, 0x1DD82E)  // fseek
GUEST_EXTERN(CrtFeof, 0x1DD877)  // feof
GUEST_EXTERN(CrtFputs, 0x1DD88D)  // fputs
GUEST_EXTERN(CrtFgets, 0x1DD904)  // fgets
GUEST_EXTERN(CrtFwrite, 0x1DDAA1)  // fwrite
GUEST_EXTERN(CrtFread, 0x1DDBE5)  // fread
GUEST_EXTERN(CrtFclose, 0x1DDC7D)  // fclose
GUEST_EXTERN(CrtFopen, 0x1DDD2A)  // fopen
GUEST_EXTERN(CrtRealloc, 0x1DDD3D)  // realloc
GUEST_EXTERN(CrtMalloc, 0x1DDE7D)  // malloc
GUEST_EXTERN(CrtSscanf, 0x1DDE8F)  // sscanf
GUEST_EXTERN(CrtStrncat, 0x1DDED0)  // strncat
GUEST_EXTERN(x87_exp_continuation, 0x1E09CD)  // the exponential's continuation (a host replacement)
GUEST_EXTERN(CrtExp2Step, 0x1E0B0A)  // 2^x step of the x87 exponential

// No piece of the title gives these an address: they sit in the runtime's synthetic range.
GUEST_EXTERN(CrtRand, 0xFE100000)  // rand
GUEST_EXTERN(CrtSrand, 0xFE100004)  // srand
GUEST_EXTERN(CrtStrchr, 0xFE100008)  // strchr
GUEST_EXTERN(CrtStrncmp, 0xFE10000C)  // strncmp
GUEST_EXTERN(CrtStricmp, 0xFE100010)  // case-insensitive strcmp
GUEST_EXTERN(CrtIsSpace, 0xFE100014)  // isspace
GUEST_EXTERN(CrtStrlwr, 0xFE100018)  // in-place lower-casing
GUEST_EXTERN(CrtStrdup, 0xFE10001C)  // strdup
GUEST_EXTERN(CrtMemmove, 0xFE100020)  // memmove
GUEST_EXTERN(CrtOperatorDelete, 0xFE100024)  // operator delete
GUEST_EXTERN(CrtSqrt, 0xFE100028)  // sqrt
GUEST_EXTERN(CrtCos, 0xFE10002C)  // cos
GUEST_EXTERN(CrtAcos, 0xFE100030)  // acos
GUEST_EXTERN(CrtAtan2, 0xFE100034)  // atan2
GUEST_EXTERN(CrtFabs, 0xFE100038)  // fabs
GUEST_EXTERN(CrtCeil, 0xFE10003C)  // ceil
GUEST_EXTERN(CrtFloor, 0xFE100040)  // floor
GUEST_EXTERN(CrtLog10, 0xFE100044)  // log10
GUEST_EXTERN(CrtTime, 0xFE100048)  // time
GUEST_EXTERN(CrtCtime, 0xFE10004C)  // ctime
GUEST_EXTERN(CrtUDiv64, 0xFE100050)  // unsigned 64-bit division (the compiler's helper)
GUEST_EXTERN(CrtExit, 0xFE100054)  // exit
GUEST_EXTERN(CrtMainThread, 0xFE100058)  // the main thread's start (TLS, heap, fibers, initialisers, TitleMain)
GUEST_EXTERN(CrtMemcmp, 0xFE10005C)  // memcmp

// int _isnan(double): eax non-zero when the 8-byte argument is a NaN. Its steps are inline so
// that the title's sine family, which tests every angle with it first, runs them in place of
// the call (call_inline) while no hook or fake sits at the address.
namespace guest {
void CrtIsNan();
// Called by the host itself: the run-time self-check, and the special target the title's
// description names.
void x87_exp_continuation();

inline void crt_is_nan_steps(Routine&) {
    const double x = loadf64(cpu.esp + 4);
    cpu.eax = __builtin_isnan(x) ? 1u : 0u;
    ret();
}
}  // namespace guest
