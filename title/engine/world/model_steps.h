#pragma once
// Steps the model and model-group routines share: the module's part, the freelist hooks, the
// walk of a group's model list and the module's error reports.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_steps.h"

namespace guest::eng_steps {
inline GuestVa model_part() { return eng::kGlobals + load32(eng_world::kModelPartOffset); }
inline GuestVa model_freelist() { return load32(model_part() + 0); }
inline GuestVa group_freelist() { return load32(model_part() + 4); }

// The model a link of a group's list belongs to.
inline GuestVa model_of_link(GuestVa link) { return link - eng_world::kModelGroupLink; }
inline GuestVa first_link(GuestVa group) { return load32(group + eng_world::kGroupModels); }
inline bool is_head(GuestVa group, GuestVa link) { return link == group + eng_world::kGroupModels; }

// A model-module error {2, code} with no extra word, through the record at `record`.
inline void model_error(Routine& rt, GuestVa record, uint32_t code, GuestVa self) {
    report_error(rt, record, eng_world::kErrClass, code, 0, 0, self);
}
}  // namespace guest::eng_steps
