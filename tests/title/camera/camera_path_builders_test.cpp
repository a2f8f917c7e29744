// The builders that fill a camera record from poses and from points their callers pass: their
// setter calls in order, the coordinates as their patterns, what they leave alone, and the
// stepped path's count and frames.
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "tests/title/camera/camera_fixture.h"

namespace {
using namespace camera_test;
using namespace camera_record;

using Words3 = std::array<uint32_t, 3>;
using Pose = std::array<uint32_t, 9>;  // position, look-at point, up vector

// The words of several arrays, one after the other.
template <size_t... N>
std::array<uint32_t, (N + ...)> cat(const std::array<uint32_t, N>&... parts) {
    std::array<uint32_t, (N + ...)> out{};
    size_t k = 0;
    ((std::copy(parts.begin(), parts.end(), out.begin() + k), k += N), ...);
    return out;
}
template <size_t N>
void call_words(GuestVa va, const std::array<uint32_t, N>& w) {
    [&]<size_t... I>(std::index_sequence<I...>) { call_guest_v(va, {w[I]...}); }(std::make_index_sequence<N>{});
}
std::array<uint32_t, 1> word(uint32_t w) { return {w}; }
Pose pose(const Words3& position, const Words3& look, const Words3& up) { return cat(position, look, up); }

SetterCall count_call(uint32_t i, uint32_t n) { return {gva::SetCameraRecordPointCount, {i, n}}; }
SetterCall frames_call(uint32_t i, uint32_t f) { return {gva::SetCameraRecordStepFrames, {i, f}}; }
SetterCall kind_call(uint32_t i, uint32_t k) { return {gva::SetCameraRecordKind, {i, k}}; }
SetterCall point_call(uint32_t i, uint32_t list, uint32_t j, const Words3& p) {
    return {gva::SetCameraRecordPoint, {i, list, j, p[0], p[1], p[2]}};
}
// The calls that fill a four-point path: count, frames, kind, then list 1 and list 2.
std::vector<SetterCall> four_point_calls(uint32_t i, uint32_t frames, uint32_t kind, const std::array<Words3, 4>& list1,
                                         const std::array<Words3, 4>& list2) {
    std::vector<SetterCall> v = {count_call(i, 4), frames_call(i, frames), kind_call(i, kind)};
    for (uint32_t j = 0; j < 4; ++j) v.push_back(point_call(i, 1, j, list1[j]));
    for (uint32_t j = 0; j < 4; ++j) v.push_back(point_call(i, 2, j, list2[j]));
    return v;
}

// Coordinates that a float copy would change: a signalling NaN, -0, a denormal.
const Words3 kP = {0x7FA00001, 0x80000000, 0x00000001}, kQ = {bits(1), bits(2), bits(3)},
             kR = {bits(-400), bits(250), bits(1080)}, kS = {bits(10), bits(0.5f), 0xFFC00000},
             kT = {bits(7), bits(8), bits(9)}, kU = {bits(-1), bits(-2), bits(-3)};
const Words3 kUp = {0, bits(1), 0}, kOtherUp = {bits(0.6f), 0x7F800000, bits(-0.8f)};

class CameraPathBuildersTest : public CameraRecordsTest {
protected:
    // Record 3 mid-path with words of its own everywhere, so what a builder keeps shows.
    void playing_record() {
        scribble_record(3, 17);
        store32(record(3) + kOwnIndex, 3);
        store32(record(3) + kPlayState, 2);
        store32(record(3) + kSegment, 0);
        store32(record(3) + kSegmentFrame, 5);
        store32(record(3) + kPointCount, 9);
    }
    // The record's words a four-point builder may write: kind, matrix, count, frames, points 0-3.
    static bool four_point_word(uint32_t field) {
        return field == kKind || (field >= kBasis && field < kBasis + kBasisBytes) || field == kPointCount ||
               field == kStepFrames || (field >= kList1 && field < kList1 + 4 * kPointBytes) ||
               (field >= kList2 && field < kList2 + 4 * kPointBytes);
    }
    void expect_kept(const std::vector<uint32_t>& before) {
        const std::vector<uint32_t> after = record_words(3);
        for (uint32_t w = 0; w < after.size(); ++w) {
            if (!four_point_word(4 * w)) {
                EXPECT_EQ(after[w], before[w]) << std::hex << 4 * w;
            }
        }
    }
};

TEST_F(CameraPathBuildersTest, PoseToPose) {
    playing_record();
    const std::vector<uint32_t> before = record_words(3);
    record_setter_calls();
    call_words(gva::SetCameraRecordPath4, cat(pose(kP, kQ, kUp), pose(kR, kS, kOtherUp), word(3), word(25)));
    EXPECT_EQ(setter_calls, four_point_calls(3, 25, 2, {kP, kP, kR, kR}, {kQ, kQ, kS, kS}));
    // The setters stored them: the patterns survive, the kind-2 matrix is in place.
    EXPECT_EQ(load_words(point1(3, 0)), (Vec3w{kP[0], kP[1], kP[2]}));
    EXPECT_EQ(load_words(point2(3, 3)), (Vec3w{kS[0], kS[1], kS[2]}));
    EXPECT_EQ(load32(record(3) + kBasis + 20), load32(basis_of(2) + 20));
    // The segment, frame counter, play state, follow mode, values and points 4 on are kept.
    expect_kept(before);
}

TEST_F(CameraPathBuildersTest, PoseThroughASecondPose) {
    playing_record();
    const std::vector<uint32_t> before = record_words(3);
    record_setter_calls();
    call_words(gva::SetCameraRecordPath4Via,
               cat(pose(kP, kQ, kUp), pose(kR, kS, kUp), pose(kT, kU, kOtherUp), word(3), word(1)));
    EXPECT_EQ(setter_calls, four_point_calls(3, 1, 2, {kP, kP, kR, kT}, {kQ, kQ, kS, kU}));
    expect_kept(before);
}

TEST_F(CameraPathBuildersTest, UpVectorsDoNotReachTheRecord) {
    call_words(gva::SetCameraRecordPath4, cat(pose(kR, kS, kUp), pose(kT, kU, kUp), word(6), word(200)));
    call_words(gva::SetCameraRecordPath4Via, cat(pose(kR, kS, kUp), pose(kT, kU, kUp), pose(kP, kQ, kUp), word(7), word(9)));
    const std::vector<uint32_t> path4 = record_words(6), via = record_words(7);
    call_words(gva::SetCameraRecordPath4, cat(pose(kR, kS, kOtherUp), pose(kT, kU, kP), word(6), word(200)));
    call_words(gva::SetCameraRecordPath4Via,
               cat(pose(kR, kS, kOtherUp), pose(kT, kU, kQ), pose(kP, kQ, kOtherUp), word(7), word(9)));
    EXPECT_EQ(record_words(6), path4);
    EXPECT_EQ(record_words(7), via);
}

TEST_F(CameraPathBuildersTest, StillAndMovePaths) {
    // The still path, reached through the table at its address.
    playing_record();
    const std::vector<uint32_t> before = record_words(3);
    record_setter_calls();
    call_words(gva::SetCameraRecordStillPath, cat(word(3), kP, kQ, word(90)));
    EXPECT_EQ(setter_calls, four_point_calls(3, 90, 1, {kP, kP, kP, kP}, {kQ, kQ, kQ, kQ}));
    expect_kept(before);
    const std::vector<uint32_t> still = record_words(3);

    setter_calls.clear();
    playing_record();
    call_words(gva::SetCameraRecordMovePath, cat(word(3), kR, kS, kT, kU, word(45)));
    EXPECT_EQ(setter_calls, four_point_calls(3, 45, 1, {kR, kR, kT, kT}, {kS, kS, kU, kU}));
    expect_kept(before);

    // Equal start and end pairs fill the record as the still path does.
    playing_record();
    call_words(gva::SetCameraRecordMovePath, cat(word(3), kP, kQ, kP, kQ, word(90)));
    EXPECT_EQ(record_words(3), still);
}

TEST_F(CameraPathBuildersTest, SteppedPathCountAndFrames) {
    const struct {
        uint32_t count, total, stored, frames;
    } cases[] = {
        {2, 160, 4, 160}, {3, 160, 4, 160}, {0xFFFFFFFF, 50, 4, 50}, {5, 160, 5, 80}, {7, 10, 7, 2}, {4, 200, 4, 200},
        // A total below count - 3 would give no frames per segment, and a count above 30 points
        // past the lists: 1 frame and 30 points.
        {7, 3, 7, 1}, {4, 0, 4, 1}, {40, 270, 30, 10}, {30, 54, 30, 2},
    };
    record_setter_calls();
    for (const auto& c : cases) {
        playing_record();
        store32(kPool + kPoolBytes, 0x12345678);
        setter_calls.clear();
        call_words(gva::SetCameraRecordSteppedPath,
                   cat(word(3), Words3{bits(100), bits(0), bits(-50)}, Words3{bits(-300), bits(80), bits(25)},
                       word(c.count), word(c.total)));
        ASSERT_GE(setter_calls.size(), 3u);
        EXPECT_EQ(setter_calls[0], count_call(3, c.stored)) << c.count;
        EXPECT_EQ(setter_calls[1], frames_call(3, c.frames)) << c.count << " " << c.total;
        EXPECT_EQ(setter_calls[2], kind_call(3, 1));
        // Point by point: the camera E = A + D in list 1, then A in list 2.
        std::vector<SetterCall> points(setter_calls.begin() + 3, setter_calls.end());
        ASSERT_EQ(points.size(), 2 * c.stored) << c.count;
        for (uint32_t j = 0; j < c.stored; ++j) {
            EXPECT_EQ(points[2 * j], point_call(3, 1, j, {bits(-200), bits(80), bits(-25)})) << j;
            EXPECT_EQ(points[2 * j + 1], point_call(3, 2, j, {bits(100), bits(0), bits(-50)})) << j;
        }
        EXPECT_EQ(load32(kPool + kPoolBytes), 0x12345678u);
    }
}

TEST_F(CameraPathBuildersTest, SteppedPathCameraIsTheRoundedSum) {
    // A + D rounded once to single under either precision control; a zero offset puts the camera
    // on the look-at point itself.
    const float a[3] = {1.0f, 1e8f, -3.3f}, d[3] = {1e-8f, 3.0f, 0.1f};
    for (uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        playing_record();
        const std::vector<uint32_t> before = record_words(3);
        call_words(gva::SetCameraRecordSteppedPath, cat(word(3), Words3{bits(a[0]), bits(a[1]), bits(a[2])},
                                                        Words3{bits(d[0]), bits(d[1]), bits(d[2])}, word(6), word(30)));
        for (uint32_t j = 0; j < 6; ++j) {
            EXPECT_EQ(load_vec(point1(3, j)), (Vec3f{a[0] + d[0], a[1] + d[1], a[2] + d[2]})) << j;
            EXPECT_EQ(load_vec(point2(3, j)), (Vec3f{a[0], a[1], a[2]})) << j;
        }
        // Points past the count keep their values.
        const std::vector<uint32_t> after = record_words(3);
        for (uint32_t j = 6; j < kListPoints; ++j)
            EXPECT_EQ(after[(kList1 + kPointBytes * j) / 4], before[(kList1 + kPointBytes * j) / 4]) << j;
    }
    call_words(gva::SetCameraRecordSteppedPath,
               cat(word(3), Words3{bits(5), 0x80000000, bits(7)}, Words3{0, 0, 0}, word(4), word(8)));
    for (uint32_t j = 0; j < 4; ++j) EXPECT_EQ(load_words(point1(3, j)), (Vec3w{bits(5), 0, bits(7)}));
}
}  // namespace
