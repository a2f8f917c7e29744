// The console C run-time's string routines that title code calls: cdecl, the caller pops its
// arguments. Copies and appends stop at the end of the destination's mapped region.
#include <cstdint>
#include <cstring>

#include "host/core/translated.h"
#include "title/common/guest_bounds.h"
#include "title/console/crt/crt_names.h"

namespace guest::crt {
namespace {
uint8_t lower(uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// Copies the string at src (terminator included) to dst, cut to the room at dst.
void copy_string(GuestVa dst, GuestVa src) {
    const uint32_t n = bounds::string_length(src);
    const uint32_t room = bounds::room(dst);
    const uint32_t take = n < room ? n : room - 1;
    std::memmove(guest_ptr(dst), guest_ptr(src), take);
    guest_ptr(dst)[take] = 0;
    guest_barrier();
}

// Compares at most n bytes of two strings, case-folded or not, as the run-time does: the
// difference of the first unequal bytes decides (-1, 0 or 1).
uint32_t compare(GuestVa a, GuestVa b, uint32_t n, bool fold) {
    const uint8_t* pa = guest_ptr(a);
    const uint8_t* pb = guest_ptr(b);
    uint32_t result = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t ca = pa[i], cb = pb[i];
        if (fold) ca = lower(ca), cb = lower(cb);
        if (ca != cb) {
            result = ca < cb ? 0xFFFFFFFFu : 1u;
            break;
        }
        if (ca == 0) break;
    }
    guest_barrier();
    return result;
}

// strtok's position between calls, one per thread as the run-time keeps it.
thread_local GuestVa g_strtok_next = 0;
}  // namespace
}  // namespace guest::crt

using namespace guest::crt;

// int strcmp(const char* a, const char* b)
GUEST_FUNCTION(CrtStrcmp, 0x1DA6B0) {
    cpu.eax = compare(stack_arg32(0), stack_arg32(1), 0xFFFFFFFFu, false);
    ret();
}

// char* strcpy(char* dst, const char* src)
GUEST_FUNCTION(CrtStrcpy, 0x1DA740) {
    const GuestVa dst = stack_arg32(0);
    copy_string(dst, stack_arg32(1));
    cpu.eax = dst;
    ret();
}

// char* strcat(char* dst, const char* src)
GUEST_FUNCTION(CrtStrcat, 0x1DA750) {
    const GuestVa dst = stack_arg32(0);
    copy_string(dst + bounds::string_length(dst), stack_arg32(1));
    cpu.eax = dst;
    ret();
}

// size_t strlen(const char* s)
GUEST_FUNCTION(CrtStrlen, 0x1DA840) {
    cpu.eax = bounds::string_length(stack_arg32(0));
    ret();
}

// char* strncpy(char* dst, const char* src, size_t n): copies at most n bytes and fills the
// rest of the n with zeros; a source of n bytes or more leaves dst unterminated.
GUEST_FUNCTION(CrtStrncpy, 0x1DAC50) {
    const GuestVa dst = stack_arg32(0), src = stack_arg32(1);
    uint32_t n = stack_arg32(2);
    const uint32_t room = bounds::room(dst);
    if (n > room) n = room;
    uint32_t len = bounds::string_length(src);
    if (len > n) len = n;
    std::memmove(guest_ptr(dst), guest_ptr(src), len);
    std::memset(guest_ptr(dst) + len, 0, n - len);
    guest_barrier();
    cpu.eax = dst;
    ret();
}

// char* strncat(char* dst, const char* src, size_t n): appends at most n bytes and a
// terminator.
GUEST_FUNCTION(CrtStrncat, 0x1DDED0) {
    const GuestVa dst = stack_arg32(0), src = stack_arg32(1);
    const GuestVa end = dst + bounds::string_length(dst);
    uint32_t len = bounds::string_length(src);
    if (len > stack_arg32(2)) len = stack_arg32(2);
    const uint32_t room = bounds::room(end);
    if (len >= room) len = room - 1;
    std::memmove(guest_ptr(end), guest_ptr(src), len);
    guest_ptr(end)[len] = 0;
    guest_barrier();
    cpu.eax = dst;
    ret();
}

