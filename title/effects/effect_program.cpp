// The kind function of file-loaded groups and its interpreter (title/effects/kind_program_steps.h
// holds their steps, which the group tick also runs in place of its call of the kind function).
#include <cstdint>

#include "host/core/translated.h"
#include "title/effects/effects_names.h"
#include "title/effects/kind_program_steps.h"

// RunEffectProgram(obj, program, count) -> 1, or 0 as soon as a command marked obj for release.
GUEST_FUNCTION(RunEffectProgram, 0x077377) { guest::kind_program::run_effect_program_steps(*this); }

// KindProgram(child): the kind's program at every period of the age, then the lifetime test.
GUEST_FUNCTION(KindProgram, 0x0772D8) { guest::kind_program::kind_program_steps(*this); }
