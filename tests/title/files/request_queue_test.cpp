/*
 * Checks the linked list of a request group by queueing, popping and removing requests through
 * guest calls and then walking the records in guest memory. No request is ever run here, so the
 * requests need no kind or file. The calls act on whichever group kCurrentGroup names, which is
 * why the fixture creates a group and makes it current before a test queues anything. The marks
 * list notes calls of the once-set flag and the stub, and tests clear it just before the step they
 * judge.
 */
#include <vector>

#include "tests/title/files/files_fixture.h"
#include "title/common/common_names.h"
#include "title/files/loader_names.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

using namespace loader;

namespace {
class RequestQueueTest : public FilesTest {
protected:
    GuestVa group = 0;
    void SetUp() override {
        FilesTest::SetUp();
        // The pools have to exist before a group or a request can be taken from them; only those
        // two are needed here.
        call_guest(gva::SizeLoaderPools, {0x14});
        group = call_guest(gva::CreateRequestGroup, {});
        call_guest(gva::SetCurrentRequestGroup, {group});
        marks.clear();
    }
    GuestVa take() { return call_guest(gva::TakeRequest, {}); }
    GuestVa queue(int32_t priority) {
        GuestVa r = take();
        EXPECT_EQ(call_guest(gva::QueueRequest, {r, static_cast<uint32_t>(priority)}), 0u);
        return r;
    }
    // The list from the head, checked against the back links, the tail and the count.
    std::vector<GuestVa> list() {
        std::vector<GuestVa> v;
        GuestVa prev = 0;
        // prev starts at 0, so the first request must have no back link. After the walk it is the
        // last request, or 0 for an empty list, which is what the tail must hold in either case.
        for (GuestVa r = load32(group + kGroupHead); r != 0; r = load32(r + kReqNext)) {
            EXPECT_EQ(load32(r + kReqPrev), prev);
            v.push_back(r);
            prev = r;
        }
        EXPECT_EQ(load32(group + kGroupTail), prev);
        EXPECT_EQ(load16(group + kGroupCount16), v.size());
        return v;
    }
};

TEST_F(RequestQueueTest, HigherPrioritiesGoSecondAndEqualOnesKeepArrivalOrder) {
    const GuestVa a = queue(10);
    EXPECT_EQ(call_guest(gva::GetQueuedRequestCount, {}), 1u);
    // The head keeps its place whatever arrives, since it may already be in progress: c with 20
    // passes b with 10 but stays behind a. Among equals the newer goes last, as b did behind a.
    const GuestVa b = queue(10), c = queue(20);
    EXPECT_EQ(list(), (std::vector<GuestVa>{a, c, b}));
    const GuestVa d = queue(5);
    EXPECT_EQ(list(), (std::vector<GuestVa>{a, c, b, d}));
    const GuestVa e = queue(30);
    EXPECT_EQ(list(), (std::vector<GuestVa>{a, e, c, b, d}));
    const GuestVa f = queue(-1);  // signed compare: below 5
    EXPECT_EQ(list(), (std::vector<GuestVa>{a, e, c, b, d, f}));
    EXPECT_EQ(load32(e + kReqPriority), 30u);
    EXPECT_EQ(call_guest(gva::GetQueueHead, {}), a);
    EXPECT_EQ(call_guest(gva::GetQueueTail, {}), f);
    EXPECT_EQ(call_guest(gva::IsRequestQueued, {d}), 1u);
    // Taking a slot does not link it; only QueueRequest does.
    EXPECT_EQ(call_guest(gva::IsRequestQueued, {take()}), 0u);
}

TEST_F(RequestQueueTest, WithoutAGroupOrRequestTheQueueAnswersItsDefaults) {
    EXPECT_EQ(call_guest(gva::QueueRequest, {0, 10}), 0xFFFFFFFFu);
    // Setting a group returns the one that was current before.
    EXPECT_EQ(call_guest(gva::SetCurrentRequestGroup, {0}), group);
    const GuestVa r = take();
    marks.clear();
    EXPECT_EQ(call_guest(gva::QueueRequest, {r, 10}), 0xFFFFFFFFu);
    // Without a group the count is 0xFFFFFFFF, which a caller can tell from the 0 of an empty
    // group.
    EXPECT_EQ(call_guest(gva::GetQueuedRequestCount, {}), 0xFFFFFFFFu);
    EXPECT_EQ(call_guest(gva::GetQueueHead, {}), 0u);
    EXPECT_EQ(call_guest(gva::GetQueueTail, {}), 0u);
    EXPECT_EQ(call_guest(gva::PopQueueHead, {}), 0u);
    EXPECT_EQ(call_guest(gva::GetCurrentRequestGroup, {}), 0u);
    // The refusals return before the list is touched, so neither the flag routine nor the stub is
    // called.
    EXPECT_TRUE(marks.empty());
    EXPECT_EQ(load16(group + kGroupCount16), 0u);
}

TEST_F(RequestQueueTest, PoppingTheLastRequestEmptiesTheGroup) {
    const GuestVa a = queue(10), b = queue(10);
    EXPECT_EQ(call_guest(gva::PopQueueHead, {}), a);
    EXPECT_EQ(list(), (std::vector<GuestVa>{b}));
    EXPECT_EQ(call_guest(gva::PopQueueHead, {}), b);
    EXPECT_EQ(load32(group + kGroupHead), 0u);
    EXPECT_EQ(load32(group + kGroupTail), 0u);
    EXPECT_EQ(load16(group + kGroupCount16), 0u);
    // Popping clears the links of the request it hands out, so it can be queued again without old
    // neighbours.
    EXPECT_EQ(load32(b + kReqPrev), 0u);
    EXPECT_EQ(load32(b + kReqNext), 0u);
    marks.clear();
    EXPECT_EQ(call_guest(gva::PopQueueHead, {}), 0u);
    EXPECT_TRUE(marks.empty());
}

TEST_F(RequestQueueTest, RemovingUnlinksTheRequestWhereverItStands) {
    const GuestVa a = queue(10), b = queue(10), c = queue(10), d = queue(10);
    // Tail, middle and head are removed in turn, as each needs different links changed: the
    // group's tail, two neighbours, the group's head.
    call_guest(gva::RemoveQueuedRequest, {d});
    EXPECT_EQ(list(), (std::vector<GuestVa>{a, b, c}));
    EXPECT_EQ(load32(d + kReqPrev), c) << "the removed request's links stay as they were";
    call_guest(gva::RemoveQueuedRequest, {b});
    EXPECT_EQ(list(), (std::vector<GuestVa>{a, c}));
    call_guest(gva::RemoveQueuedRequest, {a});  // the head is popped
    EXPECT_EQ(list(), (std::vector<GuestVa>{c}));
    // The head pointed at c until now. Its links are cleared because it leaves by the pop, unlike
    // those of d above.
    EXPECT_EQ(load32(a + kReqNext), 0u);

    // A request that is not linked changes nothing, not even the links it still holds.
    marks.clear();
    // b still points at a and c, and d at c. Whether a request is queued must therefore be decided
    // by walking the list; acting on these old links would damage c, which is still in it.
    call_guest(gva::RemoveQueuedRequest, {b});
    call_guest(gva::RemoveQueuedRequest, {d});
    EXPECT_EQ(list(), (std::vector<GuestVa>{c}));
    EXPECT_TRUE(marks.empty());
}

TEST_F(RequestQueueTest, DestroyingTheCurrentGroupUnlinksItsRequestsAndKeepsThemInUse) {
    const GuestVa r[] = {queue(10), queue(20), queue(5)};
    // The requests lose their group but not their slots; whoever took them still has to free them.
    EXPECT_EQ(call_guest(gva::DestroyRequestGroup, {group}), 0u);
    EXPECT_EQ(load32(kCurrentGroup), 0u);
    EXPECT_EQ(call_guest(gva::IsRequestGroupFree, {group}), 1u);
    for (GuestVa q : r) {
        EXPECT_EQ(load32(q + kReqFlags) & 1, 1u);
        EXPECT_EQ(load32(q + kReqPrev) | load32(q + kReqNext), 0u);
    }
    EXPECT_EQ(call_guest(gva::DestroyRequestGroup, {0}), 0xFFFFFFFFu);
}

TEST_F(RequestQueueTest, DestroyingAnotherGroupPutsTheCurrentOneBack) {
    const GuestVa other = kScratch;  // a group record of the caller's own
    // Written by hand because this record does not come from the pool; its return to 0 below shows
    // that the destroy also reached the flags.
    store16(other + kGroupFlags16, 1);
    call_guest(gva::SetCurrentRequestGroup, {other});
    queue(10);
    call_guest(gva::SetCurrentRequestGroup, {group});
    // The list calls know only the current group, so one that is not current must end up emptied
    // with the caller's group current again afterwards.
    EXPECT_EQ(call_guest(gva::DestroyRequestGroup, {other}), 0u);
    EXPECT_EQ(load32(kCurrentGroup), group);
    EXPECT_EQ(load16(other + kGroupCount16), 0u);
    EXPECT_EQ(load16(other + kGroupFlags16), 0u);
}

// List changes are bracketed by the once-set flag and the empty stub; the accessors and the
// predicate call neither.
TEST_F(RequestQueueTest, ListChangesAreBracketedByTheOnceFlagAndTheStub) {
    const std::vector<GuestVa> bracket = {gva::SetOnceFlag, gva::EmptyStub};
    const GuestVa a = queue(10), b = queue(10);
    // Taken before the marks are cleared, so that only the calls of QueueRequest itself are
    // compared.
    const GuestVa c = take();
    marks.clear();
    call_guest(gva::QueueRequest, {c, 10});
    EXPECT_EQ(marks, bracket);
    marks.clear();
    call_guest(gva::GetQueuedRequestCount, {});
    call_guest(gva::GetQueueHead, {});
    call_guest(gva::GetQueueTail, {});
    call_guest(gva::GetCurrentRequestGroup, {});
    call_guest(gva::IsRequestQueued, {b});
    EXPECT_TRUE(marks.empty());
    call_guest(gva::RemoveQueuedRequest, {b});
    EXPECT_EQ(marks, bracket);
    marks.clear();
    call_guest(gva::PopQueueHead, {});
    EXPECT_EQ(marks, bracket);
    marks.clear();
    // The pop just took a out, so this removal finds nothing and must not open a bracket.
    call_guest(gva::RemoveQueuedRequest, {a});  // no longer queued
    EXPECT_TRUE(marks.empty());
}
}  // namespace
