#pragma once
// What the save storage reads of the title image, for its tests: the two CRC tables, the root
// template, the unit names, suffix and block-count formats, the allowed name characters and the
// save-name formats.
#include <memory>

#include "tests/support/scoped_fake.h"

// The CRC-16 table of polynomial 0x1021 and the reflected CRC-32 table of 0xEDB88320.
void place_crc_tables();
// The texts and formats of the storage units and save files (the CRC tables too). The
// over-limit text is "50000+", unit 0 is "Xbox Disk", the short-name suffix "...", the
// memory-unit formats "MU%dA" / "MU%dB", the completion's formats "%uT" / "%uF", the save-name
// formats "%S"; the thirteen further name characters end in 0xE9 (which matches nothing).
void place_save_texts();
// The system library's formatted print for the save-name format "%S" (a wide text as bytes,
// its low bytes), which the host's formatter does not offer; other formats pass through.
std::unique_ptr<ScopedFake> fake_wide_name_format();
