/*
 * Builds a small scene in guest memory and answers the engine calls made on it, so scene model
 * code can run against data the test controls. The builders stack up: a texture goes into a
 * material, materials into a model's geometry, models into a group, and a group into a table row.
 * The fakes read the same guest words and host maps the builders wrote, and some store back into
 * them, so a test can set state before a call and inspect it afterwards.
 */
#include "tests/title/match/scene_models_fixture.h"

#include <cstring>

#include "tests/support/guest_text.h"
#include "title/common/guest_conventions.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/core/matrix/eng_matrix.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/view/eng_view.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/engine/world/world_names.h"

using namespace scene_models;

// Bump allocator: the cursor moves on in steps of 16 bytes, so 0xA4 (164) bytes take 176, and
// nothing is handed back within a test. Blocks come cleared, and the builders rely on that for the
// words they leave unset.
GuestVa SceneModelTest::alloc(uint32_t bytes) {
    const GuestVa va = next_;
    next_ += (bytes + 15) & ~15u;
    test_guest_clear(va, bytes);
    return va;
}

void SceneModelTest::SetUp() {
    MatchTest::SetUp();
    store32(kListHead, 0);
    test_guest_clear(kTable, kRows * kRowBytes);
    // A real block of zeros is needed here, because create() reads an axis of 0 as "not given" and
    // passes this address instead.
    zero_axis = alloc(16);
    position = alloc(16);
    storef32(kPairDivisor, 3.0f);
    storef32(kCarryDistance, 100.0f);
    storef32(kModeTwoFactor, 2.0f);

    calls.fake(gva::TitleAlloc, 6, [this](const match_test::GuestCall& c) { return refuse_alloc ? 0 : alloc(c.word(1)); });
    calls.fake(gva::TitleFree, 1);
    // Loading the props slot overwrites whatever it held with props. Another slot just returns its
    // present entry, which is 0 if the test put nothing there.
    calls.fake(gva::SlotObjectLoad, 3, [this](const match_test::GuestCall& c) -> uint32_t {
        if (c.word(0) == kPropsSlot) return slots[kPropsSlot] = props;
        return slots[c.word(0)];
    });
    calls.fake(gva::SlotObjectGet, 1, [this](const match_test::GuestCall& c) { return slots[c.word(0)]; });
    calls.fake(gva::SlotObjectReplace, 2, [this](const match_test::GuestCall& c) {
        slots[c.word(0)] = c.word(1);
        return 0u;
    });
    calls.fake(gva::SlotObjectRelease, 1, [this](const match_test::GuestCall& c) {
        slots[c.word(0)] = 0;
        return 0u;
    });
    calls.fake(gva::EngTexDictGetCurrent, 0, [this](const match_test::GuestCall&) { return current; });
    calls.fake(gva::EngTexDictSetCurrent, 1, [this](const match_test::GuestCall& c) {
        current = c.word(0);
        return c.word(0);
    });
    calls.fake(gva::EngTextureGetReadCallback, 0, [this](const match_test::GuestCall&) { return read_callback; });
    calls.fake(gva::EngTextureSetReadCallback, 1, [this](const match_test::GuestCall& c) {
        read_callback = c.word(0);
        return 1u;
    });
    calls.fake(gva::LoadStreamObject, 2, [this](const match_test::GuestCall& c) -> uint32_t {
        const auto it = files.find(text_at(c.word(1)));
        return it == files.end() ? 0 : it->second;
    });
    // By default each call builds a new group with one model, so two clones never share an
    // address.
    calls.fake(gva::EngModelGroupClone, 1, [this](const match_test::GuestCall&) {
        return clone_answer != 0 ? clone_answer : group({model({})});
    });
    // Visits the models in the order given to group() and stops at the first callback that returns
    // 0. A group missing from group_models has no models, so the callback never runs.
    calls.fake(gva::EngModelGroupForAllModels, 3, [this](const match_test::GuestCall& c) {
        guest::HostRoutine rt;
        for (const GuestVa m : group_models[c.word(0)])
            if (call_cdecl(rt, c.word(1), 0, {m, c.word(2)}) == 0) break;
        return c.word(0);
    });
    // Takes the list from +32 and the count from +36 of the geometry, the two words model() fills
    // in.
    calls.fake(gva::EngGeometryForAllMaterials, 3, [](const match_test::GuestCall& c) {
        guest::HostRoutine rt;
        const GuestVa list = load32(c.word(0) + 32);
        for (uint32_t i = 0; i < load32(c.word(0) + 36); ++i)
            if (call_cdecl(rt, c.word(1), 0, {load32(list + 4 * i), c.word(2)}) == 0) break;
        return c.word(0);
    });
    // The texture is the material's first word, the same place material() stores it.
    calls.fake(gva::EngMaterialSetTexture, 2, [](const match_test::GuestCall& c) {
        store32(c.word(0), c.word(1));
        return c.word(0);
    });
    calls.fake(gva::EngNodeCreate, 0, [this](const match_test::GuestCall&) { return refuse_node ? 0 : alloc(0xA4); });
    for (const GuestVa va : {gva::EngNodeDestroy, gva::EngModelGroupDestroy, gva::EngNodeAddChild, gva::EngNodeRemoveChild})
        calls.fake(va, 2, 1);
    calls.fake(gva::EngNodeTranslate, 3);
    calls.fake(gva::EngNodeRotate, 4);
    calls.fake(gva::EngNodeTransform, 3);
    calls.fake(gva::EngNodeMarkDirty, 1);
    calls.fake(gva::EngMatrixMarkChanged, 1);
    calls.fake(gva::EngMatrixTranslate, 3);
    calls.fake(gva::EngMatrixRotate, 4);
    for (const GuestVa va : {gva::EngMorphGeomSetInterpolatorCount, gva::EngMorphGeomSetInterpolator,
                             gva::EngMorphModelSetInterpolator, gva::EngMorphModelAddTime})
        calls.fake(va, 5);
    // Render states read back as 100 + the state.
    calls.fake(gva::EngGetRenderState, 2, [](const match_test::GuestCall& c) {
        store32(c.word(1), 100 + c.word(0));
        return 1u;
    });
    calls.fake(gva::EngSetRenderState, 2, 1);
    calls.fake(gva::GetCurrentCamera, 0, [this](const match_test::GuestCall&) { return camera; });
    // The answer lies inside the model's own 0x80-byte block, so the address shows which model was
    // asked about.
    calls.fake(gva::EngModelGetWorldBoundingSphere, 1, [](const match_test::GuestCall& c) { return c.word(0) + 44; });
    calls.fake(gva::EngViewTestSphere, 2, [this](const match_test::GuestCall&) { return sphere_answer; });
}

