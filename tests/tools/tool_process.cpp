/*
 * Starts a program with its output on pipes and collects what it writes and how it ends. The
 * constructor forks and execs; after that pump does all the reading, splitting standard output
 * into lines and gathering standard error as one text. next_line and finish drive pump against a
 * deadline, and finish also reaps the child and fills in its status. Small file helpers and a
 * thread that unblocks a stuck pipe open complete the set.
 */
#include "tests/tools/tool_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

std::string ToolRun::text() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all + (errors.empty() ? "" : "stderr: " + errors);
}

ToolProcess::ToolProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env, const std::string& cwd, size_t stdout_room) {
    int out[2], err[2];
    // Close-on-exec keeps these four descriptors out of the tool; the dup2 copies on 1 and 2 don't
    // inherit the flag and survive the exec.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (stdout_room > 0) {
        // The smallest pipe the system makes, filled up to the room left: the pipe's pages fill
        // in order, so the tool's writes go into the last one until the room is used.
        const int capacity = ::fcntl(out[1], F_SETPIPE_SZ, 4096);
        if (capacity <= 0 || static_cast<size_t>(capacity) <= stdout_room) throw std::runtime_error("pipe size");
        // With a capacity of 4096 and a room of 100, 3996 filler bytes go in first, and pump drops
        // them again.
        filler_ = static_cast<size_t>(capacity) - stdout_room;
        const std::string filler(filler_, '.');
        if (::write(out[1], filler.data(), filler.size()) != static_cast<ssize_t>(filler.size()))
            throw std::runtime_error("pipe filler");
    }
    // An entry replaces the test's own variable of that name ("DISPLAY=" empties it).
    const auto name_of = [](const std::string& entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> envs;
    for (char** e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string& mine : env) replaced = replaced || name_of(mine) == name_of(*e);
        if (!replaced) envs.emplace_back(*e);
    }
    for (const std::string& e : env) envs.push_back(e);
    std::vector<char*> argv{const_cast<char*>(program.c_str())}, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Pointers are taken only once envs is complete, because a growing vector moves its strings.
    for (std::string& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        // The tool starts as an installer starts it, with the signals that stop it at their
        // defaults, whatever the test's runner holds back (a shell ignores SIGINT in what it
        // runs in the background).
        for (const int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP}) ::signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // Standard input reads as ended at once, so the tool can't wait on the test's terminal.
        const int null = ::open("/dev/null", O_RDONLY);
        ::dup2(null, 0);
        // Exit code 126 means the working folder could not be entered, 127 that the program could
        // not be started.
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends had to be closed first, or reading would never reach end of file.
    out_ = out[0];
    err_ = err[0];
}

ToolProcess::~ToolProcess() {
    // finish sets pid_ to -1 after reaping, so only a child still unreaped is killed and waited
    // for here.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
}

// Waits once and reads at most one buffer from each ready stream. Returns false on a timeout, a
// poll error or when both streams have ended.
bool ToolProcess::pump(int timeout_ms) {
    pollfd fds[2];
    int* owner[2];
    nfds_t n = 0;
    for (int* fd : {&out_, &err_})
        if (*fd >= 0) {
            fds[n] = {*fd, POLLIN, 0};
            owner[n++] = fd;
        }
    if (n == 0 || ::poll(fds, n, timeout_ms) <= 0) return false;
    char buf[65536];
    for (nfds_t i = 0; i < n; ++i) {
        // A closed pipe may report only POLLHUP, and the read that returns 0 is what marks the
        // stream as ended.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t r = ::read(fds[i].fd, buf, sizeof buf);
        if (r <= 0) {
            ::close(fds[i].fd);
            *owner[i] = -1;
        } else if (owner[i] == &err_) {
            run_.errors.append(buf, static_cast<size_t>(r));
        } else {
            // The filler may span several reads: with 3996 left, a read of 4096 bytes keeps the
            // last 100.
            const size_t skip = std::min(filler_, static_cast<size_t>(r));
            filler_ -= skip;
            pending_.append(buf + skip, static_cast<size_t>(r) - skip);
            size_t nl;
            // One read can hold several lines or part of one; the unfinished rest stays in
            // pending_ for the next read.
            while ((nl = pending_.find('\n')) != std::string::npos) {
                run_.lines.push_back(pending_.substr(0, nl));
                pending_.erase(0, nl + 1);
            }
        }
    }
    return true;
}

namespace {

int ms_until(std::chrono::steady_clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Clamped at 0 because poll takes a negative timeout as waiting forever.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool ToolProcess::next_line(std::string* line, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // Lines already read are handed out even after the stream has ended. They stay in run_.lines,
    // so finish still returns the whole output.
    while (handed_ >= run_.lines.size()) {
        if (out_ < 0 || ms_until(deadline) == 0) return false;
        pump(ms_until(deadline));
    }
    *line = run_.lines[handed_++];
    return true;
}

void ToolProcess::kill(int signo) {
    // A pid of -1 would send the signal to every process the test may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, signo);
    // A killed tool is gone before more of its output is read, so the output is what it wrote
    // before the kill: a write waiting for room could otherwise still complete once there is.
    siginfo_t info;
    // WNOWAIT leaves the child unreaped, so finish can still collect its status.
    if (signo == SIGKILL) ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
}

ToolRun ToolProcess::finish(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (out_ >= 0 || err_ >= 0) {
        if (ms_until(deadline) == 0) {
            ::kill(pid_, SIGKILL);
            // The extra time lets the loop read what is left in the pipes after the kill.
            deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        }
        pump(ms_until(deadline));
    }
    // The mark makes a missing final newline visible to tests that compare lines.
    if (!pending_.empty()) run_.lines.push_back(pending_ + "<no newline>");
    pending_.clear();
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (WIFEXITED(status)) run_.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run_.signal = WTERMSIG(status);
    return run_;
}

ToolRun run_tool(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
                 const std::string& cwd, int timeout_ms) {
    ToolProcess p(program, args, env, cwd);
    return p.finish(timeout_ms);
}

TempDir::TempDir() : TempFolder("tools_test_") {
    // With an empty path, operator/ would produce names in the root folder.
    if (path().empty()) throw std::runtime_error("mkdtemp");
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

FifoRescue::FifoRescue(std::string path, int deadline_ms) : path_(std::move(path)) {
    thread_ = std::thread([this, deadline_ms] {
        std::unique_lock<std::mutex> lock(mutex_);
        // True means the destructor ended the wait, so the pipe is left alone; false means the
        // deadline passed.
        if (done_.wait_for(lock, std::chrono::milliseconds(deadline_ms), [this] { return ending_; })) return;
        // Read and write at once, so that the open itself cannot wait.
        fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        rescued_ = true;
    });
}

FifoRescue::~FifoRescue() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set under the mutex, so the change can't slip between the thread's check and its wait.
        ending_ = true;
    }
    done_.notify_all();
    // The join comes before fd_ is read, since the thread may still be writing it.
    thread_.join();
    if (fd_ >= 0) ::close(fd_);
}
