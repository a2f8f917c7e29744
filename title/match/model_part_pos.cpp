// The world position of one part of an object's animated model: the translation row of the
// part's bone matrix as the skeleton's last update left it, copied word for word (a negative zero
// or a NaN pattern passes unchanged). Nothing is computed or checked: the object, its model and
// skeleton must exist and the part lie below the model's part count.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/match/match_names.h"
#include "title/match/player_record.h"

GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

namespace guest {
namespace {
// ModelInstance: the engine skeleton, the 120-byte part records (the bone index at +44).
constexpr uint32_t kModelSkeleton = 8, kModelParts = 12, kPartBytes = 120, kPartBone = 44;
// The skeleton's bone matrices: 64 bytes each, row 3 (x, y, z) the bone's position.
constexpr uint32_t kMatrixBytes = 64, kMatrixRow3 = 48;
}  // namespace
}  // namespace guest

// (object, part, out): out = the position of model part `part` of the object's model (+148).
GUEST_FUNCTION(GetModelPartPos, 0x08F330) {
    frame_enter();
    const GuestVa model = load32(arg32(0) + player_record::kModel);
    const GuestVa matrices =
        call_cdecl(*this, gva::EngSkeletonGetMatrices, gva::GetModelPartPos, {load32(model + kModelSkeleton)});
    const uint32_t bone = load32(load32(model + kModelParts) + kPartBytes * arg32(1) + kPartBone);
    const GuestVa row3 = matrices + kMatrixBytes * bone + kMatrixRow3;
    for (uint32_t i = 0; i < 3; ++i) store32(arg32(2) + 4 * i, load32(row3 + 4 * i));
    frame_leave();
    ret();
}
