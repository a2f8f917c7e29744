// The program store, the compiled-shader cache keyed by a hash of the program words, the input
// layouts of each shader and the constant registers. Everything runs on the movie thread.
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_modules.h"
#include "host/movie/vertex_programs.h"
#include "host/platform/log.h"

namespace movie {
namespace {

// Turns stored vertex programs into bound shaders on demand. A program is copied into a slot;
// binding its handle hashes the slot's words, looks the hash up in a fixed open-addressed table
// and, on a miss, decodes, generates and compiles the program into an entry. Input layouts belong
// to the entry and are made when its shader first meets a vertex format. Constants collect in
// memory and reach the GPU buffer at a bind. Initialising clears slots and constants, so both have
// to be filled after it.
constexpr size_t kTextBytes = 16384;
// A register is four floats, 16 bytes, which is also the std140 stride of the vec4 array in the
// generated text, so the registers can be copied over in one piece.
constexpr uint32_t kConstantBytes = kVshConstantCount * 16;

struct VshState {
    VshProgramSlot slots[kVshSlots];
    VshShaderEntry entries[kVshEntries];
    float constants[kVshConstantCount][4];
    bool dirty;
    gfx::Buffer* cb;
    uint32_t compiled;
};
VshState& g = *new VshState{};

// Leaves the entry unused. Lookups stop at the first unused entry, so a single entry may be
// released only if it is refilled at once; a gap would hide entries stored past it.
void release_entry(VshShaderEntry& e) {
    gfx::safe_release(e.shader);
    for (uint32_t i = 0; i < e.layout_count; ++i) gfx::safe_release(e.layouts[i]);
    e = VshShaderEntry{};
}

// The step through uint32_t stops sign extension where unsigned long has 64 bits: E_FAIL prints as
// 0x80004005, not 0xFFFFFFFF80004005.
unsigned long hr_code(HRESULT hr) { return static_cast<unsigned long>(static_cast<uint32_t>(hr)); }

struct LayoutFormat {
    gfx::Format format;
    uint32_t size;
};
// Only registers 8 to 11 depend on fvf, with two bits each from bit 16 up: register 9 reads bits
// 18 and 19.
LayoutFormat input_format(uint32_t reg, uint32_t fvf) {
    switch (reg) {
    case 0: case 2: return {gfx::FORMAT_R32G32B32_FLOAT, 12};
    case 3: case 4: case 7: return {gfx::FORMAT_R8G8B8A8_UNORM, 4};
    case 5: case 6: return {gfx::FORMAT_R32_FLOAT, 4};
    case 8: case 9: case 10: case 11:
        switch (fvf >> (16 + 2 * (reg - 8)) & 3) {
        case 1: return {gfx::FORMAT_R32_FLOAT, 4};
        case 3: return {gfx::FORMAT_R32G32B32_FLOAT, 12};
        default: return {gfx::FORMAT_R32G32_FLOAT, 8};
        }
    default: return {gfx::FORMAT_R32G32B32A32_FLOAT, 16};
    }
}

}  // namespace

// FNV-1a over 16 bytes per instruction. It also covers instructions behind the final one, so
// programs that differ only there get separate entries.
uint32_t vsh_hash(const uint32_t (*words)[4], uint32_t count) {
    const uint32_t n = count < kVshMaxInstructions ? count : kVshMaxInstructions;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(words);
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < size_t{n} * 16; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

bool vsh_store_program(uint32_t slot, const uint32_t (*words)[4], uint32_t count) {
    if (slot >= kVshSlots || !words || count > kVshMaxInstructions) return false;
    VshProgramSlot& s = g.slots[slot];
    // Clears the whole slot first, so no words of a longer earlier program remain. A rejected call
    // leaves the slot as it was.
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.words, words, size_t{count} * 16);
    // A longer stored count than words given reads zero instructions beyond them.
    s.count = count;
    s.valid = 1;
    return true;
}

// `h` must be the hash of these same words, since later lookups trust it. A failure stores
// nothing, so the next bind of the program compiles again.
VshShaderEntry* vsh_compile(const uint32_t (*words)[4], uint32_t count, uint32_t h) {
    std::unique_ptr<VshProgram> program(new (std::nothrow) VshProgram);
    std::unique_ptr<char[]> text(new (std::nothrow) char[kTextBytes]);
    gfx::Device* device = d3d8_d3d11_device();
    if (!program || !text || !device) return nullptr;
    vsh_decode(words, count, program.get());
    if (vsh_generate(*program, text.get(), kTextBytes) <= 0) {
        LOG_ERROR(movie, "D3D8 VSH: shader text generation failed");
        return nullptr;
    }
    // A text cut off at the buffer's end fails here, in the compiler.
    char log[2048] = {};
    gfx::Shader* shader = nullptr;
    const HRESULT hr = device->CreateVertexShader(text.get(), &shader, log, sizeof log);
    if (hr < 0 || !shader) {
        LOG_ERROR(movie, "D3D8 VSH: Compile failed: %s", log[0] ? log : "unknown");
        LOG_INFO(movie, "--- Generated shader ---\n%s\n--- End ---", text.get());
        return nullptr;
    }
    VshShaderEntry* entry = nullptr;
    for (uint32_t j = 0; j < kVshEntries && !entry; ++j)
        if (!g.entries[(h + j) & (kVshEntries - 1)].used) entry = &g.entries[(h + j) & (kVshEntries - 1)];
    // With the table full, the entry at the hash's home position gives way. It is refilled below,
    // so probe chains through it stay whole.
    if (!entry) {
        entry = &g.entries[h & (kVshEntries - 1)];
        release_entry(*entry);
    }
    entry->used = true;
    entry->hash = h;
    entry->shader = shader;
    entry->input_mask = program->input_mask;
    entry->layout_count = 0;
    ++g.compiled;
    LOG_INFO(movie, "D3D8 VSH: Compiled shader (hash 0x%08X, %d insns, inputs 0x%04X)", h,
                 static_cast<int>(program->count), program->input_mask);
    return entry;
}

gfx::InputLayout* vsh_input_layout(VshShaderEntry* e, uint32_t fvf) {
    // The formats depend on fvf only through its upper half, and the mask of 16 registers fits the
    // lower half, so this key tells all layouts of the shader apart.
    const uint32_t key = (fvf & 0xFFFF0000u) | e->input_mask;
    for (uint32_t i = 0; i < e->layout_count; ++i)
        if (e->layout_keys[i] == key) return e->layouts[i];
    if (e->layout_count >= kVshLayouts) return e->layouts[0];
    gfx::InputElement elements[16];
    uint32_t count = 0, offset = 0;
    for (uint32_t i = 0; i < 16; ++i) {
        if (!(e->input_mask >> i & 1)) continue;
        const LayoutFormat f = input_format(i, fvf);
        // Elements are packed in register order without gaps: with inputs 0 and 3, ATTR0 lies at
        // byte 0 and ATTR3 at byte 12.
        elements[count++] = gfx::InputElement{"ATTR", i, f.format, offset};
        offset += f.size;
    }
    gfx::InputLayout* layout = nullptr;
    if (count > 0) {
        gfx::Device* device = d3d8_d3d11_device();
        const HRESULT hr = device ? device->CreateInputLayout(elements, count, &layout) : E_FAIL;
        if (hr < 0) {
            LOG_ERROR(movie, "D3D8 VSH: CreateInputLayout failed: 0x%08lX", hr_code(hr));
            layout = nullptr;
        }
    }
    // A null layout is stored too, so a failed creation is not repeated and logged at every bind.
    e->layout_keys[e->layout_count] = key;
    e->layouts[e->layout_count++] = layout;
    return layout;
}

int vsh_bind(uint32_t v) {
    gfx::Context* context = d3d8_context();
    // Program handles start at 0x10000, so 0x10002 means slot 2; smaller values are refused before
    // the subtraction could wrap.
    if (v <= 0xFFFF || !context || v - 0x10000 >= kVshSlots) return 0;
    const VshProgramSlot& slot = g.slots[v - 0x10000];
    if (!slot.valid) return 0;
    const uint32_t h = vsh_hash(slot.words, slot.count);
    VshShaderEntry* entry = nullptr;
    for (uint32_t j = 0; j < kVshEntries; ++j) {
        VshShaderEntry& e = g.entries[(h + j) & (kVshEntries - 1)];
        if (!e.used) break;
        if (e.hash == h) {  // the hash alone names the program
            entry = &e;
            break;
        }
    }
    if (!entry && !(entry = vsh_compile(slot.words, slot.count, h))) return 0;
    context->VSSetShader(entry->shader);
    if (gfx::InputLayout* layout = vsh_input_layout(entry, d3d8_stream_fvf())) context->IASetInputLayout(layout);
    if (g.dirty && g.cb) {
        gfx::MappedSubresource m;
        if (context->Map(g.cb, gfx::MAP_WRITE_DISCARD, &m) >= 0) {
            std::memcpy(m.data, g.constants, kConstantBytes);
            context->Unmap(g.cb);
        }
        g.dirty = false;
    }
    context->SetConstantBuffer(kVshConstantBinding, g.cb);
    return 1;
}

void vsh_set_constants(uint32_t first, const void* data, uint32_t count) {
    if (!data || static_cast<int32_t>(first) < 0) return;
    // The 64-bit sum cannot wrap, and registers past the array are dropped: a write of 4 starting
    // at the last register stores one.
    const uint64_t end = uint64_t{first} + count < kVshConstantCount ? uint64_t{first} + count : kVshConstantCount;
    for (uint64_t r = first; r < end; ++r)
        std::memcpy(g.constants[r], static_cast<const float*>(data) + (r - first) * 4, 16);
    g.dirty = true;
}

HRESULT vsh_init() {
    for (VshShaderEntry& e : g.entries) release_entry(e);
    gfx::safe_release(g.cb);
    std::memset(g.slots, 0, sizeof g.slots);
    std::memset(g.constants, 0, sizeof g.constants);
    // Makes the first bind upload the zeroed registers into the new buffer.
    g.dirty = true;
    gfx::Device* device = d3d8_d3d11_device();
    if (!device) return E_FAIL;
    if (const HRESULT hr = create_dynamic_constant_buffer(device, kConstantBytes, &g.cb); hr < 0) {
        LOG_ERROR(movie, "D3D8 VSH: Failed to create constant buffer: 0x%08lX", hr_code(hr));
        return hr;
    }
    LOG_INFO(movie, "D3D8 VSH: Vertex shader translator initialized");
    return S_OK;
}

void vsh_shutdown() {
    for (VshShaderEntry& e : g.entries) release_entry(e);
    gfx::safe_release(g.cb);
    std::memset(g.slots, 0, sizeof g.slots);
}

uint32_t vsh_compiled_count() { return g.compiled; }

VshShaderEntry* vsh_entry_of(uint32_t hash) {
    for (VshShaderEntry& e : g.entries)
        if (e.used && e.hash == hash) return &e;
    return nullptr;
}

}  // namespace movie
