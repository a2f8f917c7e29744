#include "tests/integration/first_light_fixture.h"

#include <cstdio>

#include "tests/integration/scenes.h"
#include "tests/support/virtual_pad.h"

namespace {

FirstLightScene g_scene = FirstLightScene::kNone;

// The title's entry: the console run-time's start-up would run the game; this title plays its
// scene and returns, which ends the run.
void first_light_entry() {
    std::printf("[FL] entry ran\n");
    title_start_timer();
    switch (g_scene) {
    case FirstLightScene::kNone: break;
    case FirstLightScene::kPicture: picture_scene(); break;
    case FirstLightScene::kPacedPicture: paced_picture_scene(); break;
    case FirstLightScene::kTone: tone_scene(); break;
    case FirstLightScene::kPad:
        if (scene_pad().attach()) pad_scene();
        else std::printf("[FL] no virtual pad: %s\n", SDL_GetError());
        break;
    }
    std::fflush(stdout);
}

}  // namespace

ChildResult first_light_boot(const std::string& dir, FirstLightScene scene,
                             const std::vector<std::pair<std::string, std::string>>& env, bool with_entry) {
    g_scene = scene;
    return first_light_run(dir, with_entry ? first_light_entry : nullptr, env, 60);
}

VirtualPad& scene_pad() {
    static VirtualPad pad;
    return pad;
}
