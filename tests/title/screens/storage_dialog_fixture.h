#pragma once
// Fixture of the storage-dialog tests: a storage stand-in over the storage manager's routines
// (every start recorded, each operation answered with a scripted result after a scripted number
// of frames), a test clock behind TitleGetTickCount, texts by id, the dialog box as a recorder
// that a script answers, and the driver that runs a screen variant frame by frame as the screens
// do (the variant built while its kind is set; closed once its step is 99 or more and the box is
// accepted).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/title/screens/screen_fixture.h"

// One storage start: the routine and its first four arguments.
struct StorageOp {
    GuestVa va;
    uint32_t arg[4];
};

class StorageStandIn {
public:
    StorageStandIn();
    // The result of an operation when it ends: StartStorageOp 10, StartStorageUnitOp 12, every
    // write 11, unless `answer` says otherwise.
    std::function<uint32_t(const StorageOp&)> answer;
    // Frames an operation runs before it ends.
    int frames = 2;
    // FindUnitSave(unit, key): the save record, or 0.
    std::function<GuestVa(uint32_t unit, uint32_t key)> find;
    // Runs inside every StorageScreenStep.
    std::function<void()> on_step;

    void frame();
    std::vector<StorageOp> ops;  // every start and InvalidateUnitSaveList, in order
    std::vector<StorageOp> of(GuestVa va) const;
    std::vector<std::pair<uint32_t, uint32_t>> finds;  // FindUnitSave's (unit, key)
    unsigned steps = 0;                                // StorageScreenStep calls
    unsigned idle_asks = 0;

private:
    int left_ = 0;
    uint32_t result_ = 0, pending_ = 0;
    CallTrace trace_;
};

// A box the dialogs opened: its texts as the opener was given them (by-id boxes: their ids), its
// value and flags, and the step the variant stood at.
struct DialogBox {
    bool by_id;
    std::string title, body;
    uint32_t title_id, body_id, value, flags;
    uint32_t at;  // the test clock when it opened
};

class StorageDialogTest : public ScreenTest {
protected:
    void SetUp() override;

    // The answer the script gives a box the frame after it opened: accepted (3) or cancelled (4)
    // with DialogValue0; nullopt leaves it open. By default failure and success boxes are
    // accepted and every other box left open.
    std::function<std::optional<std::pair<uint32_t, uint32_t>>(const DialogBox&)> script;
    // Runs the variant until it is closed or `frames` have passed; the step values seen after each
    // build, repeats folded. Runs `each_frame` at the start of every frame.
    std::vector<int32_t> run(unsigned frames = 400);
    std::vector<int32_t> per_frame;  // the step after every build of the last run, unfolded
    std::function<void()> each_frame;
    unsigned frames_run = 0;

    // GetText(id, form) answers "T<id>.<form>"; the two texts the dialogs format a name with end
    // in "(%s)", the unit text in "(%d)".
    static std::string text_of(uint32_t id, uint32_t form);

    StorageStandIn storage;
    CallTrace trace;
    std::vector<DialogBox> boxes;
    uint32_t now = 0, ms_per_frame = 100;

    // Unit u's list: known, usable, with the title's save area.
    static void ready_unit(uint32_t u, bool save_area = true);
    // Profile 0 in use with a name on unit u and key 77.
    static void name_profile0(const std::string& name, uint32_t u);
};