GuestVa SceneModelTest::material(const std::string& texture_name) {
    const GuestVa m = alloc(16);
    if (!texture_name.empty()) store32(m, texture(texture_name));
    return m;
}

// The name starts at +16 and gets its end from the cleared block. It must stay within 63
// characters, or the word stored at +80 would leave it without a terminator or overwrite it.
GuestVa SceneModelTest::texture(const std::string& name) {
    const GuestVa t = alloc(0x60);
    for (size_t i = 0; i < name.size(); ++i) store8(t + 16 + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
    store32(t + 80, 1);
    return t;
}

GuestVa SceneModelTest::model(const std::vector<GuestVa>& materials, uint32_t morph_targets) {
    // The spare 4 bytes give an empty material list a block of its own; with a size of 0 the
    // cursor would not move and the next allocation would share its address.
    const GuestVa m = alloc(0x80), g = alloc(0x70), list = alloc(4 * static_cast<uint32_t>(materials.size()) + 4);
    store32(m + kModelGeometry, g);
    store32(g + kGeometryMorphTargets, morph_targets);
    store32(g + 32, list);
    store32(g + 36, static_cast<uint32_t>(materials.size()));
    for (size_t i = 0; i < materials.size(); ++i) store32(list + 4 * static_cast<uint32_t>(i), materials[i]);
    return m;
}

GuestVa SceneModelTest::group(const std::vector<GuestVa>& models, bool root) {
    const GuestVa g = alloc(16);
    if (root) store32(g + kGroupRoot, alloc(0xA4));
    // The models are kept only on the host side, keyed by the group's address; the guest block
    // holds no list of them.
    group_models[g] = models;
    return g;
}

void SceneModelTest::set_row(uint32_t r, const std::string& file, uint32_t side) {
    const GuestVa name = alloc(static_cast<uint32_t>(file.size()) + 1);
    put_text(name, file);
    store32(row(r) + kRowFile, name);
    store32(row(r) + kRowSide, side);
}

// The row's model is the same one its group holds, so a walk over the group reaches the address
// returned here.
GuestVa SceneModelTest::load_row(uint32_t r) {
    const GuestVa m = model({});
    store32(row(r) + kRowGroup, group({m}));
    store32(row(r) + kRowModel, m);
    return m;
}

uint32_t SceneModelTest::create(uint32_t id, uint32_t r, uint32_t clone, float rate, GuestVa axis, float angle,
                                uint32_t turn) {
    // The guest routine takes the clone argument last, unlike this helper, and floats travel as
    // their raw bits.
    return call_guest(gva::CreateSceneModel, {id, r, f32_bits(rate), axis != 0 ? axis : zero_axis, f32_bits(angle),
                                              position, turn, clone});
}

std::vector<GuestVa> SceneModelTest::records() const {
    std::vector<GuestVa> out;
    // Follows the links until a 0, so an empty list gives an empty vector.
    for (GuestVa r = load32(kListHead); r != 0; r = load32(r + kNext)) out.push_back(r);
    return out;
}
