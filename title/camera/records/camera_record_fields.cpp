// The small accessors of a camera record beside its paths: the follow mode and its four source
// points, the play state (pause and resume) and the values of the last update. Like the path
// setters they act only for an index the pool has (0..9): the -1 of a failed take changes
// nothing and reads 0, and an index past the pool, which would reach past the records, neither
// stores nor copies anything.
#include <cstdint>

#include "host/core/translated.h"
#include "title/camera/camera_steps.h"
#include "title/camera/records/camera_record.h"
#include "title/camera/records/record_steps.h"
#include "title/camera/records/records_names.h"

using namespace camera_record;

namespace guest {
namespace {
using record_steps::set_field;

// (index) -> the record's word at `field`, 0 without a record.
inline void get_word(uint32_t field) {
    frame_enter();
    cpu.eax = in_pool(arg32(0)) ? load32(record_at(arg32(0)) + field) : 0;
    frame_leave();
    ret();
}
// (index) -> flag: the play state = state. The flag is 1 when the play state held the record's
// index before the store, else 0 (0 without a record too).
inline void set_play_state(int32_t state) {
    frame_enter();
    cpu.eax = 0;
    if (in_pool(arg32(0))) {
        const GuestVa r = record_at(arg32(0));
        cpu.eax = load32(r + kPlayState) == arg32(0) ? 1 : 0;
        store32(r + kPlayState, static_cast<uint32_t>(state));
    }
    frame_leave();
    ret();
}
// (index, out): the three words of the record's vector at `field` copied to out, x, y, z.
inline void get_vector(uint32_t field) {
    frame_enter();
    if (in_pool(arg32(0))) camera_steps::copy3(arg32(1), record_at(arg32(0)) + field);
    frame_leave();
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(SetCameraRecordFollow, 0x143297) { set_field(kFollow); }
GUEST_FUNCTION(GetCameraRecordFollow, 0x1432B6) { get_word(kFollow); }
GUEST_FUNCTION(SetCameraRecordEyeStartSource, 0x1432D4) { set_field(kEyeStartSource); }
GUEST_FUNCTION(SetCameraRecordEyeEndSource, 0x1432F3) { set_field(kEyeEndSource); }
GUEST_FUNCTION(SetCameraRecordLookStartSource, 0x143312) { set_field(kLookStartSource); }
GUEST_FUNCTION(SetCameraRecordLookEndSource, 0x143331) { set_field(kLookEndSource); }
// The next update stores 2 again and counts its frame: a pause does not hold the path.
GUEST_FUNCTION(PauseCameraRecord, 0x143350) { set_play_state(kPaused); }
GUEST_FUNCTION(ResumeCameraRecord, 0x14339B) { set_play_state(kRunning); }
GUEST_FUNCTION(GetCameraRecordState, 0x1433E6) { get_word(kPlayState); }
GUEST_FUNCTION(GetCameraRecordEye, 0x1433FA) { get_vector(kEye); }
GUEST_FUNCTION(GetCameraRecordLookAt, 0x143420) { get_vector(kLookAt); }
GUEST_FUNCTION(GetCameraRecordUp, 0x143446) { get_vector(kUp); }
