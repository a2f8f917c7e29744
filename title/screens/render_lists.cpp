// The render lists of a set-up's scene: every model of the scene group gets a kind from the
// first name in its node's user data (compared case-insensitively with a chain of title
// strings, a few of which also register the model elsewhere), and the kind selects one of the
// ten lists through the title's two switch tables, one for counting and one for filling. The
// lists of general and depth-sorted models also get each model's extent and translucency.
#include <cstdint>

#include "host/core/translated.h"
#include "title/common/guest_conventions.h"
#include "title/console/crt/crt_names.h"
#include "title/engine/core/node/eng_node.h"
#include "title/engine/core/vector/eng_float.h"
#include "title/engine/upper/dataarray/data_array_names.h"
#include "title/engine/world/geometry_names.h"
#include "title/engine/world/model_names.h"
#include "title/screens/scene_names.h"
#include "title/screens/scene_records.h"

// Routines of the flow beside this family.
GUEST_EXTERN(BuildGroundArea, 0x0F143B)
GUEST_EXTERN(TitleCalloc, 0x073DB1)
GUEST_EXTERN(TitleFree, 0x073E11)

using namespace scene;

namespace guest {
namespace {
// The engine string table's case-insensitive compare (its slot 10).
constexpr GuestVa kStringCompareSlot = 0x3F3238;
// The two switch tables over the kinds.
constexpr GuestVa kCountCases = 0x1519E7, kFillCases = 0x151A1F;
// The title strings passed with the heap requests, and their lines.
constexpr GuestVa kKindArrayText = 0x2BC540, kKindArrayFile = 0x2BC51C;
constexpr uint32_t kKindArrayLine = 3424;
struct ListAllocation {
    GuestVa text, file;
    uint32_t line;
};
constexpr ListAllocation kListAllocations[kListTotal] = {
    {0x2BC570, 0x2BC54C, 3483}, {0x2BC5A0, 0x2BC57C, 3487}, {0x2BC5D0, 0x2BC5AC, 3491}, {0x2BC600, 0x2BC5DC, 3495},
    {0x2BC630, 0x2BC60C, 3499}, {0x2BC660, 0x2BC63C, 3503}, {0x2BC690, 0x2BC66C, 3507}, {0x2BC6C0, 0x2BC69C, 3511},
    {0x2BC6F0, 0x2BC6CC, 3515}, {0x2BC720, 0x2BC6FC, 3519},
};
// The counting sweep's targets, list by list, then the bad kind's; the same for the filling sweep.
constexpr GuestVa kCountTargets[kListTotal + 1] = {0x151300, 0x151312, 0x151326, 0x151337, 0x151346, 0x151357,
                                                   0x151368, 0x151377, 0x151388, 0x151399, 0x1513A8};
constexpr GuestVa kFillTargets[kListTotal + 1] = {0x1516F1, 0x151725, 0x15176D, 0x1517BA, 0x1517EE, 0x151863,
                                                  0x151896, 0x1518CA, 0x1518FE, 0x15192E, 0x15197A};
constexpr uint32_t kBadKind = kListTotal, kUnknownTarget = kListTotal + 1;
// The lists whose entries keep the model's kind.
constexpr bool keeps_kind(uint32_t list) { return list_at(list) == kList44 || list_at(list) == kList6C; }

// Which list a target names (kBadKind, or kUnknownTarget for an address the table should not hold).
uint32_t target_list(const GuestVa (&targets)[kListTotal + 1], GuestVa target) {
    for (uint32_t n = 0; n <= kListTotal; ++n)
        if (targets[n] == target) return n;
    return kUnknownTarget;
}

// The frame of BuildRenderLists: the result, the bad-kind flag, the running index, the fill
// indexes of the ten lists.
constexpr uint32_t kResult = 4, kBad = 8, kIndex = 12, kFill = 16 + 4 * kListTotal;
GuestVa local(uint32_t offset) { return cpu.ebp - offset; }
GuestVa fill_index(uint32_t list) { return local(kFill) + 4 * list; }
}  // namespace
}  // namespace guest

