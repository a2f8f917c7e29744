/*
 * Checks the claim rules for faces and strips, where -1 in a claim field means no claim. A strip
 * with a trialId acts for that trial and marks faces through the trial fields, while one with
 * trialId -1 is accepted and owns faces through stripId. The tests go from fresh records to the
 * question of whether a face is taken, and then to claiming.
 */
#include <gtest/gtest.h>

#include "title/meshbuilder/strip_records.h"

namespace meshbuilder {
namespace {

TEST(StripRecords, NewRecordsStartUnclaimedAndEmpty) {
    const StripFace face(4, 5, 6);
    EXPECT_EQ(face.stripId, -1);
    EXPECT_EQ(face.trialStripId, -1);
    EXPECT_EQ(face.trialId, -1);

    StripFace start(0, 1, 2);
    const StripRecord strip({&start, nullptr, true}, 7, 3);
    EXPECT_TRUE(strip.faces.empty());
    EXPECT_FALSE(strip.visited);
    EXPECT_EQ(strip.degenerateCount, 0);
    EXPECT_EQ(strip.stripId, 7);
    EXPECT_EQ(strip.trialId, 3);
    EXPECT_EQ(strip.start.face, &start);
}

TEST(StripRecords, FaceTakenDependsOnWhoAsks) {
    struct Case {
        const char* what;
        int32_t askingTrial;           // -1: an accepted strip asks
        int32_t faceStrip, faceTrial;  // the face's claim fields
        bool taken;
    };
    const Case cases[] = {
        {"accepted strip, face claimed only by a trial", -1, -1, 3, false},
        {"accepted strip, free face", -1, -1, -1, false},
        {"accepted strip, owned face", -1, 2, -1, true},
        {"trial, face of its own trial", 3, -1, 3, true},
        {"trial, face of another trial", 3, -1, 4, false},
        {"trial, free face", 3, -1, -1, false},
        {"trial, owned face", 3, 2, -1, true},
    };
    for (const Case& c : cases) {
        // Strip number 9 matches no face in the table, so the answer cannot come from the strip
        // numbers being equal.
        const StripRecord strip({}, 9, c.askingTrial);
        StripFace face(0, 1, 2);
        face.stripId = c.faceStrip;
        face.trialId = c.faceTrial;
        EXPECT_EQ(StripFaceTaken(strip, face), c.taken) << c.what;
    }
}

TEST(StripRecords, TrialClaimsAreTrialFieldsAndAcceptedClaimsOwn) {
    StripFace face(0, 1, 2);
    const StripRecord trial({}, 5, 2);
    EXPECT_FALSE(StripRecordHasFace(trial, &face));
    StripRecordTakeFace(trial, face);
    EXPECT_EQ(face.trialId, 2);
    EXPECT_EQ(face.trialStripId, 5);
    EXPECT_EQ(face.stripId, -1);
    EXPECT_TRUE(StripRecordHasFace(trial, &face));
    // Both the trial and the strip number must match: this strip shares trial 2 but is number 6,
    // not 5.
    EXPECT_FALSE(StripRecordHasFace(StripRecord({}, 6, 2), &face)) << "another strip of the trial";

    const StripRecord accepted({}, 5, -1);
    EXPECT_FALSE(StripRecordHasFace(accepted, &face)) << "a trial's claim is not ownership";
    // Taking over as an accepted strip sets stripId and puts trialId back to -1, which ends the
    // trial's claim.
    StripRecordTakeFace(accepted, face);
    EXPECT_EQ(face.stripId, 5);
    EXPECT_EQ(face.trialId, -1);
    EXPECT_TRUE(StripRecordHasFace(accepted, &face));
    EXPECT_FALSE(StripRecordHasFace(accepted, nullptr));
}

}  // namespace
}  // namespace meshbuilder
