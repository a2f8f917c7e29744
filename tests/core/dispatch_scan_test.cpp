// The build's scans of the sources: the derivation of the dispatch table from the declarations
// beside translated functions, the layer order of the title's families and the include
// directions of the program's layers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

std::string repo_root() {
    std::string here = __FILE__;  // <root>/tests/core/dispatch_scan_test.cpp
    // A compiler cache with a base folder names the source relative to the build folder,
    // which holds this program's folder (<build>/tests).
    if (here[0] != '/') {
        const std::string exe = std::filesystem::canonical("/proc/self/exe").string();
        const std::string build = exe.substr(0, exe.rfind("/tests/"));
        here = std::filesystem::weakly_canonical(build + "/" + here).string();
    }
    return here.substr(0, here.rfind("/tests/core/"));
}

struct ScanResult {
    int status;
    std::string output, table, names_unit;
};

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the build script cmake/<script> over files with the given names (relative to a fresh
// temporary folder) and contents.
ScanResult run_script(const char* script, const std::vector<std::pair<std::string, std::string>>& files) {
    const TempFolder folder("dispatch_scan_");
    const std::string& dir = folder.path();
    std::string list;
    for (const auto& [name, text] : files) {
        std::string path = dir + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << text;
        list += path + "\n";
    }
    std::ofstream(dir + "/list.txt") << list;
    std::string cmd = "cmake -DLIST_FILE=" + dir + "/list.txt -DOUT_DIR=" + dir + " -P " + repo_root() +
                      "/cmake/" + script + " > " + dir + "/out.txt 2>&1";
    ScanResult r;
    r.status = std::system(cmd.c_str());
    r.output = slurp(dir + "/out.txt");
    r.table = slurp(dir + "/guest_dispatch_table.cpp");
    r.names_unit = slurp(dir + "/guest_names_together.cpp");
    return r;
}

ScanResult scan_files(const std::vector<std::pair<std::string, std::string>>& files) {
    return run_script("GuestDispatchScan.cmake", files);
}

// Runs the scan over sources with the given contents.
ScanResult scan(const std::vector<std::string>& sources) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string& text : sources) files.emplace_back("src" + std::to_string(files.size()) + ".cpp", text);
    return scan_files(files);
}

}  // namespace

TEST(DispatchScan, DerivesSortedRowsAliasesAndConstants) {
    ScanResult r = scan({"GUEST_FUNCTION(Vec3Set, 0x06E2CF, 0x16110D) {\n}\nGUEST_EXTERN(InvSqrtFast, 0x066F20)\n",
                         "  GUEST_FUNCTION(Vec3Sub, 0x06E794) {}\n// GUEST_FUNCTION(Commented, 0x070000)\n"});
    ASSERT_EQ(r.status, 0) << r.output;
    size_t set = r.table.find("{0x6e2cfu"), sub = r.table.find("{0x6e794u"), alias = r.table.find("{0x16110du");
    ASSERT_NE(set, std::string::npos) << r.table;
    ASSERT_NE(sub, std::string::npos);
    ASSERT_NE(alias, std::string::npos);
    EXPECT_LT(set, sub);
    EXPECT_LT(sub, alias);
    EXPECT_NE(r.table.find("g_dispatch_row_count = 3;"), std::string::npos);
    EXPECT_EQ(r.table.find("InvSqrtFast"), std::string::npos);  // an extern has no row
    EXPECT_EQ(r.table.find("Commented"), std::string::npos);
    EXPECT_NE(r.table.find("{0x6e2cfu, 0u, &guest::Vec3Set}"), std::string::npos);
}

TEST(DispatchScan, SyntheticLibraryAddressesGetRowsAfterTheTitle) {
    ScanResult r = scan({"GUEST_FUNCTION(XLibSleep, 0xFE100010) {}\nGUEST_FUNCTION(Vec3Sub, 0x06E794) {}\n"
                         "GUEST_EXTERN(XLibLast, 0xFE1FFFFC)\n"});
    ASSERT_EQ(r.status, 0) << r.output;
    size_t sub = r.table.find("{0x6e794u"), lib = r.table.find("{0xfe100010u, 0u, &guest::XLibSleep}");
    ASSERT_NE(lib, std::string::npos) << r.table;
    EXPECT_LT(sub, lib);
}

