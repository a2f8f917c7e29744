/*
 * Builds sound-set files as bytes and sets up the title's surroundings for the sound-set tests.
 * write_set turns a SetFile into the layout of its version, and create copies such bytes to guest
 * memory and has the title parse them. SetUp replaces the title's allocation, attach, detach and
 * template functions with fakes that count or record their calls in the fixture, where the tests
 * read them. Both allocation fakes share one counter, so fail_at picks the n-th block whichever of
 * them is asked.
 */
#include "tests/title/sound/sound_set_fixture.h"

#include "tests/support/guest_window.h"
#include "title/flow/flow_names.h"
#include "title/sound/sound_names.h"

namespace {
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void put_string(std::vector<uint8_t>& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
}
// The stack pointer is at the return address when a fake runs, so argument 0 is at esp + 4.
uint32_t sarg(unsigned n) { return load32(cpu.esp + 4 + 4 * n); }
}  // namespace

std::vector<uint8_t> write_set(const SetFile& f) {
    std::vector<uint8_t> b;
    const uint32_t v = f.version;
    put32(b, v);
    if (v >= 5) put32(b, 0xEEEEEEEE);
    put_string(b, "set header");
    put32(b, static_cast<uint32_t>(f.waves.size()));
    for (const auto& [name, flags] : f.waves) {
        put_string(b, name);
        put32(b, flags);
    }
    put32(b, static_cast<uint32_t>(f.sounds.size()));
    for (const SetSound& s : f.sounds) {
        if (v >= 3) put32(b, s.flags);
        put_string(b, s.name);
        if (v >= 1) put_string(b, s.name2);
        put32(b, static_cast<uint32_t>(s.steps.size()));
        for (const SetStep& t : s.steps) {
            // Version 5 puts both strings before the kind; older versions start with the kind and
            // keep the name until after the count.
            if (v >= 5) {
                put_string(b, t.name);
                put_string(b, t.arg);
                put32(b, t.kind);
            } else {
                put32(b, t.kind);
                put_string(b, t.arg);
            }
            put32(b, t.flags);
            put32(b, t.restart);
            put32(b, t.count);
            if (v < 5) put_string(b, t.name);
            for (uint32_t w : {uint32_t(t.pan), uint32_t(t.ratio), t.param, uint32_t(t.delay), t.start,
                               uint32_t(t.duration), uint32_t(t.level), t.flags2})
                put32(b, w);
        }
    }
    if (v >= 2) {
        put32(b, static_cast<uint32_t>(f.ids.size()));
        for (uint32_t id : f.ids) put32(b, id);
    }
    if (v >= 4) {
        put32(b, static_cast<uint32_t>(f.values.size()));
        for (const SetValue& n : f.values) {
            put32(b, n.first);
            put32(b, n.second);
            put_string(b, n.name);
        }
    }
    return b;
}

SetFile sample_set(uint32_t version) {
    SetFile f;
    f.version = version;
    f.waves = {{"Kick01", 1}, {"crowd_loop", 0x80000002}};
    // With the divisor 256 these load as pan -1/256, ratio 1.0, delay 0.25, duration 0.5 and level
    // 2.0; the negative pan shows whether the sign survives.
    SetStep wave{1, "kick01", "", 3, 100, 2, -1, 256, 7, 64, 44, 128, 512, 0x12};
    // 259 characters and the ending zero fill 260 bytes, the longest string the reader takes.
    SetStep call{4, "OnHit", std::string(259, 'a') + "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    SetStep end{7, "", "", 0, 0, 0, 0, 0, 0, 300, 0, 0, 0, 0};
    f.sounds = {{2, "kick", "alt kick", {wave, call, end}}, {0, "silence", "", {}}, {5, "crowd", "c", {end}}};
    // Ids hold a sound's index plus one: id 1 is "kick", id 2 "crowd" and id 4 "silence"; ids 0
    // and 3 are unmapped.
    f.ids = {0, 1, 3, 0, 2};
    f.values = {{1, 2, "volume"}, {0xFFFFFFFF, 0, ""}};
    return f;
}

void SoundSetTest::SetUp() {
    SoundTest::SetUp();
    storef32(snd::kScaleDivisor, kScale);
    storef32(snd::kNearSignBound, 0.0f);
    storef64(snd::kNearTolerance, 1e-4);
    test_guest_clear(kBank, 0x1000);
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndAlloc, [this] {
        // A refused request is counted too, so only one request fails for each setting of fail_at.
        answer_eax(++allocations == fail_at ? 0 : heap->allocate(sarg(1)));
        for (uint32_t i = 0; cpu.eax != 0 && i < sarg(1); ++i) store8(cpu.eax + i, 0);
        ret();
    }));
    // The block moves on every success, so a table address kept too long shows up in the tests. On
    // failure the old block stays live and unchanged, as with realloc.
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndReallocTagged, [this] {
        const GuestVa old = sarg(1);
        const uint32_t size = sarg(2);
        answer_eax(++allocations == fail_at ? 0 : heap->allocate(size));
        if (cpu.eax != 0 && old != 0) {
            for (uint32_t i = 0; i < std::min(size, heap->live[old]); ++i) store8(cpu.eax + i, load8(old + i));
            heap->live.erase(old);
        }
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndSetAttach, [this] {
        ++attaches;
        store32(sarg(1) + snd::kSetBank, sarg(0));
        answer_eax(0);
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndSetDetach, [this] {
        ++detaches;
        answer_eax(0);
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndTemplateCreate, [this] {
        template_creates.push_back({sarg(0), sarg(1), sarg(2), sarg(3)});
        answer_eax(next_template);
        next_template += 0x200;
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::SndTemplateDestroy, [this] {
        ++template_destroys;
        ret();
    }));
    fakes.push_back(std::make_unique<ScopedFake>(gva::GetPhysicalMemoryUse, [] {
        store32(sarg(0), 0x1000);
        store32(sarg(1), 0x2000);
        ret();
    }));
}

GuestVa SoundSetTest::create(const std::vector<uint8_t>& image) {
    for (size_t i = 0; i < image.size(); ++i) store8(kImage + static_cast<uint32_t>(i), image[i]);
    return call_guest(gva::SndSetCreate, {kBank, kImage});
}
