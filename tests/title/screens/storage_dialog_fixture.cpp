/*
 * Scripts the storage, text and dialog routines in guest memory and drives a screen variant
 * against them. A start records the operation and sets a countdown; frame() runs it down and hands
 * the pending result to GetStorageResult when it reaches zero. run() moves storage and clock on,
 * answers the newest box and then builds the variant, so a build sees the results and answers of
 * its own frame. Boxes, operations and the clock carry over from one run to the next unless a test
 * resets them.
 */
#include "tests/title/screens/storage_dialog_fixture.h"

#include "title/files/storage_names.h"
#include "title/flow/flow_names.h"
#include "title/console/system/system_names.h"
#include "title/flow/match_setup_names.h"
#include "title/screens/dialog_box.h"
#include "title/screens/save_profile.h"
#include "title/screens/screens_a_names.h"

using namespace screens::profile;

StorageStandIn::StorageStandIn() {
    const auto start = [this](GuestVa va) {
        trace_.fake(va, 1, [this, va] {
            StorageOp op{va, {stack_arg32(0), stack_arg32(1), stack_arg32(2), stack_arg32(3)}};
            ops.push_back(op);
            // This routine is recorded but begins no operation, so the countdown and the last
            // result stay as they were.
            if (va == gva::InvalidateUnitSaveList) return;
            // The answer is worked out at the start of the operation, so whatever an answer
            // function writes to guest memory is there at once, before the frames have passed.
            pending_ = answer                          ? answer(op)
                       : va == gva::StartStorageOp     ? 10u
                       : va == gva::StartStorageUnitOp ? 12u
                                                       : 11u;
            left_ = frames;
            result_ = 0;
        });
    };
    for (GuestVa va :
         {gva::StartStorageOp, gva::StartStorageOp1, gva::StartStorageOp2, gva::StartStorageOp3, gva::StartStorageOp4,
          gva::StartStorageOp5, gva::StartStorageUnitOp, gva::InvalidateUnitSaveList})
        start(va);
    trace_.fake(gva::IsStorageIdle, 0, [this] {
        ++idle_asks;
        cpu.eax = left_ == 0 ? 1 : 0;
    });
    trace_.fake(gva::GetStorageResult, 0, [this] { cpu.eax = result_; });
    trace_.fake(gva::StorageScreenStep, 0, [this] {
        ++steps;
        if (on_step) on_step();
    });
    trace_.fake(gva::FindUnitSave, 0, [this] {
        finds.emplace_back(stack_arg32(0), stack_arg32(1));
        cpu.eax = find ? find(stack_arg32(0), stack_arg32(1)) : 0;
    });
}

void StorageStandIn::frame() {
    // With frames at 2, the first call after a start leaves 1 and the storage busy; the second
    // leaves 0 and delivers the result. The guard keeps an idle storage from delivering again.
    if (left_ > 0 && --left_ == 0) result_ = pending_;
}

std::vector<StorageOp> StorageStandIn::of(GuestVa va) const {
    std::vector<StorageOp> out;
    for (const StorageOp& op : ops)
        if (op.va == va) out.push_back(op);
    return out;
}

std::string StorageDialogTest::text_of(uint32_t id, uint32_t form) {
    const std::string t = "T" + std::to_string(id) + "." + std::to_string(form);
    return id == 558 || id == 536 ? t + "(%s)" : id == 554 ? t + "(%d)" : t;
}