// (item, counter): one more in the counter; the item back, so the walk goes on.
GUEST_FUNCTION(CountCallback, 0x151A57, 0x12D9CC) {
    frame_enter();
    store32(arg32(1), load32(arg32(1)) + 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (group): the lists built from the group at 0x3B69A0; 1 when every model had a known kind.
// A switch target the tables should not hold is followed as the title's indirect jump, which
// ends the build there.
GUEST_FUNCTION(BuildRenderLists, 0x1511AE) {
    constexpr GuestVa self = gva::BuildRenderLists;
    using guest::local;
    frame_enter(guest::kFill);
    store32(local(guest::kResult), 0);
    store32(local(guest::kBad), 0);
    store32(kModelCount, 0);
    call_cdecl(*this, gva::EngModelGroupForAllModels, self, {load32(kSceneGroup), gva::CountCallback, kModelCount});
    const auto finish = [&] {
        call_cdecl(*this, gva::TitleFree, self, {load32(kKindArray)});
        store32(kKindArray, 0);
        store32(kModelCount, 0);
        cpu.eax = load32(local(guest::kResult));
        frame_leave();
        ret();
    };
    if (load_s32(kModelCount) <= 0) return finish();
    store32(kKindArray, call_cdecl(*this, gva::TitleCalloc, self,
                                   {0, 1, kKindRecordBytes * load32(kModelCount), 4, guest::kKindArrayText,
                                    guest::kKindArrayFile, guest::kKindArrayLine}));
    if (load32(kKindArray) == 0) return finish();
    store32(local(guest::kIndex), 0);
    call_cdecl(*this, gva::EngModelGroupForAllModels, self,
               {load32(kSceneGroup), gva::ClassifyModelCallback, local(guest::kIndex)});
    for (uint32_t n = 0; n < kListTotal; ++n) store32(list_at(n) + 4, 0);

    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(kModelCount); ++i) {
        const uint32_t kind = load32(load32(kKindArray) + kKindRecordBytes * i);
        if (kind > kLastKind) {
            store32(local(guest::kBad), 1);
            continue;
        }
        const GuestVa target = jump_table_entry(guest::kCountCases, kind);
        const uint32_t list = guest::target_list(guest::kCountTargets, target);
        if (list == guest::kUnknownTarget) {
            call_indirect(target, self);
            frame_leave();
            return ret();
        }
        if (list == guest::kBadKind)
            store32(local(guest::kBad), 1);
        else
            store32(list_at(list) + 4, load32(list_at(list) + 4) + 1);
    }
    if (load32(local(guest::kBad)) != 0) return finish();

    for (uint32_t n = 0; n < kListTotal; ++n) {
        const GuestVa list = list_at(n);
        const guest::ListAllocation& a = guest::kListAllocations[n];
        store32(list, load32(list + 4) == 0 ? 0
                                             : call_cdecl(*this, gva::TitleCalloc, self,
                                                          {0, 1, kEntryBytes * load32(list + 4), 4, a.text, a.file, a.line}));
    }
    for (uint32_t n = 0; n < kListTotal; ++n) store32(guest::fill_index(n), 0);
    for (uint32_t i = 0; static_cast<int32_t>(i) < load_s32(kModelCount); ++i) {
        const GuestVa record = load32(kKindArray) + kKindRecordBytes * i;
        const uint32_t kind = load32(record);
        if (kind > kLastKind) {
            store32(local(guest::kBad), 1);
            continue;
        }
        const GuestVa target = jump_table_entry(guest::kFillCases, kind);
        const uint32_t list = guest::target_list(guest::kFillTargets, target);
        if (list == guest::kUnknownTarget) {
            call_indirect(target, self);
            frame_leave();
            return ret();
        }
        if (list == guest::kBadKind) {
            store32(local(guest::kBad), 1);
            continue;
        }
        if (list_at(list) == kList44 && kind == 7)
            call_cdecl(*this, gva::SetModelVertexAlpha, self, {load32(record + 4), 96});
        if (load32(list_at(list)) != 0) {
            const GuestVa entry = load32(list_at(list)) + kEntryBytes * load32(guest::fill_index(list));
            store32(entry + kEntryModel, load32(record + 4));
            if (guest::keeps_kind(list)) store32(entry + kEntryKind, kind);
            store32(guest::fill_index(list), load32(guest::fill_index(list)) + 1);
        }
        if (list_at(list) == kList34) call_cdecl(*this, gva::FindSceneBoundsModel, self, {load32(record + 4)});
    }
    call_cdecl(*this, gva::SetListExtents, self, {load32(kList6C), load32(kList6C + 4)});
    call_cdecl(*this, gva::SetListExtents, self, {load32(kList4C), load32(kList4C + 4)});
    store32(local(guest::kResult), load32(local(guest::kBad)) == 0 ? 1 : 0);
    finish();
}

// (model, index): the model's kind and (unless 0) the model into the kind array's record at
// *index, then *index + 1; the model back.
GUEST_FUNCTION(ClassifyModelCallback, 0x151A75) {
    constexpr GuestVa self = gva::ClassifyModelCallback;
    frame_enter();
    const uint32_t kind = call_cdecl(*this, gva::ModelKindFromUserData, self, {arg32(0)});
    const GuestVa record = load32(kKindArray) + kKindRecordBytes * load32(arg32(1));
    store32(record, kind);
    store32(record + 4, kind != 0 ? arg32(0) : 0);
    store32(arg32(1), load32(arg32(1)) + 1);
    cpu.eax = arg32(0);
    frame_leave();
    ret();
}

// (model): the kind of the first element of the first user-data array of the model's node.
GUEST_FUNCTION(ModelKindFromUserData, 0x151AE5) {
    constexpr GuestVa self = gva::ModelKindFromUserData;
    frame_enter();
    GuestVa name = 0;
    const GuestVa node = load32(arg32(0) + kModelNode);
    if (node != 0) {
        const uint32_t n = call_cdecl(*this, gva::EngNodeGetDataArrayCount, self, {node});
        for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(n); ++i) {
            const GuestVa array = call_cdecl(*this, gva::EngNodeGetDataArray, self, {node, i});
            if (array != 0) {
                name = call_cdecl(*this, gva::EngDataArrayGetElement, self, {array, 0});
                break;
            }
        }
    }
    call_cdecl(*this, gva::ClassifyModelName, self, {name, arg32(0)});
    frame_leave();
    ret();
}

