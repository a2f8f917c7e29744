// The set-up table's accessors over ids inside and outside 1..44, the table poisoned around.
#include <cmath>
#include <cstdint>
#include <vector>

#include "host/core/x87.h"
#include "tests/title/screens/scene_fixture.h"
#include "title/screens/scene_names.h"

GUEST_EXTERN(SetupGetWord3C, 0x14FA2A)
GUEST_EXTERN(SetupGetWord40, 0x14FA8C)
GUEST_EXTERN(SetupGetScaled44, 0x14FABD)
GUEST_EXTERN(SetupGetColour0C, 0x14FB50)
GUEST_EXTERN(SetupGetColour1C, 0x14FB81)
GUEST_EXTERN(SetupGetColour2C, 0x14FBB2)
GUEST_EXTERN(SetupGetHalf58, 0x154D56)
GUEST_EXTERN(SetupGetHalf5A, 0x154D7E)

using namespace scene;

namespace {
constexpr uint32_t kPoison = 0xBADBAD00u;

class SetupTable : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // Poison from before the record of id 0's place to past the end of id 44's.
        for (GuestVa va = setup_anchor(0) - 0x18; va < setup_anchor(46); va += 4) store32(va, kPoison | (va & 0xFF));
        for (const uint32_t id : {1u, 44u}) {
            SetupRecord r;
            for (const int32_t off : {0x3C, 0x40, 0x50, 0x54}) r.words[off] = id * 0x1000 + static_cast<uint32_t>(off);
            r.words[0x44] = f32_bits(id == 1 ? 0.25f : -0.5f);
            r.halves[0x58] = id == 1 ? 0xFFFF : 7;
            r.halves[0x5A] = id == 1 ? 12 : 0x8001;
            put_setup(id, r);
        }
        set_k(kScaleOne, 1.0f);
        set_k(kScaleFactor, 3.0f);
    }
    static void set_k(GuestVa va, float v) { store32(va, f32_bits(v)); }
};

// Every accessor over ids 0, 1, 44, 45, -1: words and addresses 0 for invalid ids, the text ids
// 690, zero-extended.
TEST_F(SetupTable, AccessorsOverValidAndInvalidIds) {
    struct Accessor {
        GuestVa va;
        int32_t offset;  // of the word read, or of the address returned
        enum { kWord, kAddress, kHalf } kind;
    };
    const Accessor accessors[] = {
        {gva::SetupGetWord3C, 0x3C, Accessor::kWord},     {gva::SetupGetWord50, 0x50, Accessor::kWord},
        {gva::SetupGetWord40, 0x40, Accessor::kWord},     {gva::SetupGetWord54, 0x54, Accessor::kWord},
        {gva::SetupGetEntry, 0, Accessor::kAddress},      {gva::SetupGetColour0C, 0x0C, Accessor::kAddress},
        {gva::SetupGetColour1C, 0x1C, Accessor::kAddress}, {gva::SetupGetColour2C, 0x2C, Accessor::kAddress},
        {gva::SetupGetHalf58, 0x58, Accessor::kHalf},     {gva::SetupGetHalf5A, 0x5A, Accessor::kHalf},
    };
    for (const uint32_t id : {0u, 1u, 44u, 45u, 0xFFFFFFFFu}) {
        const bool valid = id == 1 || id == 44;
        EXPECT_EQ(call_guest(gva::IsValidSetupId, {id}), valid ? 1u : 0u) << id;
        for (const Accessor& a : accessors) {
            uint32_t want = 0;
            if (a.kind == Accessor::kHalf) want = valid ? load16(setup_anchor(id) + a.offset) : 690;
            else if (a.kind == Accessor::kWord) want = valid ? id * 0x1000 + a.offset : 0;
            else want = valid ? setup_anchor(id) + a.offset : 0;
            EXPECT_EQ(call_guest(a.va, {id}), want) << std::hex << a.va << " id " << std::dec << id;
        }
    }
    EXPECT_EQ(setup_anchor(1) - 0x18, 0x2BB05Cu);
    EXPECT_EQ(call_guest(gva::SetupGetHalf58, {1}), 0xFFFFu) << "zero-extended";
    EXPECT_EQ(call_guest(gva::SetupGetHalf5A, {44}), 0x8001u);
}

// (K1 - f) x K2 in st(0), each step rounded under single control; (K1 - 0.0) x K2 for an
// invalid id.
TEST_F(SetupTable, ScaledValueUnderBothControls) {
    set_k(kScaleOne, 1.1f);
    set_k(kScaleFactor, 0.3f);
    for (const uint16_t control : {kPcSingle, kPcDouble}) {
        cpu.x87_control = control;
        const auto r = [control](double x) { return control == kPcSingle ? round_to_single(x) : x; };
        for (const uint32_t id : {1u, 44u, 0u, 45u}) {
            const double f = id == 1 ? 0.25 : id == 44 ? -0.5 : 0.0;
            const double want = r(r(double(1.1f) - f) * double(0.3f));
            EXPECT_EQ(call_guest_f(gva::SetupGetScaled44, {id}), want) << id << " control " << control;
        }
    }
}
}  // namespace
