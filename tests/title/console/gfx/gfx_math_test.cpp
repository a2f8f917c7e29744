// The utility library's 4 x 4 product against a double-precision reference.
#include <random>

#include "host/core/translated.h"
#include "tests/title/console/gfx/gfx_fixture.h"
#include "title/console/gfx/gfx_names.h"

namespace {

// The product works on guest memory alone, so these tests create no device.
class GfxMatrix : public GfxTest {};

void put(GuestVa va, const float m[16]) {
    for (uint32_t i = 0; i < 16; ++i) storef32(va + 4 * i, m[i]);
}

}  // namespace

TEST_F(GfxMatrix, ProductAgreesWithADoubleReferenceWhereverOutLies) {
    // The fixed seed gives the same matrices on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-100.0f, 100.0f);
    // A matrix is 16 floats, or 64 bytes, so the three lie end to end without overlapping.
    const GuestVa a = kMatrices, b = kMatrices + 64, apart = kMatrices + 128;
    for (int round = 0; round < 50; ++round) {
        float x[16], y[16], expect[16];
        for (uint32_t i = 0; i < 16; ++i) {
            x[i] = value(rng);
            y[i] = value(rng);
        }
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c) {
                double sum = 0.0;
                // A product of two floats needs at most 48 significant bits and is exact in a
                // double; only the sums and the final conversion can round.
                for (uint32_t k = 0; k < 4; ++k) sum += double{x[4 * r + k]} * double{y[4 * k + c]};
                expect[4 * r + c] = static_cast<float>(sum);
            }
        for (const GuestVa out : {apart, a, b}) {
            // Both inputs are written again for each placement, because with out at a or b the
            // previous product has overwritten one of them.
            put(a, x);
            put(b, y);
            call_guest_stdcall(gva::GfxMatrixMultiply, {out, a, b});
            for (uint32_t i = 0; i < 16; ++i)
                ASSERT_EQ(loadf32(out + 4 * i), expect[i]) << "element " << i << ", out at " << std::hex << out;
        }
    }
}
