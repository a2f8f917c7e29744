// The view record, its pool and extensions, and the frame bracket over the driver's entries.
#include <cmath>
#include <vector>

#include "tests/title/engine/view_fixture.h"

using namespace engine_test;
using namespace view_test;

// Runs the guest's view routines and checks what they leave in guest memory, what they return and
// which fakes they reach. The tests follow a record from its pool through creation, cloning and
// destruction, then through begin and end of a frame, clear and show. The fixture's event list,
// driver arguments and answers are shared state, so a test clears the list or sets an answer
// before the call it judges. Extensions have to be registered while the module is closed, because
// the size of a pool entry is settled when it opens.
GUEST_EXTERN(EngViewClone, 0x1AE582)
GUEST_EXTERN(EngViewRegisterExtension, 0x1ACBA8)
GUEST_EXTERN(EngViewGetExtensionOffset, 0x1ACBD7)
GUEST_EXTERN(EngViewUpdateZScale, 0x1AC8BB)
GUEST_EXTERN(EngViewBeginUpdate, 0x1AC834)
GUEST_EXTERN(EngViewEndUpdate, 0x1AC819)
GUEST_EXTERN(EngViewDefaultBeginUpdate, 0x1AE53E)
GUEST_EXTERN(EngViewDefaultEndUpdate, 0x1AE50B)
GUEST_EXTERN(EngViewClear, 0x1ACA76)
GUEST_EXTERN(EngViewShow, 0x1ACAA3)

