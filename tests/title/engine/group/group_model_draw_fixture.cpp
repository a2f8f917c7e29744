/*
 * Builds the guest memory and the fakes on which the model-draw tests run. SetUp links the drawn
 * member, model, geometry, header and palette, then replaces the graphics, state, texture and
 * shader routines with fakes that log their arguments and keep the values a draw may read back.
 * The remaining helpers fill in meshes, materials and effect records for single tests. Routine
 * addresses handed out on the way are remembered in `bound_`, and TearDown unbinds them.
 */
#include "tests/title/engine/group/group_model_draw_fixture.h"

#include <sstream>

#include "host/core/dispatch.h"
#include "tests/support/guest_window.h"
#include "title/common/title_code.h"
#include "title/engine/upper/group/group_names.h"

GUEST_EXTERN(GfxSetVertexShaderConstant, 0xFE100834)
GUEST_EXTERN(GfxSetStreamSource, 0x1EAD30)
GUEST_EXTERN(GfxDrawIndexedStreams, 0x1F0F80)
GUEST_EXTERN(EngGroupGfxSetRenderState, 0x17414E)
GUEST_EXTERN(EngGroupGfxSetTextureStageState, 0x174411)
GUEST_EXTERN(EngTextureBindStage, 0x198E6A)

using namespace engine_test;
using namespace group_draw_test;
using namespace eng_group_draw;

namespace {
// Argument n of the routine being faked, counted from 0. It skips the return address at esp, so it
// must be read before ret() moves the stack pointer.
uint32_t arg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }

// Arguments are printed in upper-case hex: a stream call with stride 40 reads
// "stream(0,B0F000,28)".
std::string line(const std::string& name, unsigned argc) {
    std::ostringstream os;
    os << std::hex << std::uppercase << name << "(";
    for (unsigned i = 0; i < argc; ++i) os << (i ? "," : "") << arg(i);
    os << ")";
    return os.str();
}
}  // namespace

void GroupPassTest::SetUp() {
    GroupViewTest::SetUp();
    // Drops what the base fixture logged, so the expected lists begin with the draw itself.
    events().clear();
    store32(kDrawnMember, group_view_test::member(0));
    store32(kModel + eng_group::kModelNode, group_view_test::member_node(0));
    store32(kModel + eng_group::kModelGeometry, kGeometry);
    store32(kShaderA, kHandleA);
    store32(kShaderB, kHandleB);
    store32(kShaderC, kHandleC);
    // No meshes by default: a pass then shows its set-up calls without draws until a test calls
    // set_meshes.
    store16(kHeader + kHdrMeshCount, 0);
    store32(kHeader + kHdrPrimitive, kPrimitive);
    store32(kHeader + kHdrStride, kStride);
    store32(kHeader + kHdrBuffer, kVertexBuffer);
    // The member's palette: row r holds (r, r + 0.25, r + 0.5, r + 0.75).
    const GuestVa member = group_view_test::member(0);
    store32(member + eng_group::kBones + eng_group::kBoneAligned, kPalette);
    store32(member + eng_group::kBones + eng_group::kBoneCount, 64);
    // Three rows per bone for 64 bones. Since a row's values name the row, as 5, 5.25, 5.5, 5.75
    // for row 5, a test can tell from a register which row was loaded into it.
    for (uint32_t r = 0; r < 3 * 64; ++r)
        for (uint32_t c = 0; c < 4; ++c) storef32(kPalette + 16 * r + 4 * c, float(r) + 0.25f * float(c));
    storef32(kColourScale, 1.0f / 255.0f);

    // The library's routines remove their arguments; the engine's and the copies leave them.
    on(gva::GfxSetVertexShaderConstant, [this] {
        // The second argument is a guest address and is left out of the log; the data it points at
        // goes into `registers` instead.
        events().push_back(line("const", 1) + "x" + std::to_string(arg(2)));
        // Register numbers can be negative, as the palette starts at -36, so the first argument is
        // read as signed.
        const int32_t first = static_cast<int32_t>(arg(0));
        for (uint32_t r = 0; r < arg(2); ++r)
            for (uint32_t c = 0; c < 4; ++c) registers[first + int32_t(r)][c] = loadf32(arg(1) + 16 * r + 4 * c);
        answer_eax(0);
        ret(12);
    });
    on(gva::GfxSetStreamSource, [] {
        events().push_back(line("stream", 3));
        ret(12);
    });
    on(gva::GfxDrawIndexedStreams, [] {
        events().push_back(line("draw", 3));
        ret(12);
    });
    on(gva::EngSetRenderState, [this] {
        events().push_back(line("eng", 2));
        engine_states[arg(0)] = arg(1);
        answer_eax(1);
        ret();
    });
    on(gva::EngGetRenderState, [this] {
        events().push_back(line("engget", 1));
        // A state that was not set before reads as 0, because the map creates the entry on access.
        store32(arg(1), engine_states[arg(0)]);
        answer_eax(1);
        ret();
    });
    on(gva::EngGroupGfxSetRenderState, [this] {
        events().push_back(line("lib", 2));
        // Kept apart from engine_states, so a value set through the engine's routine is not seen
        // by the library's getter.
        lib_states[arg(0)] = arg(1);
        ret();
    });
    on(gva::GfxGetRenderState, [this] {
        events().push_back(line("libget", 1));
        store32(arg(1), lib_states[arg(0)]);
        answer_eax(arg(1));
        ret();
    });
    on(gva::EngGroupGfxSetTextureStageState, [] {
        events().push_back(line("stage", 3));
        ret();
    });
    on(gva::EngTextureBindStage, [] {
        events().push_back(line("bind", 2));
        ret();
    });
    on(gva::EngDriverSetVertexShader, [this] {
        events().push_back(line("vs", 1));
        // Remembered so that a later query answers the shader set last; before that it answers
        // kHandleBefore.
        vertex_shader = arg(0);
        answer_eax(1);
        ret();
    });
    on(gva::EngDriverGetVertexShader, [this] {
        events().push_back("vsget");
        answer_eax(vertex_shader);
        ret();
    });
    on(gva::EngGeometryGetSkin, [] {
        // Only the fixture's geometry has a skin. The call is not logged, so it does not show up
        // in the expected lists.
        answer_eax(arg(0) == kGeometry ? kSkin : 0);
        ret();
    });
    on(gva::EngMaterialGetMemberTexture, [] {
        events().push_back(line("tex1", 2));
        answer_eax(first_texture(arg(0)));
        ret();
    });
    on(gva::EngMaterialGetMemberTexture2, [] {
        events().push_back(line("tex2", 2));
        answer_eax(second_texture(arg(0)));
        ret();
    });
    on(gva::EngEffectGetObjectWord96, [this] {
        // An object without an entry answers 0, and looking it up leaves the map unchanged.
        auto it = effect_kinds.find(arg(0));
        answer_eax(it == effect_kinds.end() ? 0 : it->second);
        ret();
    });
}

