#pragma once
// Fixture of the axial intersection tests: output slots marked so that a test sees which were
// written, and the truncated cone record.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/title/math/call_trace.h"
#include "tests/title/math/geom_fixture.h"
#include "title/math/geometry.h"

class AxialTest : public GeomTest {
protected:
    static constexpr uint32_t kUntouched = 0x7FC0BEEFu;
    static constexpr GuestVa kShape = kRecA, kEdge = kRecB, kOut1 = kRecOut, kOut2 = kRecOut2;
    static constexpr GuestVa kEndPlaneK = 0x2311E0, kParamK = 0x2311E4, kConeFactor = 0x2311DC;

    static void mark(GuestVa va) {
        for (unsigned i = 0; i < 4; ++i) store32(va + 4 * i, kUntouched);
    }
    static void mark_outputs() {
        mark(kOut1);
        mark(kOut2);
    }
    static bool untouched(GuestVa va) {
        return bits(va) == kUntouched && bits(va + 4) == kUntouched && bits(va + 8) == kUntouched;
    }
    static Vec3f vec(GuestVa va) { return {f(va), f(va + 4), f(va + 8)}; }
    static void expect_near(GuestVa va, const Vec3f& v, const std::string& what, float tol = 2e-3f) {
        for (unsigned i = 0; i < 3; ++i) EXPECT_NEAR(f(va + 4 * i), v[i], tol) << what << " component " << i;
    }
    static void put_cone(GuestVa va, const Vec3f& p0, const Vec3f& p1, float r0, float r1) {
        put_segment(va, p0, p1);
        storef32(va + kTaperedRadiusStart, r0);
        storef32(va + kTaperedRadiusEnd, r1);
    }
    // A fake at va answering call i with answers[i] (0 beyond the list): eax = code, and the
    // points, where given, written to the slots its first and second arguments name.
    struct Answer {
        Answer(uint32_t c, std::optional<Vec3f> p = {}, std::optional<Vec3f> q = {})
            : code(c), first(p), second(q) {}
        uint32_t code;
        std::optional<Vec3f> first, second;
    };
    void fake_answers(GuestVa va, std::vector<Answer> answers) {
        fake_.reset();  // the old fake puts back what it replaced before the new one goes in
        answers_ = std::move(answers);
        answered_ = 0;
        fake_ = std::make_unique<ScopedFake>(va, [this] {
            const Answer a = answered_ < answers_.size() ? answers_[answered_] : Answer{0};
            ++answered_;
            if (a.first) put_point(load32(cpu.esp + 4), *a.first);
            if (a.second) put_point(load32(cpu.esp + 8), *a.second);
            answer_eax(a.code);
            ret();
        });
    }
    size_t answered() const { return answered_; }

    // Runs an edge member (out1, out2, edge, shape) on the edge a -> b.
    static uint32_t edge_test(GuestVa routine, const Vec3f& a, const Vec3f& b) {
        put_segment(kEdge, a, b);
        mark_outputs();
        return answer(routine, {kOut1, kOut2, kEdge, kShape});
    }

private:
    std::vector<Answer> answers_;
    size_t answered_ = 0;
    std::unique_ptr<ScopedFake> fake_;
};
