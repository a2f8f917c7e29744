#include "tests/support/child_process.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/wait_until.h"

extern char** environ;

using Clock = std::chrono::steady_clock;

namespace {

// The variable that makes a run of the program a child of run_in_child: the descriptor of its
// plan (which call of the test it is for, the parent's folders, what the earlier calls answered).
constexpr char kPlanVariable[] = "ZUZAZE_RUN_IN_CHILD";
// What the child writes where the body's output starts: what the run printed before the call
// (GoogleTest's lines) is not the body's.
constexpr std::string_view kBodyStarts = "\x1e[run_in_child: the body starts]\x1e\n";
// The exit code of a child whose run of the test ended before its call.
constexpr int kEndedBeforeTheCall = 87;
// How long a child may take to reach its call: the program's start and the steps before it.
constexpr std::chrono::seconds kReachLimit{60};

bool g_in_child = false;

// What a child of run_in_child is to do.
struct Plan {
    int call = -1;                     // the call of the test whose body it runs; -1: no child
    std::vector<std::string> folders;  // the parent's folders, by the order made
    std::vector<ChildResult> earlier;  // what the calls before it answered
};

struct State {
    std::mutex lock;
    // The running test ("" between tests), the environment and working folder it started with,
    // and its calls so far with what each answered (empty while it runs).
    std::string test;
    std::vector<std::string> environment;
    std::string folder;
    int calls = 0;
    std::vector<std::optional<ChildResult>> answers;
    // In a child: its plan, whether the run has reached the call, and the failures of the steps
    // before it, which are not this run's to count.
    Plan plan;
    bool reached = false;
    testing::TestPartResultArray failures_before;
    std::unique_ptr<testing::ScopedFakeTestPartResultReporter> holding_failures;
    int output = -1;  // the pipe to the parent, kept from the start
};

State& state() {
    static State s;
    return s;
}

// ---- The plan, written by the parent and read by the child ----------------------------------

void put_u64(std::string& out, uint64_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }
void put_text(std::string& out, const std::string& s) {
    put_u64(out, s.size());
    out += s;
}

std::string plan_bytes(const Plan& p) {
    std::string out;
    put_u64(out, static_cast<uint64_t>(p.call));
    put_u64(out, p.folders.size());
    for (const std::string& f : p.folders) put_text(out, f);
    put_u64(out, p.earlier.size());
    for (const ChildResult& r : p.earlier) {
        put_u64(out, static_cast<uint64_t>(static_cast<uint32_t>(r.status)));
        put_text(out, r.output);
    }
    return out;
}

struct Reader {
    const std::string& bytes;
    size_t at = 0;
    bool ok = true;
    uint64_t u64() {
        uint64_t v = 0;
        if (bytes.size() - at < sizeof v) return ok = false, 0;
        std::memcpy(&v, bytes.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::string text() {
        const uint64_t n = u64();
        if (!ok || bytes.size() - at < n) return ok = false, std::string();
        std::string s = bytes.substr(at, n);
        at += n;
        return s;
    }
};

bool parse_plan(const std::string& bytes, Plan* p) {
    Reader r{bytes};
    p->call = static_cast<int>(r.u64());
    for (uint64_t n = r.u64(); r.ok && n > 0; --n) p->folders.push_back(r.text());
    for (uint64_t n = r.u64(); r.ok && n > 0; --n) {
        ChildResult c;
        c.status = static_cast<int>(static_cast<uint32_t>(r.u64()));
        c.output = r.text();
        p->earlier.push_back(std::move(c));
    }
    return r.ok && p->call >= 0 && p->earlier.size() == static_cast<size_t>(p->call);
}

// A file no name reaches, which the child inherits.
int plan_file(const Plan& p) {
    const int fd = memfd_create("run_in_child plan", 0);
    if (fd < 0) return -1;
    const std::string bytes = plan_bytes(p);
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        at += static_cast<size_t>(n);
    }
    return fd;
}

[[noreturn]] void child_gives_up(const std::string& why) {
    std::fprintf(stderr, "run_in_child: %s\n", why.c_str());
    std::fflush(stderr);
    _exit(kEndedBeforeTheCall);
}

Plan read_plan(const char* variable) {
    const int fd = std::atoi(variable);
    std::string bytes;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0) child_gives_up("the plan from the parent cannot be read: " + std::string(std::strerror(errno)));
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        at += n;
    }
    close(fd);
    Plan p;
    if (!parse_plan(bytes, &p)) child_gives_up("the plan from the parent is damaged");
    return p;
}

