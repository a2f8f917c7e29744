// The setters and readers of a camera record's paths: the point count, the frames per segment,
// the spline kind with its basis matrix, the key points of the two lists and their addresses,
// and the path's length in frames. The setters and the point address act only for an index the
// pool has (0..9): the -1 of a failed take changes nothing. A point is stored or addressed only
// below the count the record holds at the time of the call, so the count is set first; and
// never at 30 or beyond, where the list ends, whatever count was stored. The readers leave their
// output alone for an index the pool does not have. Coordinates are stored as their 32-bit
// patterns.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/records/camera_record.h"
#include "title/camera/records/record_steps.h"
#include "title/camera/records/records_names.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"

using namespace camera_record;

namespace guest {
namespace {
using record_steps::set_field;

// (index, out): the word at out = the record's word at `field`.
inline void get_field(uint32_t field) {
    frame_enter();
    if (in_pool(arg32(0))) store32(arg32(1), load32(record_at(arg32(0)) + field));
    frame_leave();
    ret();
}

// Point j of list 1 or 2 of record i, or 0 where the record, the list or the point is not there.
inline GuestVa point_address(uint32_t i, uint32_t list, uint32_t j) {
    if (!in_pool(i)) return 0;
    const int32_t point = static_cast<int32_t>(j);
    if (point < 0 || point >= load_s32(record_at(i) + kPointCount) || point >= static_cast<int32_t>(kListPoints))
        return 0;
    if (list == 1) return point_at(i, kList1, j);
    if (list == 2) return point_at(i, kList2, j);
    return 0;
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SetCameraRecordStepFrames, 0x1409FD) { set_field(kStepFrames); }
GUEST_FUNCTION(SetCameraRecordPointCount, 0x140A20) { set_field(kPointCount); }
GUEST_FUNCTION(GetCameraRecordStepFrames, 0x140A43) { get_field(kStepFrames); }
GUEST_FUNCTION(GetCameraRecordPointCount, 0x140A5C) { get_field(kPointCount); }

// (index, kind): kinds 1, 2 and 3 are stored with their basis matrix, copied whole from the title
// image; any other kind is stored as kind 2, with kind 2's matrix.
GUEST_FUNCTION(SetCameraRecordKind, 0x140A75) {
    frame_enter();
    if (in_pool(arg32(0))) {
        const GuestVa r = record_at(arg32(0));
        GuestVa basis = kBasisKind2;
        switch (arg32(1)) {
        case 1:
            store32(r + kKind, 1);
            basis = kBasisKind1;
            break;
        case 3:
            store32(r + kKind, 3);
            basis = kBasisKind3;
            break;
        default:
            store32(r + kKind, 2);
            break;
        }
        call_cdecl(*this, gva::CrtMemcpy, gva::SetCameraRecordKind, {r + kBasis, basis, kBasisBytes});
    }
    frame_leave();
    ret();
}

// (index, list, point, x, y, z): the three words stored as point `point` of list 1 or 2.
GUEST_FUNCTION(SetCameraRecordPoint, 0x140B7A) {
    frame_enter();
    const GuestVa p = point_address(arg32(0), arg32(1), arg32(2));
    if (p != 0) {
        store32(p + 0, arg32(3));
        store32(p + 4, arg32(4));
        store32(p + 8, arg32(5));
    }
    frame_leave();
    ret();
}

// (index, list, point) -> the address of the point, or 0.
GUEST_FUNCTION(GetCameraRecordPointAddr, 0x140C51) {
    frame_enter();
    cpu.eax = point_address(arg32(0), arg32(1), arg32(2));
    frame_leave();
    ret();
}

// (index, out): the word at out = (count - 3) x frames per segment, the updates a path takes from
// its start up to the one that reports its end: 0 for three points, negative for fewer.
GUEST_FUNCTION(GetCameraRecordPathFrames, 0x140CC9) {
    constexpr GuestVa self = gva::GetCameraRecordPathFrames;
    frame_enter(8);
    const GuestVa count = cpu.ebp - 4, frames = cpu.ebp - 8;
    call_cdecl(*this, gva::GetCameraRecordPointCount, self, {arg32(0), count});
    call_cdecl(*this, gva::GetCameraRecordStepFrames, self, {arg32(0), frames});
    if (in_pool(arg32(0))) store32(arg32(1), (load32(count) - 3) * load32(frames));
    frame_leave();
    ret();
}
