#pragma once
// Fixture of the match scene's tests: a guest window with the math fixture's title constants, a
// SetupEntry writer, EngModel records with their render functions as recording fakes (reached
// through the word at +72 by the passes' indirect calls), the node user-data names the list build
// reads (behind fakes of the engine's data-array accessors), a render-state table behind
// EngGetRenderState / EngSetRenderState, and the flow fixture's CallLog for every other
// neighbour. One trace records the render-state sets, the model renders and the logged calls in
// the order they happen.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/core/translated.h"
#include "tests/support/guest_calls.h"
#include "tests/support/scoped_fake.h"
#include "tests/title/flow/flow_fixture.h"
#include "title/screens/scene_records.h"

// The math fixture's constants (tests/title/math/math_fixture.h, whose control-word names the
// flow fixture shares).
void math_fixture_write_constants();

inline constexpr GuestVa kSceneStackTop = 0x00300000;
inline constexpr GuestVa kSceneRecords = 0x00500000;   // models, nodes, texts of the tests
inline constexpr GuestVa kRenderFunctions = 0xFE1F0000;  // synthetic: one per model

// A SetupEntry's fields (offsets from the anchor; words the tests leave out stay 0).
struct SetupRecord {
    std::map<int32_t, uint32_t> words;  // offset -> word (negative offsets before the anchor)
    std::map<int32_t, uint16_t> halves;
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static void put_setup(uint32_t id, const SetupRecord& r);
    static void put_floats(GuestVa va, std::initializer_list<float> v) {
        for (const float x : v) guest_store<float>(va, x), va += 4;
    }

    // An EngModel at a fresh address with its own render function; node user-data names give
    // its kind to the list build (empty: a node without arrays; no node with `node` false).
    GuestVa model(const std::vector<std::string>& names = {}, bool node = true);
    // The render function's address of a model.
    GuestVa render_of(GuestVa model) const { return load32(model + scene::kModelRender); }
    // The model's number (its place in `models`), or -1.
    int number_of(GuestVa model) const {
        for (size_t i = 0; i < models.size(); ++i)
            if (models[i] == model) return static_cast<int>(i);
        return -1;
    }
    // A text in the records area.
    GuestVa text(const std::string& s);

    // What happened, in order: "get S", "set S=V", "render M" (M the model's number from 0),
    // "call NAME ARGS".
    std::vector<std::string> trace;
    std::map<uint32_t, uint32_t> states;  // render state -> value
    std::vector<GuestVa> models;
    CallLog log;

    // Puts a recording fake at va that adds "call <name>" (and its first arguments when asked)
    // to the trace, logs the call and answers eax. A fake given no answer (or an empty one)
    // answers nothing: eax, ecx and edx come back loud, as the callee leaves them.
    void traced(GuestVa va, const std::string& name);
    void traced(GuestVa va, const std::string& name, uint32_t eax, unsigned args = 0);
    void traced(GuestVa va, const std::string& name, CallLog::Answer answer, unsigned args = 0);

private:
    GuestVa next_ = kSceneRecords;
    std::vector<std::unique_ptr<ScopedFake>> fakes_;
    std::map<GuestVa, std::vector<std::string>> user_data_;  // node -> names
};
