// The pool of ten camera records and the three words in front of it: the result of the last
// camera shot sequence and the shot player of each side. A record is taken by storing its own
// index, freed by storing -1; a free resets only the own index, the kind, the segment, the frame
// counter and the follow flag (and the play state, for FreeCameraRecord), so a record taken again
// still holds its previous user's count, frames, matrix, points, values and sources, which every
// user sets again before its first update. None of these routines calls another.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/records/camera_record.h"
#include "title/camera/records/records_names.h"

using namespace camera_record;

namespace guest {
namespace {
constexpr uint32_t kNone = 0xFFFFFFFF;

// The record marked free and brought back to the start of its paths with no kind and follow
// off; the play state is FreeCameraRecord's own business.
void reset_record(GuestVa r) {
    store32(r + kKind, 0);
    store32(r + kSegmentFrame, 0);
    store32(r + kSegment, 0);
    store32(r + kFollow, 0);
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(GetCameraShotResult, 0x13F0B0) {
    frame_enter();
    cpu.eax = load32(kShotResult);
    frame_leave();
    ret();
}

GUEST_FUNCTION(SetCameraShotResult, 0x13F0BA) {
    frame_enter();
    store32(kShotResult, arg32(0));
    frame_leave();
    ret();
}

GUEST_FUNCTION(ClearCameraShotResult, 0x13F0C7) {
    frame_enter();
    store32(kShotResult, 0);
    frame_leave();
    ret();
}

// (side): side 1's shot player for any non-zero side, negative ones too, else side 0's.
GUEST_FUNCTION(GetShotPlayerOfSide, 0x13F0D6) {
    frame_enter();
    cpu.eax = arg32(0) != 0 ? load32(kShotPlayerSide1) : load32(kShotPlayerSide0);
    frame_leave();
    ret();
}

// (): the records from 0 on that have a kind, up to the first that has none (later ones are not
// looked at, nor is any own index).
GUEST_FUNCTION(CountFilledCameraRecords, 0x13F101) {
    frame_enter();
    uint32_t n = 0;
    for (uint32_t i = 0; i < kRecords && load32(record_at(i) + kKind) != 0; ++i) ++n;
    cpu.eax = n;
    frame_leave();
    ret();
}

// (out): the lowest free record is marked taken with its own index, which goes to out; -1 goes
// there when all ten are taken. Nothing else of the record is written.
GUEST_FUNCTION(TakeCameraRecord, 0x13F14E) {
    frame_enter();
    for (uint32_t i = 0; i < kRecords; ++i) {
        if (load32(record_at(i) + kOwnIndex) == guest::kNone) {
            store32(record_at(i) + kOwnIndex, i);
            store32(arg32(0), i);
            return frame_leave(), ret();
        }
    }
    store32(arg32(0), guest::kNone);
    frame_leave();
    ret();
}

// (variable): the record whose index the variable holds is freed, its play state 0, and the
// variable set to -1; a variable holding -1 changes nothing. So does one holding an index the
// pool does not have: freeing it would write past the records.
GUEST_FUNCTION(FreeCameraRecord, 0x13F2E7) {
    frame_enter();
    const uint32_t i = load32(arg32(0));
    if (in_pool(i)) {
        const GuestVa r = record_at(i);
        store32(r + kOwnIndex, guest::kNone);
        store32(r + kPlayState, 0);
        guest::reset_record(r);
        store32(arg32(0), guest::kNone);
    }
    frame_leave();
    ret();
}

// (index): as FreeCameraRecord for an index passed by value, with the play state kept and no
// variable to reset; -1, and any index the pool does not have, change nothing.
GUEST_FUNCTION(FreeCameraRecordByIndex, 0x13F380) {
    frame_enter();
    if (in_pool(arg32(0))) {
        store32(record_at(arg32(0)) + kOwnIndex, guest::kNone);
        guest::reset_record(record_at(arg32(0)));
    }
    frame_leave();
    ret();
}

// (): all ten records free, play states kept. The title enters it at either address.
GUEST_FUNCTION(InitCameraRecords, 0x13F3EC, 0x13F46D) {
    frame_enter();
    for (uint32_t i = 0; i < kRecords; ++i) {
        store32(record_at(i) + kOwnIndex, guest::kNone);
        guest::reset_record(record_at(i));
    }
    frame_leave();
    ret();
}
