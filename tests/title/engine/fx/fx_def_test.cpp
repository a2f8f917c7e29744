// Definitions, dictionaries, the look-up by name and the module's life.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/engine/fx/fx_def_fixture.h"
#include "title/console/crt/crt_names.h"

using namespace fx_test;
using namespace eng_fx;
using engine_test::EngError;

namespace {
// Drives the definition, dictionary and search-path routines from the host and checks what they
// leave in guest memory: reference counts, list order, links and live blocks. The tests start with
// one dictionary, which is current, and a state list made while a dictionary is current joins it
// and gains a second reference beside the creator's. A definition whose creator has released it
// therefore lives on until its dictionary lets go. Later tests swap guest routines for fakes, or
// close and reopen the module, to reach callbacks, file look-ups and failed allocations.
GuestVa current() { return guest::EngFxDictGetCurrent(); }
}  // namespace

// The three lengths lie below, at and past the limit: 3, 31 and 40 characters. The 40 x's read
// back as 31, with byte 31 of the field left for the terminator.
TEST_F(FxTest, NamesKeepAtMostTheirFirst31Characters) {
    guest::HostRoutine rt;
    const std::string long_name(40, 'x'), exact(31, 'y');
    for (const std::string& s : {std::string("abc"), exact, long_name}) {
        const GuestVa def = guest::EngFxDefCreateEmpty(rt);
        guest::EngFxDefSetName(rt, def, name(s));
        EXPECT_EQ(def_name(def), s.substr(0, 31));
        EXPECT_EQ(load8(def + kDefName + 31), 0u);
        EXPECT_EQ(load32(def + kDefLink), 0u) << "nothing written past the field";
        guest::EngFxDefRelease(rt, def);
    }
}

TEST_F(FxTest, NewDefinitionsJoinTheCurrentDictionaryAndTheLastAddedIsFound) {
    guest::HostRoutine rt;
    const GuestVa dict = current();
    ASSERT_NE(dict, 0u);
    // Additions go to the head of the list, so the names read back in reverse order of creation. A
    // look-up from the head meets the second "same" before the first and stops there.
    const GuestVa first = make_state_list("same"), second = make_state_list("same"), other = make_state_list("other");
    EXPECT_EQ(def_refs(first), 2) << "the creator's and the dictionary's";
    EXPECT_EQ(names_in(dict), (std::vector<std::string>{"other", "same", "same"}));
    EXPECT_EQ(guest::EngFxDictFindDef(rt, dict, name("same")), second);
    EXPECT_EQ(guest::EngFxDictFindDef(rt, dict, name("none")), 0u);
    // A type-0 definition joins no dictionary.
    const GuestVa empty = guest::EngFxDefCreateEmpty(rt);
    EXPECT_EQ(load32(empty + kDefLink), 0u);
    EXPECT_EQ(def_refs(empty), 1);
    // This gives back the creator's references. The three state lists stay alive on the
    // dictionary's reference, while the empty definition had a count of 1 and goes now.
    for (GuestVa d : {first, second, other, empty}) guest::EngFxDefRelease(rt, d);
}

TEST_F(FxTest, FindSearchesTheCurrentDictionaryOnlyOrEveryDictionaryNewestFirst) {
    guest::HostRoutine rt;
    const GuestVa base = current();
    const GuestVa in_base = make_state_list("a");
    // The creation order matters: the later dictionary heads the list, which decides which "a" is
    // found once every dictionary is searched.
    const GuestVa older = guest::EngFxDictCreate(rt), newer = guest::EngFxDictCreate(rt);
    EXPECT_EQ(current(), base) << "a new dictionary is not made current";
    guest::EngFxDictSetCurrent(older);
    const GuestVa in_older = make_state_list("a"), only_older = make_state_list("b");
    guest::EngFxDictSetCurrent(newer);
    const GuestVa in_newer = make_state_list("a");
    EXPECT_EQ(dictionaries(), (std::vector<GuestVa>{newer, older, base}));

    EXPECT_EQ(guest::EngFxDefFind(rt, name("b")), 0u) << "only the current dictionary is searched";
    // A current dictionary of 0 switches the look-up from one dictionary to all of them. It also
    // means that state lists made from here on join none.
    guest::EngFxDictSetCurrent(0);
    EXPECT_EQ(guest::EngFxDefFind(rt, name("a")), in_newer);
    // The three are the creator's, the dictionary's and the one the look-up took for its caller,
    // who has to release it.
    EXPECT_EQ(def_refs(in_newer), 3) << "the finder's reference";
    EXPECT_EQ(guest::EngFxDefFind(rt, name("b")), only_older);
    const GuestVa loose = make_state_list("loose");
    EXPECT_EQ(load32(loose + kDefLink), 0u) << "without a current dictionary nothing joins one";
    EXPECT_EQ(def_refs(loose), 1);

    // in_newer and only_older are listed twice because a look-up handed out one more reference to
    // each. Afterwards the dictionaries hold the last reference to their members, and loose, which
    // had only one, is gone.
    for (GuestVa d : {in_base, in_older, only_older, in_newer, in_newer, only_older, loose})
        guest::EngFxDefRelease(rt, d);
    // older is made current again so that its destruction has a current dictionary to clear.
    guest::EngFxDictSetCurrent(older);
    guest::EngFxDictDestroy(rt, older);
    EXPECT_EQ(current(), 0u) << "destroying the current dictionary leaves none current";
    guest::EngFxDictDestroy(rt, newer);
    EXPECT_EQ(dictionaries(), (std::vector<GuestVa>{base}));
}

