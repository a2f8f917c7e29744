#pragma once
// Fixture of the skinning module's tests: the stream fixture (memory table, memory streams) with
// the module's statics cleared, the extension words placed in plain object records, a skin
// program table of the test, the module open on the real freelist, and fakes of what the module
// reaches outside itself:
// - the pipeline set-up and the mesh shader assignment (logged);
// - the graphics library's vertex buffers: creation hands out a handle whose data follows it in
//   a guest area of the test, lock gives that data, release and shader deletion are logged;
// - the freelist hooks, counted and passed on to the engine's freelist.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

#include "tests/support/scoped_fake.h"
#include "tests/title/engine/stream_fixture.h"
#include "title/console/gfx/gfx_names.h"
#include "title/engine/upper/skin/skin_names.h"

GUEST_EXTERN(EngFreeListAlloc, 0x1B9950)
GUEST_EXTERN(EngFreeListFree, 0x1B992E)

namespace skin_test {
// Object records: geometries and models with their extension words at these offsets.
inline constexpr uint32_t kGeometryWordAt = 0x70, kModelWordAt = 0x74;
inline constexpr GuestVa kGeometry = engine_test::kScratch + 0x1000, kOtherGeometry = engine_test::kScratch + 0x1200;
inline constexpr GuestVa kModel = engine_test::kScratch + 0x1400, kOtherModel = engine_test::kScratch + 0x1500;
inline constexpr GuestVa kArrays = engine_test::kScratch + 0x2000;  // source arrays of the tests
inline constexpr GuestVa kDescriptors = engine_test::kScratch + 0x8000;  // 192 x 24 bytes
// Vertex buffers of the fake library: handle record {data}, data after it.
inline constexpr GuestVa kBuffers = 0x00700000;
// Counting freelist hooks.
inline constexpr GuestVa kTakeHookFake = stream_test::kTestRoutines + 0x100,
                         kReturnHookFake = stream_test::kTestRoutines + 0x104;

struct Descriptor {
    int32_t program_class, colours, weights, directional, point;
    uint32_t program;
};
}  // namespace skin_test

class SkinTest : public StreamTest {
protected:
    void SetUp() override {
        StreamTest::SetUp();
        using namespace skin_test;
        using namespace eng_skin;
        test_guest_clear(0x3BB570, 0x3BC160 - 0x3BB570);
        store32(kGeometryOffset, kGeometryWordAt);
        store32(kModelOffset, kModelWordAt);
        storef32(kWeightThreshold, 0.0f);
        set_descriptors({});
        for (GuestVa o : {kGeometry, kOtherGeometry, kModel, kOtherModel}) test_guest_clear(o, 0x100);
        next_buffer_ = kBuffers;

        fakes_.emplace_back(gva::EngSkinPipelineSetup, [this] {
            if (real_setup) return real_setup_fn_();
            answer_eax(1);
            ret();
        });
        real_setup_fn_ = fakes_.back().previous();
        fakes_.emplace_back(gva::EngSkinAssignShaders, [this] {
            if (real_assign) return real_assign_fn_();
            assigned.push_back({stack_arg32(0), stack_arg32(1), stack_arg32(2)});
            answer_eax(stack_arg32(2));
            ret();
        });
        real_assign_fn_ = fakes_.back().previous();
        fakes_.emplace_back(gva::GfxCreateVertexBuffer, [this] {
            created.push_back(stack_arg32(0));
            if (fail_buffer) {
                answer_eax(0x8007000E);
                return ret(20);
            }
            const GuestVa handle = next_buffer_;
            store32(handle, handle + 16);
            next_buffer_ += 16 + ((stack_arg32(0) + 15) & ~15u);
            store32(stack_arg32(4), handle);
            answer_eax(0);
            ret(20);
        });
        fakes_.emplace_back(gva::GfxVertexBufferLock, [] {
            store32(stack_arg32(3), load32(stack_arg32(0)) + stack_arg32(1));
            answer_eax(0);
            ret(20);
        });
        fakes_.emplace_back(gva::GfxResourceRelease, [this] {
            released.push_back(stack_arg32(0));
            answer_eax(0);
            ret(4);
        });
        fakes_.emplace_back(gva::GfxDeleteVertexShader, [this] {
            deleted_shaders.push_back(stack_arg32(0));
            ret(4);
        });
        // Only the skin records count; the stream module's freelist goes through the same hooks.
        fakes_.emplace_back(kTakeHookFake, [this] {
            if (stack_arg32(0) == load32(eng_skin::kFreeList)) ++taken;
            jump(gva::EngFreeListAlloc);
        });
        fakes_.emplace_back(kReturnHookFake, [this] {
            if (stack_arg32(0) == load32(eng_skin::kFreeList)) ++given;
            jump(gva::EngFreeListFree);
        });
        store32(engine_test::kGlobals + 0x140, kTakeHookFake);
        store32(engine_test::kGlobals + 0x144, kReturnHookFake);
    }
    void TearDown() override {
        fakes_.clear();
        StreamTest::TearDown();
    }

