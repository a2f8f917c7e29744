// Vertex colours and the texture-scroll slots over models of the fixture, with the geometry
// lock and unlock recorded and the C run-time's real cosine and float-to-integer conversion.
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/title/state/state_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/geometry_names.h"

namespace {
using state_test::Vertex;
constexpr GuestVa kTintDivisor = 0x2313B0, kPhaseWrap = 0x231220;
// UvScrollSlot fields of slot s: word fields at +4s, pairs at +8s.
constexpr GuestVa kPhase = 0x3B9150, kBase = 0x3B9158, kOffset = 0x3B9160, kEnabled = 0x3B9170, kWave = 0x3B9178,
                  kPhaseSpeed = 0x3B9180, kOffsetSpeed = 0x3B9188, kSlotsEnd = 0x3B9198;

TEST_F(StateTest, VertexAlphaGoesToByteThreeOfEveryVertex) {
    const GuestVa m = model_of({{{1, 2, 3, 4}}, {{5, 6, 7, 8}}, {{9, 10, 11, 12}}});
    call_guest(gva::SetModelVertexAlpha, {m, 0x3C0});
    for (uint32_t i = 0; i < 3; ++i) {
        const Vertex v = vertex(geometry_of(m), i);
        EXPECT_EQ(v.rgba, (std::array<uint8_t, 4>{uint8_t(1 + 4 * i), uint8_t(2 + 4 * i), uint8_t(3 + 4 * i), 0xC0}));
    }
    const GuestVa none = model_of({});
    store32(load32(geometry_of(none) + 48), 0x11223344);
    call_guest(gva::SetModelVertexAlpha, {none, 0});
    EXPECT_EQ(load32(load32(geometry_of(none) + 48)), 0x11223344u) << "no vertices, nothing written";
}

// Channels in the order alpha, red, green, blue, each times the first material's channel over
// K (100 here): factors 2.0 (alpha), 1.0 (red: a channel equal to K), 1.01 and 0.7.
TEST_F(StateTest, TintScalesEachChannelByTheFirstMaterial) {
    guest_store<float>(kTintDivisor, 100.0f);
    const GuestVa first = material({100, 101, 70, 200}), second = material({1, 1, 1, 1});
    const GuestVa m = model_of({{{77, 253, 101, 150}}, {{0, 10, 255, 100}}}, {first, second});
    std::vector<double> products;
    std::unique_ptr<ScopedFake> convert;
    convert = std::make_unique<ScopedFake>(gva::CrtFloatToInt, [&] {
        products.push_back(st(0));
        convert->previous()();
    });
    call_guest(gva::TintModelVertexColours, {m});
    EXPECT_EQ(vertex(geometry_of(m), 0).rgba, (std::array<uint8_t, 4>{77, 255, 70, 255}))
        << "300.0 stored as 255, 255.53 and 70.7 truncated";
    EXPECT_EQ(vertex(geometry_of(m), 1).rgba, (std::array<uint8_t, 4>{0, 10, 178, 200}));
    ASSERT_EQ(products.size(), 8u);
    const float g = 101.0f / 100.0f, b = 70.0f / 100.0f;
    EXPECT_EQ(products[0], 300.0) << "alpha first";
    EXPECT_EQ(products[1], 77.0);
    EXPECT_EQ(products[2], 253.0 * g);
    EXPECT_EQ(products[3], 101.0 * b);
}

class UvScrollTest : public StateTest {
protected:
    void SetUp() override {
        StateTest::SetUp();
        log.fake(gva::EngGeometryLock, [this](const CallLog::Call& c) -> uint32_t {
            EXPECT_EQ(c.arg[1], 16u) << "the texture-coordinate lock";
            locked_at.push_back(vertex(c.arg[0], 0));
            return c.arg[0];
        });
        log.fake(gva::EngGeometryUnlock, [](const CallLog::Call& c) { return c.arg[0]; });
        m = model_of({{{}, 0.25f, 0.5f}, {{}, 0.75f, 0.125f}, {{}, -0.5f, 2.0f}});
    }
    void start(uint32_t mode, uint32_t slot, GuestVa model = 0) {
        call_guest(gva::StartUvScroll, {model ? model : m, mode, slot});
    }
    void update(uint32_t slot) { call_guest(gva::UpdateUvScroll, {m, slot}); }
    static std::vector<uint32_t> slot_words() {
        std::vector<uint32_t> w;
        for (GuestVa va = kPhase; va < kSlotsEnd + 16; va += 4) w.push_back(load32(va));
        return w;
    }

