#pragma once
// Steps the mesh header module, its builders and its stream form share.
#include <cstdint>

#include "host/core/translated.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/world/mesh_header_names.h"

namespace guest::eng_steps {
// The module's part of the global block.
inline GuestVa mesh_part() { return eng::kGlobals + load32(eng_mesh::kPartOffset); }

// An owner whose meshes live in native data of its own stores no indices with its header.
inline bool mesh_owner_native(GuestVa owner) {
    return (load32(owner + eng_mesh::kOwnerFlags) & eng_mesh::kOwnerNative) != 0;
}
}  // namespace guest::eng_steps
