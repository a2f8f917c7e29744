/*
 * Tests the effect module's life on guest memory, with many engine calls replaced by fakes that
 * log their order. Attach must register the module, its three object extensions and the state
 * lists in a fixed order; open and close must build and release the shared freelist and pipelines
 * by a count. The record tests run on the fixture's real freelist and follow a material's record
 * from the first request to its release. The last group checks that enabling a model or sector
 * installs the pipeline held in a static, and how copying and clearing treat the enabled flag.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/guest_calls.h"
#include "tests/title/engine/fx/fx_effect_fixture.h"
#include "title/console/gfx/gfx_names.h"

using namespace fx_effect_test;
using namespace eng_effect;
using Log = std::vector<std::string>;

GUEST_EXTERN(EngMaterialRegisterExtension, 0x182D96)
GUEST_EXTERN(EngMaterialRegisterExtStream, 0x182DC5)
GUEST_EXTERN(EngModelRegisterExtension, 0x182876)
GUEST_EXTERN(EngModelRegisterExtStream, 0x1828D4)
GUEST_EXTERN(EngWorldSectorRegisterExtension, 0x18C0C3)
GUEST_EXTERN(EngWorldSectorRegisterExtStream, 0x18C0F2)
GUEST_EXTERN(EngFreeListCreate, 0x1B978C)
GUEST_EXTERN(EngFreeListDestroy, 0x1B970A)
GUEST_EXTERN(EngPipelineDestroy, 0x1B68AC)

namespace {
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%X", v);
    return b;
}

// Replaces the registration calls, so that attach can be watched step by step and made to fail at
// the one named in `refused`.
class FxAttachTest : public FxEffectTest {
protected:
    // Each registration logs "name(args)" and answers its offset, or -1 when it is `refused`.
    void registration(GuestVa va, const std::string& name, unsigned argc, uint32_t offset) {
        on(va, [this, name, argc, offset] {
            std::string s = name + "(";
            // The arguments follow the return address, one word each, so `argc` must not exceed
            // what attach pushes or stray stack words are logged.
            for (unsigned i = 0; i < argc; ++i) s += (i ? "," : "") + hex(load32(cpu.esp + 4 + 4 * i));
            log.push_back(s + ")");
            // A refused registration answers -1; the state lists' attach answers 0.
            answer(refused != name ? offset : name == "stateLists" ? 0 : 0xFFFFFFFF);
        });
    }
    std::string refused;
};

TEST_F(FxAttachTest, RegistersInOrderAndStopsAtARefusal) {
    registration(gva::EngRegisterModule, "module", 4, 0x10);
    registration(gva::EngMaterialRegisterExtension, "material", 5, 0x44);
    registration(gva::EngMaterialRegisterExtStream, "materialStream", 4, 0x44);
    registration(gva::EngModelRegisterExtension, "model", 5, 0x64);
    registration(gva::EngModelRegisterExtStream, "modelStream", 4, 0x64);
    registration(gva::EngWorldSectorRegisterExtension, "sector", 5, 0x94);
    registration(gva::EngWorldSectorRegisterExtStream, "sectorStream", 4, 0x94);
    registration(gva::EngFxStateListAttach, "stateLists", 0, 1);

    ASSERT_EQ(call_guest(gva::EngEffectModuleAttach, {}), 1u);
    EXPECT_EQ(log, (Log{"module(0,120,1977CD,197788)", "material(4,120,197828,19783F,197981)",
                        "materialStream(120,197EDA,197C42,1982B3)", "model(4,120,198403,198423,198443)",
                        "modelStream(120,1984CE,19847C,198536)", "sector(4,120,198551,198571,198591)",
                        "sectorStream(120,19861C,1985CA,198684)", "stateLists()"}));
    // These differ from the fixture's 0x40, 0x70 and 0x90, so they must have come from the
    // registrations' answers.
    EXPECT_EQ(load32(kMaterialExt), 0x44u);
    EXPECT_EQ(load32(kModelExt), 0x64u);
    EXPECT_EQ(load32(kSectorExt), 0x94u);

    log.clear();
    refused = "model";
    // Cleared so that the check below shows a fresh store: the material's offset is written before
    // the model is refused, and it stays after the failure.
    store32(kMaterialExt, 0);
    EXPECT_EQ(call_guest(gva::EngEffectModuleAttach, {}), 0u);
    // Module, material, material stream and the refused model make four; nothing after the refusal
    // is called.
    EXPECT_EQ(log.size(), 4u);
    EXPECT_EQ(load32(kMaterialExt), 0x44u);

    log.clear();
    refused = "stateLists";
    EXPECT_EQ(call_guest(gva::EngEffectModuleAttach, {}), 0u);
    EXPECT_EQ(log.size(), 8u);
}

// Replaces the calls that build and release the shared objects, so the handles 0x9000, 0xA000 and
// 0xB000 are numbers to compare and need no memory behind them.
class FxFrameTest : public FxEffectTest {
protected:
    void SetUp() override {
        FxEffectTest::SetUp();
        // The base fixture has already made a real freelist with the function faked below, so its
        // SetUp must run first; the zero makes open start without one.
        store32(kRecordFreeList, 0);
        on(gva::EngFreeListCreate, [this] {
            log.push_back("freelist");
            answer(freelist_answer);
        });
        on(gva::EngFreeListDestroy, [this] {
            log.push_back("freelist destroyed");
            answer(1);
        });
        on(gva::EngEffectCreatePipelines, [this] {
            log.push_back("pipelines");
            store32(kModelPipeline, 0xA000);
            store32(kSectorPipeline, 0xB000);
            answer(pipelines_answer);
        });
        on(gva::EngPipelineDestroy, [this] {
            log.push_back("destroy pipeline " + hex(load32(cpu.esp + 4)));
            answer(1);
        });
        on(gva::GfxDeleteVertexShader, [this] {
            log.push_back("delete shader");
            // This call removes its own four-byte argument, unlike the cdecl fakes that end in
            // answer().
            ret(4);
        });
    }
    // Open and close answer their first argument on success, and open answers 0 on failure.
    uint32_t open() { return call_guest(gva::EngEffectModuleOpen, {engine_test::kGlobals, 0, 0}); }
    uint32_t close() { return call_guest(gva::EngEffectModuleClose, {engine_test::kGlobals, 0, 0}); }

    uint32_t freelist_answer = 0x9000, pipelines_answer = 1;
};

TEST_F(FxFrameTest, OpensAndClosesNest) {
    ASSERT_EQ(open(), engine_test::kGlobals);
    ASSERT_EQ(open(), engine_test::kGlobals);
    // The two opens built once, and the first close only lowers the count from 2 to 1; the release
    // waits for the second.
    EXPECT_EQ(close(), engine_test::kGlobals);
    EXPECT_EQ(load32(kOpenCount), 1u);
    EXPECT_EQ(load32(kRecordFreeList), 0x9000u);
    EXPECT_EQ(load32(kModelPipeline), 0xA000u);
    EXPECT_EQ(log, (Log{"freelist", "pipelines"}));
    close();
    // The shaders and pipelines go first and the freelist, which was built first, goes last.
    EXPECT_EQ(log, (Log{"freelist", "pipelines", "delete shader", "delete shader", "destroy pipeline A000",
                        "destroy pipeline B000", "freelist destroyed"}));
    EXPECT_EQ(load32(kRecordFreeList), 0u);
    EXPECT_EQ(load32(kModelPipeline), 0u);
    EXPECT_EQ(load32(kSectorPipeline), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u);

    // A close without an open changes nothing, and the next open builds again.
    log.clear();
    close();
    EXPECT_EQ(load32(kOpenCount), 0u);
    EXPECT_TRUE(log.empty());
    open();
    EXPECT_EQ(log, (Log{"freelist", "pipelines"}));
    EXPECT_EQ(load32(kOpenCount), 1u);
}

// Without a freelist the pipelines are not attempted. When the pipelines fail, the freelist
// already made stays in its static while the count remains 0.
TEST_F(FxFrameTest, FailedOpensKeepTheCount) {
    freelist_answer = 0;
    EXPECT_EQ(open(), 0u);
    EXPECT_EQ(log, (Log{"freelist"}));
    freelist_answer = 0x9000;
    pipelines_answer = 0;
    EXPECT_EQ(open(), 0u);
    EXPECT_EQ(load32(kOpenCount), 0u);
    EXPECT_EQ(load32(kRecordFreeList), 0x9000u);
}

TEST_F(FxEffectTest, RecordsComeFromTheFreelistZeroed) {
    const GuestVa m = material();
    const GuestVa r = call_guest(gva::EngEffectGetRecord, {m});
    ASSERT_NE(r, 0u);
    EXPECT_EQ(record_of(m), r);
    EXPECT_EQ(call_guest(gva::EngEffectGetRecord, {m}), r);
    for (uint32_t off = 0; off < kRecordSize; off += 4) EXPECT_EQ(load32(r + off), 0u) << off;

    // An empty freelist leaves the material without a record.
    const GuestVa other = material();
    on(0x1C7300, [] { answer(0); });
    // The word at globals + 0x140 is a pointer the engine calls to take a freelist entry; with the
    // fake in it, the take answers 0.
    store32(engine_test::kGlobals + 0x140, 0x1C7300);
    EXPECT_EQ(call_guest(gva::EngEffectGetRecord, {other}), 0u);
    EXPECT_EQ(set_type(other, 1), 0u);
    EXPECT_EQ(record_of(other), 0u);
}

TEST_F(FxEffectTest, DestroyingAMaterialReleasesItsRecord) {
    unsigned released = 0;
    on(gva::GfxResourceRelease, [&] {
        EXPECT_EQ(load32(cpu.esp + 4), 0xBEEFu);
        ++released;
        answer_eax(0);
        ret(4);
    });
    const GuestVa bare = material(), m = material(), masked = texture("masked"), mask = texture("mask"),
                  env = texture("env");
    EXPECT_EQ(call_guest(gva::EngEffectMaterialExtDestroy, {bare, kMaterialOffset, 4}), bare);
    EXPECT_TRUE(log.empty());

    // With type 3 both slots are in use: slot 0 holds the masked texture, the mask and the buffer,
    // slot 1 the env texture.
    set_type(m, 3);
    const GuestVa r = record_of(m);
    store32(slot(r, 0) + kK1Masked, masked);
    store32(slot(r, 0) + kK1Mask, mask);
    // 0xBEEF needs no memory behind it, since the release it is handed to is faked.
    store32(slot(r, 0) + kK1Buffer, 0xBEEF);
    store32(slot(r, 1) + kK2Texture, env);
    EXPECT_EQ(call_guest(gva::EngEffectMaterialExtDestroy, {m, kMaterialOffset, 4}), m);
    EXPECT_EQ(log, (Log{"destroy masked", "destroy mask", "destroy env"}));
    EXPECT_EQ(released, 1u);
    EXPECT_EQ(record_of(m), 0u);
    for (uint32_t off = 0; off < kRecordSize; off += 4) EXPECT_EQ(load32(r + off), 0u) << off;

    // The entry went back to the freelist: the next record is the same entry.
    EXPECT_EQ(call_guest(gva::EngEffectGetRecord, {material()}), r);
}

TEST_F(FxEffectTest, RecordClearReleasesByKind) {
    const GuestVa m = material(), layer = texture("layer");
    set_type(m, 4);
    call_guest(gva::EngEffectSetKind4Texture, {m, layer});
    // Drops whatever setting the texture logged, so that only the clear's own release is checked.
    log.clear();
    const GuestVa r = record_of(m);
    EXPECT_EQ(call_guest(gva::EngEffectRecordClear, {r}), r);
    EXPECT_EQ(log, (Log{"destroy layer"}));
    EXPECT_EQ(load32(r + kType), 0u);
    EXPECT_EQ(record_of(m), r);  // the material keeps its (empty) record
}

class FxEnableTest : public FxEffectTest {
protected:
    void SetUp() override {
        FxEffectTest::SetUp();
        store32(kModelPipeline, 0xA000);
        store32(kSectorPipeline, 0xB000);
    }
};

TEST_F(FxEnableTest, EnableSwitchesOnce) {
    struct Kind {
        GuestVa enable, is_enabled;
        uint32_t flag, pipeline_word, pipeline;
    };
    for (Kind k : {Kind{gva::EngEffectModelEnable, gva::EngEffectModelIsEnabled, kModelOffset, kModelPipelineWord,
                        0xA000},
                   Kind{gva::EngEffectSectorEnable, gva::EngEffectSectorIsEnabled, kSectorOffset,
                        kSectorPipelineWord, 0xB000}}) {
        const GuestVa object = new_record();
        EXPECT_EQ(call_guest(k.is_enabled, {object}), 0u);
        ASSERT_EQ(call_guest(k.enable, {object}), object);
        EXPECT_EQ(load32(object + k.pipeline_word), k.pipeline);
        EXPECT_EQ(call_guest(k.is_enabled, {object}), 1u);
        // A marker over the pipeline: a second enable that wrote again would replace 0x1234 with
        // 0xA000 or 0xB000.
        store32(object + k.pipeline_word, 0x1234);
        call_guest(k.enable, {object});
        EXPECT_EQ(load32(object + k.pipeline_word), 0x1234u);
    }
}

TEST_F(FxEnableTest, CopyEnablesOnlyFromAnEnabledSource) {
    struct Kind {
        GuestVa copy, clear, clear_b;
        uint32_t flag, pipeline_word;
    };
    for (Kind k : {Kind{gva::EngEffectModelExtCopy, gva::EngEffectModelExtClear, gva::EngEffectModelExtClearB,
                        kModelOffset, kModelPipelineWord},
                   Kind{gva::EngEffectSectorExtCopy, gva::EngEffectSectorExtClear, gva::EngEffectSectorExtClearB,
                        kSectorOffset, kSectorPipelineWord}}) {
        const GuestVa off = new_record(), on_ = new_record(), dst = new_record();
        store32(on_ + k.flag, 1);
        store32(dst + k.flag, 1);
        store32(dst + k.pipeline_word, 0x77);
        // The source is not enabled, and copying it must not switch off a target that already is:
        // flag 1 and 0x77 stay.
        EXPECT_EQ(call_guest(k.copy, {dst, off, k.flag, 4}), dst);
        EXPECT_EQ(load32(dst + k.flag), 1u);
        EXPECT_EQ(load32(dst + k.pipeline_word), 0x77u);

        const GuestVa fresh = new_record();
        call_guest(k.copy, {fresh, on_, k.flag, 4});
        EXPECT_EQ(load32(fresh + k.flag), 1u);
        // The source has only its flag set and a zero pipeline word, so a non-zero value here
        // comes from enabling, not from copying the word.
        EXPECT_NE(load32(fresh + k.pipeline_word), 0u);

        for (GuestVa clear : {k.clear, k.clear_b}) {
            store32(fresh + k.flag, 1);
            EXPECT_EQ(call_guest(clear, {fresh, k.flag, 4}), fresh);
            EXPECT_EQ(load32(fresh + k.flag), 0u);
        }
    }
}
}  // namespace
