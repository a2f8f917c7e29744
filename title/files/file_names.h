#pragma once
// The loader's file-name normalisation, shared by the existence test and the open.
#include "host/core/translated.h"

// Bytes of the work buffer a name is normalised in; longer results are refused, never cut.
inline constexpr uint32_t kFileNameWork = 256;

namespace guest {
// Normalises the name into the work buffer (kFileNameWork bytes) through TrimFileName,
// BlankToUnderscore, the run-time's lower-casing and FixFileName, calls made on behalf of the
// routine at entry. Answers 1 when the normalised name fits, 0 when it does not (or the name is
// null); the work buffer then holds nothing the caller may use.
uint32_t normalise_file_name(Routine& rt, GuestVa work, GuestVa name, GuestVa entry);
}  // namespace guest
