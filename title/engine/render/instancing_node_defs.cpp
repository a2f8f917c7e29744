// The getters of the instancing and light-gathering nodes' definitions, records in the title's
// data that the default pipelines are built from.
#include "host/core/translated.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"

namespace guest {
namespace {
void answer(GuestVa definition) {
    cpu.eax = definition;
    ret();
}
}  // namespace
}  // namespace guest

GUEST_FUNCTION(EngGetModelInstanceNodeDef, 0x195C4D) { answer(eng_instancing::kModelInstanceNodeDef); }
GUEST_FUNCTION(EngGetSectorInstanceNodeDef, 0x196C06) { answer(eng_instancing::kSectorInstanceNodeDef); }
GUEST_FUNCTION(EngGetModelLightsNodeDef, 0x195E94) { answer(eng_instancing::kModelLightsNodeDef); }
GUEST_FUNCTION(EngGetSectorLightsNodeDef, 0x196DCA) { answer(eng_instancing::kSectorLightsNodeDef); }
