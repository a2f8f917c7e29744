#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/engine/billboard_fixture.h"
#include "tests/title/engine/model_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/image/image_names.h"
#include "title/engine/core/modules/modules_names.h"
#include "title/engine/core/surface/surface_names.h"
#include "title/engine/core/texture/texture_names.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/upper/billboard/billboard_names.h"

using namespace eng_billboard;
using namespace eng_world;

namespace {
// The engine's string table, whose slot 0 formats.
constexpr GuestVa kStringFuncs = engine_test::kGlobals + 0xF0;
constexpr GuestVa kDesc = engine_test::kScratch + 0x9000, kTextureList = kDesc + 0x80, kSeqList = kDesc + 0xA0,
                  kSeq = kDesc + 0xC0, kSource = kDesc + 0x200;
// Surfaces, images and slice textures of the fakes below come from a pool of 0x100-byte records.
constexpr GuestVa kPool = 0x01C00000, kPixels = 0x01E00000;

// What the surface, image and texture fakes saw and made. Surfaces are 8 x 8 (4 x 4 at level
// 1) unless a test sets the source's size; every lock of a source surface at level L sets its
// size to that level's.
struct Media {
    uint32_t next = 0;
    std::vector<GuestVa> surfaces, images, textures;
    std::map<GuestVa, std::string> names;
    std::vector<uint32_t> image_depths, copy_rows, surfaces_destroyed;
    uint32_t images_destroyed = 0, levels = 2, fail_texture_at = 0;
    GuestVa record() {
        const GuestVa r = kPool + 0x100 * next++;
        test_guest_clear(r, 0x100);
        return r;
    }
};
Media* g_media = nullptr;

void fake_surface_create() {
    const GuestVa s = g_media->record();
    store32(s + kSurfWidth, stack_arg32(0));
    store32(s + kSurfHeight, stack_arg32(1));
    store32(s + kSurfDepth, stack_arg32(2));
    g_media->surfaces.push_back(s);
    answer_eax(s);
    ret();
}
void fake_surface_destroy() {
    g_media->surfaces_destroyed.push_back(stack_arg32(0));
    answer_eax(1);
    ret();
}
void fake_mip_levels() {
    answer_eax(g_media->levels);
    ret();
}
void fake_lock() {
    const GuestVa s = stack_arg32(0);
    const uint32_t level = stack_arg32(1);
    if (load32(s + 0x40) != 0) {  // a source surface: its size at the level
        store32(s + kSurfWidth, load32(s + 0x40) >> level);
        store32(s + kSurfHeight, load32(s + 0x44) >> level);
    }
    answer_eax(kPixels);
    ret();
}
void fake_unlock() {
    answer_eax(stack_arg32(0));
    ret();
}
void fake_image_create() {
    const GuestVa i = g_media->record();
    store32(i + 0, stack_arg32(0));
    store32(i + kImageHeight, stack_arg32(1));
    store32(i + 0x0C, stack_arg32(2));
    store32(i + kImageStride, 4 * stack_arg32(0));
    g_media->images.push_back(i);
    g_media->image_depths.push_back(stack_arg32(2));
    answer_eax(i);
    ret();
}
// Each image's pixels at kPixels + 0x10000 x (its index + 1).
GuestVa pixels_of(GuestVa image) {
    const auto& all = g_media->images;
    return kPixels + 0x10000 * static_cast<uint32_t>(std::find(all.begin(), all.end(), image) - all.begin() + 1);
}
void fake_image_pixels() {
    store32(stack_arg32(0) + kImagePixels, pixels_of(stack_arg32(0)));
    answer_eax(stack_arg32(0));
    ret();
}
void fake_image_destroy() {
    ++g_media->images_destroyed;
    answer_eax(1);
    ret();
}
void fake_image_copy() {
    const GuestVa src = stack_arg32(1);
    // The row the band starts at: the source's pixel pointer past its own block.
    g_media->copy_rows.push_back((load32(src + kImagePixels) - pixels_of(src)) / load32(src + kImageStride));
    EXPECT_EQ(load32(src + kImageHeight), load32(stack_arg32(0) + kImageHeight)) << "the band's height";
    answer_eax(stack_arg32(0));
    ret();
}
void answer_first() {
    answer_eax(stack_arg32(0));
    ret();
}
void fake_texture_create() {
    if (g_media->fail_texture_at != 0 && --g_media->fail_texture_at == 0) {
        answer_eax(0);
        return ret();
    }
    const GuestVa t = g_media->record();
    store32(t + kTexSurface, stack_arg32(0));
    store32(t + kTexRefs, 1);
    g_media->textures.push_back(t);
    answer_eax(t);
    ret();
}
void fake_texture_name() {
    std::string s;
    for (GuestVa p = stack_arg32(1); load8(p) != 0; ++p) s += static_cast<char>(load8(p));
    g_media->names[stack_arg32(0)] = s;
    answer_eax(stack_arg32(0));
    ret();
}
// The engine's string formatting, for the slice names' "%s_%d".
void fake_format() {
    std::string s;
    for (GuestVa p = stack_arg32(2); load8(p) != 0; ++p) s += static_cast<char>(load8(p));
    s += "_" + std::to_string(stack_arg32(3));
    for (size_t i = 0; i <= s.size(); ++i) store8(stack_arg32(0) + static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
    cpu.eax = static_cast<uint32_t>(s.size());
    ret();
}

struct Replaced {
    Replaced(GuestVa va, GuestFn fn) : va(va), previous(dispatch_replace(va, fn)) {}
    ~Replaced() { dispatch_replace(va, previous); }
    GuestVa va;
    GuestFn previous;
};
}  // namespace

// Create and destroy over the real geometry, model, node and material code: the source model is
// one quad of a real geometry with a mesh header, its textures plain records whose surfaces the
// fakes above cut. The up vector's transform is left out (the source node's matrix has no
// rotation).
class BillboardCreateTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        g_media = &media;
        for (auto [va, fn] : std::initializer_list<std::pair<GuestVa, GuestFn>>{
                 {gva::EngSurfaceCreate, fake_surface_create}, {gva::EngSurfaceDestroy, fake_surface_destroy},
                 {gva::EngSurfaceGetMipLevelCount, fake_mip_levels}, {gva::EngSurfaceLock, fake_lock},
                 {gva::EngSurfaceUnlock, fake_unlock}, {gva::EngImageCreate, fake_image_create},
                 {gva::EngImageAllocatePixels, fake_image_pixels}, {gva::EngImageDestroy, fake_image_destroy},
                 {gva::EngImageFromSurface, answer_first}, {gva::EngImageCopy, fake_image_copy},
                 {gva::EngSurfaceFromImage, answer_first}, {gva::EngTextureCreate, fake_texture_create},
                 {gva::EngTextureSetName, fake_texture_name}, {gva::EngRand31Next, answer_first},
                 {gva::CrtQsort, billboard_test::sort_elements}, {gva::EngTransformVectors, answer_first}})
            replaced_.emplace_back(va, fn);
        format_slot_ = load32(kStringFuncs);
        store32(kStringFuncs, stream_test::kTestRoutines + 0x900);
        replaced_.emplace_back(stream_test::kTestRoutines + 0x900, fake_format);
        storef32(kUnit, 1.0f);
        storef32(kZero, 0.0f);
        storef32(kHalf, 0.5f);
        store32(kDefaultColour, 0xFFFFFFFF);

