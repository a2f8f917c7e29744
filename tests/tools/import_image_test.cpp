// talvero_import reading Xbox disc images that the tests write.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <fstream>

#include "host/platform/files.h"
#include "tests/tools/import_test_util.h"
#include "tools/talvero_import/disc_image.h"

using namespace import_test;
using disc_writer::DiscImage;
using disc_writer::DiscLayout;
using disc_writer::write_disc_image;

namespace {

constexpr char kDamaged[] = "ERROR The disc image is damaged or incomplete.";
constexpr char kNotSupported[] = "ERROR This is not the supported version of Talvero Cup (default.xbe differs).";

struct ImageCase : ::testing::Test {
    TempDir tmp;
    std::string iso = tmp / "game.iso";
    std::string dest = tmp / "out";

    DiscLayout write(const DiscImage& image) { return write_disc_image(iso, image); }
    DiscLayout write_all(uint64_t partition = 0) {
        DiscImage image;
        image.partition = partition;
        image.files = disc_files();
        return write(image);
    }
    ToolRun run() { return run_import({iso, dest}); }
    std::vector<std::string> written() {
        std::vector<std::string> found;
        std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& dir,
                                                                             const std::string& rel) {
            std::vector<std::string> names;
            if (!platform::dir_list(dir, &names, nullptr)) return;
            for (const std::string& n : names) {
                if (platform::path_is_dir(dir + "/" + n))
                    walk(dir + "/" + n, rel + n + "/");
                else
                    found.push_back(rel + n);
            }
        };
        walk(dest, "");
        return found;
    }
};

TEST_F(ImageCase, FindsThePartitionAtEachOffsetAndCopiesEverything) {
    // 0x18300000 is tried after the check at 0x10000 failed; the sparse image costs no disk.
    for (uint64_t partition : {0ull, 0x18300000ull, 0xFD90000ull, 0x2080000ull}) {
        SCOPED_TRACE(partition);
        write_all(partition);
        const ToolRun r = run();
        expect_complete(r, dest);
        // The first pass copies default.xbe silently: every line belongs to the second pass
        // (three for the 2,500,000-byte file, one for each other file).
        EXPECT_EQ(progress_counts(r).size(), 12u);
        EXPECT_EQ(progress_counts(r).front(), 1048576u);
        std::system(("rm -rf '" + dest + "'").c_str());
    }
}

TEST_F(ImageCase, WithoutTheMagicOrTooShortForTheRootSizeItIsNoXboxImage) {
    const DiscLayout l = write_all();
    disc_writer::break_magic(l);
    ToolRun r = run();
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR This is not an Xbox disc image."});

    write_all();
    disc_writer::truncate_image(l, 0x10000 + 24 + 2);
    r = run();
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR This is not an Xbox disc image."});
    EXPECT_FALSE(platform::path_exists(dest));
}

// Only a regular file is opened as an image: a socket cannot be, a pipe would wait for a writer
// that never comes, and a device (here through a link) gives data without end.
TEST_F(ImageCase, AnImageThatIsNotARegularFileCannotBeOpened) {
    for (const char* kind : {"socket", "pipe", "link to /dev/zero"}) {
        SCOPED_TRACE(kind);
        ::unlink(iso.c_str());
        int sock = -1;
        if (kind[0] == 's') {
            sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", iso.c_str());
            ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        } else {
            ASSERT_EQ(kind[0] == 'p' ? ::mkfifo(iso.c_str(), 0644) : ::symlink("/dev/zero", iso.c_str()), 0);
        }
        const ToolRun r = run_import({iso, dest}, {}, 20000);
        if (sock >= 0) ::close(sock);
        EXPECT_EQ(r.signal, 0) << "the import did not end by itself; killed after 20 s";
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR The disc image could not be opened. " + iso +
                                                    ": it is not a regular file."});
        EXPECT_EQ(r.errors, "");
        EXPECT_FALSE(platform::path_exists(dest));
    }
}

TEST_F(ImageCase, FillerAndEntriesPastTheExtentAreSkippedWithTheirSubtrees) {
    // The root's tree (in-order ANIM, default.xbe, MODELS, SOUNDS, STADIUMS, TEAMS, TEXTURES)
    // has SOUNDS at its top and TEAMS above STADIUMS and TEXTURES.
    DiscImage image;
    image.files = disc_files();
    image.empty_dirs = {"EMPTY"};  // a directory of size 0 is simply empty
    DiscLayout l = write(image);
    disc_writer::set_right(l, "ANIM", 0x3FF);  // a leaf's right child whose header passes the extent
    expect_complete(run(), dest);

    std::system(("rm -rf '" + dest + "'").c_str());
    l = write(image);
    disc_writer::set_left(l, "TEAMS", 0xFFFF);
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 5);
    const std::vector<std::string> tail(r.lines.end() - 6, r.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "MISSING STADIUMS/CITY/CITY.DFF", "MISSING STADIUMS/SKY.DFF",
                        "MISSING TEAMS/AFR/AFR_TEAM.XRS", "MISSING TEXTURES/BALL.XTD", "MISSING TEXTURES/FONT.XTD",
                        "ERROR 5 game files are missing or the wrong size (bad or incomplete dump)."}));
}

