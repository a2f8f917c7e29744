/*
 * Pins down how the engine holds a single pending error: the form it is stored in, which report
 * wins and what empties it. Reports go through a pair in scratch memory handed to EngErrorSet; the
 * tests then look with pending_error, which leaves the record alone, or take_error, which empties
 * it.
 */
#include "tests/title/engine/engine_fixture.h"

using namespace engine_test;

namespace {
class ErrorTest : public EngineTest {
protected:
    static void report(uint32_t error_class, uint32_t code) {
        store32(kScratch, error_class);
        store32(kScratch + 4, code);
        EXPECT_EQ(call_guest(gva::EngErrorSet, {kScratch}), kScratch);
    }
};

TEST_F(ErrorTest, OpenEmptiesAndTheFirstErrorStaysUntilRead) {
    EXPECT_EQ(pending_error(), kNoError);
    report(1, 0x80000013);
    report(1, 0x22);
    // The later 0x22 is dropped, not queued behind the first error.
    EXPECT_EQ(take_error(), (EngError{0, 0x80000013}));
    EXPECT_EQ(pending_error(), kNoError);
    EXPECT_EQ(take_error(), kNoError);
    EXPECT_EQ(take_error(), kNoError);

    report(2, 0x22);
    call_guest(gva::EngErrorModuleOpen, {kGlobals, kErrorPartOffset, 8});
    EXPECT_EQ(pending_error(), kNoError) << "reopening discards an unread error";
}

TEST_F(ErrorTest, StoredForms) {
    const struct {
        EngError reported, stored;
    } cases[] = {
        {{5, 0x80000013}, {0, 0x80000013}},  // engine-wide codes are stored with class 0
        {{5, 0x22}, {5, 0x22}},
        {{7, 0x80000000}, kNoError},         // reporting the empty value leaves it empty
        {{0, 0x22}, {0, 0x22}},
    };
    for (const auto& c : cases) {
        report(c.reported.error_class, c.reported.code);
        // Taking the error also empties the record, so the next row is not blocked by this one.
        EXPECT_EQ(take_error(), c.stored) << c.reported;
    }
}

TEST_F(ErrorTest, ClassZeroWithAPrivateCodeBlocksLaterReports) {
    // Class 0 alone does not mean empty; the code would have to be 0x80000000 as well.
    report(0, 0x22);
    report(1, 0x80000013);
    EXPECT_EQ(take_error(), (EngError{0, 0x22}));
}

TEST_F(ErrorTest, ErrorCodeReturnsItsFirstArgument) {
    EXPECT_EQ(call_guest(gva::EngErrorCode, {0x80000013, 52}), 0x80000013u);
    EXPECT_EQ(call_guest(gva::EngErrorCode, {24}), 24u);
    EXPECT_EQ(pending_error(), kNoError);
}
}  // namespace