        test_guest_clear(kDesc, 0x400);
        store32(kDesc + kSliceCount, 2);
        store32(kDesc + kVariantCount, 4);
        store32(kDesc + kRowsPerUnit, 4);
        store32(kDesc + kSpanScale, 1);
        store32(kDesc + kSequenceCount, 1);
        store32(kDesc + kTextureCount, 2);
        storef32(kDesc + kPeriod, 1.0f);
        storef32(kDesc + kHeight, 80.0f);
        put_floats(kDesc + kUpDir, {0, 1, 0});
        storef32(kDesc + kReserved, 3.14159274f);
        for (uint32_t i = 0; i < 2; ++i) {
            const GuestVa t = texture(i, 3), s = kSource + 0x80 * i;
            test_guest_clear(s, 0x80);
            store32(s + kSurfDepth, i == 0 ? 16 : 8);
            store32(s + kSurfWidth, 8), store32(s + kSurfHeight, 8);
            store32(s + 0x40, 8), store32(s + 0x44, 8);  // the fake's level-0 size
            store32(t + kTexSurface, s);
            put_string(t + kTexName, i == 0 ? "a_name_longer_than_twenty_five" : "short");
            store32(t + kTexFilter, 6);
            store32(kTextureList + 4 * i, t);
        }
        store32(kSeq, 1);
        store32(kSeqList, kSeq);
        store32(kSliceNameFormat, 0);
    }
    void TearDown() override {
        store32(kStringFuncs, format_slot_);
        replaced_.clear();
        if (source_model_ != 0) call_guest(gva::EngModelDestroy, {source_model_});
        g_media = nullptr;
        ModelTest::TearDown();
    }
    // The source model: one quad (v 0.25 to 0.75) on a geometry with its mesh header built.
    GuestVa source(GuestVa node) {
        const GuestVa g = create(4, 2, kFmtOneSet);
        put_floats(positions(g, 0), {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1});
        put_floats(load32(g + kGeoSets), {0, 0.75f, 1, 0.75f, 0, 0.25f, 1, 0.25f});
        call_guest(gva::EngGeometrySetTriangleVertices, {g, triangle(g, 0), 2, 1, 0});
        call_guest(gva::EngGeometrySetTriangleVertices, {g, triangle(g, 1), 3, 1, 2});
        // A mesh header of one mesh of both triangles.
        const GuestVa header = engine_test::kScratch + 0x9800;
        test_guest_clear(header, 64);
        store16(header + 4, 1);
        store32(header + 16 + 4, 6);
        store32(g + kGeoMeshHeader, header);
        source_model_ = new_model(g, node);
        call_guest(gva::EngGeometryDestroy, {g});
        return source_model_;
    }
    GuestVa create_field(GuestVa model) {
        return call_guest(gva::EngBillboardFieldCreate, {model, kDesc, kTextureList, kSeqList});
    }

    Media media;
    GuestVa source_model_ = 0;