TEST_F(ImageCase, AFileOneByteShortEndsTheWalkBeforeAnythingOfItIsWritten) {
    const DiscLayout l = write_all();
    disc_writer::set_size(l, "ANIM/DATA/gamexbox.can", 2499999);
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.lines, std::vector<std::string>{kDamaged});
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(platform::path_exists(dest));
}

TEST_F(ImageCase, AnImageEndingInsideAFilesDataIsDamageAndWhatWasCopiedIsRemoved) {
    const DiscLayout l = write_all();
    disc_writer::truncate_image(l, l.data.at("TEXTURES/FONT.XTD") + 100);
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.last(), kDamaged);
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(platform::path_exists(dest));  // nine files copied before it, their folders, and dest itself
}

// A first pass that stops before the title image is proven (on a directory it cannot read, a
// default.xbe it cannot read whole or of another size) leaves no checked title image: the run
// ends with the title image's message and writes nothing.
TEST_F(ImageCase, AFirstPassThatStopsBeforeTheTitleImageIsProvenIsTheTitleImagesFailure) {
    struct Case {
        const char* what;
        void (*damage)(const DiscLayout&);
    };
    const Case cases[] = {
        {"root directory past the image's end",
         [](const DiscLayout& l) { disc_writer::set_root(l, static_cast<uint32_t>(l.end / 2048 + 16), 2048); }},
        {"root directory of 0xFFFFFFF0 bytes",
         [](const DiscLayout& l) { disc_writer::set_root(l, l.dir_sector.at(""), 0xFFFFFFF0u); }},
        {"cut inside the root directory",
         [](const DiscLayout& l) { disc_writer::truncate_image(l, l.partition + l.dir_sector.at("") * 2048 + 100); }},
        {"cut inside a directory walked before default.xbe",
         [](const DiscLayout& l) { disc_writer::truncate_image(l, l.partition + l.dir_sector.at("ANIM") * 2048 + 100); }},
        {"a directory before default.xbe pointing back at the root",
         [](const DiscLayout& l) { disc_writer::set_sector(l, "ANIM", l.dir_sector.at("")); }},
        {"cut inside default.xbe",
         [](const DiscLayout& l) { disc_writer::truncate_image(l, l.data.at("default.xbe") + 100); }},
        {"default.xbe of another size", [](const DiscLayout& l) { disc_writer::set_size(l, "default.xbe", 8191); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage(write_all());
        const ToolRun r = run();
        EXPECT_EQ(r.exit_code, 4);
        EXPECT_EQ(r.lines, std::vector<std::string>{kNotSupported});
        EXPECT_EQ(r.errors, "");
        EXPECT_FALSE(platform::path_exists(dest));
    }
}

// An image that lacks the title image is told as such, not as another version of the game.
TEST_F(ImageCase, AnImageWithoutDefaultXbeSaysItIsMissing) {
    DiscImage image;
    image.files = disc_files();
    image.files.erase(image.files.begin());  // default.xbe
    write(image);
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.lines, std::vector<std::string>{"ERROR default.xbe was not found in that disc image."});
    EXPECT_EQ(r.errors, "");
    EXPECT_FALSE(platform::path_exists(dest));
}

TEST_F(ImageCase, ALowerCasePathFillsItsRowAndKeepsItsCase) {
    DiscImage image;
    image.files = disc_files();
    for (auto& f : image.files)
        if (f.path.rfind("TEXTURES/", 0) == 0)
            std::transform(f.path.begin(), f.path.end(), f.path.begin(), [](char c) { return std::tolower(c); });
    write(image);
    const ToolRun r = run();
    EXPECT_EQ(r.last(), "OK 10 files");
    EXPECT_EQ(read_file(dest + "/textures/ball.xtd"), as_string(import_fixture::file_contents(import_fixture::kBallRow)));
}

// The title image is proven where it lies in the image: a different one never replaces the
// default.xbe that the destination holds.
TEST_F(ImageCase, ADifferentDefaultXbeIsNeitherCopiedNorAllowedToReplaceTheOldOne) {
    DiscImage image;
    image.files = disc_files();
    image.files[0].data[4000] ^= 1;
    write(image);
    platform::make_dirs(dest);
    write_file(dest + "/default.xbe", "the previous title image");
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 4);
    EXPECT_EQ(r.lines, std::vector<std::string>{kNotSupported});
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(written(), std::vector<std::string>{"default.xbe"});
    EXPECT_EQ(read_file(dest + "/default.xbe"), "the previous title image");
}