// ---- The test's run in the child ------------------------------------------------------------

std::string failures_text(const testing::TestPartResultArray& failures) {
    std::string text;
    for (int i = 0; i < failures.size(); ++i) {
        const testing::TestPartResult& f = failures.GetTestPartResult(i);
        if (!f.failed()) continue;
        text += std::string(f.file_name() ? f.file_name() : "?") + ":" + std::to_string(f.line_number()) + ": " +
                f.message() + "\n";
    }
    return text;
}

[[noreturn]] void run_the_body_here(void (*body)()) {
    State& s = state();
    std::fflush(stdout);
    std::fflush(stderr);
    // The body's streams are the pipe to the parent, whatever the steps before made of them.
    dup2(s.output, 1);
    dup2(s.output, 2);
    if (write(1, kBodyStarts.data(), kBodyStarts.size()) != static_cast<ssize_t>(kBodyStarts.size())) _exit(kEndedBeforeTheCall);
    g_in_child = true;
    body();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(0);
}

struct ChildListener : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo& t) override {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.lock);
        s.test = std::string(t.test_suite_name()) + "." + t.name();
        s.environment.clear();
        for (char** e = environ; *e; ++e) s.environment.emplace_back(*e);
        char folder[4096];
        s.folder = getcwd(folder, sizeof folder) ? folder : "";
        s.calls = 0;
        s.answers.clear();
        TempFolderLedger::get().test_starts();
        if (s.plan.call >= 0)
            s.holding_failures = std::make_unique<testing::ScopedFakeTestPartResultReporter>(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &s.failures_before);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        State& s = state();
        std::unique_lock<std::mutex> hold(s.lock);
        if (s.plan.call >= 0 && !s.reached) {
            s.holding_failures.reset();
            child_gives_up("this run of " + s.test + " ended before its call " + std::to_string(s.plan.call + 1) +
                           " of run_in_child. What failed before it:\n" + failures_text(s.failures_before));
        }
        s.test.clear();
        hold.unlock();
        TempFolderLedger::get().test_ends();
    }
};

[[maybe_unused]] const bool g_installed = [] {
    State& s = state();
    if (const char* variable = std::getenv(kPlanVariable)) {
        s.plan = read_plan(variable);
        unsetenv(kPlanVariable);  // not for what the body starts
        s.output = fcntl(1, F_DUPFD_CLOEXEC, 3);
        TempFolderLedger::get().take_the_parents(s.plan.folders);
    }
    testing::UnitTest::GetInstance()->listeners().Append(new ChildListener);
    return true;
}();

// ---- Starting and reading a child -----------------------------------------------------------

}  // namespace

struct ChildRun {
    int call = -1;               // the call of the test it is; -1: none (a fork, the test alone)
    bool answered = false;       // the answer is known without a child (replayed, or refused)
    ChildResult answer;
    pid_t pid = -1;
    int out = -1;
    std::string raw;             // everything the child wrote
    size_t body_at = std::string::npos;  // where the body's output starts in raw
    bool stream_ended = false;
    Clock::time_point reach_by;  // the latest time for the body to start
    Clock::time_point body_started;
};