namespace {
// Guest addresses that stand for callbacks. A ScopedFake answers at them where a test expects a
// call; the clone test uses kOwnCallback merely as a recognisable word.
constexpr GuestVa kCtor = 0x1C7400, kDtor = 0x1C7404, kCopy = 0x1C7408, kOwnCallback = 0x1C740C;
constexpr uint32_t kPattern = 0xA5A5A5A5;
// 18 is deliberately not a multiple of four: the registry rounds it up to 20, while the callbacks
// still receive 18.
constexpr uint32_t kExtId = 0x509, kExtSize = 18;

// Offsets of the words EngViewCreate writes (+0 is four header bytes).
const std::vector<uint32_t> kWrittenByCreate = {0,   4,   16,  20,  24,  28,  44,  96,  100, 104, 108,
                                                112, 116, 120, 124, 128, 132, 136, 140, 144};

bool written_by_create(uint32_t off) {
    for (uint32_t w : kWrittenByCreate)
        if (w == off) return true;
    return false;
}

// Stores whole words, so a byte count that is not a multiple of four is rounded up and writes past
// it.
void fill(GuestVa va, uint32_t bytes, uint32_t word) {
    for (uint32_t i = 0; i < bytes; i += 4) store32(va + i, word);
}

// Registers one extension whose three callbacks are faked and logged as "name:offset/size". The
// log is declared before the fakes that write to it, so it is built first and destroyed last.
class ViewExtensionTest : public ViewTest {
protected:
    std::vector<std::string> log;
    // The constructor fake answers with its own first argument, a nonzero result that lets the
    // creation go on.
    ScopedFake ctor{kCtor, [this] { note("ctor", stack_arg32(0)); }};
    ScopedFake dtor{kDtor, [this] { note("dtor", 1); }};
    // The copy callback has two arguments ahead of offset and size, one more than the constructor
    // and destructor, so it reads slots 2 and 3 and cannot share note().
    ScopedFake copy{kCopy, [this] {
        log.push_back("copy:" + std::to_string(stack_arg32(2)) + "/" + std::to_string(stack_arg32(3)));
        ret();
    }};
    // The module closed, the extension registered, the module opened again.
    void reopen_with_extension() {
        // Closing comes first because an open pool keeps the entry size it was made with.
        // Registration answers the extension's offset, which for the first one is the end of the
        // base record. A failed ASSERT here leaves this helper only; the calling test runs on.
        call_guest(gva::EngViewModuleClose, {kGlobals, kViewPart, 4});
        ASSERT_EQ(call_guest(gva::EngViewRegisterExtension, {kExtSize, kExtId, kCtor, kDtor, kCopy}), kViewBaseSize);
        ASSERT_EQ(call_guest(gva::EngViewModuleOpen, {kGlobals, kViewPart, 4}), kGlobals);
    }
    // Logs arguments 1 and 2, then answers eax to the guest. The ret() has to come last, as it
    // ends the faked call and the stack arguments are read relative to it.
    void note(const char* what, uint32_t eax) {
        log.push_back(std::string(what) + ":" + std::to_string(stack_arg32(1)) + "/" + std::to_string(stack_arg32(2)));
        answer_eax(eax);
        ret();
    }
};

TEST_F(ViewTest, CreateWritesItsFieldsAndLeavesTheRestAsThePoolHeldIt) {
    const GuestVa first = create_view();
    // Marks every word of the block before giving it back, so that after the second create an
    // untouched word still shows the pattern.
    fill(first, kViewBaseSize, kPattern);
    EXPECT_EQ(call_guest(gva::EngViewDestroy, {first}), 1u);
    const GuestVa view = create_view();
    ASSERT_EQ(view, first) << "the pool hands the same block back";

    EXPECT_EQ(load32(view), 4u) << "type 4 and three zero header bytes";
    EXPECT_EQ(load32(view + kNode), 0u);
    EXPECT_EQ(load32(view + kSync), 0x1ACD6Du);
    // The default begin and end routines, by the addresses declared at the top.
    EXPECT_EQ(load32(view + kBegin), 0x1AE53Eu);
    EXPECT_EQ(load32(view + kEnd), 0x1AE50Bu);
    EXPECT_EQ(load32(view + kProjection), 1u);
    // 0x3F800000 is 1.0f, so window and reciprocals start out consistent. Below, near is 0.05f,
    // far 10.0f and fog 5.0f.
    for (uint32_t off : {kWindow, kWindow + 4, kRecip, kRecip + 4}) EXPECT_EQ(load32(view + off), 0x3F800000u);
    EXPECT_EQ(load32(view + kOffset), 0u);
    EXPECT_EQ(load32(view + kOffset + 4), 0u);
    EXPECT_EQ(load32(view + kNear), 0x3D4CCCCDu);
    EXPECT_EQ(load32(view + kFar), 0x41200000u);
    EXPECT_EQ(load32(view + kFog), 0x40A00000u);
    EXPECT_EQ(load32(view + kFrameBuffer), 0u);
    EXPECT_EQ(load32(view + kDepthBuffer), 0u);
    EXPECT_EQ(load32(view + kMatrix + 12), 0u) << "matrix flags";
    // The depth mapping depends on the device's screen range, so here it need only have been
    // written; its exact value is checked with the view's parameters.
    EXPECT_NE(load32(view + kZScale), kPattern);
    EXPECT_NE(load32(view + kZShift), kPattern);
    // The reverse check: each word outside the list must still hold the pattern. A field newly
    // written by create has to be added to kWrittenByCreate.
    for (uint32_t off = 0; off < kViewBaseSize; off += 4)
        if (!written_by_create(off)) {
            EXPECT_EQ(load32(view + off), kPattern) << "word +" << off;
        }
}

TEST_F(ViewTest, ModuleTakesItsEntrySizeAtOpenAndCountsOnlySuccessfulOpens) {
    EXPECT_EQ(load32(kPartOffset), kViewPart);
    EXPECT_EQ(load32(kOpenCount), 1u);
    const GuestVa pool = load32(kPoolWord);
    ASSERT_NE(pool, 0u);
    // The word at +16 of the pool is its entry size: 392 rounded up to a multiple of 16 is 400.
    EXPECT_EQ(load32(pool + 16), 400u) << "392 bytes, 16-byte aligned";

    EXPECT_EQ(call_guest(gva::EngViewModuleClose, {kGlobals, kViewPart, 4}), kGlobals);
    EXPECT_EQ(load32(kPoolWord), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u);

    // The module is closed at this point, so the open has to allocate a new pool, and that
    // allocation is made to fail.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngViewModuleOpen, {kGlobals, kViewPart, 4}), 0u);
    EXPECT_EQ(load32(kPoolWord), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u) << "a failed open does not count";

    // Closing without a pool still counts down.
    const uint32_t blocks = live_blocks();
    EXPECT_EQ(call_guest(gva::EngViewModuleClose, {kGlobals, kViewPart, 4}), kGlobals);
    // The count is unsigned and has no floor: one step down from 0 wraps to 0xFFFFFFFF. Nothing is
    // freed, as the block count shows.
    EXPECT_EQ(load32(kOpenCount), 0xFFFFFFFFu);
    EXPECT_EQ(live_blocks(), blocks);
}

TEST_F(ViewExtensionTest, ExtensionsRegisteredBeforeOpenEnlargeTheRecordAndRunWithIt) {
    reopen_with_extension();
    EXPECT_EQ(call_guest(gva::EngViewGetExtensionOffset, {kExtId}), kViewBaseSize);
    // An id that was not registered answers all ones, since 0 could be taken for an offset.
    EXPECT_EQ(call_guest(gva::EngViewGetExtensionOffset, {0x50A}), 0xFFFFFFFFu);
    // The registry's first word is the running record size: 392 + 20 = 412, which the pool then
    // rounds up to 416.
    EXPECT_EQ(load32(kRegistry), kViewBaseSize + 20);
    EXPECT_EQ(load32(load32(kPoolWord) + 16), 416u) << "412 bytes, 16-byte aligned";

    const GuestVa view = create_view();
    const GuestVa twin = call_guest(gva::EngViewClone, {view});
    ASSERT_NE(twin, 0u);
    EXPECT_EQ(call_guest(gva::EngViewDestroy, {view}), 1u);
    // One constructor for the create, then constructor and copy for the clone, in that order, so
    // the copy callback works on a constructed extension. The one destructor belongs to the
    // destroyed source; the twin is still alive.
    EXPECT_EQ(log, (std::vector<std::string>{"ctor:392/18", "ctor:392/18", "copy:392/18", "dtor:392/18"}));
}

TEST_F(ViewExtensionTest, CreateAndCloneFailCleanlyWhenThePoolCannotGrow) {
    reopen_with_extension();
    // The pool was just reopened and has no block yet, so even the first create must allocate.
    fail_allocation(1);
    EXPECT_EQ(call_guest(gva::EngViewCreate, {}), 0u);
    const GuestVa source = create_view();
    for (int i = 0; i < 3; ++i) create_view();  // the pool's block of four is used up
    fail_allocation(1);
    events().clear();
    EXPECT_EQ(call_guest(gva::EngViewClone, {source}), 0u);
    EXPECT_TRUE(events().empty()) << "no node set, nothing marked";
    // The four entries come from the four creates that succeeded. Neither the refused create nor
    // the refused clone adds one.
    EXPECT_EQ(log, std::vector<std::string>(4, "ctor:392/18")) << "no constructor for a failed create";
}

TEST_F(ViewTest, CloneCopiesTheParametersAndHangsOnTheSourcesNode) {
    const GuestVa source = create_view();
    attach(source, kNodeA);
    // Every word of the source distinct, then the parameters it may hold.
    for (uint32_t off = 16; off < kViewBaseSize; off += 4) store32(source + off, 0x10000000u + off);
    // Near, far and projection need usable values because the clone computes its own depth mapping
    // from them.
    store32(source + kProjection, 2);
    set_f(source + kNear, 2.0f);
    set_f(source + kFar, 10.0f);
    store32(source + kSync, kOwnCallback);

    const GuestVa view = call_guest(gva::EngViewClone, {source});
    ASSERT_NE(view, 0u);
    EXPECT_EQ(events(), (std::vector<std::string>{"set_node", "mark"}));
    EXPECT_EQ(load32(view + kNode), kNodeA);
    // New views go to the head of the node's list, so the clone stands before its source.
    EXPECT_EQ(attached(kNodeA), (std::vector<GuestVa>{view, source}));
    EXPECT_EQ(load32(view + kSync), 0x1ACD6Du) << "the default sync callback, not the source's";
    for (uint32_t off : {kBegin, kEnd, kWindow, kWindow + 4, kRecip, kRecip + 4, kOffset, kOffset + 4, kNear, kFar,
                         kFog, kFrameBuffer, kDepthBuffer, kProjection})
        EXPECT_EQ(load32(view + off), load32(source + off)) << "word +" << off;
    // Outside the frame buffer, depth buffer and other words before kZScale, nothing from the
    // matrix onwards may be carried over from the source.
    for (uint32_t off = kMatrix; off < kViewBaseSize; off += 4)
        if (off < kFrameBuffer || off >= kZScale) {
            EXPECT_NE(load32(view + off), load32(source + off)) << "word +" << off;
        }
    // The depth mapping is the clone's own, from the copied parameters.
    call_guest(gva::EngViewUpdateZScale, {source});
    EXPECT_EQ(load32(view + kZScale), load32(source + kZScale));
    EXPECT_EQ(load32(view + kZShift), load32(source + kZShift));
}

TEST_F(ViewTest, CloneOfAViewWithoutNodeHasNone) {
    const GuestVa source = create_view();
    const GuestVa view = call_guest(gva::EngViewClone, {source});
    EXPECT_EQ(load32(view + kNode), 0u);
    // The node is set even when it is null, but with no node there is nothing to mark.
    EXPECT_EQ(events(), (std::vector<std::string>{"set_node"}));
}

TEST_F(ViewTest, DestroyUnlinksFromTheNodeAndLeavesNodeAndDirtyStateAlone) {
    const GuestVa a = create_view(), b = create_view(), c = create_view();
    attach(a, kNodeA);
    attach(b, kNodeA);
    attach(c, kNodeA);
    store8(kNodeA + 0x20, 0x5C);  // anything the node keeps stays
    // Attaching a, b, c gives the list c, b, a, so this removes the middle entry and both
    // neighbours have to be relinked.
    EXPECT_EQ(call_guest(gva::EngViewDestroy, {b}), 1u);
    EXPECT_EQ(attached(kNodeA), (std::vector<GuestVa>{c, a}));
    // Read after the destroy: the freed record still names its old node, so a stale node word does
    // not mean the view is attached.
    EXPECT_EQ(load32(b + kNode), kNodeA);
    EXPECT_EQ(load8(kNodeA + 0x20), 0x5C);
    EXPECT_TRUE(events().empty()) << "nothing marked";
    EXPECT_EQ(call_guest(gva::EngViewDestroy, {c}), 1u);
    EXPECT_EQ(call_guest(gva::EngViewDestroy, {a}), 1u);
    EXPECT_TRUE(attached(kNodeA).empty());

    // Never attached: its links are not followed.
    const GuestVa loose = create_view();
    // Links that lead nowhere valid. With a null node word, destroy must not unlink through them.
    store32(loose + kLink, 0x12345678);
    store32(loose + kLink + 4, 0x12345678);
    EXPECT_EQ(call_guest(gva::EngViewDestroy, {loose}), 1u);
    EXPECT_EQ(create_view(), loose) << "the block went back to the pool";
}

// The frame bracket over driver entries answering 1 or 0.
TEST_F(ViewTest, FrameBracket) {
    const GuestVa view = create_view();
    const GuestVa other = 0x00456780;
    struct Case {
        const char* name;
        GuestVa routine;
        uint32_t answer;
        GuestVa current_before;
        uint32_t expect_result;  // 1 stands for the view
        GuestVa current_after;
        std::vector<std::string> events;
    };
    // Begin makes the view current, syncs, then calls the driver; "stub" follows only if the
    // driver accepts. A refused begin does not restore the earlier current view, so kCurrentView
    // holds the view although the result is 0. End clears the current view only on acceptance. The
    // default routines give the same results when called directly.
    const Case cases[] = {
        {"begin", gva::EngViewBeginUpdate, 1, other, 1, view, {"sync", "begin", "stub"}},
        {"begin refused", gva::EngViewBeginUpdate, 0, other, 0, view, {"sync", "begin"}},
        {"default begin", gva::EngViewDefaultBeginUpdate, 1, 0, 1, view, {"sync", "begin", "stub"}},
        {"end", gva::EngViewEndUpdate, 1, view, 1, 0, {"end"}},
        {"end refused", gva::EngViewEndUpdate, 0, view, 0, view, {"end"}},
        {"default end", gva::EngViewDefaultEndUpdate, 1, view, 1, 0, {"end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events().clear();
        store32(kCurrentView, c.current_before);
        // A value no view has, so a sync that did not run cannot pass on the previous case's
        // record.
        view_seen_by_sync = 0xFFFFFFFF;
        driver_result = c.answer;
        EXPECT_EQ(call_guest(c.routine, {view}), c.expect_result ? view : 0u);
        EXPECT_EQ(load32(kCurrentView), c.current_after);
        EXPECT_EQ(events(), c.events);
        // The view is the second driver argument here, while clear passes it first.
        EXPECT_EQ(driver_args, (std::array<uint32_t, 3>{0, view, 0}));
        if (c.events.front() == "sync") {
            EXPECT_EQ(view_seen_by_sync, view) << "current before the flush";
        }
    }
}

TEST_F(ViewTest, BeginAndEndGoThroughTheViewsCallbacks) {
    const GuestVa view = create_view();
    std::vector<uint32_t> seen;
    ScopedFake own(kOwnCallback, [&] {
        seen.push_back(stack_arg32(0));
        answer_eax(0x77);
        ret();
    });
    store32(view + kBegin, kOwnCallback);
    store32(view + kEnd, kOwnCallback);
    // The callback's answer comes back unchanged, 0x77 rather than the view. With the defaults
    // replaced, neither sync nor driver is reached, so that work belongs to the default callbacks
    // and not to the begin and end wrappers.
    EXPECT_EQ(call_guest(gva::EngViewBeginUpdate, {view}), 0x77u);
    EXPECT_EQ(call_guest(gva::EngViewEndUpdate, {view}), 0x77u);
    EXPECT_EQ(seen, (std::vector<uint32_t>{view, view}));
    EXPECT_TRUE(events().empty());
}

TEST_F(ViewTest, ClearAndShowPassTheirArgumentsAndReportRefusals) {
    const GuestVa view = create_view();
    store32(view + kFrameBuffer, 0x00456000);
    store32(kCurrentView, 0);
    for (uint32_t answer : {1u, 0u}) {
        driver_result = answer;
        show_result = answer;
        EXPECT_EQ(call_guest(gva::EngViewClear, {view, 0x00400F00, 6}), answer ? view : 0u);
        EXPECT_EQ(driver_args, (std::array<uint32_t, 3>{view, 0x00400F00, 6}));
        EXPECT_EQ(call_guest(gva::EngViewShow, {view, 0x1234, 1}), answer ? view : 0u);
        // Show hands on the view's frame buffer word in place of the view; clear passes the view
        // itself.
        EXPECT_EQ(show_args, (std::array<uint32_t, 3>{0x00456000, 0x1234, 1}));
    }
    EXPECT_EQ(load32(kCurrentView), 0u) << "neither makes the view current";
}
}  // namespace
