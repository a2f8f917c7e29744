/*
 * Fills guest memory with the tables and strings that the save code reads, and answers one format
 * in place of the system's formatter. place_save_texts also places the CRC tables, so one call is
 * enough; the formatter fake is handed to the caller, who has to hold on to it.
 */
#include "tests/title/files/save_tables.h"

#include <cstring>
#include <string>

#include "host/core/translated.h"
#include "title/console/system/system_names.h"
#include "title/files/save_names.h"

using namespace saves;

namespace {
constexpr GuestVa kRootTemplate = 0x2648F0, kOverLimit = 0x264900;

void text(GuestVa va, const char* s) { guest_write(va, s, static_cast<uint32_t>(std::strlen(s) + 1)); }
}  // namespace

void place_crc_tables() {
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c16 = i << 8, c32 = i;
        for (int k = 0; k < 8; ++k) {
            // Bits shifted above bit 15 stay in c16 but are not tested, and the 16-bit cast at the
            // store drops them. For i = 1, 0x100 reaches 0x8000 after seven steps, the eighth
            // gives 0x11021, and 0x1021 is stored.
            c16 = c16 & 0x8000 ? (c16 << 1) ^ 0x1021 : c16 << 1;
            c32 = c32 & 1 ? (c32 >> 1) ^ 0xEDB88320u : c32 >> 1;
        }
        store16(kCrc16Table + 2 * i, static_cast<uint16_t>(c16));
        store32(kCrc32Table + 4 * i, c32);
    }
}

void place_save_texts() {
    place_crc_tables();
    text(kRootTemplate, "?:\\");
    store32(kRootTemplateWord, kRootTemplate);
    text(kOverLimit, "50000+");
    store32(kOverLimitWord, kOverLimit);
    text(kUnmountedName, "None");
    text(kTotalFormat, "%u");
    text(kFreeFormat, "%u");
    text(kUnit0Name, "Xbox Disk");
    text(kShortNameSuffix, "...");
    text(kMuSlot1Format, "MU%dB");
    text(kMuSlot0Format, "MU%dA");
    text(kMuUnmountedName, "No MU");
    text(kDoneTotalFormat, "%uT");
    text(kDoneFreeFormat, "%uF");
    text(kListNameFormat, "%S");
    text(kFindNameFormat, "%S");
    const char extra[13] = {' ', '-', '_', '.', ',', '\'', '!', '?', '&', '(', ')', '+', '\xE9'};
    guest_write(kExtraNameChars, extra, 13);
}

std::unique_ptr<ScopedFake> fake_wide_name_format() {
    // Looked up before the fake is installed, so that passing on reaches the real routine and not
    // the fake itself.
    const GuestFn real = dispatch_lookup(gva::SysStrFormat);
    return std::make_unique<ScopedFake>(gva::SysStrFormat, [real] {
        const GuestVa dest = load32(cpu.esp + 4), format = load32(cpu.esp + 8), wide = load32(cpu.esp + 12);
        if (load8(format) != '%' || load8(format + 1) != 'S' || load8(format + 2) != 0) {
            pass_on(real);
            return;
        }
        uint32_t n = 0;
        for (uint16_t c; (c = load16(wide + 2 * n)) != 0; ++n) store8(dest + n, static_cast<uint8_t>(c));
        store8(dest + n, 0);
        answer_eax(n);
        // No byte count: the caller removes the arguments of a variadic call.
        ret();
    });
}
