/*
 * Sets up guest memory and fakes so that the real view module can run without the node, surface
 * and driver code it calls. The constructor installs the fakes; SetUp then writes the constants,
 * driver table and registry, opens the module and makes two empty nodes. It ends by clearing the
 * log, so a test starts with no events from the opening. The fakes log their call first, and the
 * result members let a test choose what the driver and show fakes answer.
 */
#include "tests/title/engine/view_fixture.h"

GUEST_EXTERN(EmptyStub, 0x012BEB)
GUEST_EXTERN(EngObjectSetNode, 0x1B0BD0)
GUEST_EXTERN(EngNodeMarkDirty, 0x1AEDED)
GUEST_EXTERN(EngNodeSyncAll, 0x1C5220)
GUEST_EXTERN(EngSurfaceShow, 0x1AF67A)

using namespace engine_test;
using namespace view_test;

namespace {
constexpr unsigned kBeginEntry = 1, kEndEntry = 10, kClearEntry = 21;
// Gives each entry index an address of its own; SetUp stores it in the table and the constructor
// hooks a fake there, so both must use this function.
constexpr GuestVa driver_entry_va(unsigned n) { return kDriverFuncBase + 4 * n; }
}  // namespace

float view_test::f(GuestVa va) { return guest_load<float>(va); }
void view_test::set_f(GuestVa va, float v) { guest_store<float>(va, v); }

view_test::Plane view_test::get_plane(GuestVa view, unsigned i) {
    const GuestVa p = view + kPlanes + 20 * i;
    return {{f(p), f(p + 4), f(p + 8)}, f(p + 12), {load8(p + 16), load8(p + 17), load8(p + 18)}, load8(p + 19)};
}

std::array<float, 3> view_test::get_corner(GuestVa view, unsigned i) { return matrix_test::get_vec(view + kCorners + 12 * i); }

ViewTest::ViewTest()
    : set_node_(gva::EngObjectSetNode,
                [] {
                    // As the node module does: off the old node's list, onto the head of the new one's.
                    const GuestVa object = stack_arg32(0), node = stack_arg32(1);
                    events().push_back("set_node");
                    // Links hold the address of another link field, not of an object: next at +0,
                    // prev at +4. Moving to node 0 leaves both words stale, so the node word tells
                    // whether they count.
                    if (load32(object + kNode) != 0) {
                        const GuestVa next = load32(object + kLink), prev = load32(object + kLink + 4);
                        store32(prev, next);
                        store32(next + 4, prev);
                    }
                    store32(object + kNode, node);
                    if (node != 0) {
                        // On an empty list `first` is the head itself, so the store to first + 4
                        // sets the head's own prev and the ring stays closed.
                        const GuestVa head = node + kNodeList, first = load32(head);
                        store32(object + kLink, first);
                        store32(object + kLink + 4, head);
                        store32(first + 4, object + kLink);
                        store32(head, object + kLink);
                        push32(node);
                        call(gva::EngNodeMarkDirty, gva::EngObjectSetNode);
                        pop_args(4);
                    }
                    answer_eax(node);
                    ret();
                }),
      mark_(gva::EngNodeMarkDirty,
            [] {
                events().push_back("mark");
                answer_eax(stack_arg32(0));
                ret();
            }),
      sync_(gva::EngNodeSyncAll,
            [this] {
                events().push_back("sync");
                view_seen_by_sync = load32(kCurrentView);
                answer_eax(1);
                ret();
            }),
      show_(gva::EngSurfaceShow,
            [this] {
                events().push_back("show");
                for (unsigned i = 0; i < 3; ++i) show_args[i] = stack_arg32(i);
                answer_eax(show_result != 0 ? stack_arg32(0) : 0);
                ret();
            }),
      stub_(gva::EmptyStub,
            [] {
                events().push_back("stub");
                ret();
            }),
      begin_(driver_entry_va(kBeginEntry), [this] { driver_entry("begin"); }),
      end_(driver_entry_va(kEndEntry), [this] { driver_entry("end"); }),
      clear_(driver_entry_va(kClearEntry), [this] { driver_entry("clear"); }) {}

void ViewTest::driver_entry(const char* name) {
    events().push_back(name);
    for (unsigned i = 0; i < 3; ++i) driver_args[i] = stack_arg32(i);
    answer_eax(driver_result);
    ret();
}

void ViewTest::SetUp() {
    MatrixTest::SetUp();
    set_f(kHalf, kHalfValue);
    set_f(kInset, kInsetValue);
    set_f(kScale, kScaleValue);
    set_f(kNearZ, kNearZValue);
    set_f(kFarZ, kFarZValue);
    for (unsigned n : {kBeginEntry, kEndEntry, kClearEntry}) store32(kGlobals + 0x48 + 4 * n, driver_entry_va(n));
    create_entry_list();
    make_registry(kRegistry, kViewBaseSize);
    // Clears kPartOffset and kOpenCount, so each test opens the module from a zero count.
    test_guest_clear(0x3BD850, 8);
    ASSERT_EQ(call_guest(gva::EngViewModuleOpen, {kGlobals, kViewPart, 4}), kGlobals);
    make_node(kNodeA, matrix_test::kIdentity);
    make_node(kNodeB, matrix_test::kIdentity);
    events().clear();
}

void ViewTest::make_node(GuestVa node, const matrix_test::Rows& world) {
    test_guest_clear(node, 0x100);
    matrix_test::put_matrix(node + 80, world, 0, 0);
    // Both words point at the head itself, which is what an empty ring looks like to `attached`
    // and to the EngObjectSetNode fake.
    store32(node + kNodeList, node + kNodeList);
    store32(node + kNodeList + 4, node + kNodeList);
}

GuestVa ViewTest::create_view() {
    const GuestVa view = call_guest(gva::EngViewCreate, {});
    // A fatal ASSERT needs a void function, so a failed create is reported and 0 is still
    // returned.
    EXPECT_NE(view, 0u);
    return view;
}

void ViewTest::attach(GuestVa view, GuestVa node) {
    call_guest(gva::EngObjectSetNode, {view, node});
    events().clear();
}

std::vector<GuestVa> ViewTest::attached(GuestVa node) {
    std::vector<GuestVa> objects;
    // Stops when the ring comes back to the head; kLink is taken off to get from link field to
    // object.
    for (GuestVa link = load32(node + kNodeList); link != node + kNodeList; link = load32(link))
        objects.push_back(link - kLink);
    return objects;
}