TEST_F(FxTest, MovingADefinitionBetweenDictionariesKeepsItsCount) {
    guest::HostRoutine rt;
    const GuestVa from = current(), to = guest::EngFxDictCreate(rt);
    const GuestVa def = make_state_list("moved");
    guest::EngFxDefRelease(rt, def);  // the dictionary holds the only reference
    EXPECT_EQ(def_refs(def), 1);
    // The move trades the old dictionary's reference for one of the new dictionary, so the count
    // has to end at 1. Were the old one dropped before the new one was taken, the definition would
    // be freed halfway.
    guest::EngFxDictAddDef(rt, to, def);
    EXPECT_EQ(def_refs(def), 1);
    EXPECT_TRUE(names_in(from).empty());
    EXPECT_EQ(names_in(to), (std::vector<std::string>{"moved"}));
    guest::EngFxDictAddDef(rt, to, def);
    EXPECT_EQ(def_refs(def), 1) << "adding to its own dictionary again";
    EXPECT_EQ(names_in(to).size(), 1u);
    guest::EngFxDictDestroy(rt, to);  // frees it: the dictionary held the last reference
}

TEST_F(FxTest, ADefinitionHeldByABindingOutlivesItsDictionary) {
    guest::HostRoutine rt;
    const GuestVa dict = guest::EngFxDictCreate(rt);
    // The new dictionary has to be current before the state list is made, or the list would join
    // the default one and outlive the destruction below for the wrong reason.
    guest::EngFxDictSetCurrent(dict);
    const GuestVa def = make_state_list("held", 2);
    const GuestVa binding = guest::EngFxBindingCreate(rt, link_entry(kStateListType), 0);
    guest::EngFxBindingSetDef(rt, binding, def);
    guest::EngFxDefRelease(rt, def);
    // The creator's reference is gone, which leaves the dictionary's and the binding's.
    EXPECT_EQ(def_refs(def), 2);
    const uint32_t blocks = live_blocks();
    guest::EngFxDictDestroy(rt, dict);
    EXPECT_EQ(def_refs(def), 1);
    EXPECT_EQ(load32(def + kDefLink), 0u);
    EXPECT_EQ(live_blocks(), blocks - 1) << "only the dictionary went";
    guest::EngFxBindingDestroy(rt, binding);  // frees binding, records and definition
    // Counted from the same starting figure: one block for the dictionary, then three for the
    // binding, its records and the definition.
    EXPECT_EQ(live_blocks(), blocks - 4);
}

TEST_F(FxTest, TypeZeroIsFreedDirectlyAndOtherTypesThroughTheirDestroyCallback) {
    guest::HostRoutine rt;
    unsigned destroyed = 0;
    // The callback owns the freeing of the definition it is given, so the fake passes the block on
    // to the free routine held in the engine globals after counting the call.
    ScopedFake destroy(stream_test::kTestRoutines, [&] {
        ++destroyed;
        call_guest(load32(engine_test::kGlobals + 0x134), {stack_arg32(0)});
        ret();
    });
    // Type 0 gets the same callback in its entry, so a count that stays at 0 shows that the
    // release passes it over, not that there was none to call.
    store32(type_entry(0) + kTypeDestroy, stream_test::kTestRoutines);
    ASSERT_EQ(guest::EngFxTypeRegister(3, 0, 0, 0, stream_test::kTestRoutines), 1u);
    const GuestVa empty = guest::EngFxDefCreateEmpty(rt);
    guest::EngFxDefRelease(rt, empty);
    EXPECT_EQ(destroyed, 0u);

    // The block comes from the engine's own allocator, since the callback will free it there.
    // Initialising it with type 3 puts it in the current dictionary, which brings the count to 2.
    const GuestVa typed = guest::EngFxDefInit(rt, call_guest(load32(engine_test::kGlobals + 0x130), {48}), 3);
    guest::EngFxDefRelease(rt, typed);
    EXPECT_EQ(destroyed, 0u) << "the dictionary still holds it";
    guest::EngFxDictRemoveDef(rt, typed);
    EXPECT_EQ(destroyed, 1u);
}

