// The derivation of the dispatch table from the declarations beside translated functions.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>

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
    std::string output, table, addresses;
};

std::string slurp(const std::string& path) {
    std::ifstream f(path);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs the scan over sources with the given contents, in a fresh temporary folder.
ScanResult scan(std::initializer_list<std::string> sources) {
    char dir_template[] = "/tmp/dispatch_scan_XXXXXX";
    std::string dir = mkdtemp(dir_template);
    std::string list;
    int i = 0;
    for (const std::string& text : sources) {
        std::string path = dir + "/src" + std::to_string(i++) + ".cpp";
        std::ofstream(path) << text;
        list += path + "\n";
    }
    std::ofstream(dir + "/list.txt") << list;
    std::string cmd = "cmake -DLIST_FILE=" + dir + "/list.txt -DOUT_DIR=" + dir + " -P " + repo_root() +
                      "/cmake/GuestDispatchScan.cmake > " + dir + "/out.txt 2>&1";
    ScanResult r;
    r.status = std::system(cmd.c_str());
    r.output = slurp(dir + "/out.txt");
    r.table = slurp(dir + "/guest_dispatch_table.cpp");
    r.addresses = slurp(dir + "/guest_addresses.h");
    std::system(("rm -rf " + dir).c_str());
    return r;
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
    EXPECT_NE(r.addresses.find("GuestVa InvSqrtFast = 0x66f20u;"), std::string::npos) << r.addresses;
    EXPECT_NE(r.addresses.find("GuestVa Vec3Set = 0x6e2cfu;"), std::string::npos);
}

TEST(DispatchScan, InconsistentDeclarationsFailTheBuild) {
    struct Case {
        std::initializer_list<std::string> sources;
        const char* message;
    } cases[] = {
        {{"GUEST_FUNCTION(A, 0x06E794) {}\n", "GUEST_FUNCTION(B, 0x06E794) {}\n"}, "is declared twice"},
        {{"GUEST_FUNCTION(A, 0x06E794) {}\n", "GUEST_EXTERN(A, 0x06E798)\n"}, "declared at two addresses"},
        {{"GUEST_FUNCTION(A, 0x06E794) {}\n", "GUEST_FUNCTION(A, 0x06E794) {}\n"}, "is defined twice"},
        {{"GUEST_FUNCTION(A, 0x10FFF) {}\n"}, "outside the title's code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ScanResult r = scan(c.sources);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}