// (name, model): the kind of the name, the first title string it equals deciding; a few names
// also register the model with the texture scroll, the marker models or the ground area.
GUEST_FUNCTION(ClassifyModelName, 0x151B79) {
    constexpr GuestVa self = gva::ClassifyModelName;
    frame_enter();
    const auto is = [&](GuestVa text) {
        return call_cdecl_indirect(*this, load32(guest::kStringCompareSlot), self, {arg32(0), text}) == 0;
    };
    const GuestVa model = arg32(1);
    const struct {
        GuestVa text;
        uint32_t kind;
    } plain[] = {{0x2BC458, 6}, {0x2BC460, 7}, {0x2BC468, 8},  {0x2BC46C, 2},  {0x2BC474, 1},
                 {0x2BC478, 4}, {0x2BC480, 3}, {0x2BC48C, 10}, {0x2BC494, 11}, {0x2BC49C, 11}};
    const auto classify = [&]() -> uint32_t {
        if (arg32(0) == 0) return 12;
        for (const auto& p : plain)
            if (is(p.text)) return p.kind;
        if (is(0x2BC4A8) || is(0x2BC4B0) || is(0x2BC4B8)) {
            if (is(0x2BC4C0))
                call_cdecl(*this, gva::StartUvScroll, self, {model, 1, 1});
            else if (is(0x2BC4C8))
                call_cdecl(*this, gva::StartUvScroll, self, {model, 2, 0});
            else if (is(0x2BC4D0))
                call_cdecl(*this, gva::StartUvScroll, self, {model, 0, 0});
            return 9;
        }
        if (is(0x2BC4D8) || is(0x2BC4E0)) {
            call_cdecl(*this, gva::PlaceSceneModelsAtTrianglePairs, self, {model, is(0x2BC4E8) ? 0u : 4u});
            return 0;
        }
        if (is(0x2BC4F8)) return 0;
        if (is(0x2BC500)) {
            call_cdecl(*this, gva::BuildGroundArea, self, {model, 0});
            return 0;
        }
        return is(0x2BC510) ? 13 : 0;
    };
    const uint32_t kind = classify();
    cpu.eax = kind;
    frame_leave();
    ret();
}

// (list, count): each entry with a model gets its translucency and extent.
GUEST_FUNCTION(SetListExtents, 0x151EA5) {
    constexpr GuestVa self = gva::SetListExtents;
    frame_enter();
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(arg32(1)); ++i) {
        const GuestVa entry = arg32(0) + kEntryBytes * i;
        const GuestVa model = load32(entry + kEntryModel);
        if (model == 0) continue;
        store32(entry + kEntryTranslucent,
                call_cdecl(*this, gva::GeometryIsTranslucent, self, {load32(model + kModelGeometry)}));
        call_cdecl(*this, gva::ModelExtent, self, {load32(entry + kEntryModel)});
        fstp_f32(entry + kEntryExtent);
    }
    frame_leave();
    ret();
}

// (model): in st(0) the sum over x, y, z of (|c| + r) squared, c the world centre and r the
// radius of the model's local bounding sphere; 0.0 without a model.
GUEST_FUNCTION(ModelExtent, 0x151F22) {
    constexpr GuestVa self = gva::ModelExtent;
    frame_enter(20);
    const GuestVa result = cpu.ebp - 4, w = cpu.ebp - 20;
    store32(result, 0);
    const GuestVa model = arg32(0);
    if (model != 0) {
        if (load32(model + kModelFlags) & 2) call_cdecl(*this, gva::EngModelUpdateLocalBoundingSphere, self, {model});
        const GuestVa sphere = model + kModelLocalSphere;
        const GuestVa matrix = call_cdecl(*this, gva::EngNodeGetWorldMatrix, self, {load32(model + kModelNode)});
        call_cdecl(*this, gva::EngTransformPoints, self, {w, sphere, 1, matrix});
        for (uint32_t c = 0; c < 3; ++c) {
            fld_f32(w + 4 * c);
            cpu.esp -= 8;
            fstp_f64(cpu.esp);
            call(gva::CrtFabs, self);
            pop_args(8);
            fadd(loadf32(sphere + 12));
            fstp_f32(w + 4 * c);
        }
        fld_f32(w);
        fmul(loadf32(w));
        fld_f32(w + 4);
        fmul(loadf32(w + 4));
        faddp(1);
        fld_f32(w + 8);
        fmul(loadf32(w + 8));
        faddp(1);
        fstp_f32(result);
    }
    fld_f32(result);
    frame_leave();
    ret();
}
