#pragma once
// Fixture of the model tests: the geometry fixture (without its transform and resource-cache
// fakes) with the node module open for real on a part of its own, the model module open over
// model and group registries of the base sizes (each with one 4-byte extension: the model's
// counts constructions and destructions, and both copy through kRoutine), the default model
// pipeline a real pipeline of one node whose body is kRoutine, and fakes for:
// - EngObjectSetNode, which stores the node word (the node's object list is not kept) and logs
//   the pair in `set_nodes`;
// - EngModelGetWorld, which answers `model_world` (0 by default) and counts the requests;
// - one routine at kRoutine that runs `routine` (render callbacks, walk callbacks, the default
//   pipeline's body, extension callbacks); by default it answers its first argument.
// The model and group freelists' free entries are counted with `free_models` / `free_groups`.
#include <cstdint>
#include <functional>
#include <list>
#include <utility>
#include <vector>

#include "tests/title/engine/geometry_fixture.h"
#include "title/engine/world/model_names.h"

namespace model_test {
inline constexpr uint32_t kModelPart = 0x1320, kNodePart = 0x1340, kPipelinePart = 0x1400;
inline constexpr GuestVa kRoutine = stream_test::kTestRoutines + 0x700;
inline constexpr GuestVa kExtCtor = stream_test::kTestRoutines + 0x710;  // + 4 the destructor
inline constexpr GuestVa kPipeline = engine_test::kScratch + 0x2000;
inline constexpr GuestVa kNodeRegistry = 0x3348A0;
inline constexpr uint32_t kModelExtOffset = eng_world::kModelBase, kGroupExtOffset = eng_world::kGroupBase;
}  // namespace model_test

class ModelTest : public GeometryTest {
protected:
    ModelTest() { geometry_edit_fakes = false; }
    void SetUp() override;
    void TearDown() override;
    void register_extensions() override;

    static GuestVa new_model(GuestVa geometry = 0, GuestVa node = 0);
    static GuestVa new_node(GuestVa parent = 0);
    static uint32_t free_models();
    static uint32_t free_groups();
    // The group's models in list order.
    static std::vector<GuestVa> models_of(GuestVa group);

    std::function<void()> routine;
    std::vector<std::pair<GuestVa, GuestVa>> set_nodes;
    GuestVa model_world = 0;
    unsigned world_requests = 0;
    int model_ctors = 0, model_dtors = 0;

private:
    std::list<ScopedFake> model_fakes_;
};
