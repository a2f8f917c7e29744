// Non-volatile settings (answered from the host's time zone and fixed values; writes are
// ignored), section reference counts, the EEPROM key, the network PHY and the port buffers.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "host/core/guest_memory.h"
#include "host/kernel/export_table.h"
#include "host/kernel/exports_xbox.h"
#include "host/kernel/kernel_call.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/kernel_log.h"
#include "host/platform/log.h"

namespace {

// Dates and names are held as raw four-byte groups, ready to be copied straight into a guest
// setting. The biases stay signed here and are cast only when written, so -60 goes out as
// 0xFFFFFFC4.
struct TimeZoneSnapshot {
    int32_t bias, standard_bias, daylight_bias;
    uint8_t standard_date[4], daylight_date[4];
    uint8_t standard_name[4], daylight_name[4];
};

// Taken once, at the first settings query; a failed host query leaves it zero.
const TimeZoneSnapshot& time_zone() {
    // A function-local static is initialised once even when several threads arrive together, and
    // the others wait for it. A later change of the host's time zone is therefore not seen until
    // the process restarts.
    static const TimeZoneSnapshot snapshot = [] {
        TimeZoneSnapshot s{};
        HostTimeZone z = g_kernel_host.time_zone();
        if (!z.ok) return s;
        s.bias = z.bias;
        s.standard_bias = z.standard_bias;
        s.daylight_bias = z.daylight_bias;
        std::memcpy(s.standard_date, z.standard_date, 4);
        std::memcpy(s.daylight_date, z.daylight_date, 4);
        xbox_zone_short_name(z.standard_name, s.standard_name);
        xbox_zone_short_name(z.daylight_name, s.daylight_name);
        return s;
    }();
    return snapshot;
}

// This index asks for the whole block at once instead of one four-byte setting.
constexpr uint32_t kSettingsBlockIndex = 0xFF;
constexpr uint32_t kSettingsBlockSize = 96;
constexpr uint32_t kTypeBinary = 3;
constexpr uint32_t kTypeDword = 4;

// Builds the 96-byte image in the caller's array. The clear has to come before the writes, because
// offsets not written below, such as 16 to 23, must read as zero rather than stack contents.
void settings_block(uint8_t block[kSettingsBlockSize]) {
    const TimeZoneSnapshot& tz = time_zone();
    // Copying through memcpy keeps the host's byte order and needs no alignment. On a
    // little-endian host a bias of 300 (0x12C) lands at offset 4 as 2C 01 00 00.
    auto put = [block](uint32_t off, uint32_t v) { std::memcpy(block + off, &v, 4); };
    std::memset(block, 0, kSettingsBlockSize);
    put(4, static_cast<uint32_t>(tz.bias));
    std::memcpy(block + 8, tz.standard_name, 4);
    std::memcpy(block + 12, tz.daylight_name, 4);
    std::memcpy(block + 24, tz.standard_date, 4);
    std::memcpy(block + 28, tz.daylight_date, 4);
    put(40, static_cast<uint32_t>(tz.standard_bias));
    put(44, static_cast<uint32_t>(tz.daylight_bias));
    put(48, 1);         // language: English
    put(52, 0x400000);  // video flags
    put(92, 1);         // DVD region
}

// The 4-byte value of a single setting, or false when the index is not one of them.
bool single_setting(uint32_t index, uint8_t value[4], uint32_t* type) {
    const TimeZoneSnapshot& tz = time_zone();
    auto dword = [value](uint32_t v) { std::memcpy(value, &v, 4); };
    *type = kTypeDword;
    // These answers repeat what settings_block places in the full image: index 0 matches offset 4,
    // index 7 offset 48, index 8 offset 52 and index 18 offset 92. Change both together, or a
    // title gets different answers from the two kinds of query. Only the names are typed as
    // binary; the dates keep the dword type set above.
    switch (index) {
        case 0: dword(static_cast<uint32_t>(tz.bias)); return true;
        case 1: std::memcpy(value, tz.standard_name, 4); *type = kTypeBinary; return true;
        case 2: std::memcpy(value, tz.daylight_name, 4); *type = kTypeBinary; return true;
        case 3: std::memcpy(value, tz.standard_date, 4); return true;
        case 4: std::memcpy(value, tz.daylight_date, 4); return true;
        case 5: dword(static_cast<uint32_t>(tz.standard_bias)); return true;
        case 6: dword(static_cast<uint32_t>(tz.daylight_bias)); return true;
        case 7:
        case 18: dword(1); return true;
        case 8: dword(0x400000); return true;
        case 9:
        case 10:
        case 12:
        case 17: dword(0); return true;
        default: return false;
    }
}

// The type and result-length outputs are optional; an unmapped one is skipped.
void store_optional(GuestVa va, uint32_t value) {
    if (guest_word_ok(va, "ExQueryNonVolatileSetting")) store32(va, value);
}

// Tries the index as a single setting, then as the whole block, and last as an unknown index that
// is answered with zeros. The value address is required, while the two other outputs may be left
// out.
uint32_t ex_query_non_volatile_setting(uint32_t index, GuestVa type_out, GuestVa value, uint32_t length,
                                       GuestVa result_length_out) {
    if (!value) return kStatusInvalidParameter;
    time_zone();
    kernel_log(kLogDebug, "XBOX", "ExQueryNonVolatileSetting: index=0x%02X len=%u", index, length);

    uint8_t single[4];
    uint32_t type = kTypeDword;
    if (single_setting(index, single, &type)) {
        if (length < 4) return kStatusSuccess;
        if (!guest_buffer_check(value, 4, "ExQueryNonVolatileSetting")) return kStatusAccessViolation;
        guest_write(value, single, 4);
        store_optional(type_out, type);
        store_optional(result_length_out, 4);
        return kStatusSuccess;
    }
    if (index == kSettingsBlockIndex) {
        // Type and size are stored before the length test, so a caller whose buffer is too small
        // still learns that it needs 96 bytes.
        store_optional(type_out, kTypeBinary);
        store_optional(result_length_out, kSettingsBlockSize);
        if (length < kSettingsBlockSize) return kStatusBufferTooSmall;
        // The check covers the caller's full length, not just 96 bytes, because the tail is
        // cleared as well. With a length of 128, the block fills bytes 0 to 95 and the last memset
        // clears the remaining 32.
        if (!guest_buffer_check(value, length, "ExQueryNonVolatileSetting")) return kStatusAccessViolation;
        uint8_t block[kSettingsBlockSize];
        settings_block(block);
        guest_write(value, block, kSettingsBlockSize);
        std::memset(guest_ptr(value + kSettingsBlockSize), 0, length - kSettingsBlockSize);
        return kStatusSuccess;
    }
    // An unknown index is not an error to the title: its buffer is zeroed over the full length,
    // that length is reported back and the status is success. The warning is the only sign of it.
    kernel_log(kLogWarn, "XBOX", "ExQueryNonVolatileSetting: unhandled index 0x%02X", index);
    if (!guest_buffer_check(value, length, "ExQueryNonVolatileSetting")) return kStatusAccessViolation;
    std::memset(guest_ptr(value), 0, length);
    store_optional(type_out, kTypeDword);
    store_optional(result_length_out, length);
    return kStatusSuccess;
}

// Reports success without keeping anything, so a query after a save still returns the value
// derived from the host or the fixed one.
uint32_t ex_save_non_volatile_setting(uint32_t index, uint32_t type, GuestVa value, uint32_t length) {
    kernel_log(kLogInfo, "XBOX", "ExSaveNonVolatileSetting: index=0x%02X len=%u (ignored - read-only on PC)", index,
               length);
    return 0;
}

// Every section is in memory from the start; loading and unloading only count references,
// in the word at offset 24 of the title image's section header.
constexpr uint32_t kSectionRefCount = 24;

// Shared body of load and unload; the flag picks the direction and the name used in messages. The
// count lives in guest memory, where the title itself can read it.
uint32_t section_reference(GuestVa header, bool load) {
    if (!header) return kStatusInvalidParameter;
    if (!guest_buffer_check(header + kSectionRefCount, 4, load ? "XeLoadSection" : "XeUnloadSection"))
        return kStatusAccessViolation;
    uint32_t count = load32(header + kSectionRefCount);
    // Unloading stops at zero, since a decrement there would wrap to 0xFFFFFFFF. An unload without
    // a matching load still returns success.
    if (load) ++count;
    else if (count) --count;
    store32(header + kSectionRefCount, count);
    // Titles may load sections often, so the line is written only while the kernel call count is
    // within the logging budget.
    if (kernel_call_count() <= kernel_log_budget()) {
        LOG_INFO(kernel, "[XBE] Xe%sSection(0x%08X) refcount=%u", load ? "Load" : "Unload", header, count);
    }
    return kStatusSuccess;
}
uint32_t xe_load_section(GuestVa header) { return section_reference(header, true); }
uint32_t xe_unload_section(GuestVa header) { return section_reference(header, false); }

// Guest address of the key's storage; zero means that none has been allocated yet.
std::atomic<GuestVa> g_eeprom_key{0};

GuestVa xbox_eeprom_key() {
    GuestVa key = g_eeprom_key.load(std::memory_order_acquire);
    // Without an allocator hook the answer is zero and nothing is stored, so a later call can
    // still allocate once the hook is set.
    if (key || !g_kernel_hooks.heap_alloc) return key;
    key = g_kernel_hooks.heap_alloc(16, 16);
    if (!key) return 0;
    // The bytes are filled before the address is published below. The release there pairs with the
    // acquire load above, so a thread that sees the address also sees the filled bytes.
    std::memset(guest_ptr(key), 0, 16);
    GuestVa expected = 0;
    // Two threads can both find zero and allocate. Only one exchange succeeds; the loser frees its
    // own block and returns the winner's address, which the failed exchange has put in expected.
    // All callers thus get the same address.
    if (!g_eeprom_key.compare_exchange_strong(expected, key, std::memory_order_acq_rel)) {
        if (g_kernel_hooks.heap_free) g_kernel_hooks.heap_free(key);
        return expected;
    }
    return key;
}

// Both PHY answers are constants, whatever the state of the host's network.
uint32_t phy_get_link_state(uint32_t) { return 1; }
uint32_t phy_initialize(uint32_t, uint32_t) { return 0; }

// The title imports none of these. A read copies from guest memory at the port number, both
// ranges checked so a stray port number cannot reach past guest memory.
uint32_t read_port_buffer(uint32_t port, GuestVa buffer, uint32_t count, uint32_t element) {
    if (!port || !buffer) return 0;
    // The product is formed in 64 bits because it can exceed 32. A count of 0x40000000 with
    // four-byte elements gives 0x100000000, which would wrap to zero and slip through the range
    // checks as an empty copy.
    uint64_t bytes = static_cast<uint64_t>(count) * element;
    if (bytes > 0xFFFFFFFFu || !guest_buffer_check(port, static_cast<uint32_t>(bytes), "READ_PORT_BUFFER") ||
        !guest_buffer_check(buffer, static_cast<uint32_t>(bytes), "READ_PORT_BUFFER"))
        return 0;
    // Both ranges lie in guest memory and may overlap, which memcpy does not allow.
    std::memmove(guest_ptr(buffer), guest_ptr(port), static_cast<size_t>(bytes));
    return 0;
}
uint32_t read_port_buffer_uchar(uint32_t port, GuestVa buffer, uint32_t count) { return read_port_buffer(port, buffer, count, 1); }
uint32_t read_port_buffer_ushort(uint32_t port, GuestVa buffer, uint32_t count) { return read_port_buffer(port, buffer, count, 2); }
uint32_t read_port_buffer_ulong(uint32_t port, GuestVa buffer, uint32_t count) { return read_port_buffer(port, buffer, count, 4); }
// Discards the data and reports zero; two export numbers in the table share it.
uint32_t write_port_buffer(uint32_t, GuestVa, uint32_t) { return 0; }

// Ties each export number to its handler. A handler not listed here cannot be reached through this
// table.
constexpr KernelBridgeRow kRows[] = {
    KERNEL_BRIDGE(24, ex_query_non_volatile_setting),
    KERNEL_BRIDGE(29, ex_save_non_volatile_setting),
    KERNEL_BRIDGE(327, xe_load_section),
    KERNEL_BRIDGE(328, xe_unload_section),
    KERNEL_BRIDGE(321, xbox_eeprom_key),
    KERNEL_BRIDGE(252, phy_get_link_state),
    KERNEL_BRIDGE(253, phy_initialize),
    KERNEL_BRIDGE(329, read_port_buffer_uchar),
    KERNEL_BRIDGE(330, read_port_buffer_ushort),
    KERNEL_BRIDGE(331, read_port_buffer_ulong),
    KERNEL_BRIDGE(333, write_port_buffer),
    KERNEL_BRIDGE(334, write_port_buffer),
};

}  // namespace

void xbox_zone_short_name(const char16_t* name, uint8_t out[4]) {
    bool ended = false;
    for (int i = 0; i < 4; ++i) {
        // Once the end is found the name is not read again, so a short name is never read past its
        // terminator. "UT" gives 'U', 'T', 0, 0, while "Pacific Standard Time" gives "Paci".
        char16_t c = ended ? 0 : name[i];
        if (c == 0) {
            ended = true;
            out[i] = 0;
        } else {
            out[i] = c < 32 || c > 126 ? '?' : static_cast<uint8_t>(c);
        }
    }
}

// The span points at a table with static storage, so it stays valid for the life of the program.
std::span<const KernelBridgeRow> kernel_exports_xbox() { return kRows; }
