// The getters of the instancing and light-gathering nodes' definitions, records in the title's
// data that the default pipelines are built from.
#include "host/core/translated.h"
#include "title/engine/render/instancing_names.h"
#include "title/engine/render/instancing_records.h"

using namespace eng_instancing;

GUEST_FUNCTION(EngGetModelInstanceNodeDef, 0x195C4D) { cpu.eax = kModelInstanceNodeDef, ret(); }
GUEST_FUNCTION(EngGetSectorInstanceNodeDef, 0x196C06) { cpu.eax = kSectorInstanceNodeDef, ret(); }
GUEST_FUNCTION(EngGetModelLightsNodeDef, 0x195E94) { cpu.eax = kModelLightsNodeDef, ret(); }
GUEST_FUNCTION(EngGetSectorLightsNodeDef, 0x196DCA) { cpu.eax = kSectorLightsNodeDef, ret(); }
