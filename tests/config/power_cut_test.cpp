// A power cut at any moment of a save by either writer of the settings files, the game's settings
// overlay (settings.ini) and the settings application's Save (settings.ini, then keymap.ini):
// each file is its old text or its new one, whole; the new ones once the save said it was done;
// and the writer's next save on what the power cut left ends as usual. Also for the first save
// of all, which makes the user's data folder and its settings folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "config/settings_store.h"
#include "host/render/settings_ini.h"
#include "tests/support/log_capture.h"
#include "tests/support/power_cut_rules.h"
#include "tests/support/temp_folder.h"
#include "tests/support/user_folders.h"

namespace {

namespace fs = std::filesystem;

// One writer: its save, true when it told its user it was done (false with *why otherwise), and
// the files it writes.
struct Writer {
    const char* name;
    std::function<bool(std::string* why)> save;
    std::vector<std::string> files;
};

// The overlay tells nothing but its log: a save that logs no failure is done.
bool overlay_save(std::string* why) {
    const LogCapture log;
    settings_write_value("display", "msaa", 8);
    *why = log.texts();
    return why->find("kept for this run only") == std::string::npos;
}

TEST(PowerCut, EachSettingsWriterLeavesTheOldFilesOrTheNewAndTheNewOnceSaved) {
    ConfigState edited;
    default_video_options(&edited);
    default_key_map(&edited);
    default_texture_switches(&edited);
    edited.video_index[kSettingMsaa] = 3;
    edited.keys[0].key = 87;
    const Writer writers[] = {
        {"the overlay", overlay_save, {"settings.ini"}},
        {"the application", [&](std::string* why) {
             ConfigState s = edited;
             return save_settings(&s, why);
         },
         {"settings.ini", "keymap.ini"}},
    };
    for (const Writer& w : writers) {
        for (const bool first : {false, true}) {
            SCOPED_TRACE(std::string(w.name) + (first ? ", the first save of all" : ", files there"));
            const TempFolder folder("power_cut_config_");
            const std::string root = folder.path() + "/root", record = folder.path() + "/record";
            // The user's data folder itself is made by the first save.
            fs::create_directories(root);
            user_folders_point_at(root + "/data");
            if (!first) {
                fs::create_directories(root + "/data/TalveroCup");
                std::ofstream(root + "/data/TalveroCup/settings.ini") << "; mine\n[display]\nmsaa=2\n";
                std::ofstream(root + "/data/TalveroCup/keymap.ini") << "; mine\n[keys]\ndpad_up=38\n";
            }
            std::vector<power_cut::WrittenFile> files;
            for (const std::string& name : w.files) {
                const std::string path = "data/TalveroCup/" + name;
                files.push_back({path, power_cut::text_at(root + "/" + path), ""});
            }

            ASSERT_TRUE(power_cut::record_start(root, record));
            std::string why;
            const bool saved = w.save(&why);
            if (saved) power_cut::record_mark("done");
            power_cut::record_stop();
            ASSERT_TRUE(saved) << why;
            for (power_cut::WrittenFile& f : files) f.wanted = power_cut::text_at(root + "/" + f.path).value_or("");
            power_cut::Recording r;
            ASSERT_TRUE(r.load(record, &why)) << why;

            power_cut::expect_power_cut_rules(r, r.mark("done"), files, root, [&](std::string* why) {
                if (!w.save(why)) return false;
                for (const auto& e : fs::directory_iterator(root + "/data/TalveroCup"))
                    if (e.path().filename().string().find(".tmp-") != std::string::npos) {
                        *why = "a temporary file is left: " + e.path().string();
                        return false;
                    }
                return true;
            });
        }
    }
}

}  // namespace
