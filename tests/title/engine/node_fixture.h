#pragma once
// Fixture of the node tests: the node module opened for real on a part of its own over a node
// registry of 176-byte records and the engine's free lists, with helpers that build trees, read
// the dirty list and hang recording objects on nodes.
//
// `NodeTest` stands on the matrix fixture (the world matrices are real products); `NodeWorld`
// holds the helpers and the set-up, so fixtures over other bases (streams) use them too.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_window.h"
#include "tests/title/engine/matrix_fixture.h"

GUEST_EXTERN(EngNodeModuleOpen, 0x1AE6A0)
GUEST_EXTERN(EngNodeCreate, 0x1AEBE1)
GUEST_EXTERN(EngNodeAddChild, 0x1AEEC1)
GUEST_EXTERN(EngNodeMarkDirty, 0x1AEDED)
GUEST_EXTERN(EngNodeSyncAll, 0x1C5220)

namespace node_test {
inline constexpr GuestVa kRegistry = 0x3348A0;
inline constexpr int32_t kNodeSize = 176;
inline constexpr uint32_t kNodePart = 0x1300;
inline constexpr GuestVa kDirtyHead = 0x3F31DC;
inline constexpr uint32_t kFlags = 3, kParent = 4, kModelling = 16, kWorld = 80, kObjects = 144, kFirstChild = 152,
                          kNextSibling = 156, kRoot = 160;
// Objects the tests hang on nodes, and the routine every such object names as its node-sync.
inline constexpr GuestVa kObjectArea = engine_test::kScratch + 0x8000;
inline constexpr GuestVa kRecordingSync = 0x1C7400;
// Free addresses of the title's code range for the tests' own callbacks.
inline constexpr GuestVa kTestCallback = 0x1C7410;
using Nodes = std::vector<GuestVa>;
}  // namespace node_test

struct NodeWorld {
    // Opens the node module (the engine fixture must be set up).
    static void open();
    // Takes the recording sync routine out again (every fixture's TearDown).
    static void close();
    static GuestVa create();
    static void add(GuestVa parent, GuestVa child);
    static void mark(GuestVa node);
    // Brings every queued tree up to date (EngNodeSyncAll).
    static void sync_all();
    static uint8_t flags(GuestVa node) { return load8(node + node_test::kFlags); }
    static GuestVa parent(GuestVa node) { return load32(node + node_test::kParent); }
    static GuestVa root(GuestVa node) { return load32(node + node_test::kRoot); }
    // The node's children in chain order.
    static node_test::Nodes children(GuestVa node);
    // The queued roots from the head of the dirty list on; checks the backward links too.
    static node_test::Nodes dirty_roots();
    // Free entries in the node pool.
    static uint32_t pool_free();
    // A new object hung at the head of the node's object list (not marked); its sync routine is
    // kRecordingSync, which appends the object's index to `synced`.
    static GuestVa attach_object(GuestVa node);
    static std::vector<unsigned>& synced();
    static unsigned object_index(GuestVa object);
};

class NodeTest : public MatrixTest, protected NodeWorld {
protected:
    void SetUp() override;
    void TearDown() override;
};