// char* strstr(const char* s, const char* find): the first occurrence, or 0; an empty find
// gives s.
GUEST_FUNCTION(CrtStrstr, 0x1DBF40) {
    const GuestVa s = stack_arg32(0), find = stack_arg32(1);
    const uint32_t n = bounds::string_length(s), m = bounds::string_length(find);
    cpu.eax = 0;
    for (uint32_t i = 0; m <= n && i <= n - m; ++i)
        if (std::memcmp(guest_ptr(s + i), guest_ptr(find), m) == 0) {
            cpu.eax = s + i;
            break;
        }
    ret();
}

// char* strtok(char* s, const char* delimiters): a non-null s starts a new string; a null s
// resumes after the last token. Gives 0 when no token is left.
GUEST_FUNCTION(CrtStrtok, 0x1DC01E) {
    const GuestVa delims = stack_arg32(1);
    const uint32_t nd = bounds::string_length(delims);
    auto is_delim = [&](uint8_t c) { return std::memchr(guest_ptr(delims), c, nd) != nullptr; };
    GuestVa p = stack_arg32(0) ? stack_arg32(0) : g_strtok_next;
    cpu.eax = 0;
    if (p) {
        while (load8(p) && is_delim(load8(p))) ++p;
        if (load8(p)) {
            cpu.eax = p;
            while (load8(p) && !is_delim(load8(p))) ++p;
            if (load8(p)) store8(p++, 0);
        }
    }
    g_strtok_next = p;
    ret();
}

// int toupper(int c)
GUEST_FUNCTION(CrtToupper, 0x1DC7D0) {
    const uint32_t c = stack_arg32(0);
    cpu.eax = c < 0x100 ? upper(static_cast<uint8_t>(c)) : c;
    ret();
}

// char* strchr(const char* s, int c): the first c in s (the terminator included), or 0.
GUEST_FUNCTION(CrtStrchr, 0xFE100008) {
    const GuestVa s = stack_arg32(0);
    const uint8_t c = static_cast<uint8_t>(stack_arg32(1));
    const uint32_t n = bounds::string_length(s);
    const void* at = std::memchr(guest_ptr(s), c, n);
    cpu.eax = at ? s + static_cast<uint32_t>(static_cast<const uint8_t*>(at) - guest_ptr(s)) : (c == 0 ? s + n : 0);
    ret();
}

// int strncmp(const char* a, const char* b, size_t n)
GUEST_FUNCTION(CrtStrncmp, 0xFE10000C) {
    cpu.eax = compare(stack_arg32(0), stack_arg32(1), stack_arg32(2), false);
    ret();
}

// int _stricmp(const char* a, const char* b): compared as lower case.
GUEST_FUNCTION(CrtStricmp, 0xFE100010) {
    cpu.eax = compare(stack_arg32(0), stack_arg32(1), 0xFFFFFFFFu, true);
    ret();
}

// int isspace(int c): space, tab, line feed, vertical tab, form feed, carriage return.
GUEST_FUNCTION(CrtIsSpace, 0xFE100014) {
    const uint32_t c = stack_arg32(0);
    cpu.eax = (c == ' ' || (c >= '\t' && c <= '\r')) ? 8u : 0u;
    ret();
}

// char* _strlwr(char* s): lower-cases s in place.
GUEST_FUNCTION(CrtStrlwr, 0xFE100018) {
    const GuestVa s = stack_arg32(0);
    uint8_t* p = guest_ptr(s);
    for (uint32_t i = 0, n = bounds::string_length(s); i < n; ++i) p[i] = lower(p[i]);
    guest_barrier();
    cpu.eax = s;
    ret();
}

// char* _strdup(const char* s): a copy from the run-time's heap, or 0.
GUEST_FUNCTION(CrtStrdup, 0xFE10001C) {
    const GuestVa s = stack_arg32(0);
    const uint32_t n = bounds::string_length(s) + 1;
    push32(n);
    call(gva::CrtMalloc, gva::CrtStrdup);
    pop_args(4);
    if (cpu.eax) {
        std::memcpy(guest_ptr(cpu.eax), guest_ptr(stack_arg32(0)), n);
        guest_barrier();
    }
    ret();
}

// void* memmove(void* dst, const void* src, size_t n)
GUEST_FUNCTION(CrtMemmove, 0xFE100020) {
    const GuestVa dst = stack_arg32(0), src = stack_arg32(1);
    uint32_t n = stack_arg32(2);
    if (n > bounds::room(dst)) n = bounds::room(dst);
    if (n > bounds::room(src)) n = bounds::room(src);
    std::memmove(guest_ptr(dst), guest_ptr(src), n);
    guest_barrier();
    cpu.eax = dst;
    ret();
}