TEST_F(FxTest, TypeRegistrationFillsItsEntryAndRefusesIdsPastTheTable) {
    EXPECT_EQ(guest::EngFxTypeRegister(8, 0x11, 0x22, 0x33, 0x44), 1u);
    // The destroy callback is the last argument but the second word of the entry; the other three
    // follow it in the order they were passed.
    const uint32_t expected[5] = {8, 0x44, 0x11, 0x22, 0x33};
    for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(load32(type_entry(8) + 4 * i), expected[i]);
    // Id 8 is the last one accepted, so this is the word just past the table. It is saved to show
    // that the refused id 9 writes nothing there.
    const uint32_t after = load32(type_entry(8) + kTypeEntrySize);
    EXPECT_EQ(guest::EngFxTypeRegister(9, 0x11, 0x22, 0x33, 0x44), 0u);
    EXPECT_EQ(load32(type_entry(8) + kTypeEntrySize), after);
}

TEST_F(FxTest, WalksStopAtACallbackAnsweringZeroAndLetItRemoveWhatItIsGiven) {
    guest::HostRoutine rt;
    const GuestVa dict = current();
    const GuestVa a = make_state_list("a"), b = make_state_list("b"), c = make_state_list("c");
    // With the creator's references gone, removing a definition from the dictionary destroys it,
    // which the callback below relies on.
    for (GuestVa d : {a, b, c}) guest::EngFxDefRelease(rt, d);
    std::vector<GuestVa> seen;
    ScopedFake visit(stream_test::kTestRoutines, [&] {
        seen.push_back(stack_arg32(0));
        EXPECT_EQ(stack_arg32(1), 0x55u);
        // The definition no longer exists when the callback returns, so the walk must have fetched
        // the next link before calling it.
        guest::EngFxDictRemoveDef(rt, stack_arg32(0));  // destroys it
        // The first visit, to c, answers 1 and the walk goes on; the second, to b, answers 0 and
        // ends it, so a is neither visited nor removed.
        answer_eax(seen.size() < 2 ? 1 : 0);
        ret();
    });
    EXPECT_EQ(guest::EngFxDictForAllDefs(rt, dict, stream_test::kTestRoutines, 0x55), dict);
    EXPECT_EQ(seen, (std::vector<GuestVa>{c, b}));
    EXPECT_EQ(names_in(dict), (std::vector<std::string>{"a"}));

    const GuestVa extra = guest::EngFxDictCreate(rt);
    std::vector<GuestVa> dicts;
    ScopedFake each(stream_test::kTestRoutines + 0x10, [&] {
        dicts.push_back(stack_arg32(0));
        answer_eax(1);
        ret();
    });
    EXPECT_EQ(guest::EngFxForAllDicts(rt, stream_test::kTestRoutines + 0x10, 0), 1u);
    EXPECT_EQ(dicts, (std::vector<GuestVa>{extra, dict}));
    guest::EngFxDictDestroy(rt, extra);
}

TEST_F(FxTest, AMissingDefinitionIsLookedForInAFileNamedByThePathAndTheName) {
    guest::HostRoutine rt;
    opened_names().clear();
    EXPECT_EQ(guest::EngFxDefFind(rt, name("missing")), 0u);
    EXPECT_EQ(opened_names(), (std::vector<std::string>{"missing"})) << "an empty path adds nothing";
    take_error();

    opened_names().clear();
    EXPECT_NE(guest::EngFxSetSearchPath(rt, name("fx/")), 0u);
    // The name is cut to 31 characters before the path is put in front, so the file name has 3 +
    // 31 = 34 characters.
    EXPECT_EQ(guest::EngFxDefFind(rt, name(std::string(40, 'n'))), 0u);
    EXPECT_EQ(opened_names(), (std::vector<std::string>{"fx/" + std::string(31, 'n')}));
    take_error();
}

