// The steps headers name their callees' addresses by hand, for the in-place calls they push and
// the held tests of the table. A wrong one goes unseen by the routines' own tests while the table
// holds everything (a held list whose rows are intact is taken as held whole), so each constant
// must be the address the routine is registered at.
#include <gtest/gtest.h>

#include "host/core/dispatch.h"
#include "title/effects/effect_math_steps.h"
#include "title/math/cross_steps.h"
#include "title/math/leaf_steps.h"
#include "title/math/plane_steps.h"
#include "title/math/sin_fast_steps.h"

namespace {
struct NamedCallee {
    const char* name;
    GuestVa va;
    GuestFn fn;
};

TEST(StepsCalleeAddresses, EachConstantIsItsRoutinesRegisteredAddress) {
    const NamedCallee kCallees[] = {
        {"planesteps::kPlaneProjectPoint", guest::planesteps::kPlaneProjectPoint, guest::PlaneProjectPoint},
        {"planesteps::kVec3Sub", guest::planesteps::kVec3Sub, guest::Vec3Sub},
        {"planesteps::kVec3Dot", guest::planesteps::kVec3Dot, guest::Vec3Dot},
        {"planesteps::kVec3Scale", guest::planesteps::kVec3Scale, guest::Vec3Scale},
        {"planesteps::kVec3Add", guest::planesteps::kVec3Add, guest::Vec3Add},
        {"planesteps::kAbsF", guest::planesteps::kAbsF, guest::AbsF},
        {"leafsteps::kVec3Dot", guest::leafsteps::kVec3Dot, guest::Vec3Dot},
        {"leafsteps::kSqrtFast", guest::leafsteps::kSqrtFast, guest::SqrtFast},
        {"crosssteps::kVec3Copy", guest::crosssteps::kVec3Copy, guest::Vec3Copy},
        {"crosssteps::kVec3Normalize", guest::crosssteps::kVec3Normalize, guest::Vec3Normalize},
        {"sincossteps::kCosFast", guest::sincossteps::kCosFast, guest::CosFast},
        {"sincossteps::kSinFast", guest::sincossteps::kSinFast, guest::SinFast},
        {"effectmathsteps::kIsVec3YBelowZero", guest::effectmathsteps::kIsVec3YBelowZero, guest::IsVec3YBelowZero},
    };
    for (const NamedCallee& c : kCallees) EXPECT_EQ(dispatch_lookup_rows(c.va), c.fn) << c.name;
}
}  // namespace
