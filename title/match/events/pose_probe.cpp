// The pose probe of the reach and ball-placing events (pose_probe.h).
#include "title/match/events/pose_probe.h"

#include <cstdint>

#include "host/core/translated.h"
#include "title/animation/anim_names.h"
#include "title/common/guest_conventions.h"
#include "title/match/player_record.h"

// The engine skeleton's matrices: rebuilt from the pose, and their array.
GUEST_EXTERN(EngSkeletonUpdateMatrices, 0x19F71B)
GUEST_EXTERN(EngSkeletonGetMatrices, 0x19E5B3)

namespace guest::pose_probe {
void run(Routine& rt, GuestVa record, GuestVa set, uint32_t anim_index, uint32_t mirror,
         std::initializer_list<uint32_t> times, const ReadPose& read, GuestVa self) {
    call_cdecl(rt, gva::ModelFetchMatrices, self, {model_of(record)});
    uint32_t k = 0;
    for (const uint32_t time : times) {
        const uint32_t id = call_cdecl(rt, gva::AnimSetGetAnimId, self, {set, anim_index});
        call_cdecl(rt, gva::ModelApplyAnim, self, {model_of(record), id, time, mirror});
        call_cdecl(rt, gva::EngSkeletonUpdateMatrices, self, {load32(record + player_record::kModelObject)});
        read(k++, call_cdecl(rt, gva::EngSkeletonGetMatrices, self, {load32(record + player_record::kModelObject)}));
    }
    call_cdecl(rt, gva::ModelStoreMatrices, self, {model_of(record)});
}
}  // namespace guest::pose_probe
