// texture_fetch's options: refused before anything reaches the installer.
#include <sys/wait.h>

#include "tests/tools/fetch_test_util.h"
#include "tools/texture_fetch/options.h"
#include "tools/texture_fetch/url.h"

using namespace fetch_test;

namespace {

// The installer reads standard output: it stays empty. A person running the tool by hand
// reads why on standard error, with the usage line.
TEST_F(FetchCase, BadOptionsExitWithSixAndExplainThemOnStandardError) {
    constexpr char kUsage[] =
        "usage: texture_fetch --url <https url> --cache <folder> --sha256 <64 hexadecimal digits> --bytes <size>"
        " [--local <archive>] [--cancel <marker path>] [--parent <process id>]\n";
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    const Case bad[] = {
        {{}, "no options were given"},
        {{"-help"}, "unknown option \"-help\""},
        {{"--url"}, "--url needs a value"},
        {{"--url", server.url(), "--cache"}, "--cache needs a value"},
        {{"--url", server.url(), "--cache", cache, "--sha256", sha, "--bytes", "300000", "--size", "1"},
         "unknown option \"--size\""},
        {{"--url", server.url(), "--cache", cache, "--sha256", sha.substr(1), "--bytes", "300000"},
         "--sha256 must be 64 hexadecimal digits"},
        {{"--url", server.url(), "--cache", cache, "--sha256", sha + "0", "--bytes", "300000"},
         "--sha256 is longer than 64 characters"},
        {{"--url", server.url(), "--cache", cache, "--sha256", "g" + sha.substr(1), "--bytes", "300000"},
         "--sha256 must be 64 hexadecimal digits"},
        {{"--url", server.url(), "--cache", cache, "--sha256", sha, "--bytes", "0"},
         "--bytes must be the size of the pack, a number above 0"},
        {{"--url", server.url(), "--cache", cache, "--sha256", sha, "--bytes", "-5"},
         "--bytes must be the size of the pack, a number above 0"},
        // A number is its digits alone: trailing text, a fraction or a size past 64 bits is no size.
        {{"--url", server.url(), "--cache", cache, "--sha256", sha, "--bytes", "300000abc"},
         "--bytes must be the size of the pack, a number above 0"},
        {{"--url", server.url(), "--cache", cache, "--sha256", sha, "--bytes", "300000.5"},
         "--bytes must be the size of the pack, a number above 0"},
        {{"--url", server.url(), "--cache", cache, "--sha256", sha, "--bytes", "18446744073709551616"},
         "--bytes must be the size of the pack, a number above 0"},
        {{"--url", server.url(), "--cache", cache, "--sha256", sha, "--bytes", "300000", "--parent", "12abc"},
         "--parent must be a process id, a number"},
        {{"--url", server.url(), "--cache", cache, "--sha256", sha, "--bytes", "300000", "--parent", "4294967296"},
         "--parent must be a process id, a number"},
        {{"--url", "", "--cache", cache, "--sha256", sha, "--bytes", "300000"}, "--url is required"},
        {{"--URL", server.url(), "--cache", cache, "--sha256", sha, "--bytes", "300000"}, "unknown option \"--URL\""},
    };
    for (const Case& c : bad) {
        const ToolRun r = run_tool(TEXTURE_FETCH_PROGRAM, c.args);
        EXPECT_EQ(r.exit_code, 6) << ::testing::PrintToString(c.args);
        EXPECT_TRUE(r.lines.empty()) << r.text();
        EXPECT_EQ(r.errors, std::string("texture_fetch: ") + c.why + "\n" + kUsage);
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(platform_exists(cache));
}

// Help is asked for: the usage and what the tool does, on standard output, and nothing done.
TEST_F(FetchCase, HelpPrintsTheUsageAndExitsWithZero) {
    for (const std::vector<std::string>& a : {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
                                              args({"--help"})}) {
        const ToolRun r = run_tool(TEXTURE_FETCH_PROGRAM, a);
        EXPECT_EQ(r.exit_code, 0) << r.text();
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines[0].rfind("usage: texture_fetch --url <https url> --cache <folder>", 0), 0u) << r.text();
        EXPECT_EQ(r.errors, "");
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(platform_exists(cache));
}

// A URL that can never be used is refused before the cache folder is made.
TEST_F(FetchCase, ARefusedUrlLeavesNoFolder) {
    for (const std::string url : {"http://example.com/pack.bin", "ftp://example.com/pack.bin"}) {
        const ToolRun r = run_tool(TEXTURE_FETCH_PROGRAM, {"--url", url, "--cache", tmp / "new/cache", "--sha256", sha,
                                                           "--bytes", std::to_string(kSize)});
        EXPECT_EQ(r.exit_code, 3) << r.text();
        EXPECT_EQ(r.last(), "ERROR An HTTPS download URL is required.");
        EXPECT_FALSE(platform_exists(tmp / "new")) << url;
    }
}

TEST_F(FetchCase, AnUpperCaseDigestIsAccepted) {
    for (char& c : sha) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    expect_ready_cache(fetch());
}

TEST_F(FetchCase, AParentThatDoesNotExistEndsWithTwoAndSaysSoOnStandardError) {
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const ToolRun r = fetch({"--parent", std::to_string(gone)});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(r.lines.empty()) << r.text();
    EXPECT_EQ(r.errors, "texture_fetch: the parent process " + std::to_string(gone) + " (--parent) is not running\n");
    EXPECT_TRUE(server.requests().empty());
}

TEST(FetchOptions, NumbersAreDigitsAndNothingElse) {
    struct Case {
        const char* text;
        uint64_t max;
        bool ok;
        uint64_t value;
    };
    const Case cases[] = {
        {"42", UINT64_MAX, true, 42},           {"  42 ", UINT64_MAX, true, 42},
        {"18446744073709551615", UINT64_MAX, true, UINT64_MAX},
        {"42abc", UINT64_MAX, false, 0},        {"abc", UINT64_MAX, false, 0},
        {"-5", UINT64_MAX, false, 0},           {"+5", UINT64_MAX, false, 0},
        {"", UINT64_MAX, false, 0},             {"4 2", UINT64_MAX, false, 0},
        {"18446744073709551616", UINT64_MAX, false, 0},
        {"4294967295", UINT32_MAX, true, UINT32_MAX}, {"4294967296", UINT32_MAX, false, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 7;
        EXPECT_EQ(texture_fetch::parse_number(c.text, c.max, &value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(FetchUrl, TheRuleAllowsHttpsAndPlainHttpToThisMachineOnly) {
    using texture_fetch::UrlVerdict;
    struct Case {
        const char* url;
        UrlVerdict verdict;
    };
    const Case cases[] = {
        {"https://cdn.example.com/pack.bin", UrlVerdict::usable},
        {"http://127.0.0.1:8080/pack.bin", UrlVerdict::usable},
        {"http://localhost/pack.bin", UrlVerdict::usable},
        {"http://LOCALHOST/pack.bin", UrlVerdict::needs_https},
        {"http://127.0.0.2/pack.bin", UrlVerdict::needs_https},
        {"http://example.com/pack.bin", UrlVerdict::needs_https},
        {"https://user@example.com/pack.bin", UrlVerdict::unusable},
        {"https://user:secret@example.com/pack.bin", UrlVerdict::unusable},
        {"http://127.0.0.1@example.com/pack.bin", UrlVerdict::unusable},
        {"ftp://example.com/pack.bin", UrlVerdict::unusable},
        {"https:///pack.bin", UrlVerdict::unusable},
        {"https://example.com:99999/pack.bin", UrlVerdict::unusable},
    };
    for (const Case& c : cases) {
        texture_fetch::UrlParts parts;
        EXPECT_EQ(texture_fetch::check_url(c.url, &parts), c.verdict) << c.url;
    }
    texture_fetch::UrlParts parts;
    ASSERT_EQ(texture_fetch::check_url("https://example.com:8443/a/pack.bin?v=2#top", &parts), UrlVerdict::usable);
    EXPECT_EQ(texture_fetch::join_url(parts), "https://example.com:8443/a/pack.bin?v=2");
}

}  // namespace