// A line that mentions a declaration macro and is not in the one spelling the scan reads fails
// the build with its file and line, instead of compiling while the table loses the row.
TEST(DispatchScan, UnreadableDeclarationsFailWithFileAndLine) {
    const char* cases[] = {
        "GUEST_FUNCTION(A, 0x06E794 /* entry */, 0x06E800) {}",  // comment between addresses
        "GUEST_FUNCTION(A,\n               0x06E794) {}",         // address on the next line
        "GUEST_FUNCTION(A, 0X06E794) {}",                         // 0X
        "GUEST_FUNCTION(A, 0x06E794u) {}",                        // u suffix
        "GUEST_FUNCTION(A, 452500) {}",                           // decimal
        "GUEST_EXTERN(A, kVec3SubVa)",                            // named constant
        "GUEST_FUNCTION( A, 0x06E794) {}",                        // stray spaces
        "GUEST_FUNCTION(A , 0x06E794) {}",
        "GUEST_FUNCTION(A,0x06E794) {}",
        "GUEST_EXTERN(A, 0x06E794 )",
        "GUEST_EXTERN(A, 0x06E794, 0x06E800)",                    // an extern names one address
        "GUEST_EXTERN(A, 0x06E794) GUEST_EXTERN(B, 0x06E800)",
        "int x = 0; GUEST_EXTERN(A, 0x06E794)",                   // not at the start of the line
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        ScanResult r = scan({std::string("#include \"host/core/translated.h\"\n\n") + c + "\n"});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find("src0.cpp:3: not a declaration the build can read"), std::string::npos) << r.output;
    }
}

// The scan stays quick at the size the title reaches: 10,000 declarations in 1,000 files.
TEST(DispatchScan, TenThousandDeclarationsInAThousandFiles) {
    std::vector<std::string> files;
    uint32_t va = 0x11000;
    for (int f = 0; f < 1000; ++f) {
        std::string text = "#include \"host/core/translated.h\"\n// Routines [" + std::to_string(f) + "]; x[0] = 1;\n";
        for (int d = 0; d < 10; ++d, va += 0x10) {
            char line[96];
            std::snprintf(line, sizeof line, "GUEST_FUNCTION(R%05X, 0x%06X) { frame_enter(); ret(); }\n", va, va);
            text += line;
        }
        files.push_back(text);
    }
    ScanResult r = scan(files);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.table.find("g_dispatch_row_count = 10000;"), std::string::npos);
    EXPECT_NE(r.table.find("{0x11000u, 0u, &guest::R11000}"), std::string::npos);
}