private:
    std::list<Replaced> replaced_;
    uint32_t format_slot_ = 0;
};

TEST_F(BillboardCreateTest, CreateBuildsEverythingAndDestroyGivesItBack) {
    const float rows[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 7, 8, 9};
    const GuestVa src_node = new_node();
    for (uint32_t r = 0; r < 4; ++r)
        for (uint32_t c = 0; c < 3; ++c) storef32(src_node + 80 + 16 * r + 4 * c, rows[3 * r + c]);
    const GuestVa model = source(src_node);
    // The material freelist's blocks for 64 materials, taken before the count.
    std::vector<uint32_t> warm;
    for (int i = 0; i < 64; ++i) warm.push_back(call_guest(gva::EngMaterialCreate, {}));
    for (uint32_t m : warm) call_guest(gva::EngMaterialDestroy, {m});
    allocations().clear();
    const uint32_t blocks = live_blocks(), nodes_free = load32(load32(engine_test::kGlobals + model_test::kNodePart) + 4);
    const GuestVa field = create_field(model);
    ASSERT_NE(field, 0u);
    EXPECT_EQ(allocations().at(0), 88u + 4 * (2 + 1));
    for (uint32_t w : kCopiedWords) EXPECT_EQ(load32(field + w), load32(kDesc + w)) << w;
    EXPECT_EQ(load32(field + kSourceModel), 0u);
    EXPECT_EQ(load32(field + kTextures), field + kArrays);
    EXPECT_EQ(load32(field + kSequences), field + kArrays + 8);
    EXPECT_EQ(load32(load32(field + kSequences)), kSeq);
    EXPECT_EQ(refs(world_test::kTextures), 4u);

    // Slices: two bands per texture, each level cut through 32-bit images for the 16-bit
    // texture; band k from row (h / 2) k.
    EXPECT_EQ(media.textures.size(), 4u);
    EXPECT_EQ(media.image_depths, (std::vector<uint32_t>{32, 32, 32, 32, 8, 8, 8, 8}));
    EXPECT_EQ(media.copy_rows, (std::vector<uint32_t>{0, 4, 0, 2, 0, 4, 0, 2}));
    const GuestVa set0 = load32(load32(field + kSliceSets));
    EXPECT_EQ(media.names[load32(set0 + 4)], "a_name_longer_than_twenty_1");
    EXPECT_EQ(load32(load32(set0) + kTexFilter), 6u);
    EXPECT_EQ(load32(load32(set0) + kTexAddressU), 1u);
    EXPECT_EQ(load32(load32(set0) + kTexAddressV), 1u);
    EXPECT_EQ(media.names[load32(load32(load32(field + kSliceSets) + 4))], "short_0");

    // The model on a node placed at the source node's world matrix, drawing the strips.
    const GuestVa generated = load32(field + kModel);
    ASSERT_NE(generated, 0u);
    const GuestVa node = load32(generated + kModelNode);
    ASSERT_NE(node, 0u);
    EXPECT_EQ(floats(node + 16 + 48, 3), (std::vector<float>{7, 8, 9}));
    const GuestVa strips = load32(generated + kModelGeometry);
    EXPECT_EQ(load32(strips + kGeoTriCount), 4u);
    EXPECT_EQ(geo_refs(strips), 1);
    EXPECT_EQ(load16(load32(model + kModelGeometry) + kGeoLock), 0x0FFFu) << "the source was paired";

    EXPECT_EQ(call_guest(gva::EngBillboardFieldDestroy, {field}), 1u);
    EXPECT_EQ(refs(world_test::kTextures), 3u);
    EXPECT_EQ(refs(world_test::kTextures + 0x100), 3u);
    for (GuestVa t : media.textures) EXPECT_EQ(load32(t + kTexRefs), 0u) << "slice released";
    EXPECT_EQ(live_blocks(), blocks);
    EXPECT_EQ(load32(load32(engine_test::kGlobals + model_test::kNodePart) + 4), nodes_free);
    EXPECT_EQ(model_ctors - model_dtors, 1) << "only the source model is left";
    call_guest(gva::EngNodeDestroy, {src_node});
}

