// The material effects of the lit pass: the choice per material, the switches between effects,
// each effect routine's settings, the stage cache, the material colour, the binding of the
// effect records and the effect test of a model's materials.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "host/core/dispatch.h"
#include "tests/title/engine/group/group_model_draw_fixture.h"
#include "title/engine/upper/group/group_names.h"

GUEST_EXTERN(EngGeometryForAllMaterials, 0x17F1AC)

using namespace engine_test;
using namespace group_draw_test;
using namespace eng_group_draw;

namespace {
using Events = std::vector<std::string>;
using Vec4 = std::array<float, 4>;
constexpr GuestVa kTexture = 0x00C00000;
// The order follows effect_record() and the three words of a record, so the same indexes r and w
// pick both an address and its name: record 1, word 2 is "textured.end".
const char* const kRecordNames[3] = {"blend", "textured", "plain"};
const char* const kWordNames[3] = {"begin", "material", "end"};

// Upper case without leading zeros, the form the fixture's fakes log: 0xC00000 becomes "C00000".
// Eight digits and the terminator are the longest result, so 16 characters suffice.
std::string hex(uint32_t v) {
    guest::HostRoutine rt;
    char s[16];
    std::snprintf(s, sizeof s, "%X", v);
    return s;
}

// Adds the bound effect records to the pass fixture. The tests either draw meshes and read the
// order of the effect calls, or call one routine through its record word and read the settings it
// makes.
class GroupEffectTest : public GroupPassTest {
protected:
    void SetUp() override {
        GroupPassTest::SetUp();
        // No effect chosen or in force, as the title's zero-filled data holds them before the
        // first draw (an earlier case of the program leaves its last effect in force).
        store32(eng_group_draw::kChosenEffect, 0);
        store32(eng_group_draw::kEffectInForce, 0);
        // Binding comes before any log_effects(), which looks up the routine behind each record
        // word.
        bind_effect_records();
        // All four materials have a texture, but only 0 and 1 get kind 4 below. Under flag 0x04
        // the first two therefore draw as blend, and material 2 as textured.
        for (GuestVa m = 0; m < 4; ++m) set_material(material(m), kTexture + m, {255, 255, 255, 255}, 1.0f);
        effect_kinds[material(0)] = 4;
        effect_kinds[material(1)] = 4;
    }
    // Each bound effect routine logs "blend.begin" etc., then runs.
    void log_effects() {
        for (uint32_t r = 0; r < 3; ++r)
            for (uint32_t w = 0; w < 3; ++w) {
                // A record is three consecutive words, begin, material and end, at offsets 0, 4
                // and 8.
                const GuestVa va = load32(effect_record(r) + 4 * w);
                // A zero word means the effect has no such routine, as with the end of the
                // textured record, so there is nothing to wrap.
                if (va == 0) continue;
                const std::string name = std::string(kRecordNames[r]) + "." + kWordNames[w];
                // Looked up before the fake takes the address, so pass_on() still reaches the real
                // routine. Both values are captured by copy because the fake outlives this loop.
                const GuestFn bound = dispatch_lookup(va);
                on(va, [name, bound] {
                    // Logged before the routine runs, so the name stands ahead of the settings the
                    // routine makes in events().
                    events().push_back(name);
                    pass_on(bound);
                });
            }
    }
    static GuestVa effect_record(uint32_t r) {
        const GuestVa records[3] = {kBlendRecord, kTexturedRecord, kPlainRecord};
        return records[r];
    }
    // Draws the meshes given to set_meshes() with the real select_effect as the choice, so the
    // switches between effects run as in the lit pass. The flags decide which effects are open to
    // a material.
    void draw(uint32_t flags) {
        run_step([flags] {
            guest::HostRoutine rt;
            guest::group::draw_meshes(rt, kHeader, flags, guest::group::select_effect, kTransform, kSelf);
        });
    }
    // Keeps the events that start with one of the prefixes, in their logged order. A test can then
    // compare the calls it is about and ignore the other traffic.
    static Events only(const Events& all, std::initializer_list<const char*> prefixes) {
        Events kept;
        // rfind with position 0 matches at the start alone, so "eng(" does not pick up
        // "engget(A)". The break keeps an event once even if two prefixes fit it.
        for (const std::string& e : all)
            for (const char* p : prefixes)
                if (e.rfind(p, 0) == 0) {
                    kept.push_back(e);
                    break;
                }
        return kept;
    }
    static constexpr GuestVa kTransform = kScratch + 0xA800;
};

// One row of the choice table: the pass flags, whether the material has a texture, the kind its
// effect test answers, and the record that must come out.
struct ChoiceCase {
    uint32_t flags;
    bool texture;
    uint32_t kind;
    GuestVa record;
};

TEST_F(GroupEffectTest, ChoosesBlendTexturedOrPlainByMaterial) {
    guest::HostRoutine rt;
    // Blend needs flag 0x04 or 0x80, a texture and kind 4. With another kind, such as 0 or 3, the
    // material falls to textured. Without a texture it is plain even with kind 4, and under 0x10
    // alone it is plain even with a texture.
    const ChoiceCase cases[] = {
        {0x04, true, 4, kBlendRecord},    {0x80, true, 4, kBlendRecord},   {0x84, true, 0, kTexturedRecord},
        {0x04, true, 3, kTexturedRecord}, {0x04, false, 4, kPlainRecord},  {0x10, true, 4, kPlainRecord},
        {0x00, false, 0, kPlainRecord},
    };
    for (const ChoiceCase& c : cases) {
        // The texture is the first word of the material, and 0 there stands for a material without
        // one.
        store32(material(3), c.texture ? kTexture : 0);
        effect_kinds[material(3)] = c.kind;
        GuestVa chosen = 0;
        run_step([&] { chosen = guest::group::effect_for(rt, c.flags, material(3), kSelf); });
        EXPECT_EQ(chosen, c.record) << "flags " << c.flags << " texture " << c.texture << " kind " << c.kind;
    }
}

TEST_F(GroupEffectTest, ConsecutiveMeshesOfOneEffectBeginItOnce) {
    log_effects();
    // Both materials have kind 4 and so choose the same record. The begin runs for the first mesh
    // and is skipped for the second, while the material routine runs for each mesh. No end appears
    // because no other effect follows.
    set_meshes({material(0), material(1)});
    draw(0x04);
    EXPECT_EQ(only(events(), {"blend.", "textured.", "plain."}),
              (Events{"blend.begin", "blend.material", "blend.material"}));
}

TEST_F(GroupEffectTest, BlendEndRestoresStatesAndShaderBeforeTheTexturedBegin) {
    // Values that the blend does not set itself, so a restored state can be told from one left
    // behind. The log is in hex: state 10 shows as A and state 60 as 3C.
    engine_states[10] = 0x22;
    engine_states[11] = 0x33;
    lib_states[60] = 0x11;
    log_effects();
    // Material 2 has a texture but not kind 4, so the second mesh forces the switch from blend to
    // textured.
    set_meshes({material(0), material(2)});
    draw(0x04);
    // The reads "engget(" and "libget(", the stage settings and the texture binds drop out here,
    // which leaves the effect calls and the state and shader writes.
    const Events seen = only(events(), {"blend.", "textured.", "eng(", "lib(", "vs("});
    // The end of the old effect has to put back both engine states, the library state and the
    // shader before the new begin runs, or the textured mesh would draw with the blend's settings.
    // The second "lib(3C,0)" comes from the material routine, not from the begin.
    EXPECT_EQ(seen, (Events{"blend.begin", "lib(3C,0)", "eng(A,2)", "eng(B,1)", "blend.material", "vs(A1)", "lib(3C,0)",
                            "blend.end", "eng(A,22)", "eng(B,33)", "lib(3C,11)", "vs(77)", "textured.begin",
                            "textured.material"}));
}

TEST_F(GroupEffectTest, FinishRunsTheEndOfTheLastChosenEffectOnly) {
    log_effects();
    set_meshes({material(0)});
    draw(0x04);
    events().clear();
    // Finish works on the effect chosen last and takes no arguments. It runs that record's end but
    // leaves the record in force, which the next draw shows.
    call_guest_v(gva::EngGroupEffectFinish, {});
    EXPECT_EQ(only(events(), {"blend.", "textured.", "plain."}), (Events{"blend.end"}));
    // The record in force stays until the next reset: the blend begins again only after it.
    events().clear();
    draw(0x04);
    EXPECT_EQ(only(events(), {"blend."}), (Events{"blend.material"}));
    // The reset clears the effect in force, so the same mesh that needed no begin a moment ago now
    // gets one.
    call_guest_v(gva::EngGroupResetStages, {});
    events().clear();
    draw(0x04);
    EXPECT_EQ(only(events(), {"blend."}), (Events{"blend.begin", "blend.material"}));

    set_meshes({material(2)});
    draw(0x04);
    // Cleared after the draw, because the switch from blend to textured already ran the blend's
    // end. Only what finish itself does may count below.
    events().clear();
    call_guest_v(gva::EngGroupEffectFinish, {});
    EXPECT_TRUE(only(events(), {"blend.", "textured.", "plain."}).empty()) << "the textured record has no end";
}

// One effect routine, named by record and word index, with the complete list of events it must log
// in order.
struct RoutineCase {
    uint32_t record, word;
    Events events;
};

TEST_F(GroupEffectTest, EachRoutineSetsItsStagesInOrder) {
    // The addresses are turned into log text once, so the rows below can name the material, the
    // member and the two textures as the fakes print them.
    const GuestVa m = material(0), tex1 = first_texture(m), tex2 = second_texture(m);
    const std::string member = hex(group_view_test::member(0)), mat = hex(m);
    // The arguments in the log are hex, so "stage(0,10,2)" has 0x10 as its second argument. A bind
    // lists the texture first and the stage second. With flags 0x84 the blend material sets shader
    // B2, where a draw with 0x04 sets A1.
    const RoutineCase cases[] = {
        {0, 0, {"libget(3C)", "engget(A)", "engget(B)", "stage(0,C,2)", "stage(0,E,2)", "stage(0,10,2)",
                "stage(0,12,2)", "stage(1,C,E)", "stage(1,E,2)", "stage(1,F,1)", "stage(1,10,2)", "stage(1,12,2)",
                "stage(1,13,1)", "stage(2,C,4)", "stage(2,E,1)", "stage(2,F,0)", "stage(2,10,1)", "stage(3,C,1)",
                "stage(3,10,1)", "lib(3C,0)", "eng(A,2)", "eng(B,1)", "vsget"}},
        {0, 1, {"tex1(" + mat + "," + member + ")", "tex2(" + mat + "," + member + ")", "vs(B2)",
                "bind(" + hex(tex1) + ",0)", "bind(" + hex(tex2) + ",1)", "lib(3C,0)", "const(5B)x1"}},
        {0, 2, {"eng(A,22)", "eng(B,33)", "lib(3C,11)", "bind(0,1)", "stage(1,C,1)", "stage(1,15,0)", "stage(1,1C,0)",
                "stage(1,10,1)", "bind(0,2)", "stage(2,C,1)", "stage(2,15,0)", "stage(2,1C,0)", "stage(2,10,1)",
                "bind(0,3)", "stage(3,C,1)", "stage(3,15,0)", "stage(3,1C,0)", "stage(3,10,1)", "vs(77)"}},
        {1, 0, {"stage(0,C,4)", "stage(0,E,0)", "stage(0,F,2)", "stage(0,10,4)", "stage(0,12,0)", "stage(0,13,2)"}},
        {1, 1, {"tex1(" + mat + "," + member + ")", "bind(" + hex(tex1) + ",0)", "const(5B)x1"}},
        {2, 0, {"bind(0,0)", "stage(0,C,2)", "stage(0,E,0)", "stage(0,10,2)", "stage(0,12,0)"}},
        {2, 1, {"const(5B)x1"}},
    };
    for (const RoutineCase& c : cases) {
        // Saved states of a blend begin, and textures cached on every stage.
        store32(kSavedState10, 0x22);
        // These saved words are what the blend end writes back: 22, 33, 11 and 77 in its row. They
        // are stored anew for each row because the blend begin overwrites them.
        store32(kSavedState11, 0x33);
        store32(kSavedLibState60, 0x11);
        store32(kSavedShader, 0x77);
        // A stage whose cached texture is already 0 would swallow the unbind. Nonzero values let
        // "bind(0,1)" to "bind(0,3)" of the blend end and "bind(0,0)" of the plain begin appear.
        for (uint32_t s = 0; s < 4; ++s) store32(kStageTextures + 4 * s, 0x5000 + s);
        events().clear();
        call_guest_v(effect_address(c.record, c.word), {0x84, m});
        // The whole log is compared without a filter, so an extra setting fails as surely as a
        // missing or misplaced one.
        EXPECT_EQ(events(), c.events) << kRecordNames[c.record] << "." << kWordNames[c.word];
    }
}

TEST_F(GroupEffectTest, BlendBeginKeepsWhatTheEndPutsBack) {
    // Four different values, so two saved words stored in each other's place would show.
    engine_states[10] = 0x22;
    engine_states[11] = 0x33;
    lib_states[60] = 0x11;
    vertex_shader = 0x77;
    call_guest_v(effect_address(0, 0), {});
    EXPECT_EQ(load32(kSavedState10), 0x22u);
    EXPECT_EQ(load32(kSavedState11), 0x33u);
    EXPECT_EQ(load32(kSavedLibState60), 0x11u);
    EXPECT_EQ(load32(kSavedShader), 0x77u);
}

// Five calls give three binds. The second call repeats texture and stage and is dropped. The third
// has the same texture on stage 1 and goes through, as the cache is kept per stage. Texture 0 is
// cached like any other, so the second unbind of stage 2 is dropped too.
TEST_F(GroupEffectTest, StageCacheBindsATextureOnce) {
    call_guest_v(gva::EngGroupSetStageTexture, {kTexture, 2});
    call_guest_v(gva::EngGroupSetStageTexture, {kTexture, 2});
    call_guest_v(gva::EngGroupSetStageTexture, {kTexture, 1});
    call_guest_v(gva::EngGroupSetStageTexture, {0, 2});
    call_guest_v(gva::EngGroupSetStageTexture, {0, 2});
    EXPECT_EQ(events(), (Events{"bind(C00000,2)", "bind(C00000,1)", "bind(0,2)"}));
}

TEST_F(GroupEffectTest, ResetUnbindsEveryStageAndForgetsTheEffect) {
    // Filled directly in memory, so the log holds nothing but the binds of the reset.
    for (uint32_t s = 0; s < 4; ++s) store32(kStageTextures + 4 * s, kTexture);
    store32(kChosenEffect, kBlendRecord);
    store32(kEffectInForce, kBlendRecord);
    call_guest_v(gva::EngGroupResetStages, {});
    EXPECT_EQ(events(), (Events{"bind(0,0)", "bind(0,1)", "bind(0,2)", "bind(0,3)"}));
    for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(load32(kStageTextures + 4 * s), 0u) << s;
    EXPECT_EQ(load32(kChosenEffect), 0u);
    EXPECT_EQ(load32(kEffectInForce), 0u);
    events().clear();
    // The same texture was cached on stage 0 before the reset. If the word had survived, this call
    // would log nothing.
    call_guest_v(gva::EngGroupSetStageTexture, {kTexture, 0});
    EXPECT_EQ(events(), (Events{"bind(C00000,0)"})) << "the cache was cleared";
}

TEST_F(GroupEffectTest, MaterialColourIsTheBytesTimesCoefficientAndScale) {
    guest::HostRoutine rt;
    struct Case {
        std::array<uint8_t, 4> colour;
        float coefficient;
        Vec4 expected;
    };
    // The coefficient 2 is multiplied by 1/255 first and each byte by the product afterwards. The
    // comparison below is exact, so the order of the float operations matters.
    const float s = 2.0f * (1.0f / 255.0f);
    // With coefficient 2 the byte 255 gives about 2.0 and 128 about 1.004, so results above 1 are
    // not clamped. Coefficient 0 turns all four components to 0, the last one included.
    const Case cases[] = {{{255, 128, 0, 64}, 0.0f, {0, 0, 0, 0}},
                          {{255, 128, 0, 64}, 2.0f, {255.0f * s, 128.0f * s, 0.0f, 64.0f * s}}};
    for (const Case& c : cases) {
        set_material(material(3), kTexture, c.colour, c.coefficient);
        run_step([&] { guest::group::set_material_color(rt, material(3), kSelf); });
        // Register 91 is 0x5B, the one that the material routines log as "const(5B)x1".
        EXPECT_EQ(registers[91], c.expected) << c.coefficient;
    }
}

TEST_F(GroupEffectTest, ModelHasEffectMaterialStopsAtTheFirstEffect) {
    // The geometry's materials, walked by a fake that stops when the callback answers 0.
    std::vector<GuestVa> materials, asked;
    on(gva::EngGeometryForAllMaterials, [&] {
        // On entry the stack holds the return address, the geometry, the callback and its data.
        // Both words are read before the pushes below move esp.
        const GuestVa callback = load32(cpu.esp + 8), data = load32(cpu.esp + 12);
        for (GuestVa m : materials) {
            asked.push_back(m);
            // Arguments go on in reverse, so the callback finds the material first and the data
            // second. The eight bytes are removed after the call, which leaves esp as it was for
            // the next round and for the final load of the geometry.
            push32(data);
            push32(m);
            call_indirect(callback, 0);
            pop_args(8);
            if (cpu.eax == 0) break;
        }
        answer_eax(load32(cpu.esp + 4));
        ret();
    });
    // Replaces the whole table, so the kind 4 that SetUp gave materials 0 and 1 is gone. Kind 3 is
    // enough here, although effect_for() does not choose blend for it.
    effect_kinds = {{material(1), 3}};
    materials = {material(2), material(3)};
    EXPECT_EQ(call_guest(gva::EngModelHasEffectMaterial, {kModel}), 0u);
    EXPECT_EQ(asked.size(), 2u);
    materials = {material(2), material(1), material(3)};
    asked.clear();
    EXPECT_EQ(call_guest(gva::EngModelHasEffectMaterial, {kModel}), 1u);
    // Material 3 is never asked: the callback answers 0 at material 1, which ends the walk and
    // makes the model's answer 1.
    EXPECT_EQ(asked, (std::vector<GuestVa>{material(2), material(1)}));
}

TEST_F(GroupPassTest, EffectWordsInTheCodeAreBoundAndTheRestReportedOnce) {
    // Blend begin in the code and free; blend material outside the code; blend end where another
    // routine runs; a textured end, which stands for no routine.
    const std::vector<GuestVa> free = free_code_addresses(2);
    // Kept to show later that binding did not replace the routine already running at this address.
    const GuestFn reset = dispatch_lookup(gva::EngGroupResetStages);
    store32(kBlendRecord + kRecordBegin, free[0]);
    store32(kBlendRecord + kRecordMaterial, 0x2FD500);
    store32(kBlendRecord + kRecordEnd, gva::EngGroupResetStages);
    store32(kTexturedRecord + kRecordEnd, free[1]);
    testing::internal::CaptureStderr();
    // Both calls return 3, yet the log of the two together must hold three reports, so the second
    // call adds none.
    EXPECT_EQ(guest::group::bind_effect_records(), 3u);
    EXPECT_EQ(guest::group::bind_effect_records(), 3u) << "a later open";
    const std::string log = testing::internal::GetCapturedStderr();
    size_t reports = 0;
    for (size_t at = log.find("left unbound"); at != std::string::npos; at = log.find("left unbound", at + 1)) ++reports;
    EXPECT_EQ(reports, 3u) << log;
    // These are addresses of record words, not their contents. Blend material and blend end are at
    // 0x2FD42C and 0x2FD430, and the textured end, 12 bytes after the blend end, is at 0x2FD43C.
    for (const char* word : {"0x2FD42C", "0x2FD430", "0x2FD43C"}) EXPECT_NE(log.find(word), std::string::npos) << word;

    EXPECT_EQ(dispatch_lookup(0x2FD500), nullptr);
    EXPECT_EQ(dispatch_lookup(gva::EngGroupResetStages), reset);
    EXPECT_EQ(dispatch_lookup(free[1]), nullptr);
    // An assertion, since the call below needs a routine at this address.
    ASSERT_NE(dispatch_lookup(free[0]), nullptr);
    call_guest_v(free[0], {});
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().front(), "libget(3C)") << "the blend begin runs there";
}
}  // namespace