// A copy of one body that the title carries at many addresses is one routine with several
// entries; a caller may know a later entry by a name of its own, and still reaches the routine.
TEST(DispatchScan, ALaterEntryOfASharedRoutineMayCarryItsCallersName) {
    ScanResult r = scan({"GUEST_FUNCTION(A, 0x06E794, 0x06E800, 0x06E900) {}\n",
                         "GUEST_EXTERN(B, 0x06E800)\nGUEST_EXTERN(A, 0x06E794)\n", "GUEST_EXTERN(C, 0x06E800)\n"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.table.find("{0x6e800u, 0u, &guest::A}"), std::string::npos) << r.table;
}

TEST(DispatchScan, InconsistentDeclarationsFailTheBuild) {
    struct Case {
        std::vector<std::string> sources;
        const char* message;
    } cases[] = {
        {{"GUEST_FUNCTION(A, 0x06E794) {}\n", "GUEST_FUNCTION(B, 0x06E794) {}\n"}, "is declared twice"},
        {{"GUEST_FUNCTION(A, 0x06E794) {}\n", "GUEST_EXTERN(A, 0x06E798)\n"}, "declared at two addresses"},
        {{"GUEST_FUNCTION(A, 0x06E794) {}\n", "GUEST_FUNCTION(A, 0x06E794) {}\n"}, "is defined twice"},
        {{"GUEST_FUNCTION(A, 0x06E794) {}\n", "GUEST_EXTERN(B, 0x06E794)\n"}, "has two names"},
        {{"GUEST_EXTERN(A, 0xFE100010)\n", "GUEST_EXTERN(B, 0xFE100010)\n"}, "has two names"},
        {{"GUEST_FUNCTION(A, 0x06E794, 0x06E800) {}\n", "GUEST_EXTERN(B, 0x06E794)\n"}, "has two names"},
        {{"GUEST_EXTERN(B, 0x06E800)\n", "GUEST_EXTERN(C, 0x06E800)\n", "GUEST_FUNCTION(A, 0x06E800) {}\n"},
         "has two names"},
        {{"GUEST_FUNCTION(A, 0x06E800) {}\n", "GUEST_EXTERN(A, 0x06E800)\n", "GUEST_EXTERN(B, 0x06E800)\n"},
         "has two names"},
        {{"GUEST_FUNCTION(A, 0x10FFF) {}\n"}, "outside the title's code"},
        {{"GUEST_FUNCTION(A, 0x230E26) {}\n"}, "outside the title's code"},
        {{"GUEST_FUNCTION(A, 0xFE3FFFFF) {}\n"}, "outside the title's code"},
        {{"GUEST_EXTERN(A, 0xFE200000)\n"}, "outside the title's code"},
        {{"GUEST_EXTERN(A, 0xFE100002)\n"}, "outside the title's code"},
        {{"GUEST_EXTERN(A, 0x1000000000)\n"}, "outside the title's code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScanResult r = scan(c.sources);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

// The unit that includes every names header together, so that a name two headers declare fails
// to compile: only title headers holding GUEST_EXTERN rows, in path order.
TEST(DispatchScan, ListsTheTitleHeadersThatDeclareNames) {
    ScanResult r = scan_files({{"title/b/b_names.h", "#pragma once\nGUEST_EXTERN(B, 0x06E800)\n"},
                               {"title/a/a_names.h", "#pragma once\nGUEST_EXTERN(A, 0x06E794)\n"},
                               {"title/a/a.cpp", "GUEST_EXTERN(C, 0x06E900)\n"},
                               {"title/a/steps.h", "#pragma once\n// GUEST_EXTERN(D, 0x06EA00)\n"},
                               {"title/a/defs.h", "GUEST_FUNCTION(E, 0x06EB00) {}\n"},
                               {"host/core/host_names.h", "GUEST_EXTERN(F, 0x06EC00)\n"}});
    ASSERT_EQ(r.status, 0) << r.output;
    const size_t a = r.names_unit.find("/title/a/a_names.h\""), b = r.names_unit.find("/title/b/b_names.h\"");
    ASSERT_NE(a, std::string::npos) << r.names_unit;
    ASSERT_NE(b, std::string::npos) << r.names_unit;
    EXPECT_LT(a, b);
    for (const char* absent : {"a.cpp", "steps.h", "defs.h", "host_names.h"})
        EXPECT_EQ(r.names_unit.find(absent), std::string::npos) << absent;
}

// A header's row for a routine another family builds fails the build, naming the header the row
// belongs in: the routine's family's names header, or a new one beside the routine's file.
TEST(DispatchScan, AMisplacedNamesRowNamesTheHeaderItBelongsIn) {
    const std::pair<std::string, std::string> pad_poll{"title/input/pad_poll.cpp", "GUEST_FUNCTION(PadGetType, 0x0196B1) {}\n"};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        const char* message;  // nullptr: the scan passes
    } cases[] = {
        {"the family's names header",
         {pad_poll, {"title/input/input_names.h", "#pragma once\nGUEST_EXTERN(PadInit, 0x019400)\n"},
          {"title/flow/flow_names.h", "#pragma once\nGUEST_EXTERN(GetGameState, 0x06F4E0)\nGUEST_EXTERN(PadGetType, 0x0196B1)\n"}},
         "/title/flow/flow_names.h:3: PadGetType is built in "},
        {"a family without one yet", {pad_poll, {"title/flow/flow_names.h", "GUEST_EXTERN(PadGetType, 0x0196B1)\n"}},
         "its row belongs in "},
        {"the one header beside the routine",
         {{"title/engine/core/node/node.cpp", "GUEST_FUNCTION(EngNodeCreate, 0x1AEBE1) {}\n"},
          {"title/engine/core/node/eng_node.h", "GUEST_EXTERN(EngNodeMarkDirty, 0x1AEDED)\n"},
          {"title/engine/world/world_names.h", "GUEST_EXTERN(EngNodeCreate, 0x1AEBE1)\n"}},
         "/title/engine/world/world_names.h:1: EngNodeCreate is built in "},
        {"a console library's", {{"title/console/crt/crt_string.cpp", "GUEST_FUNCTION(CrtStrcpy, 0x1DA740) {}\n"},
                                 {"title/console/crt/crt_names.h", "GUEST_EXTERN(CrtStrcat, 0x1DA750)\n"},
                                 {"title/console/system/system_names.h", "GUEST_EXTERN(CrtStrcpy, 0x1DA740)\n"}},
         "its row belongs in "},
        {"rows of one family's folders", {{"title/engine/core/node/node.cpp", "GUEST_FUNCTION(EngNodeCreate, 0x1AEBE1) {}\n"},
                                          {"title/engine/core/texture/texture_names.h", "GUEST_EXTERN(EngNodeCreate, 0x1AEBE1)\n"}},
         nullptr},
        {"a .cpp's own row", {pad_poll, {"title/console/crt/crt_startup.cpp", "GUEST_EXTERN(PadGetType, 0x0196B1)\n"}}, nullptr},
        {"a routine nothing builds", {{"title/flow/flow_names.h", "GUEST_EXTERN(PadGetType, 0x0196B1)\n"}}, nullptr},
        {"a routine the host builds", {{"host/core/hooks.cpp", "GUEST_FUNCTION(PadGetType, 0x0196B1) {}\n"},
                                       {"title/flow/flow_names.h", "GUEST_EXTERN(PadGetType, 0x0196B1)\n"}},
         nullptr},
    };
    const std::string homes[] = {"/title/input/input_names.h", "/title/input/input_names.h",
                                 "/title/engine/core/node/eng_node.h", "/title/console/crt/crt_names.h"};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        ScanResult r = scan_files(c.files);
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << r.output;
            continue;
        }
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("its row belongs in "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(homes[i] + "\n"), std::string::npos) << r.output;
    }
}

// A family includes only families of the layers below its own: one that includes a family beside
// or above it, or a family the order does not know, fails the build naming the file and header.
TEST(TitleLayers, AFamilyThatIncludesAFamilyAboveItFails) {
    struct Case {
        const char* what;
        std::string path, includes;
        const char* message;  // nullptr: the check passes
    } cases[] = {
        {"a family below", "title/flow/flow_steps.cpp",
         "#include \"title/engine/core/globals/eng_globals.h\"\n#include \"title/common/guest_conventions.h\"\n", nullptr},
        {"its own family", "title/math/atan.cpp", "#include \"title/math/trig_common.h\"\n", nullptr},
        {"host headers", "title/math/atan.cpp", "#include \"host/core/translated.h\"\n#include <cstdint>\n", nullptr},
        {"a console library below", "title/console/crt/crt_heap.cpp", "#include \"title/console/system/system_names.h\"\n",
         nullptr},
        {"a family above", "title/math/geometry.cpp", "#include \"title/flow/match_flow_names.h\"\n",
         "/title/math/geometry.cpp: title/math includes title/flow/match_flow_names.h of title/flow, a family above it"},
        {"a header above", "title/engine/driver/eng_driver.h", "#include \"title/files/loader_names.h\"\n",
         "eng_driver.h: title/engine includes title/files/loader_names.h of title/files, a family above it"},
        {"a console library above", "title/console/system/system_strings.cpp", "  #  include \"title/console/crt/crt_names.h\"\n",
         "title/console/system includes title/console/crt/crt_names.h of title/console/crt, a family above it"},
        {"a family beside", "title/input/pad_poll.cpp", "#include \"title/sound/sound_names.h\"\n",
         "title/input includes title/sound/sound_names.h of title/sound, a family beside it"},
        {"the screens beside the flow", "title/screens/menu.cpp", "#include \"title/flow/flow_names.h\"\n",
         "title/screens includes title/flow/flow_names.h of title/flow, a family beside it"},
        {"a family with no place", "title/menus/menu.cpp", "#include \"title/flow/flow_names.h\"\n",
         "title/menus has no place in the layer order"},
        {"an include of a family with no place", "title/flow/flow_steps.cpp", "#include \"title/menus/menu_names.h\"\n",
         "of title/menus, which has no place in the layer order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanResult r = run_script("TitleLayers.cmake", {{c.path, "// A file.\n" + c.includes}});
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << r.output;
            continue;
        }
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

// A file includes headers of its own layer and of the layers it uses, and the console's libraries
// the devices' register maps besides; any other include fails the build, naming the file, the
// header and both layers. One pair of each kind of wrong-way include. A family of the title
// includes only the host headers the guide names; the console's libraries and the title's
// description keep the rest of the runtime and the kernel.
TEST(ProgramLayers, AnIncludeOfALayerNotUsedFails) {
    struct Case {
        const char* what;
        std::string path, includes;
        const char* message;  // nullptr: the check passes
    } cases[] = {
        {"the runtime and the platform", "host/kernel/threads.cpp",
         "#include \"host/core/cpu_context.h\"\n#include \"host/platform/clock.h\"\n#include <cstdint>\n", nullptr},
        {"the window above the kernel and the devices", "host/render/overlay.cpp",
         "#include \"host/kernel/vblank.h\"\n#include \"host/devices/usb_pad.h\"\n", nullptr},
        {"a register map", "title/console/audio/audio_voice.cpp",
         "#include \"host/devices/apu_register_map.h\"\n#include \"host/kernel/kernel_call.h\"\n", nullptr},
        {"the title's host headers", "title/flow/movie_startup.cpp",
         "#include \"host/core/translated.h\"\n#include \"host/core/title_hooks.h\"\n"
         "#include \"host/kernel/guest_printf.h\"\n#include \"host/kernel/kernel_call.h\"\n",
         nullptr},
        {"a console library keeps the runtime", "title/console/system/system_fibers.cpp",
         "#include \"host/core/fibers.h\"\n#include \"host/kernel/kernel_data.h\"\n", nullptr},
        {"the description fills the runtime's records", "title/description/title_description.cpp",
         "#include \"host/core/icall.h\"\n#include \"title/flow/flow_names.h\"\n", nullptr},
        {"the program, over everything", "app/connect.cpp",
         "#include \"host/render/fb_window.h\"\n#include \"title/description/title_description.h\"\n", nullptr},
        {"the runtime above itself", "host/core/fibers.cpp", "#include \"host/kernel/irql.h\"\n",
         "/host/core/fibers.cpp: core includes host/kernel/irql.h of kernel, a layer above it"},
        {"a device on the kernel", "host/devices/apu_device.cpp", "#include \"host/kernel/interrupt_gate.h\"\n",
         "apu_device.cpp: devices includes host/kernel/interrupt_gate.h of kernel, a layer it does not use"},
        {"the kernel on a device", "host/kernel/kernel_hooks.cpp", " # include \"host/devices/wav_dump.h\"\n",
         "kernel_hooks.cpp: kernel includes host/devices/wav_dump.h of devices, a layer it does not use"},
        {"the kernel on the graphics emulation", "host/kernel/vblank.h", "#include \"host/gpu/gpu_env.h\"\n",
         "vblank.h: kernel includes host/gpu/gpu_env.h of gpu, a layer it does not use"},
        {"the graphics emulation on the window", "host/gpu/nv2a_exec.cpp", "#include \"host/render/fb_frames.h\"\n",
         "gpu includes host/render/fb_frames.h of render, a layer above it"},
        {"a console library on a device's state", "title/console/audio/audio_state.cpp",
         "#include \"host/devices/apu_state.h\"\n",
         "audio_state.cpp: console includes host/devices/apu_state.h of devices, a layer it does not use"},
        {"the title on the host's window", "title/flow/match_flow.cpp", "#include \"host/render/overlay.h\"\n",
         "match_flow.cpp: title includes host/render/overlay.h of render, a layer it does not use"},
        {"a title family on the runtime's innards", "title/engine/driver/eng_driver.h",
         "#include \"host/core/dispatch.h\"\n",
         "eng_driver.h: title includes host/core/dispatch.h of core, a header not open to it (only "
         "host/core/translated.h, host/core/title_hooks.h, host/core/guest_heap.h)"},
        {"a title family on the kernel's innards", "title/flow/storage_check.cpp",
         "#include \"host/kernel/rtl_guest.h\"\n",
         "storage_check.cpp: title includes host/kernel/rtl_guest.h of kernel, a header not open to it"},
        {"a title family on a register map", "title/sound/sound_voice.cpp", "#include \"host/devices/apu_register_map.h\"\n",
         "sound_voice.cpp: title includes host/devices/apu_register_map.h of devices, a layer it does not use"},
        {"a title family on the description", "title/flow/app_handler.cpp",
         "#include \"title/description/title_description.h\"\n",
         "app_handler.cpp: title includes title/description/title_description.h of description, a layer above it"},
        {"a console library on the title", "title/common/guest_conventions.h", "#include \"title/flow/flow_names.h\"\n",
         "guest_conventions.h: console includes title/flow/flow_names.h of title, a layer above it"},
        {"the host on the program", "host/render/settings_ini.cpp", "#include \"app/save_root.h\"\n",
         "render includes app/save_root.h of app, a layer above it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScanResult r = run_script("LayerIncludes.cmake", {{c.path, "// A file.\n" + c.includes}});
        if (!c.message) {
            EXPECT_EQ(r.status, 0) << r.output;
            continue;
        }
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}
