#pragma once
// What the talvero_import targets share: a small manifest whose default.xbe is empty (its digest
// that of no bytes), so a run can get through the image check to the copy.
#include <cstdint>

#include "tools/common/sha256.h"
#include "tools/talvero_import/manifest.h"

namespace import_fuzz {
inline constexpr talvero_import::ManifestEntry kRows[] = {{"A/B.BIN", 16}, {"C.BIN", 4}, {"default.xbe", 0}};

inline const talvero_import::Manifest& manifest() {
    static uint8_t empty_digest[32];
    static const bool digest_ready = [] {
        tools::Sha256 h;
        return h.finish(empty_digest);
    }();
    (void)digest_ready;
    static const talvero_import::Manifest m = {kRows, 3, 20, empty_digest};
    return m;
}
}  // namespace import_fuzz
