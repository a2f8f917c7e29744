/*
 * Prepares guest memory and the fakes that the scene tests run against. SetUp resets the
 * processor, clears the memory areas and installs the engine fakes; after that a test adds set-up
 * records, texts and models, which texts and models take from one rising address. The fakes and
 * the models' render functions write to a shared trace, so the order of events across them can be
 * compared. SetUp has to run before anything is placed, because it wipes those areas.
 */
#include "tests/title/screens/scene_fixture.h"

#include "tests/support/guest_text.h"
#include "tests/support/guest_window.h"
#include "title/engine/core/globals/eng_globals.h"
#include "title/engine/upper/dataarray/data_array_names.h"

using namespace scene;

namespace {
constexpr uint32_t kModelBytes = 96;
}  // namespace

void SceneTest::SetUp() {
    math_fixture_write_constants();
    guest_cpu_reset();
    cpu.esp = kSceneStackTop;
    cpu.x87_control = kPcDouble;
    test_guest_clear(kSceneStackTop - 0x10000, 0x10000);
    // Fresh records therefore start as zeros, and a pointer field a test leaves out reads as null.
    test_guest_clear(kSceneRecords, 0x20000);
    test_guest_clear(0x2BAF00, 0x2BC800 - 0x2BAF00);  // the set-up table and the title strings
    test_guest_clear(0x3B6980, 0x3B6AA0 - 0x3B6980);  // the scene's statics

    // Render states: a get writes the table's value at its pointer, a set is traced.
    fakes_.push_back(std::make_unique<ScopedFake>(gva::EngGetRenderState, [this] {
        // On entry esp points at the return address, so the arguments are at +4 and +8. A state
        // that was never set reads as 0, because the map lookup creates it.
        store32(load32(cpu.esp + 8), states[load32(cpu.esp + 4)]);
        trace.push_back("get " + std::to_string(load32(cpu.esp + 4)));
        answer_eax(1);
        ret();
    }));
    fakes_.push_back(std::make_unique<ScopedFake>(gva::EngSetRenderState, [this] {
        const uint32_t s = load32(cpu.esp + 4), v = load32(cpu.esp + 8);
        states[s] = v;
        trace.push_back("set " + std::to_string(s) + "=" + std::to_string(v));
        answer_eax(1);
        ret();
    }));
    // The node's user data: array i of a node is (node << 8) + i + 1, its element 0 the name.
    fakes_.push_back(std::make_unique<ScopedFake>(gva::EngNodeGetDataArrayCount, [this] {
        const auto it = user_data_.find(load32(cpu.esp + 4));
        answer_eax(it == user_data_.end() ? 0 : static_cast<uint32_t>(it->second.size()));
        ret();
    }));
    // The answer is the address node + 0x40 + 8 * i, and the word there points to the name's text.
    // The element fake below simply loads that word, whatever element is asked for.
    fakes_.push_back(std::make_unique<ScopedFake>(gva::EngNodeGetDataArray, [this] {
        const GuestVa node = load32(cpu.esp + 4);
        const uint32_t i = load32(cpu.esp + 8);
        const auto it = user_data_.find(node);
        // An empty name stands for an array that is not there.
        answer_eax(it != user_data_.end() && i < it->second.size() && !it->second[i].empty() ? node + 0x40 + 8 * i : 0);
        ret();
    }));
    fakes_.push_back(std::make_unique<ScopedFake>(gva::EngDataArrayGetElement, [] {
        answer_eax(load32(load32(cpu.esp + 4)));
        ret();
    }));
}

// The fakes hold this fixture's pointer, so they are removed while its members still exist.
void SceneTest::TearDown() { fakes_.clear(); }

void SceneTest::put_setup(uint32_t id, const SetupRecord& r) {
    const GuestVa a = setup_anchor(id);
    // A negative offset works through wrap-around: -4 becomes 0xFFFFFFFC, and adding it gives the
    // anchor minus 4. Halves are written after words, so they win where both cover the same bytes.
    for (const auto& [off, w] : r.words) store32(a + static_cast<uint32_t>(off), w);
    for (const auto& [off, h] : r.halves) store16(a + static_cast<uint32_t>(off), h);
}

GuestVa SceneTest::text(const std::string& s) {
    const GuestVa va = next_;
    put_text(va, s);
    // Leaves room for the terminator and keeps addresses 16-byte aligned: 15 characters take 16
    // bytes, 16 take 32.
    next_ += (static_cast<uint32_t>(s.size()) + 16) & ~15u;
    return va;
}

GuestVa SceneTest::model(const std::vector<std::string>& names, bool node) {
    const GuestVa m = next_;
    // Moved on before any name is stored, so the texts land behind this record. The 0x100 bytes
    // for the node leave room for 24 array slots of 8 bytes from +0x40.
    next_ += kModelBytes + 0x100;
    const uint32_t n = static_cast<uint32_t>(models.size());
    models.push_back(m);
    const GuestVa render = kRenderFunctions + 4 * n;
    store32(m + kModelRender, render);
    if (node) {
        const GuestVa nd = m + kModelBytes;
        store32(m + kModelNode, nd);
        user_data_[nd] = names;
        for (uint32_t i = 0; i < names.size(); ++i)
            if (!names[i].empty()) store32(nd + 0x40 + 8 * i, text(names[i]));
    }
    fakes_.push_back(std::make_unique<ScopedFake>(render, [this, n] {
        trace.push_back("render " + std::to_string(n));
        answer_eax(0);
        ret();
    }));
    return m;
}

void SceneTest::traced(GuestVa va, const std::string& name) { traced(va, name, CallLog::Answer{}, 0); }
void SceneTest::traced(GuestVa va, const std::string& name, uint32_t eax, unsigned args) {
    traced(va, name, [eax](const CallLog::Call&) { return eax; }, args);
}
void SceneTest::traced(GuestVa va, const std::string& name, CallLog::Answer answer, unsigned args) {
    log.fake_doing(va, [this, name, answer = std::move(answer), args](const CallLog::Call& c) {
        std::string line = "call " + name;
        // At most four arguments are written, even if more are asked for.
        for (unsigned i = 0; i < args && i < 4; ++i) line += " " + std::to_string(c.arg[i]);
        // Recorded before the answer runs, so anything the answer itself traces comes after this
        // line.
        trace.push_back(line);
        if (answer) answer_eax(answer(c));
    });
}