namespace {

void close_run(ChildRun& r) {
    if (r.out >= 0) close(r.out);
    r.out = -1;
}

// Reads what the child writes until the deadline; false when the stream ended or the deadline
// passed without anything new.
bool read_some(ChildRun& r, Clock::time_point deadline) {
    if (r.stream_ended) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd pfd{r.out, POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    char buf[4096];
    const ssize_t n = read(r.out, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) {
        r.stream_ended = true;
        return false;
    }
    const size_t from = r.raw.size() >= kBodyStarts.size() ? r.raw.size() - kBodyStarts.size() + 1 : 0;
    r.raw.append(buf, static_cast<size_t>(n));
    if (r.body_at == std::string::npos) {
        const size_t at = r.raw.find(kBodyStarts, from);
        if (at != std::string::npos) {
            r.body_at = at + kBodyStarts.size();
            r.body_started = Clock::now();
        }
    }
    return true;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// A fresh process of this program that runs only `test`, started where the test started and
// from its environment, with every signal at its default and none blocked, its streams going to
// r.out. plan_fd >= 0 makes it the child of that plan.
bool spawn_test(ChildRun& r, const std::string& test, const std::vector<std::string>& environment,
                const std::string& folder, int plan_fd, std::string* why) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *why = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=" + test, "--gtest_also_run_disabled_tests",
                                     "--gtest_color=no",
                                     "--gtest_death_test_style=" + GTEST_FLAG_GET(death_test_style)};
    std::vector<std::string> env;
    for (const std::string& e : environment)
        if (e.rfind("GTEST_", 0) != 0 && e.rfind(std::string(kPlanVariable) + "=", 0) != 0) env.push_back(e);
    if (plan_fd >= 0) env.push_back(std::string(kPlanVariable) + "=" + std::to_string(plan_fd));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argv = pointers(args), envp = pointers(env);
    const int failed = posix_spawn(&r.pid, "/proc/self/exe", &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    close(fds[1]);
    if (failed != 0) {
        close(fds[0]);
        r.pid = -1;
        *why = std::string("the program could not be started: ") + std::strerror(failed);
        return false;
    }
    r.out = fds[0];
    return true;
}

void start_fork(ChildRun& r, void (*body)()) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::abort();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        g_in_child = true;
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(0);
    }
    close(fds[1]);
    r.pid = pid;
    r.out = fds[0];
    r.body_at = 0;
    r.body_started = Clock::now();
}

// The first lines of each ThreadSanitizer report in a child's output: a report fails the test
// as one in the test's own process does, though the child's exit code may not show it.
std::string sanitizer_reports(const std::string& raw) {
    std::string reports;
    for (size_t at = raw.find("WARNING: ThreadSanitizer:"); at != std::string::npos;
         at = raw.find("WARNING: ThreadSanitizer:", at + 1)) {
        size_t end = at;
        for (int lines = 0; lines < 24 && end != std::string::npos; ++lines) end = raw.find('\n', end + 1);
        reports += raw.substr(at, end == std::string::npos ? std::string::npos : end - at) + "\n";
    }
    return reports;
}

std::string call_name(const ChildRun& r) { return "call " + std::to_string(r.call + 1) + " of run_in_child"; }

