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
        {{"--help"}, "unknown option \"--help\""},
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

TEST(FetchOptions, NumbersAreReadAsTheOptionsWriteThem) {
    using texture_fetch::parse_number;
    EXPECT_EQ(parse_number("  42abc", UINT64_MAX), 42u);
    EXPECT_EQ(parse_number("abc", UINT64_MAX), 0u);
    EXPECT_EQ(parse_number("-5", UINT64_MAX), 0u);
    EXPECT_EQ(parse_number("99999999999", UINT32_MAX), UINT32_MAX);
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