TEST_F(FxTest, ALongSearchPathGrowsTheBlockOnceAndKeepsTheOldOneWhenRefused) {
    guest::HostRoutine rt;
    std::vector<uint32_t> sizes;
    bool refuse = true;
    // The fake records the size asked for, then either answers 0 as a failed reallocation or
    // passes the call on to the routine it replaced.
    ScopedFake grow(gva::CrtRealloc, [&] {
        sizes.push_back(stack_arg32(1));
        if (refuse) {
            answer_eax(0);
            return ret();
        }
        grow.previous()();
    });
    const GuestVa block = guest::EngFxGetSearchPath();
    // With its terminator the path needs 301 bytes, more than the capacity of 256, so the block
    // has to grow.
    const std::string path(300, 'p');
    EXPECT_EQ(guest::EngFxSetSearchPath(rt, name(path)), 0u);
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(guest::EngFxGetSearchPath(), block);
    EXPECT_EQ(load32(kPart + kPartCapacity), 256u);

    refuse = false;
    const GuestVa at = name(path);
    EXPECT_EQ(guest::EngFxSetSearchPath(rt, at), at);
    // Both attempts ask for the same size, because the refused one left the capacity as it was. Of
    // the 634 bytes, 301 are for the path and the other 333 begin where the file name is kept.
    EXPECT_EQ(sizes, (std::vector<uint32_t>{634, 634}));
    const GuestVa grown = guest::EngFxGetSearchPath();
    EXPECT_EQ(get_string(grown), path);
    EXPECT_EQ(load32(kPart + kPartCapacity), 301u);
    EXPECT_EQ(load32(kPart + kPartFileName), grown + 301);
    EXPECT_NE(guest::EngFxSetSearchPath(rt, name("short/")), 0u);
    EXPECT_EQ(sizes.size(), 2u) << "a shorter path fits";
}

TEST_F(FxTest, OpenAndCloseFreeEverythingTheOpenAllocated) {
    guest::HostRoutine rt;
    EXPECT_EQ(get_string(guest::EngFxGetSearchPath()), "");
    EXPECT_EQ(dictionaries(), (std::vector<GuestVa>{current()}));
    EXPECT_EQ(owned(), 2u) << "the default dictionary and the path block";
    const GuestVa kept = guest::EngFxDictCreate(rt);
    close_module();
    EXPECT_EQ(guest::EngFxGetSearchPath(), 0u);
    EXPECT_EQ(owned(), 1u) << "a dictionary of another owner stays";
    EXPECT_EQ(dictionaries(), (std::vector<GuestVa>{kept}));
    guest::EngFxDictDestroy(rt, kept);

    // An open that runs out of memory keeps nothing and reports it.
    for (unsigned nth : {1u, 2u}) {
        // An open makes two allocations, so failing the first and then the second covers both. In
        // the second case the block already obtained has to be given back for the owned count to
        // be 0.
        fail_allocation(nth);
        open_module();
        EXPECT_EQ(owned(), 0u) << nth;
        EXPECT_EQ(guest::EngFxGetSearchPath(), 0u);
        EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
        close_module();
    }
}

TEST_F(FxTest, WithoutARegisteredModuleNothingTouchesThePart) {
    guest::HostRoutine rt;
    close_module();
    module_answer = -1;
    EXPECT_EQ(attach(), 0u);
    // The part is zeroed first so that a stray write by the calls below shows up in the loop at
    // the end.
    test_guest_clear(kPart, kPartSize);
    EXPECT_EQ(call_guest(gva::EngFxModuleOpen, {engine_test::kGlobals, 0xFFFFFFFF, kPartSize}), engine_test::kGlobals);
    EXPECT_EQ(guest::EngFxDictCreate(rt), 0u);
    // The setter still answers its argument, yet the getter reports 0, so the value was stored
    // nowhere.
    EXPECT_EQ(guest::EngFxDictSetCurrent(0x1234), 0x1234u);
    EXPECT_EQ(guest::EngFxDictGetCurrent(), 0u);
    EXPECT_EQ(guest::EngFxSetSearchPath(rt, name("p")), 0u);
    EXPECT_EQ(guest::EngFxDefFind(rt, name("x")), 0u);
    const GuestVa def = make_state_list("loose");
    EXPECT_EQ(def_refs(def), 1);
    guest::EngFxDefRelease(rt, def);
    EXPECT_EQ(call_guest(gva::EngFxModuleClose, {engine_test::kGlobals, 0xFFFFFFFF, kPartSize}), engine_test::kGlobals);
    for (uint32_t i = 0; i < kPartSize; i += 4) EXPECT_EQ(load32(kPart + i), 0u);
    EXPECT_EQ(owned(), 0u);
}
