#pragma once
// Fixture of the skeleton module's tests: the matrix fixture (its module open, so products go
// through the real EngMatrixMultiply), the guest heap that holds the scheme registry, engine
// nodes in a scratch area with the skeleton extension at a fixed offset, the dirty-node list,
// and stand-ins for EngNodeMarkDirty (which queues roots as the engine does and logs the node)
// and EngNodeForAllChildren (which walks the children the test gave each node).
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "tests/title/engine/matrix_fixture.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/skeleton/eng_skeleton.h"

namespace skeleton_test {
inline constexpr GuestVa kNodes = 0x00500000, kNodeStride = 0x100;
inline constexpr uint32_t kExtOffset = 0xC8;
inline constexpr GuestVa kDirtyHead = engine_test::kGlobals + 0xBC;
inline constexpr GuestVa kArrays = engine_test::kScratch + 0x1000;
inline constexpr GuestVa kRecord = engine_test::kScratch + 0x2000;

struct Quat {
    float x, y, z, w;
};
struct Vec {
    float x, y, z;
};
inline GuestVa node(unsigned i) { return kNodes + kNodeStride * i; }
inline GuestVa info(GuestVa skeleton, uint32_t i) { return load32(skeleton + 48) + 16 * i; }
inline GuestVa matrix(GuestVa skeleton, uint32_t i) { return load32(skeleton + 40) + 64 * i; }
inline GuestVa key(GuestVa skeleton, uint32_t i) { return skeleton + 92 + load32(skeleton + 60) * i; }
inline GuestVa linked(GuestVa skeleton, uint32_t i) { return load32(info(skeleton, i) + 12); }
inline uint8_t node_flags(GuestVa n) { return load8(n + 3); }
inline int32_t s32(uint32_t v) { return static_cast<int32_t>(v); }
}  // namespace skeleton_test

class SkeletonTest : public MatrixTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // EngSkeletonCreate over node flag and id arrays written to scratch (empty: none given).
    static GuestVa create(const std::vector<uint32_t>& flags, const std::vector<int32_t>& ids = {},
                          uint32_t skeleton_flags = 0, int32_t key_stride = 36);
    // Engine node i as the node constructor leaves it (id -1, no skeleton), under `parent` (0 for a
    // root), with its root word set and its modelling and world matrices cleared.
    void make_node(unsigned i, GuestVa parent);
    // Key frame i of the skeleton's current keys.
    static void put_key(GuestVa skeleton, uint32_t i, skeleton_test::Quat q, skeleton_test::Vec pos);

    // Blocks of the memory table that the test took and has not given back.
    uint32_t owned() const { return live_blocks() - live_at_start_; }

    std::vector<GuestVa> marked;                         // EngNodeMarkDirty's arguments in order
    std::map<GuestVa, std::vector<GuestVa>> children;  // what EngNodeForAllChildren walks

private:
    uint32_t live_at_start_ = 0;
    ScopedFake mark_dirty_{gva::EngNodeMarkDirty, [this] { mark_dirty(); }};
    ScopedFake for_all_children_{gva::EngNodeForAllChildren, [this] { for_all_children(); }};
    void mark_dirty();
    void for_all_children();
};
