#pragma once
// A fresh folder under /tmp for one test, removed with everything in it when the test ends. If
// the test moved the process into it, the working folder it started in is put back first, so the
// folder can go and later tests start where they expect.
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// The folders of the running test, for run_in_child (tests/support/child_process.h): its child is
// a fresh process that runs the test again up to the call, and the folders that run makes are the
// folders this process made, by the order they were made in, as the call finds them. A folder the
// test removes after it has started a child therefore stays until the test ends: a later child
// runs the steps before its call again, and they may read what an earlier child left there. A
// folder removed before the first child goes at once, and the child makes its own in its place.
// Only in a program that runs children (child_process.cpp keeps the ledger); elsewhere a folder
// simply goes with its TempFolder.
class TempFolderLedger {
public:
    static TempFolderLedger& get() {
        static TempFolderLedger ledger;
        return ledger;
    }

    // The path of the test's next folder: in a child, the parent's folder of the same order
    // (*owned false: the parent removes it); else a new one ("" if none could be made).
    std::string make(const std::string& prefix, bool* owned) {
        std::lock_guard<std::mutex> hold(lock_);
        std::string path;
        *owned = true;
        if (in_test_ && made_.size() < given_.size() && !given_[made_.size()].empty()) {
            path = given_[made_.size()];
            *owned = false;
        } else {
            std::string name = "/tmp/" + prefix + "XXXXXX";
            if (mkdtemp(name.data()) != nullptr) path = std::move(name);
        }
        if (in_test_) made_.push_back(path);
        return path;
    }
    // Removes a folder a TempFolder owns, or keeps it until the test's end (above).
    void remove(const std::string& path) {
        std::lock_guard<std::mutex> hold(lock_);
        if (in_test_ && started_a_child_) {
            kept_.push_back(path);
            return;
        }
        for (std::string& made : made_)
            if (made == path) made.clear();
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }

    // For child_process.cpp: a test starts and ends; the folders for the child of one of its
    // calls ("" for one the child makes itself); the parent's folders, in such a child.
    void test_starts() {
        std::lock_guard<std::mutex> hold(lock_);
        in_test_ = true;
        started_a_child_ = false;
        made_.clear();
    }
    void test_ends() {
        std::vector<std::string> kept;
        {
            std::lock_guard<std::mutex> hold(lock_);
            in_test_ = false;
            made_.clear();
            kept.swap(kept_);
        }
        std::error_code ec;
        for (const std::string& path : kept) std::filesystem::remove_all(path, ec);
    }
    std::vector<std::string> folders_for_a_child() {
        std::lock_guard<std::mutex> hold(lock_);
        started_a_child_ = true;
        return made_;
    }
    void take_the_parents(std::vector<std::string> folders) {
        std::lock_guard<std::mutex> hold(lock_);
        given_ = std::move(folders);
    }

private:
    std::mutex lock_;
    bool in_test_ = false;
    bool started_a_child_ = false;
    std::vector<std::string> made_;
    std::vector<std::string> given_;
    std::vector<std::string> kept_;
};

class TempFolder {
public:
    // The folder is "/tmp/<prefix>XXXXXX"; path() is empty if it could not be made.
    explicit TempFolder(const std::string& prefix) {
        path_ = TempFolderLedger::get().make(prefix, &owned_);
        std::error_code ec;
        cwd_ = std::filesystem::current_path(ec);
    }
    ~TempFolder() { remove(); }
    TempFolder(TempFolder&& other) noexcept
        : path_(std::exchange(other.path_, {})), cwd_(std::move(other.cwd_)), owned_(other.owned_) {}
    TempFolder& operator=(TempFolder&& other) noexcept {
        if (this != &other) {
            remove();
            path_ = std::exchange(other.path_, {});
            cwd_ = std::move(other.cwd_);
            owned_ = other.owned_;
        }
        return *this;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // Hands the folder over to a caller that removes it itself.
    std::string release() { return std::exchange(path_, {}); }

private:
    void remove() noexcept {
        if (path_.empty()) return;
        std::error_code ec;
        if (!cwd_.empty()) std::filesystem::current_path(cwd_, ec);
        if (owned_) TempFolderLedger::get().remove(path_);
        path_.clear();
    }

    std::string path_;
    std::filesystem::path cwd_;
    bool owned_ = true;
};

// Set-up that a child's run of the test does again over the folder as the call finds it
// (run_in_child): each makes its entry, or finds it there already as it would have made it.
inline bool place_fifo(const std::string& path, mode_t mode = 0600) {
    if (mkfifo(path.c_str(), mode) == 0) return true;
    struct stat st {};
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}
inline bool place_link(const std::filesystem::path& target, const std::filesystem::path& link) {
    std::error_code ec;
    std::filesystem::create_symlink(target, link, ec);
    if (!ec) return true;
    return std::filesystem::is_symlink(link) && std::filesystem::read_symlink(link, ec) == target;
}
