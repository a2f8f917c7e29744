// Randomly damaged disc images: every run ends with one of the tool's own lines and codes,
// writes nothing outside the destination, and leaves nothing when it fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <map>

#include "host/platform/files.h"
#include "tests/tools/disc_image_writer.h"
#include "tests/tools/tool_process.h"
#include "tools/common/sha256.h"
#include "tools/talvero_import/import_run.h"

namespace {

using talvero_import::Manifest;
using talvero_import::ManifestEntry;

// The test repeats facts of this table by hand: default.xbe must stay at index 4, and the row
// count 5 and the byte total 9533 (100 + 37 + 5000 + 4096 + 300) must change with it. In 2048-byte
// sectors, 5000 bytes end partway through a third and 4096 fill exactly two.
constexpr ManifestEntry kRows[] = {
    {"A/B.BIN", 100}, {"A/C.BIN", 37}, {"D/E/F.BIN", 5000}, {"D/G.BIN", 4096}, {"default.xbe", 300}};

// The bytes follow from position and row alone, wrapped to 8 bits: row 4 at i = 40 gives 280 + 4 =
// 284, stored as 28. Adding the row makes any two files differ at every shared position.
std::vector<uint8_t> contents(size_t row) {
    std::vector<uint8_t> d(kRows[row].size);
    for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<uint8_t>(i * 7 + row);
    return d;
}

// The last line a run may end with, and its exit code.
const std::map<std::string, int> kFinalLines = {
    {"OK 5 files", 0},
    {"ERROR This is not an Xbox disc image.", 3},
    {"ERROR This is not the supported version of Talvero Cup (default.xbe differs).", 4},
    {"ERROR default.xbe was not found in that disc image.", 4},
    {"ERROR The disc image is damaged or incomplete.", 5},
    {"ERROR Could not write to the install folder.", 6},
};

bool is_report_line(const std::string& line) {
    return line.rfind("PROGRESS ", 0) == 0 || line.rfind("MISSING ", 0) == 0;
}

// Every file below dir, relative to it.
void list_files(const std::string& dir, const std::string& rel, std::vector<std::string>* out) {
    std::vector<std::string> names;
    // A folder that cannot be listed adds nothing, so a destination that a failed run removed
    // yields an empty list.
    if (!platform::dir_list(dir, &names, nullptr)) return;
    for (const std::string& n : names) {
        if (platform::path_is_dir(dir + "/" + n))
            list_files(dir + "/" + n, rel + n + "/", out);
        else
            out->push_back(rel + n);
    }
}

TEST(ImportFuzz, DamagedImagesEndWithTheToolsOwnLinesAndStayInTheDestination) {
    uint8_t digest[32];
    const std::vector<uint8_t> xbe = contents(4);
    tools::Sha256 hash;
    ASSERT_TRUE(hash.update(xbe.data(), xbe.size()) && hash.finish(digest));
    // The digest comes from the same contents(4) that goes into the image, so an undamaged
    // default.xbe matches it.
    const Manifest manifest = {kRows, 5, 9533, digest};

    TempDir tmp;
    const std::string iso = tmp / "image.iso", dest = tmp / "out", out_path = tmp / "lines.txt";
    disc_writer::DiscImage image;
    for (size_t row = 0; row < 5; ++row) image.files.push_back({kRows[row].name, contents(row)});
    const disc_writer::DiscLayout layout = disc_writer::write_disc_image(iso, image);
    const std::string pristine = read_file(iso);
    std::vector<std::pair<uint64_t, uint64_t>> structures = {{0x10000, 28}};  // offset, length
    // Edits aim at the 28 bytes at 0x10000 and at each directory's sector, since damage spread
    // over the whole image would mostly hit file data.
    for (const auto& [path, sector] : layout.dir_sector) structures.push_back({uint64_t{sector} * 2048, 2048});

    // The fixed seed repeats the same damage on every run, but an iteration's edits depend on all
    // the draws before it.
    std::mt19937 rng(20);
    for (int iteration = 0; iteration < 400; ++iteration) {
        SCOPED_TRACE(iteration);
        // Each iteration starts from the undamaged image; only its own one to four edits add up.
        std::string bytes = pristine;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const auto& [at, length] = structures[rng() % structures.size()];
            const uint64_t offset = at + (rng() % length);
            switch (rng() % 4) {
            case 0: bytes[offset] = static_cast<char>(rng()); break;  // any byte: names, lengths, attributes
            case 1:                                                    // a 16-bit child field
                // Low and high byte are drawn separately, so the field becomes a small value 0 to
                // 15, 0xFFFF, or a mix such as 0x00FF or 0xFF03.
                bytes[offset & ~3ull] = static_cast<char>(rng() % 3 == 0 ? 0xFF : rng() % 16);
                bytes[(offset & ~3ull) + 1] = static_cast<char>(rng() % 3 == 0 ? 0xFF : 0);
                break;
            case 2: {  // a 32-bit sector or size, small or huge
                const uint32_t v = rng() % 2 ? rng() % 64 : static_cast<uint32_t>(rng());
                // Written low byte first: v = 18 becomes 12 00 00 00 in hex. The offset is not
                // aligned, so the value may straddle two fields.
                for (int i = 0; i < 4 && offset + i < bytes.size(); ++i) bytes[offset + i] = static_cast<char>(v >> (8 * i));
                break;
            }
            // Cuts the image to between 0x10000 bytes and its present length. The + 1 keeps the
            // divisor above zero when an earlier cut left exactly 0x10000.
            default: bytes.resize(std::min<size_t>(bytes.size(), 0x10000 + rng() % (bytes.size() - 0x10000 + 1)));
            }
        }
        write_file(iso, bytes);
        // A successful run leaves its files here, and the check that a failed run leaves no
        // destination needs a clean start.
        std::system(("rm -rf '" + dest + "'").c_str());

        const int fd = ::open(out_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        talvero_import::ImportState state(manifest, fd);
        const int code = talvero_import::import_game_files(state, iso, dest);
        ::close(fd);

        std::string text = read_file(out_path), line;
        std::vector<std::string> lines;
        for (char c : text) {
            // Only text ended by a newline counts as a line; an unfinished tail is dropped.
            if (c == '\n') lines.push_back(std::move(line)), line.clear();
            else line += c;
        }
        ASSERT_FALSE(lines.empty());
        const std::string& last = lines.back();
        // This line carries a varying count, so it is matched by its wording and not through
        // kFinalLines.
        const bool missing_report = last.rfind("ERROR ", 0) == 0 && last.find("game files are missing") != std::string::npos;
        const auto known = kFinalLines.find(last);
        EXPECT_TRUE(known != kFinalLines.end() || missing_report) << last;
        EXPECT_EQ(code, missing_report ? 5 : known == kFinalLines.end() ? -1 : known->second) << last;
        for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_TRUE(is_report_line(lines[i])) << lines[i];

        std::vector<std::string> names;
        platform::dir_list(tmp.path(), &names, nullptr);
        // A damaged name that led out of the destination into its parent would show up here as an
        // extra entry.
        for (const std::string& n : names) EXPECT_TRUE(n == "image.iso" || n == "out" || n == "lines.txt") << n;
        // A failed run takes back everything it wrote, the destination folder too.
        if (code != 0) {
            EXPECT_FALSE(platform::path_exists(dest)) << last;
        }
        std::vector<std::string> files;
        list_files(dest, "", &files);
        // Each file left must be a manifest row, so a stray temporary copy fails too. That none is
        // absent rests on the "OK 5 files" line.
        for (const std::string& f : files)
            EXPECT_GE(talvero_import::find_manifest_entry(manifest, f.data(), f.size()), 0) << f;
        if (::testing::Test::HasFailure()) break;
    }
}

}  // namespace