    GuestVa m = 0;
    std::vector<Vertex> locked_at;
};

// Modes 0, 2 and 1 zero the phase, its speed, the wave and the offsets, set the offset speeds
// and enable the slot, over a base copy of the model's coordinates.
TEST_F(UvScrollTest, StartingASlotCopiesTheCoordinatesAndSetsTheModesSpeeds) {
    struct Case {
        uint32_t mode, slot, speed_u, speed_v;
    };
    for (const Case& c : {Case{0, 0, 0x3A83126F, 0}, Case{2, 0, 0, 0xBBA3D70A}, Case{1, 1, 0, 0xBBC49BA6}}) {
        SCOPED_TRACE(c.mode);
        for (GuestVa va = kPhase; va < kSlotsEnd; va += 4) store32(va, 0x3F000000);  // 0.5 everywhere
        store32(kBase + 0, 0);
        store32(kBase + 4, 0);
        start(c.mode, c.slot);
        EXPECT_EQ(sizes_asked().back(), 24u) << "8 bytes a vertex";
        const GuestVa base = load32(kBase + 4 * c.slot);
        ASSERT_TRUE(is_live(base));
        const std::vector<float> copy = {f(base), f(base + 4), f(base + 8), f(base + 12), f(base + 16), f(base + 20)};
        EXPECT_EQ(copy, (std::vector<float>{0.25f, 0.5f, 0.75f, 0.125f, -0.5f, 2.0f}));
        const uint32_t s = c.slot;
        EXPECT_EQ(load32(kPhase + 4 * s), 0u);
        EXPECT_EQ(load32(kPhaseSpeed + 4 * s), 0u);
        EXPECT_EQ(load32(kWave + 4 * s), 0u);
        EXPECT_EQ(load32(kOffset + 8 * s), 0u);
        EXPECT_EQ(load32(kOffset + 8 * s + 4), 0u);
        EXPECT_EQ(load32(kOffsetSpeed + 8 * s), c.speed_u);
        EXPECT_EQ(load32(kOffsetSpeed + 8 * s + 4), c.speed_v);
        EXPECT_EQ(load32(kEnabled + 4 * s), 1u);
        EXPECT_EQ(load32(kPhase + 4 * (1 - s)), 0x3F000000u) << "the other slot untouched";
    }
}

TEST_F(UvScrollTest, OtherModesOnlyTakeTheCopyAndEnable) {
    for (GuestVa va = kPhase; va < kSlotsEnd; va += 4) store32(va, 0x3F000000);
    store32(kBase, 0);
    start(5, 0);
    EXPECT_NE(load32(kBase), 0u);
    EXPECT_EQ(load32(kEnabled), 1u);
    EXPECT_EQ(load32(kOffsetSpeed), 0x3F000000u);
    EXPECT_EQ(load32(kPhase), 0x3F000000u);
}

TEST_F(UvScrollTest, ARunningSlotIsNotRestarted) {
    start(0, 0);
    const std::vector<uint32_t> before = slot_words();
    start(2, 0, model_of({{}}));
    EXPECT_EQ(slot_words(), before);
    EXPECT_EQ(sizes_asked().size(), 1u);
}

// A slot number past the two slots names words of the neighbouring arrays (slot 2's base word is
// slot 0's offset, slot -1's is slot 1's phase): such a start takes no copy and writes nothing.
TEST_F(UvScrollTest, ASlotOtherThanZeroAndOneIsNotStarted) {
    for (const uint32_t slot : {2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(slot);
        for (GuestVa va = kPhase - 16; va < kSlotsEnd + 16; va += 4) store32(va, 0);
        start(0, slot);
        for (GuestVa va = kPhase - 16; va < kSlotsEnd + 16; va += 4) EXPECT_EQ(load32(va), 0u) << std::hex << va;
        EXPECT_TRUE(sizes_asked().empty());
    }
}

// The title wrote the copy through address 0; the slot stays free and disabled, and updating
// it does nothing.
TEST_F(UvScrollTest, ARefusedCopyLeavesTheSlotFreeAndDisabled) {
    store32(kEnabled, 1);  // as a released slot is
    refuse_allocation(1);
    start(0, 0);
    EXPECT_EQ(load32(kBase), 0u);
    EXPECT_EQ(load32(kEnabled), 0u);
    update(0);
    EXPECT_TRUE(locked_at.empty());
    start(0, 0);
    EXPECT_NE(load32(kBase), 0u) << "a later start takes the slot";
    EXPECT_EQ(load32(kEnabled), 1u);
}

// With phase speed 0 the wave is cos(0) = 1.0: u = base u + offset u, v = base v + offset v +
// 1.0, written under the texture-coordinate lock.
TEST_F(UvScrollTest, UpdatesSlideTheCoordinatesFromTheBaseCopy) {
    start(0, 0);
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        update(0);
    }
    EXPECT_EQ(f(kOffset), 0.001f + 0.001f);
    EXPECT_EQ(f(kOffset + 4), 0.0f);
    EXPECT_EQ(f(kWave), 1.0f);
    ASSERT_EQ(locked_at.size(), 2u);
    EXPECT_EQ(locked_at[0].u, 0.25f) << "nothing written before the lock";
    const float du = 0.001f + 0.001f;
    const std::vector<std::array<float, 2>> base = {{0.25f, 0.5f}, {0.75f, 0.125f}, {-0.5f, 2.0f}};
    for (uint32_t i = 0; i < 3; ++i) {
        const Vertex v = vertex(geometry_of(m), i);
        EXPECT_EQ(v.u, base[i][0] + du);
        EXPECT_EQ(v.v, (base[i][1] + 0.0f) + 1.0f);
    }
    EXPECT_EQ(log.count(gva::EngGeometryUnlock), 2u);

    // Slot 1 scrolls v down by 0.006 an update.
    start(1, 1);
    call_guest(gva::UpdateUvScroll, {m, 1});
    EXPECT_EQ(f(kOffset + 8 + 4), 1.0f + f32_from_bits(0xBBC49BA6)) << "below zero: wrapped by W";
    EXPECT_EQ(f(load32(kBase + 4) + 4), 1.5f) << "its copy taken from the coordinates slot 0 left";
    EXPECT_EQ(vertex(geometry_of(m), 0).v, (1.5f + f(kOffset + 12)) + 1.0f);
}

// Each offset wraps once: reaching W (1.0 here) takes W off, going below Z (0.0) adds W; an
// offset exactly at Z stays.
TEST_F(UvScrollTest, OffsetsWrapOnceIntoTheirRange) {
    struct Case {
        float offset, speed, after;
    };
    const Case cases[] = {
        {0.75f, 0.25f, 0.0f},   {0.125f, -0.25f, 0.875f}, {0.25f, -0.25f, 0.0f},
        {0.5f, 0.25f, 0.75f},   {0.875f, 1.5f, 1.375f},  {-0.5f, -0.75f, -0.25f},
    };
    start(0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        for (uint32_t k = 0; k < 2; ++k) {
            guest_store<float>(kOffset + 4 * k, c.offset);
            guest_store<float>(kOffsetSpeed + 4 * k, c.speed);
        }
        update(0);
        EXPECT_EQ(f(kOffset), c.after);
        EXPECT_EQ(f(kOffset + 4), c.after);
    }
}

TEST_F(UvScrollTest, ThePhaseWrapsOnceAndTheWaveIsItsCosine) {
    start(0, 0);
    guest_store<float>(kPhase, 6.0f);
    guest_store<float>(kPhaseSpeed, 0.5f);
    update(0);
    const float phase = (6.0f + 0.5f) - f(kPhaseWrap);
    EXPECT_EQ(f(kPhase), phase);
    uint64_t bits;
    const double wide = phase;
    std::memcpy(&bits, &wide, 8);
    const float wave = static_cast<float>(call_guest_f(gva::CrtCos, {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)}));
    EXPECT_EQ(f(kWave), wave);
    EXPECT_EQ(vertex(geometry_of(m), 1).v, (0.125f + 0.0f) + wave);