TEST_F(BillboardCreateTest, UnitRowsWithoutASourceNodeAndRefusals) {
    const GuestVa model = source(0);
    GuestVa field = create_field(model);
    ASSERT_NE(field, 0u);
    const GuestVa m = load32(load32(field + kModel) + kModelNode) + 16;
    EXPECT_EQ(floats(m, 3), (std::vector<float>{1, 0, 0}));
    EXPECT_EQ(floats(m + 16, 3), (std::vector<float>{0, 1, 0}));
    EXPECT_EQ(floats(m + 48, 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(load32(m + 12) & 0x20003u, 0x20003u);
    call_guest(gva::EngBillboardFieldDestroy, {field});

    // Counts of 0 would divide by zero; a slice texture that cannot be made releases the sets
    // made before it; the source is then left as the first create paired it.
    const uint32_t blocks = live_blocks();
    store32(kDesc + kSliceCount, 0);
    EXPECT_EQ(create_field(model), 0u);
    store32(kDesc + kSliceCount, 2);
    store32(kDesc + kVariantCount, 0);
    EXPECT_EQ(create_field(model), 0u);
    store32(kDesc + kVariantCount, 4);
    media.fail_texture_at = 3;
    const size_t made = media.textures.size();
    EXPECT_EQ(create_field(model), 0u);
    EXPECT_EQ(media.textures.size(), made + 2);
    for (size_t i = made; i < media.textures.size(); ++i)
        EXPECT_EQ(load32(media.textures[i] + kTexRefs), 0u) << "the first set released";
    EXPECT_EQ(refs(world_test::kTextures), 3u);
    EXPECT_EQ(live_blocks(), blocks);
}

TEST_F(BillboardCreateTest, MoreSlicesThanRowsGiveOneRowBandsFromRowZero) {
    store32(kDesc + kSliceCount, 16);
    const GuestVa field = create_field(source(0));
    ASSERT_NE(field, 0u);
    EXPECT_EQ(media.textures.size(), 32u);
    EXPECT_EQ(media.copy_rows, std::vector<uint32_t>(64, 0));
    for (GuestVa s : media.surfaces) EXPECT_EQ(load32(s + kSurfHeight), 1u);
    call_guest(gva::EngBillboardFieldDestroy, {field});
}