TEST_F(ImageCase, AMissingFileIsReportedAfterACompleteSecondPass) {
    DiscImage image;
    image.files = disc_files();
    image.files.erase(std::find_if(image.files.begin(), image.files.end(),
                                   [](const auto& f) { return f.path == "MODELS/Flag.DFF"; }));
    write(image);
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 5);
    const std::vector<std::string> tail(r.lines.end() - 2, r.lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "MISSING MODELS/Flag.DFF",
                        "ERROR 1 game files are missing or the wrong size (bad or incomplete dump)."}));
    EXPECT_FALSE(platform::path_exists(dest));
}

// A failed run takes back only what it added: a user's file stays, and so does a game file
// it replaced (what that held before is gone either way).
TEST_F(ImageCase, AFailedImportKeepsWhatTheDestinationHeldBefore) {
    DiscImage image;
    image.files = disc_files();
    image.files.erase(std::find_if(image.files.begin(), image.files.end(),
                                   [](const auto& f) { return f.path == "TEXTURES/FONT.XTD"; }));
    write(image);
    platform::make_dirs(dest + "/MODELS");
    write_file(dest + "/notes.txt", "mine");
    write_file(dest + "/MODELS/Flag.DFF", std::string(1000, 'o'));
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.last(), "ERROR 1 game files are missing or the wrong size (bad or incomplete dump).");
    EXPECT_EQ(written(), (std::vector<std::string>{"MODELS/Flag.DFF", "notes.txt"}));
    EXPECT_EQ(read_file(dest + "/notes.txt"), "mine");
    EXPECT_EQ(read_file(dest + "/MODELS/Flag.DFF"), as_string(import_fixture::file_contents(2)));
}

TEST_F(ImageCase, APathRecordedTwiceIsCopiedOnce) {
    DiscImage image;
    image.files = disc_files();
    image.files.push_back(image.files.back());
    write(image);
    const ToolRun r = run();
    expect_complete(r, dest);
    EXPECT_EQ(progress_counts(r).size(), 12u);
}

// Trees that are not trees end the walk as a damaged image instead of looping or recursing
// without end. The damage lies after default.xbe, so the first pass succeeds.
TEST_F(ImageCase, LoopsOversizedExtentsAndDeepNestingAreDamage) {
    struct Case {
        const char* what;
        void (*damage)(const DiscLayout&);
    };
    const Case cases[] = {
        {"folder pointing at its own extent",
         [](const DiscLayout& l) { disc_writer::set_sector(l, "TEAMS/AFR", l.dir_sector.at("TEAMS")); }},
        {"folder pointing at the root",
         [](const DiscLayout& l) { disc_writer::set_sector(l, "TEAMS/AFR", l.dir_sector.at("")); }},
        {"two folders sharing one extent",
         [](const DiscLayout& l) { disc_writer::set_sector(l, "TEAMS/AFR", l.dir_sector.at("STADIUMS/CITY")); }},
        {"extent larger than the image", [](const DiscLayout& l) { disc_writer::set_size(l, "TEAMS/AFR", 0x7FFFF000); }},
        {"right child pointing at itself",
         [](const DiscLayout& l) {
             disc_writer::set_right(l, "TEXTURES/BALL.XTD", disc_writer::slot_of(l, "TEXTURES/BALL.XTD"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.damage(write_all());
        const ToolRun r = run();
        EXPECT_EQ(r.exit_code, 5);
        EXPECT_EQ(r.last(), kDamaged);
    }

    DiscImage deep;
    deep.files = disc_files();
    std::string path = "TEAMS/";
    for (int i = 0; i < 70; ++i) path += "d/";
    deep.files.push_back({path + "x.bin", {1, 2, 3}});
    write(deep);
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.last(), kDamaged);
}

TEST_F(ImageCase, ANameRunningPastItsExtentIsSkippedWithItsSubtree) {
    // TEXTURES holds FONT.XTD at offset 0 and BALL.XTD at 24; an extent of 48 bytes ends right
    // after BALL.XTD's record, so a longer name runs past it.
    const DiscLayout l = write_all();
    disc_writer::set_size(l, "TEXTURES", 48);
    disc_writer::set_name_length(l, "TEXTURES/BALL.XTD", 200);
    const ToolRun r = run();
    EXPECT_EQ(r.exit_code, 5);
    const std::vector<std::string> tail(r.lines.end() - 2, r.lines.end());
    EXPECT_EQ(tail[0], "MISSING TEXTURES/BALL.XTD");
}

// Images of large directories laid one sector apart, so that each overlaps the next and the
// sparse file is hardly larger than one of them: dirs[i] lists the subdirectories that the
// directory at sectors[i] names, each with an extent of the largest size allowed.
struct RawDirectory {
    uint32_t sector;
    std::vector<uint32_t> subdirectories;
};

uint64_t write_raw_image(const std::string& path, uint32_t root, const std::vector<RawDirectory>& dirs) {
    const uint32_t extent = talvero_import::kMaxDirectoryExtent;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    EXPECT_GE(fd, 0);
    auto put = [&](uint64_t at, const std::string& bytes) {
        EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)), static_cast<ssize_t>(bytes.size()));
    };
    auto le = [](uint64_t v, int n) {
        std::string b;
        for (int i = 0; i < n; ++i) b += static_cast<char>(v >> (8 * i));
        return b;
    };
    put(0x10000, std::string("MICROSOFT*XBOX*MEDIA") + le(root, 4) + le(extent, 4));
    uint32_t last = root;
    for (const RawDirectory& d : dirs) {
        last = std::max(last, d.sector);
        const size_t n = d.subdirectories.size();
        for (size_t k = 0; k < n; ++k) {
            last = std::max(last, d.subdirectories[k]);
            // 16 bytes an entry; each is the right child of the one before it.
            const uint16_t right = k + 1 < n ? static_cast<uint16_t>(4 * (k + 1)) : 0;
            put(uint64_t{d.sector} * 2048 + 16 * k,
                le(0, 2) + le(right, 2) + le(d.subdirectories[k], 4) + le(extent, 4) + "\x10\x01" "d");
        }
    }
    const uint64_t size = uint64_t{last} * 2048 + extent;
    EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
    return size;
}