    guest_store<float>(kPhase, 1.0f);
    update(0);
    EXPECT_EQ(f(kPhase), 1.5f) << "not above P";
}

// Slots other than 0 and 1, and slots without a base copy (released ones stay enabled), are
// left alone.
TEST_F(UvScrollTest, ReleaseFreesTheCopiesAndLeavesTheSlotsEnabled) {
    start(0, 0);
    start(1, 1);
    const GuestVa base0 = load32(kBase), base1 = load32(kBase + 4);
    const std::vector<uint32_t> before = slot_words();
    call_guest(gva::UpdateUvScroll, {m, 2});
    call_guest(gva::UpdateUvScroll, {m, 0xFFFFFFFF});
    EXPECT_EQ(slot_words(), before);
    EXPECT_TRUE(locked_at.empty());

    call_guest(gva::ReleaseUvScrolls, {});
    EXPECT_FALSE(is_live(base0));
    EXPECT_FALSE(is_live(base1));
    EXPECT_EQ(load32(kBase), 0u);
    EXPECT_EQ(load32(kBase + 4), 0u);
    EXPECT_EQ(load32(kEnabled), 1u);
    EXPECT_EQ(load32(kEnabled + 4), 1u);
    const Vertex v = vertex(geometry_of(m), 0);
    update(0);
    update(1);
    EXPECT_TRUE(locked_at.empty());
    EXPECT_EQ(vertex(geometry_of(m), 0).u, v.u);

    call_guest(gva::ReleaseUvScrolls, {});
    EXPECT_EQ(log.count(gva::TitleFree), 2u) << "nothing left to free";
    EXPECT_EQ(live_blocks(), 0u);
}
}  // namespace
