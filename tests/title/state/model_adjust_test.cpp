// Model mesh rebuilds, format flags and material colours over models of the fixture; the
// geometry lock and unlock are recorded, the mesh builder's installer is the engine's own.
#include <memory>
#include <string>
#include <vector>

#include "tests/title/state/state_fixture.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/world/geometry_names.h"

namespace {
constexpr GuestVa kBuilder = 0x333A94, kBuilderData = 0x333A98, kStripBuilder = 0x162AC0;
// The two limits differ in width: the lowest factor is stored as a double, the highest alpha as a
// float.
constexpr GuestVa kLowestFactor = 0x231278, kHighestAlpha = 0x2313B0;
constexpr uint32_t kFormat = 8;

class ModelAdjustTest : public StateTest {
protected:
    // The materials' colour words.
    static std::vector<uint32_t> colours(const std::vector<GuestVa>& materials) {
        // The word at +4 holds the four channels with red in the low byte and alpha in the high
        // one, so {10, 20, 30, 40} reads as 0x281E140A.
        std::vector<uint32_t> c;
        for (const GuestVa m : materials) c.push_back(load32(m + 4));
        return c;
    }
    std::vector<GuestVa> three_materials() {
        // The alphas 40, 200 and 255 are the inputs behind the expected values in AlphaScaling;
        // change them together.
        return {material({10, 20, 30, 40}), material({50, 60, 70, 200}), material({1, 2, 3, 255})};
    }
};

// Lock, bit 0 cleared, unlock (the engine's builder), lock, bit 0 set, the strip builder
// installed with data 0, unlock; the builder stays for later rebuilds.
TEST_F(ModelAdjustTest, TheMeshesAreBuiltTwiceTheSecondTimeByTheStripBuilder) {
    // One format starts with bit 0 clear and one with it set, so both the clearing and the setting
    // are seen to change something.
    for (const uint32_t format : {0x0100000Cu, 0x0000008Du}) {
        SCOPED_TRACE(format);
        const GuestVa m = model_of({{}, {}, {}}), g = geometry_of(m);
        store32(g + kFormat, format);
        store32(kBuilder, 0x18787A);
        // Not 0, so that installing the strip builder with data 0 is visible afterwards.
        store32(kBuilderData, 0x77);
        std::vector<std::string> trace;
        // Notes the format word at the moment of each call, which is what proves the order of the
        // flag writes against the locks and the installation.
        const auto at = [&](const std::string& what) {
            trace.push_back(what + " " + std::to_string(load32(g + kFormat)));
        };
        log.fake(gva::EngGeometryLock, [&](const CallLog::Call& c) -> uint32_t {
            EXPECT_EQ(c.arg[0], g);
            at("lock " + std::to_string(c.arg[1]));
            return g;
        });
        log.fake(gva::EngGeometryUnlock, [&](const CallLog::Call& c) -> uint32_t {
            EXPECT_EQ(c.arg[0], g);
            at("unlock");
            return g;
        });
        // Declared before it is filled because the fake's body reaches its own object to call the
        // installer it replaced. Without that call the builder words would stay as preset and the
        // checks after the trace would fail.
        std::unique_ptr<ScopedFake> installer;
        installer = std::make_unique<ScopedFake>(gva::EngMeshBuilderSet, [&] {
            at("builder " + std::to_string(stack_arg32(0)) + " " + std::to_string(stack_arg32(1)));
            installer->previous()();
        });
        EXPECT_EQ(call_guest(gva::ModelRebuildMeshes, {m}), m);
        const std::string off = std::to_string(format & ~1u), on = std::to_string(format | 1u);
        // For 0x8D the format reads 141 at the first lock, 140 at the unlock and the second lock,
        // then 141 at the installation and the last unlock. Bit 0 is thus already set when the
        // strip builder goes in.
        EXPECT_EQ(trace, (std::vector<std::string>{"lock 1 " + std::to_string(format), "unlock " + off, "lock 1 " + off,
                                                   "builder " + std::to_string(kStripBuilder) + " 0 " + on,
                                                   "unlock " + on}));
        EXPECT_EQ(load32(kBuilder), kStripBuilder) << "still installed afterwards";
        EXPECT_EQ(load32(kBuilderData), 0u);
    }
}

TEST_F(ModelAdjustTest, FormatFlagsChangeWithoutALock) {
    const GuestVa m = model_of({{}}), g = geometry_of(m);
    store32(g + kFormat, 0x0100000C);
    call_guest(gva::ModelSetGeometryFlags, {m, 0x81});
    EXPECT_EQ(load32(g + kFormat), 0x0100008Du);
    call_guest(gva::ModelClearGeometryFlags, {m, 0x0100000D});
    // 0x0100008D without the bits of 0x0100000D leaves 0x80, the one added bit that was not
    // cleared.
    EXPECT_EQ(load32(g + kFormat), 0x80u);
    EXPECT_TRUE(log.calls_of(gva::EngGeometryLock).empty());
}

TEST_F(ModelAdjustTest, ColourAndAlphaGoToEveryMaterial) {
    const std::vector<GuestVa> materials = three_materials();
    const GuestVa m = model_of({{}}, materials);
    const GuestVa colour = floats({0});
    // The colour is passed by address, so floats only supplies a guest word that is overwritten
    // here.
    store32(colour, 0x80402010);
    call_guest(gva::ModelSetMaterialColour, {m, colour});
    EXPECT_EQ(colours(materials), (std::vector<uint32_t>(3, 0x80402010)));

    call_guest(gva::ModelSetMaterialAlpha, {m, 0x1FF});
    EXPECT_EQ(colours(materials), (std::vector<uint32_t>(3, 0xFF402010))) << "the low byte, the channels kept";

    // A geometry without materials changes nothing.
    const GuestVa bare = model_of({{}});
    // The stray entry points at a real material, so a routine that ignored the count of zero would
    // alter materials[0]; an alpha of 7, for one, would turn its word into 0x07402010.
    store32(load32(geometry_of(bare) + 32), materials[0]);  // an entry the count does not cover
    call_guest(gva::ModelSetMaterialColour, {bare, colour});
    call_guest(gva::ModelSetMaterialAlpha, {bare, 7});
    guest_store<float>(kHighestAlpha, 255.0f);
    call_guest(gva::ModelScaleMaterialAlpha, {bare, fw(2.0f)});
    EXPECT_EQ(load32(materials[0] + 4), 0xFF402010u);
}

// Below the lowest factor nothing changes; a product above the highest gives 255; else the
// product truncated.
TEST_F(ModelAdjustTest, AlphaScaling) {
    guest_store<double>(kLowestFactor, 0.5);
    guest_store<float>(kHighestAlpha, 255.0f);
    struct Case {
        float factor;
        std::vector<uint8_t> alphas;  // of 40, 200, 255
    };
    // The limit itself still scales: 0.49 changes nothing, while 0.5 turns 255 into 127.5, stored
    // as 127. At 1.5 the 200 becomes 300 and is held at 255; at 0.75 the 255 gives 191.25, stored
    // as 191.
    const Case cases[] = {
        {0.49f, {40, 200, 255}}, {1.0f, {40, 200, 255}}, {1.5f, {60, 255, 255}},
        {0.75f, {30, 150, 191}}, {0.5f, {20, 100, 127}}, {1.25f, {50, 250, 255}},
    };
    // The bytes must come out the same under double and single x87 precision.
    for (const uint16_t pc : {kPcDouble, kPcSingle}) {
        cpu.x87_control = pc;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.factor);
            // Scaling writes the alpha in place, so each case needs fresh materials or the factors
            // would compound.
            const std::vector<GuestVa> materials = three_materials();
            call_guest(gva::ModelScaleMaterialAlpha, {model_of({{}}, materials), fw(c.factor)});
            std::vector<uint8_t> alphas;
            for (const GuestVa m : materials) alphas.push_back(load8(m + 7));
            EXPECT_EQ(alphas, c.alphas);
            EXPECT_EQ(load8(materials[1] + 4), 50u) << "the colour channels stay";
        }
    }
}
}  // namespace
