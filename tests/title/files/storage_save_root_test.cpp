// The storage manager over the title's own save folders and files, the system library and the
// kernel on a temporary save root: a save written as the save screen writes it, in a child
// process, reads back byte for byte in this one, whose guest state never saw the writing.
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/core/guest_heap.h"
#include "host/kernel/file_io.h"
#include "host/kernel/kernel_data.h"
#include "host/kernel/kernel_hooks.h"
#include "host/kernel/threads_hooks.h"
#include "host/kernel/xbox_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "tests/support/temp_folder.h"
#include "tests/title/files/save_tables.h"
#include "tests/title/files/storage_fixture.h"
#include "title/console/system/system_names.h"
#include "title/files/loader_names.h"
#include "title/files/storage_names.h"

using namespace storage;

// The system library's own sleep: the save write completes in its alertable waits.
namespace guest {
void SysSleep();
}

namespace {
constexpr GuestVa kHeader = 0x00440000, kBlocks = 0x00450000, kBack = 0x004D0000;
constexpr uint32_t kBlockSizes[5] = {288, 18008, 3892, 12000, 592};
const GuestVa kStarters[5] = {gva::StartStorageOp1, gva::StartStorageOp2, gva::StartStorageOp3, gva::StartStorageOp4,
                              gva::StartStorageOp5};

std::vector<uint8_t> block_bytes(uint32_t b, uint32_t n) {
    std::vector<uint8_t> v(n);
    for (uint32_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + b * 31 + 3);
    const std::string tag = "blk" + std::to_string(b);
    std::copy_n(tag.c_str(), std::min<size_t>(n, tag.size() + 1), v.begin());
    return v;
}

class StorageSaveRootTest : public StorageTest {
protected:
    static StorageSaveRootTest* self;
    const TempFolder folder_{"storage_root_"};
    std::string tmp_;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;

    StorageSaveRootTest() { fake_saves = false; }
    void SetUp() override {
        StorageTest::SetUp();
        self = this;
        g_kernel_hooks.heap_alloc = heap_alloc;
        g_kernel_hooks.heap_free = heap_free;
        kernel_data_set_toolkit_base(kDefaultToolkitBase);
        kernel_data_exports_init();
        kernel_threads_connect();
        ASSERT_FALSE(folder_.path().empty());
        tmp_ = folder_.path();
        std::filesystem::create_directories(tmp_ + "/game");
        std::filesystem::create_directories(tmp_ + "/save");
        paths_reset_for_tests();
        init_paths((tmp_ + "/game").c_str(), (tmp_ + "/save").c_str());
        kernel_files_connect();
        place_save_texts();
        fakes_.push_back(fake_wide_name_format());
        fakes_.push_back(std::make_unique<ScopedFake>(gva::SysSleep, [] { pass_on(guest::SysSleep); }));
        fakes_.push_back(std::make_unique<ScopedFake>(gva::SysGetAllocationUnitSize, [] {
            answer_eax(16384);
            ret(4);
        }));
        call_guest(gva::StorageRecordsReset, {});
        // The listing names a save by its folder's name, so the folder is the save's name itself.
        put_text(kFolderFormat, "%s");
        units[0].ready = true;
    }
    void TearDown() override {
        fakes_.clear();
        paths_reset_for_tests();
        StorageTest::TearDown();
    }

    uint32_t in_task(GuestVa routine, std::vector<uint32_t> a) {
        uint32_t r = 0;
        bool done = false;
        create_task(30, [&] {
            r = task_call(routine, {a[0], a[1], a[2], a[3]});
            done = true;
        });
        for (int i = 0; i < 50 && !done; ++i) frame();
        EXPECT_TRUE(done);
        return r;
    }
    uint32_t finish() {
        EXPECT_TRUE(run_until_idle(400));
        return load32(kOpResult);
    }
    void start() {
        bool done = false;
        create_task(30, [&] {
            task_call(gva::StartStorageManager, {});
            done = true;
        });
        for (int i = 0; i < 20 && !done; ++i) frame();
        EXPECT_EQ(finish(), 13u);
    }