// The fakes go first: a fake over a bound routine would put it back.
void GroupPassTest::TearDown() {
    GroupViewTest::TearDown();
    for (GuestVa va : bound_) dispatch_replace(va, nullptr);
}

void GroupPassTest::set_geometry_flags(uint32_t flags) { store32(kGeometry + 8, flags); }

// Two materials give index counts 3 and 6 with indices at 0x600000 and 0x600100, so the draws can
// be told apart in the log.
void GroupPassTest::set_meshes(std::vector<GuestVa> materials) {
    store16(kHeader + kHdrMeshCount, static_cast<uint16_t>(materials.size()));
    for (uint32_t i = 0; i < materials.size(); ++i) {
        const GuestVa mesh = kHeader + kHdrMeshes + kMeshSize * i;
        store32(mesh + kMeshIndexCount, 3 * (i + 1));
        store32(mesh + kMeshIndices, 0x600000 + 0x100 * i);
        store32(mesh + kMeshMaterial, materials[i]);
    }
}

void GroupPassTest::set_material(GuestVa material, GuestVa texture, std::array<uint8_t, 4> colour, float coefficient) {
    store32(material + 0, texture);
    // The colour is four single bytes in the order given, directly after the texture word.
    for (uint32_t c = 0; c < 4; ++c) store8(material + 4 + c, colour[c]);
    storef32(material + 20, coefficient);
}

// Walks down from the end of the title's code in steps of 4 and takes addresses without a routine.
// Nothing is reserved: a second call before something is bound finds the same addresses. Fewer
// than n come back if the range runs out.
std::vector<GuestVa> GroupPassTest::free_code_addresses(unsigned n) {
    std::vector<GuestVa> found;
    for (GuestVa va = kTitleCodeLast - 3; found.size() < n && va > kTitleCodeFirst; va -= 4)
        if (dispatch_lookup(va) == nullptr) found.push_back(va);
    bound_.insert(bound_.end(), found.begin(), found.end());
    return found;
}

// Takes three addresses per record, so record r, word w is entry 3 * r + w. Only the blend record
// stores its third word; the other two records hold 0 there, although effect_address still has a
// number for it.
void GroupPassTest::bind_effect_records() {
    effect_addresses_ = free_code_addresses(9);
    const GuestVa records[3] = {kBlendRecord, kTexturedRecord, kPlainRecord};
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t w = 0; w < 3; ++w) {
            const bool has_end = r == 0;
            store32(records[r] + 4 * w, w < 2 || has_end ? effect_addresses_[3 * r + w] : 0);
        }
    // The records must be complete in guest memory before this call, which reads them to bind the
    // routines.
    EXPECT_EQ(guest::group::bind_effect_records(), 0u);
}
