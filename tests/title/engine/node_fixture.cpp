/*
 * Opens the real node module over a small registry and gives tests direct views of its trees,
 * dirty list and pool. State shared by the static helpers sits in file-level variables, which
 * open() resets, so open() must run before the others. Objects hung on nodes name a faked sync
 * routine that records their index, which lets a test see which were synced and in what order.
 */
#include "tests/title/engine/node_fixture.h"

#include <memory>

using namespace engine_test;
using namespace node_test;

namespace {
unsigned g_objects = 0;
std::vector<unsigned> g_synced;
std::unique_ptr<ScopedFake> g_sync;
constexpr uint32_t kObjectSize = 32;
}  // namespace

void NodeWorld::open() {
    // A node registry {size, base, no limit, not static, no entries} and the entry list.
    test_guest_clear(kRegistry, 24);
    store32(kRegistry + 0, kNodeSize);
    store32(kRegistry + 4, kNodeSize);
    ASSERT_EQ(call_guest(gva::EngRegistryEntriesCreate, {}), 1u);
    test_guest_clear(kObjectArea, 0x1000);
    g_objects = 0;
    g_synced.clear();
    ASSERT_EQ(call_guest(gva::EngNodeModuleOpen, {kGlobals, kNodePart, 4}), kGlobals);
    g_sync = std::make_unique<ScopedFake>(kRecordingSync, [] {
        g_synced.push_back(object_index(stack_arg32(0)));
        ret();
    });
}

// Removes the fake while the base fixture is still standing; NodeTest::TearDown calls this before
// the base's own teardown.
void NodeWorld::close() { g_sync.reset(); }

GuestVa NodeWorld::create() {
    const GuestVa node = call_guest(gva::EngNodeCreate, {});
    EXPECT_NE(node, 0u);
    return node;
}

void NodeWorld::add(GuestVa parent, GuestVa child) { EXPECT_EQ(call_guest(gva::EngNodeAddChild, {parent, child}), parent); }

void NodeWorld::mark(GuestVa node) { EXPECT_EQ(call_guest(gva::EngNodeMarkDirty, {node}), node); }
void NodeWorld::sync_all() { EXPECT_EQ(call_guest(gva::EngNodeSyncAll, {}), 1u); }

Nodes NodeWorld::children(GuestVa node) {
    Nodes out;
    // The limit of 64 ends the walk if a damaged chain loops.
    for (GuestVa c = load32(node + kFirstChild); c != 0 && out.size() < 64; c = load32(c + kNextSibling)) out.push_back(c);
    return out;
}

Nodes NodeWorld::dirty_roots() {
    Nodes out;
    GuestVa prev = kDirtyHead;
    // The list is circular with kDirtyHead as its sentinel, and its links sit at +8 in the node,
    // hence the subtraction of 8 below.
    for (GuestVa link = load32(kDirtyHead); link != kDirtyHead && out.size() < 64; link = load32(link)) {
        EXPECT_EQ(load32(link + 4), prev) << "backward link of " << std::hex << link;
        out.push_back(link - 8);
        prev = link;
    }
    EXPECT_EQ(load32(kDirtyHead + 4), prev);
    return out;
}

uint32_t NodeWorld::pool_free() {
    const GuestVa list = load32(kGlobals + kNodePart);
    // The two words bound the free 4-byte slots, both ends included: P and P + 8 mean three free,
    // and a first word 4 past the second means none.
    return (load32(list + 4) + 4 - load32(list + 0)) / 4;
}

GuestVa NodeWorld::attach_object(GuestVa node) {
    // Objects lie 32 bytes apart in the 0x1000 bytes open() clears, which leaves room for 128 per
    // test.
    const GuestVa object = kObjectArea + kObjectSize * g_objects++;
    const GuestVa head = node + kObjects, first = load32(head);
    store32(object + 4, node);
    store32(object + 8, first);
    store32(object + 12, head);
    // Sets the old first link's backward pointer. In an empty list first is the head itself, so
    // this fills the head's own backward link.
    store32(first + 4, object + 8);
    store32(head, object + 8);
    store32(object + 16, kRecordingSync);
    return object;
}

std::vector<unsigned>& NodeWorld::synced() { return g_synced; }
unsigned NodeWorld::object_index(GuestVa object) { return (object - kObjectArea) / kObjectSize; }

void NodeTest::SetUp() {
    MatrixTest::SetUp();
    NodeWorld::open();
}

void NodeTest::TearDown() {
    NodeWorld::close();
    MatrixTest::TearDown();
}