    // The save screen's sequence: the unit, the header, sixteen blocks.
    static void write_save() {
        StorageSaveRootTest& t = *self;
        t.start();
        call_guest(gva::StartStorageUnitOp, {0});
        if (t.finish() != 13) _exit(2);
        make_header(kHeader, "Season One", 0);
        t.in_task(gva::StartStorageOp, {kHeader, 2, 0, 0});
        if (t.finish() != 10) _exit(3);
        for (uint32_t b = 0; b < 16; ++b) {
            const uint32_t g = b < 4 ? b : 4, index = b < 4 ? 0 : b - 4;
            put_bytes(kBlocks + 0x8000 * b, block_bytes(b, kBlockSizes[g]));
            t.in_task(kStarters[g], {kHeader, kBlocks + 0x8000 * b, index, 1});
            if (t.finish() != 11) _exit(10 + b);
        }
        if (::testing::Test::HasFailure()) _exit(1);
    }
};
StorageSaveRootTest* StorageSaveRootTest::self = nullptr;

TEST_F(StorageSaveRootTest, ASaveWrittenInOneProcessReadsBackWholeInAnother) {
    // The child starts from a copy of this process's fresh state and the same save root.
    const ChildResult child = run_in_child(&StorageSaveRootTest::write_save, 60);
    ASSERT_TRUE(child.exited(0)) << "status " << child.status << "\n" << child.output.substr(child.output.size() > 3000 ? child.output.size() - 3000 : 0);

    // The save's folder on the root holds data files 0 to 7 (and the save's own metadata).
    std::set<std::string> names;
    for (const auto& folder : std::filesystem::directory_iterator(tmp_ + "/save/UserData"))
        for (const auto& f : std::filesystem::directory_iterator(folder.path())) names.insert(f.path().filename().string());
    for (int n = 0; n < 8; ++n) EXPECT_EQ(names.count("f" + std::to_string(n) + ".dat"), 1u) << n;

    start();
    // Only unit 0 (the console's own disk) is there, so the step never answers 1: unit 0 settles.
    for (int i = 0; i < 200 && load32(unit_list(0) + kListSettled) == 0; ++i) {
        call_guest(gva::StorageScreenStep, {});
        frame();
    }
    ASSERT_EQ(load32(unit_list(0) + kListSettled), 1u);
    ASSERT_EQ(call_guest(gva::CountUnitSaves, {0}), 1u);
    const GuestVa listed = call_guest(gva::GetUnitSave, {0, 0});
    ASSERT_NE(listed, 0u);
    EXPECT_EQ(text_at(load32(unit_list(0) + kListTable)), "Season One");
    EXPECT_EQ(load32(listed + kHdrLoadState), 1u);
    const uint32_t key = load32(listed + kHdrKey);
    EXPECT_NE(key, 0u);

    make_header(kHeader, "Season One", 0);
    store32(kHeader + kHdrKey, key);
    in_task(gva::StartStorageOp, {kHeader, 2, 0, 0});
    EXPECT_EQ(finish(), 10u);
    EXPECT_EQ(bytes_at(kHeader, kHeaderBytes), bytes_at(listed, kHeaderBytes));
    for (uint32_t b = 0; b < 16; ++b) {
        SCOPED_TRACE(b);
        const uint32_t g = b < 4 ? b : 4, index = b < 4 ? 0 : b - 4;
        EXPECT_EQ(bytes_at(header_slot(kHeader, b), 5), block_bytes(b, 5)) << "the slot's tag";
        test_guest_clear(kBack, 0x8000);
        in_task(kStarters[g], {kHeader, kBack, index, 2});
        EXPECT_EQ(finish(), 12u);
        EXPECT_EQ(bytes_at(kBack, kBlockSizes[g]), block_bytes(b, kBlockSizes[g]));
    }
}
}  // namespace
