#pragma once
// The bridge between a kernel call of the title and the host routine that serves it.
//
// A kernel export is written as a plain host function over host values:
//
//     uint32_t hal_read_smbus_value(uint32_t device, uint32_t command, uint32_t word, GuestVa value);
//
// and registered by ordinal in its area's table with one line:
//
//     KERNEL_BRIDGE(45, hal_read_smbus_value),
//
// kernel_bridge<Fn> is the guest-side routine the call dispatcher runs. When it runs the
// dispatcher has already popped the guest return address, so the first argument is the
// guest dword at esp, the next at esp + 4, and so on (stdcall order). Each parameter type says
// how its argument is read:
//   uint32_t, int32_t, GuestVa      one stack dword
//   uint16_t, uint8_t, bool, ...    one stack dword, its low bits (a console BOOLEAN is the
//                                   low byte)
//   uint64_t, int64_t               two stack dwords, low word first (LARGE_INTEGER by value)
//   Ecx, Edx                        a register argument of the console's fastcall exports; no
//                                   stack bytes
// and the stack bytes the export takes (the bytes the dispatcher pops) follow from the
// declaration as kernel_bridge_bytes<Fn>. The result goes to eax: void gives 0, a bool 0/1, a
// 64-bit result is split into edx:eax. A bridge never changes esp.
#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>

#include "host/core/cpu_context.h"
#include "host/core/guest_memory.h"
#include "host/core/guest_types.h"

// Register arguments of the fastcall exports.
struct Ecx {
    uint32_t value;
};
struct Edx {
    uint32_t value;
};

namespace kernel_bridge_detail {

template <class T>
constexpr uint32_t stack_bytes() {
    if constexpr (std::is_same_v<T, Ecx> || std::is_same_v<T, Edx>)
        return 0;
    else {
        static_assert(std::is_integral_v<T> || std::is_enum_v<T>, "kernel bridge arguments are integers");
        return sizeof(T) > 4 ? 8 : 4;
    }
}

template <class T>
T read_arg(GuestVa at) {
    if constexpr (std::is_same_v<T, Ecx>)
        return Ecx{cpu.ecx};
    else if constexpr (std::is_same_v<T, Edx>)
        return Edx{cpu.edx};
    else if constexpr (std::is_same_v<T, bool>)
        return (load32(at) & 0xFF) != 0;
    else if constexpr (sizeof(T) > 4)
        return static_cast<T>(load64(at));
    else
        return static_cast<T>(load32(at));
}

template <class R>
void write_result(R r) {
    if constexpr (std::is_same_v<R, bool>) {
        cpu.eax = r ? 1 : 0;
    } else if constexpr (sizeof(R) > 4) {
        uint64_t v = static_cast<uint64_t>(r);
        cpu.eax = static_cast<uint32_t>(v);
        cpu.edx = static_cast<uint32_t>(v >> 32);
    } else {
        cpu.eax = static_cast<uint32_t>(r);
    }
}

template <class F>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    static constexpr uint32_t bytes = (stack_bytes<std::decay_t<A>>() + ... + 0);

    // Offset of argument I from esp: the bytes of the arguments before it.
    template <size_t I>
    static constexpr uint32_t offset() {
        constexpr uint32_t sizes[] = {stack_bytes<std::decay_t<A>>()..., 0};
        uint32_t off = 0;
        for (size_t k = 0; k < I; ++k) off += sizes[k];
        return off;
    }

    template <auto Fn, size_t... I>
    static void call(std::index_sequence<I...>) {
        GuestVa sp = cpu.esp;
        if constexpr (std::is_void_v<R>) {
            Fn(read_arg<std::decay_t<A>>(sp + offset<I>())...);
            cpu.eax = 0;
        } else {
            write_result<R>(Fn(read_arg<std::decay_t<A>>(sp + offset<I>())...));
        }
    }
    template <auto Fn>
    static void bridge() {
        call<Fn>(std::index_sequence_for<A...>{});
    }
};

}  // namespace kernel_bridge_detail

// The guest-side routine of host function Fn (see above).
template <auto Fn>
void kernel_bridge() {
    kernel_bridge_detail::Signature<decltype(Fn)>::template bridge<Fn>();
}

// The stdcall argument bytes of Fn's declaration.
template <auto Fn>
inline constexpr uint32_t kernel_bridge_bytes = kernel_bridge_detail::Signature<decltype(Fn)>::bytes;

// One row of an area's bridge table. arg_bytes is what the declaration takes from the guest
// stack; the ordinal's row of the export table decides what the dispatcher pops, and the two
// must agree (checked when the table is built and by the tests).
struct KernelBridgeRow {
    uint32_t ordinal;
    GuestFn bridge;
    uint32_t arg_bytes;
};

// A stdcall export: the callee pops its arguments.
#define KERNEL_BRIDGE(ordinal, fn) KernelBridgeRow{(ordinal), &kernel_bridge<fn>, kernel_bridge_bytes<fn>}
// A variable-argument (cdecl) export: the arguments are read from the stack the same way, but
// the caller removes them, so the export pops nothing.
#define KERNEL_BRIDGE_CDECL(ordinal, fn) KernelBridgeRow{(ordinal), &kernel_bridge<fn>, 0}

// A bridge written by hand as a guest routine (it reads cpu and the guest stack itself), for
// the rare export the typed helper cannot describe; bytes are the stack bytes it takes.
#define KERNEL_BRIDGE_RAW(ordinal, routine, bytes) KernelBridgeRow{(ordinal), (routine), (bytes)}

// Stand-ins of the shared stubs: take N stack arguments, ignore them, return 0.
template <unsigned N>
void kernel_stub_zero() {
    cpu.eax = 0;
}
#define KERNEL_STUB_ZERO(ordinal, n) KernelBridgeRow{(ordinal), &kernel_stub_zero<n>, 4u * (n)}

// Each area of exports (debug, display and HAL, crypto, objects, files ...) gives its rows
// through one function; export_table.cpp lists the areas.
using KernelExportArea = std::span<const KernelBridgeRow> (*)();