// The process's memory in kB as /proc/self/status gives it (VmRSS now, VmHWM its peak).
long status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

struct ImageWalk : ::testing::Test {
    TempDir tmp;
    std::string iso = tmp / "deep.iso";
    int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    talvero_import::ImportState s{talvero_import::game_manifest, out};
    ~ImageWalk() override { ::close(out); }

    void walk() {
        uint32_t sector = 0, size = 0;
        ASSERT_EQ(talvero_import::open_disc_image(s, iso, &sector, &size), 0);
        talvero_import::walk_image_directory(s, sector, size, 0, "");
    }
};

// 65 directories of 16 MB, each the only subdirectory of the one before, one sector apart (a
// sparse image of 16 MB) or each in sectors of its own (1 GB, sparse too): the walk down them
// holds no more than its bound at once (it held every level's extent before, 1.3 GB), and
// calls the image damaged once the bound is reached.
TEST_F(ImageWalk, NestedLargeDirectoriesAreDamageWithinABoundedAmountOfMemory) {
    for (const uint32_t step : {1u, talvero_import::kMaxDirectoryExtent / 2048}) {
        SCOPED_TRACE(step);
        std::vector<RawDirectory> dirs;
        for (uint32_t i = 0; i < 65; ++i) dirs.push_back({40 + i * step, {40 + (i + 1) * step}});
        write_raw_image(iso, 40, dirs);
        // The peak of the process's memory starts again from what it holds now.
        const bool peak_reset = static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush);
        const long before = status_kb("VmRSS");
        s.walk_error = talvero_import::kWalkNone;
        s.walked.clear();
        s.directory_bytes_peak = s.directory_bytes_read = 0;
        walk();
        const long grown_kb = status_kb("VmHWM") - before;
        EXPECT_EQ(s.walk_error, talvero_import::kWalkDamaged);
        EXPECT_LE(s.directory_bytes_peak, talvero_import::kMaxDirectoryBytesHeld);
        EXPECT_EQ(s.directory_bytes_held, 0u);
        const long bound_kb = static_cast<long>((talvero_import::kMaxDirectoryBytesHeld + (16u << 20)) / 1024);
        if (peak_reset) {
            EXPECT_LE(grown_kb, bound_kb) << "the walk's memory grew by " << grown_kb << " kB";
        }
    }
}

// A root that names 64 subdirectories of 16 MB whose extents overlap each other and the root's:
// such a tree reads the same bytes again and again (a gigabyte from this 16 MB image, and more
// the larger the image). The walk never reads more directory bytes than the image holds; a tree
// that would is damage.
TEST_F(ImageWalk, OverlappingDirectoriesAreDamageBeforeTheWalkReadsMoreThanTheImage) {
    RawDirectory root{40, {}};
    for (uint32_t k = 0; k < 64; ++k) root.subdirectories.push_back(41 + k);
    const uint64_t image_size = write_raw_image(iso, 40, {root});
    walk();
    EXPECT_EQ(s.walk_error, talvero_import::kWalkDamaged);
    EXPECT_LE(s.directory_bytes_read, image_size);
}

}  // namespace