ChildResult finish_run(ChildRun& r, int timeout_s) {
    if (r.answered) return r.answer;
    ChildResult result;
    bool killed = false;
    const Clock::time_point called = Clock::now();
    for (;;) {
        // Until the body starts, the limit for reaching it; then timeout_s from the body's start
        // or from this call, whichever is later.
        const Clock::time_point deadline = r.body_at == std::string::npos
                                               ? r.reach_by
                                               : std::max(r.body_started, called) + std::chrono::seconds(timeout_s);
        if (read_some(r, deadline)) continue;
        if (r.stream_ended) break;
        if (Clock::now() < deadline) continue;
        kill(r.pid, SIGKILL);
        killed = true;
        break;
    }
    close_run(r);
    while (waitpid(r.pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    r.pid = -1;
    const bool reached = r.body_at != std::string::npos;
    result.output = reached ? r.raw.substr(r.body_at) : r.raw;
    if (killed)
        result.output += reached ? "\n[the child did not end within " + std::to_string(timeout_s) + " s and was killed]\n"
                                 : "\n[the child did not reach its body within " + std::to_string(kReachLimit.count()) +
                                       " s and was killed]\n";
    if (!reached && r.call >= 0)
        ADD_FAILURE() << call_name(r) << ": the test's run in a fresh process ended before the call, so the body never "
                      << "ran (status " << result.status << "). What it printed:\n"
                      << r.raw;
    if (const std::string reports = sanitizer_reports(r.raw); !reports.empty())
        ADD_FAILURE() << (r.call >= 0 ? call_name(r) : std::string("the child")) << ": ThreadSanitizer reported:\n"
                      << reports;
    return result;
}

}  // namespace

bool in_child_process() { return g_in_child; }

bool ChildResult::exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
bool ChildResult::killed_by(int signo) const { return WIFSIGNALED(status) && WTERMSIG(status) == signo; }

RunningChild::RunningChild(void (*body)()) : run_(new ChildRun) {
    ChildRun& r = *run_;
    State& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    // A call inside a body (the child is a fork or a fresh run already), or outside any test
    // (nothing to run again): a fork.
    if (g_in_child || s.test.empty()) {
        hold.unlock();
        start_fork(r, body);
        return;
    }
    r.call = s.calls++;
    if (s.plan.call >= 0 && !s.reached) {
        if (r.call == s.plan.call) {
            s.reached = true;
            s.holding_failures.reset();
            hold.unlock();
            run_the_body_here(body);
        }
        r.answered = true;
        if (r.call < s.plan.call) r.answer = s.plan.earlier[static_cast<size_t>(r.call)];
        return;
    }
    Plan plan;
    plan.call = r.call;
    for (int i = 0; i < r.call; ++i) {
        if (!s.answers[static_cast<size_t>(i)]) {
            r.answered = true;
            r.answer.status = -1;
            r.answer.output = "[not run: call " + std::to_string(i + 1) + " of run_in_child has not ended yet]\n";
            ADD_FAILURE() << call_name(r) << " began while call " << i + 1
                          << " still ran: a child runs the test again up to its call, and needs the answers of "
                             "the calls before it (bodies that run at once take run_in_fork)";
            s.answers.emplace_back();
            return;
        }
        plan.earlier.push_back(*s.answers[static_cast<size_t>(i)]);
    }
    s.answers.emplace_back();
    const std::string test = s.test, folder = s.folder;
    const std::vector<std::string> environment = s.environment;
    hold.unlock();
    plan.folders = TempFolderLedger::get().folders_for_a_child();
    const int plan_fd = plan_file(plan);
    std::string why = plan_fd < 0 ? std::string("no plan file: ") + std::strerror(errno) : "";
    const bool started = plan_fd >= 0 && spawn_test(r, test, environment, folder, plan_fd, &why);
    if (plan_fd >= 0) close(plan_fd);
    if (!started) {
        r.answered = true;
        r.answer.status = -1;
        r.answer.output = "[not run: " + why + "]\n";
        ADD_FAILURE() << call_name(r) << ": " << why;
        return;
    }
    r.reach_by = Clock::now() + kReachLimit;
}

RunningChild::~RunningChild() {
    if (run_->pid > 0) {
        kill(run_->pid, SIGKILL);
        close_run(*run_);
        waitpid(run_->pid, nullptr, 0);
    }
    delete run_;
}

bool RunningChild::wait_for_output(std::string_view text) {
    ChildRun& r = *run_;
    if (r.answered) return r.answer.output.find(text) != std::string::npos;
    const auto start = Clock::now();
    for (;;) {
        if (r.body_at != std::string::npos && r.raw.find(text, r.body_at) != std::string::npos) return true;
        const Clock::time_point deadline = r.body_at == std::string::npos ? r.reach_by : start + kEventLimit;
        if (read_some(r, deadline)) continue;
        if (r.stream_ended) return false;
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "the child's output \"" << text << "\" never came (waited "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()
                          << " ms)";
            return false;
        }
    }
}

void RunningChild::signal(int signo) {
    if (!run_->answered && run_->pid > 0) kill(run_->pid, signo);
}

ChildResult RunningChild::finish(int timeout_s) {
    ChildRun& r = *run_;
    const ChildResult result = finish_run(r, timeout_s);
    if (r.call >= 0 && !r.answered) {
        State& s = state();
        std::lock_guard<std::mutex> hold(s.lock);
        if (static_cast<size_t>(r.call) < s.answers.size()) s.answers[static_cast<size_t>(r.call)] = result;
    }
    r.answered = true;
    r.answer = result;
    return result;
}

ChildResult run_in_child(void (*body)(), int timeout_s) {
    RunningChild child(body);
    return child.finish(timeout_s);
}

ChildResult run_in_fork(void (*body)(), int timeout_s) {
    ChildRun r;
    State& s = state();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.plan.call >= 0 && !s.reached) {
            // A step before the call of a child's run: the body ran in the parent's fork already.
            r.answer.status = -1;
            r.answer.output = "[not run again: a fork of the test's own process, in a child's run of the test]\n";
            return r.answer;
        }
    }
    start_fork(r, body);
    return finish_run(r, timeout_s);
}

ChildResult run_this_test_alone(int timeout_s) {
    State& s = state();
    std::unique_lock<std::mutex> hold(s.lock);
    const std::string test = s.test, folder = s.folder;
    const std::vector<std::string> environment = s.environment;
    hold.unlock();
    ChildRun r;
    std::string why;
    if (test.empty() || !spawn_test(r, test, environment, folder, -1, &why)) {
        r.answer.status = -1;
        r.answer.output = test.empty() ? "[no test runs]\n" : "[not run: " + why + "]\n";
        return r.answer;
    }
    r.body_at = 0;
    r.body_started = Clock::now();
    return finish_run(r, timeout_s);
}