void StorageDialogTest::SetUp() {
    ScreenTest::SetUp();
    test_guest_clear(kProfiles, kProfileBytes * kProfileCount);
    test_guest_clear(storage::kUnitLists, storage::kListBytes * 9);
    for (GuestVa w : {kVariantState, kVariantStep, kVariantKind, kVariantRequest, screens::dialog::kState})
        store32(w, 0);
    trace.fake(gva::GetText, 0, [] {
        // A ring of 256 cells of 64 bytes lets a dialog hold several texts at once, such as title,
        // body and unit text; a cell is used again after 256 more calls.
        static uint32_t next = 0;
        const GuestVa va = 0x5F0000 + 0x40 * (next++ % 256);
        put_text(va, text_of(stack_arg32(0), stack_arg32(1)));
        cpu.eax = va;
    });
    trace.fake(gva::TitleGetTickCount, 0, [this] { cpu.eax = now; });
    const auto opener = [this](bool by_id) {
        return [this, by_id] {
            DialogBox b{by_id, "", "", 0, 0, stack_arg32(2), stack_arg32(3), now};
            if (by_id) {
                b.title_id = stack_arg32(0);
                b.body_id = stack_arg32(1);
            } else {
                b.title = text_at(stack_arg32(0));
                b.body = text_at(stack_arg32(1));
            }
            EXPECT_EQ(stack_arg32(4), 0u);
            EXPECT_EQ(stack_arg32(5), 0u);
            EXPECT_EQ(stack_arg32(6), 12u);
            EXPECT_EQ(stack_arg32(7), 0x432A0000u);
            boxes.push_back(b);
            // The box is opened during a build, so the script first sees it in the next frame of
            // run().
            store32(screens::dialog::kState, screens::dialog::kOpen);
            cpu.eax = 1;
        };
    };
    trace.fake(gva::OpenScreenDialog, 1, opener(false));
    trace.fake(gva::OpenScreenDialogById, 1, opener(true));
    trace.fake(gva::ApplyProfile);
    trace.fake(gva::SetDialogTextScale);
    trace.fake(gva::IsVideoNtsc, 1);
    trace.fake(gva::SysGetLanguage, 1);
    script = [](const DialogBox& b) -> std::optional<std::pair<uint32_t, uint32_t>> {
        if (b.flags == 0x11 || b.flags == 0x101) return std::pair{3u, 0u};
        return std::nullopt;
    };
}

std::vector<int32_t> StorageDialogTest::run(unsigned frames) {
    std::vector<int32_t> steps;
    per_frame.clear();
    for (unsigned f = 0; f < frames; ++f) {
        ++frames_run;
        storage.frame();
        now += ms_per_frame;
        if (each_frame) each_frame();
        // The script is asked again in each frame while the box stays open, so a script can count
        // frames; once the state has changed it is not asked.
        if (!boxes.empty() && load32(screens::dialog::kState) == screens::dialog::kOpen) {
            if (const auto a = script(boxes.back())) {
                store32(screens::dialog::kState, a->first);
                store32(screens::dialog::kValue0, a->second);
            }
        }
        if (load32(kVariantKind) == 0) break;
        // The signed cast matters: as an unsigned number step -4 would pass for one above 99.
        if (static_cast<int32_t>(load32(kVariantStep)) >= 99 && load32(screens::dialog::kState) == 3) {
            call_guest(gva::ScreenClearPending, {});
            store32(kVariantState, 0);
            store32(kVariantKind, 0);
            break;
        }
        call_guest_v(gva::BuildScreenVariant, {});
        // The step is read after the build, so the starting value shows up only if a build ends on
        // it.
        const int32_t s = static_cast<int32_t>(load32(kVariantStep));
        per_frame.push_back(s);
        if (steps.empty() || steps.back() != s) steps.push_back(s);
    }
    return steps;
}

void StorageDialogTest::ready_unit(uint32_t u, bool save_area) {
    const GuestVa list = storage::unit_list(u);
    store32(list + storage::kListPresent, 1);
    store32(list + storage::kListSettled, 1);
    store32(list + storage::kListListed, save_area ? 1 : 0);
    store32(list + storage::kListResult, 0);
}

void StorageDialogTest::name_profile0(const std::string& name, uint32_t u) {
    put_text(descriptor(0), name);
    store8(descriptor(0) + storage::kHdrUnit, static_cast<uint8_t>(u));
    store32(descriptor(0) + storage::kHdrKey, 77);
    store32(descriptor(0) + storage::kHdrLoadState, 1);
}
