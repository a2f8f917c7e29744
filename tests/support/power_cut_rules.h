#pragma once
// The three rules a writer of the user's files keeps whenever the power goes, checked over every
// state a recorded run of it could leave under each model (tests/power_cut/): each file it writes
// is its old text or its new one, whole; once the writer told its user it was done, the new one;
// and a run of the writer on what the power cut left ends as a normal run does, with the new
// texts. For a test program linked with power_cut_record and power_cut_states.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/power_cut/crash_states.h"
#include "tests/power_cut/record.h"

namespace power_cut {

struct WrittenFile {
    std::string path;                // below the recorded root
    std::optional<std::string> old;  // nothing: there was no file
    std::string wanted;              // what the run wrote
};

// The text of the file at path, or nothing when none can be read there.
inline std::optional<std::string> text_at(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Checks every state of the record r (done_at: the event at which the writer told its user it
// was done) against files, and runs run_again on each state made again in root: it runs the
// writer as the user's next run would and says whether that ended as a normal run does (false
// with *why otherwise). One failing state per model is reported, with the count of the others.
inline void expect_power_cut_rules(const Recording& r, size_t done_at, const std::vector<WrittenFile>& files,
                                   const std::string& root, const std::function<bool(std::string* why)>& run_again) {
    ASSERT_NE(done_at, SIZE_MAX) << "the run never told it was done\n" << r.story();
    for (const Model model : {Model::ext4_ordered, Model::posix_minimum}) {
        size_t states = 0, failed = 0;
        for (const State& s : crash_states(r, model, done_at)) {
            ++states;
            std::string faults;
            for (const WrittenFile& f : files) {
                const std::optional<std::string> found = file_bytes(r, s, f.path);
                const bool is_new = found && *found == f.wanted;
                if (!is_new && (s.told_done || found != f.old))
                    faults += f.path + " holds " + (found ? "\"" + *found + "\"" : std::string("no file")) +
                              (s.told_done ? ", after the run said it was done\n" : ", neither its old text nor its new\n");
            }
            std::string error, why;
            if (!materialize(r, s, root, &error)) {
                faults += "the state cannot be made again: " + error + "\n";
            } else if (!run_again(&why)) {
                faults += "the next run failed: " + why + "\n";
            } else {
                for (const WrittenFile& f : files)
                    if (text_at(root + "/" + f.path) != f.wanted) faults += f.path + " after the next run is not its new text\n";
            }
            if (!faults.empty() && failed++ == 0) ADD_FAILURE() << faults << s.describe(r);
        }
        EXPECT_EQ(failed, 0u) << failed << " of " << states << " states under " << model_name(model) << " break a rule";
        EXPECT_GT(states, 1u) << model_name(model);
    }
}

}  // namespace power_cut