    // The descriptor table: the given ones first, then ones no request matches.
    static void set_descriptors(const std::vector<skin_test::Descriptor>& list) {
        using namespace skin_test;
        for (uint32_t i = 0; i < eng_skin::kProgramTotal; ++i) {
            const GuestVa d = kDescriptors + 24 * i;
            const Descriptor v = i < list.size() ? list[i] : Descriptor{-1, -1, 99, 0, 0, 0};
            const uint32_t words[6] = {uint32_t(v.program_class), uint32_t(v.colours), uint32_t(v.weights),
                                       uint32_t(v.directional), uint32_t(v.point), v.program};
            for (uint32_t w = 0; w < 6; ++w) store32(d + 4 * w, words[w]);
            store32(eng_skin::kProgramTable + 4 * i, d);
        }
    }

    // The freelist's first block taken, so that counts of blocks start after it.
    static void warm_freelist() { call_guest(gva::EngSkinDestroy, {create(0, 0)}); }

    static void open() {
        ASSERT_EQ(call_guest(gva::EngSkinModuleOpen, {engine_test::kGlobals, 0, 0}), engine_test::kGlobals);
    }
    static void close() {
        ASSERT_EQ(call_guest(gva::EngSkinModuleClose, {engine_test::kGlobals, 0, 0}), engine_test::kGlobals);
    }

    // A block from the engine's memory table.
    static GuestVa heap_alloc(uint32_t bytes) { return call_guest(load32(engine_test::kGlobals + 0x130), {bytes}); }

    // A geometry record with its vertex count and format flags and no skin.
    static void make_geometry(GuestVa geometry, uint32_t vertices, uint32_t flags = 0) {
        test_guest_clear(geometry, 0x100);
        store32(geometry + eng_skin::kGeomFlags, flags);
        store32(geometry + eng_skin::kGeomVertexCount, vertices);
    }
    static GuestVa skin_of(GuestVa geometry) { return load32(geometry + skin_test::kGeometryWordAt); }
    static GuestVa create(uint32_t vertices, uint32_t bones, GuestVa weights = 0, GuestVa indices = 0,
                          GuestVa matrices = 0) {
        return call_guest(gva::EngSkinCreate, {vertices, bones, weights, indices, matrices});
    }
    // Writes one vertex's four bone bytes and four weights into a skin's arrays.
    static void set_vertex(GuestVa skin, uint32_t v, uint32_t bones, std::initializer_list<float> weights) {
        using namespace eng_skin;
        store32(load32(skin + kBoneIndices) + 4 * v, bones);
        uint32_t j = 0;
        for (float w : weights) storef32(load32(skin + kWeights) + 16 * v + 4 * j++, w);
    }
    static int32_t field(GuestVa skin, uint32_t offset) { return static_cast<int32_t>(load32(skin + offset)); }
    static int32_t bone_to_slot(GuestVa skin, uint32_t bone) { return field(skin, eng_skin::kBoneToPalette + 4 * bone); }
    static int32_t slot_to_bone(GuestVa skin, uint32_t slot) { return field(skin, eng_skin::kPaletteToBone + 4 * slot); }

    struct Assigned {
        GuestVa geometry, skin, header;
    };
    std::vector<Assigned> assigned;
    std::vector<uint32_t> created;  // byte counts asked for
    std::vector<GuestVa> released, deleted_shaders;
    bool fail_buffer = false;
    // The module's own pipeline set-up and mesh shader assignment instead of the fakes.
    bool real_setup = false, real_assign = false;
    unsigned taken = 0, given = 0;  // skin records through the freelist hooks

private:
    std::deque<ScopedFake> fakes_;
    GuestVa next_buffer_ = 0;
    GuestFn real_setup_fn_ = nullptr, real_assign_fn_ = nullptr;
};
