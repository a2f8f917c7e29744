#pragma once
// The scene models' tests on the match fixture: a small engine model written by the test
// (model groups with a root node and their models, models with a geometry of materials, each
// material holding a texture with a name) and recording fakes of the heap, the object slots, the
// texture dictionaries, the stream loader and the engine's node, matrix, morph and view routines.
// The walkers call their callbacks through the table, so the real callbacks run. The list, the
// table's groups and clone counts are cleared.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/title/match/match_fixture.h"
#include "title/match/scene_models/scene_models_names.h"

GUEST_EXTERN(PackOpenSlot, 0x073F00)
GUEST_EXTERN(PackLoadEntry, 0x074201)
GUEST_EXTERN(PackCloseSlot, 0x07468A)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngNodeRemoveChild, 0x1AEF68)
GUEST_EXTERN(EngNodeTranslate, 0x1AF092)
GUEST_EXTERN(EngNodeTransform, 0x1AF0E8)
GUEST_EXTERN(EngMatrixMarkChanged, 0x1A44E8)
GUEST_EXTERN(EngMorphGeomSetInterpolatorCount, 0x1A2540)
GUEST_EXTERN(EngMorphGeomSetInterpolator, 0x1A25C6)
GUEST_EXTERN(EngMorphModelSetInterpolator, 0x1A26C6)
GUEST_EXTERN(EngMorphModelAddTime, 0x1A2B75)

class SceneModelTest : public MatchTest {
protected:
    void SetUp() override;

    // A model whose geometry holds these materials (0: a model without geometry).
    GuestVa model(const std::vector<GuestVa>& materials, uint32_t morph_targets = 3);
    // A model group with a root node (0: none) over these models.
    GuestVa group(const std::vector<GuestVa>& models, bool root = true);
    // A material holding a texture of this name (empty: no texture).
    GuestVa material(const std::string& texture_name);
    GuestVa texture(const std::string& name);
    // A table row: a file name, side selector; loaded() makes it hold a group of one model.
    void set_row(uint32_t r, const std::string& file, uint32_t side = 0);
    GuestVa load_row(uint32_t r);

    // CreateSceneModel with a zero axis, no turn, at the origin unless given.
    uint32_t create(uint32_t id, uint32_t r, uint32_t clone, float rate = 0.5f, GuestVa axis = 0, float angle = 0.0f,
                    uint32_t turn = 0);
    // The records of the list from the head.
    std::vector<GuestVa> records() const;

    // What the fakes do: refusals, the groups a stream load or a clone gives, the dictionaries.
    bool refuse_alloc = false, refuse_node = false;
    std::map<std::string, GuestVa> files;  // the group LoadStreamObject gives a file name, else 0
    GuestVa clone_answer = 0;             // 0: a fresh group of one model
    GuestVa props = 0x00471000, current = 0x00470F00, read_callback = 0x00123450;
    std::map<uint32_t, GuestVa> slots;     // object slots
    GuestVa camera = 0;
    uint32_t sphere_answer = 1;
    // Model groups' models, as the walker fake visits them.
    std::map<GuestVa, std::vector<GuestVa>> group_models;
    GuestVa zero_axis = 0, position = 0;

    GuestVa alloc(uint32_t bytes);

private:
    GuestVa next_ = match_test::kScratch;
};
