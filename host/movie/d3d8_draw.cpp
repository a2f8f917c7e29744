// The device's draws: primitive types to topologies, the user-pointer vertex ring, fan and
// quad expansion, and the per-draw preparation of shaders and states.
#include <cstring>
#include <memory>
#include <new>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_methods.h"
#include "host/movie/d3d8_modules.h"
#include "host/movie/d3d8_resources.h"
#include "host/movie/d3d8_states.h"
#include "host/movie/ffp.h"

namespace movie {
namespace {

// Turns each device draw into one draw on the context. The primitive type and count become a
// topology and an element count, then the shaders and states are bound and the draw is issued.
// Vertices passed by pointer are copied first, into a shared ring for plain draws and into two
// temporary buffers for indexed ones. Those draws displace the bound stream, so they put it back
// at the end. Calls are counted before any check, so refused draws appear in the statistics too.
constexpr uint32_t kRingBytes = 0x400000;
// The largest temporary buffer an indexed user-pointer draw makes.
constexpr uint64_t kMaxTemporaryBytes = 128u << 20;

// Uses the context without a test, so callers check it first. The vertex shader is read here, at
// draw time, so the value set last before the draw counts.
void prepare_draw(uint32_t topology) {
    D3D8DeviceState& s = d3d8_state();
    ffp_bind(s.vertex_shader);
    combiner_bind();
    states_bind();
    s.context->IASetPrimitiveTopology(topology);
}

void rebind_stream() {
    D3D8DeviceState& s = d3d8_state();
    // With no stream set, the context's binding stays as the draw left it.
    if (s.stream) s.context->IASetVertexBuffer(s.stream->buffer, s.stream_stride, 0);
}

// The start of a draw from the bound buffers: counted, checked, prepared.
HRESULT begin_buffer_draw(uint32_t type, uint32_t count, D3D8Topology* t) {
    D3D8DeviceState& s = d3d8_state();
    ++s.stats.draw;
    *t = d3d8_primitive_topology(type, count);
    // The type and count are checked before the context, so a bad type gives E_INVALIDARG even
    // when there is no device.
    if (!t->elements) return E_INVALIDARG;
    if (!s.context) return E_FAIL;
    prepare_draw(t->topology);
    return S_OK;
}

// Any code but 102 means 16-bit indices. The indexed user-pointer draw sizes its index buffer by
// the same test, and the two must agree.
gfx::Format gl_index_format(uint32_t code) { return code == 102 ? gfx::FORMAT_R32_UINT : gfx::FORMAT_R16_UINT; }

}  // namespace

D3D8Topology d3d8_primitive_topology(uint32_t type, uint32_t n) {
    // Widened so that overflow shows: 0x60000000 triangles need 0x120000000 elements, which 32
    // bits would cut to 0x20000000.
    const uint64_t count = n;
    uint64_t elements = 0;
    uint32_t topology = 0;
    switch (type) {
    case 1: topology = 1, elements = count; break;
    case 2: topology = 2, elements = 2 * count; break;
    case 3: topology = 3, elements = count + 1; break;
    case 4: topology = 4, elements = 3 * count; break;
    case 5: topology = 5, elements = count + 2; break;
    // Types 6 and 8 become triangle lists of 3 and 6 elements per primitive, the layout
    // d3d8_expand_primitives writes: 4 fan triangles or 2 quads both give 12.
    case 6: topology = 4, elements = 3 * count; break;
    case 8: topology = 4, elements = 6 * count; break;
    default: break;
    }
    // No elements (an unknown type, or no primitives of a list) and counts whose elements
    // overflow 32 bits are refused; a strip of no primitives keeps its first one or two.
    if (elements == 0 || elements > 0xFFFFFFFFu) return {0, 0};
    return {topology, static_cast<uint32_t>(elements)};
}

std::unique_ptr<uint8_t[]> d3d8_expand_primitives(uint32_t type, uint32_t count, const uint8_t* v, uint32_t stride) {
    const uint64_t elements = (type == 6 ? 3ull : 6ull) * count;
    // Any type but 6 is taken as quads. A failed allocation comes back as null, not as an
    // exception, and the caller turns it into E_OUTOFMEMORY.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[elements * stride]);
    if (!out) return out;
    uint8_t* d = out.get();
    auto put = [&](uint64_t i) {
        std::memcpy(d, v + i * stride, stride);
        d += stride;
    };
    // A fan of 3 reads 5 vertices and gives 0 1 2, 0 2 3, 0 3 4. The second quad reads vertices 4
    // to 7 and gives 4 5 6, 4 6 7. The source must hold count + 2 or 4 x count vertices.
    for (uint64_t i = 0; i < count; ++i) {
        if (type == 6) {
            put(0), put(i + 1), put(i + 2);
        } else {
            put(4 * i), put(4 * i + 1), put(4 * i + 2);
            put(4 * i), put(4 * i + 2), put(4 * i + 3);
        }
    }
    return out;
}

HRESULT d3d8_draw_primitive(D3D8Device*, uint32_t type, uint32_t start, uint32_t count) {
    D3D8Topology t;
    if (const HRESULT hr = begin_buffer_draw(type, count, &t); hr < 0) return hr;
    d3d8_context()->Draw(t.elements, start);
    return S_OK;
}

HRESULT d3d8_draw_indexed_primitive(D3D8Device*, uint32_t type, uint32_t, uint32_t, uint32_t start_index,
                                    uint32_t count) {
    D3D8Topology t;
    if (const HRESULT hr = begin_buffer_draw(type, count, &t); hr < 0) return hr;
    // The context adds base_vertex to each index before it fetches the vertex.
    d3d8_context()->DrawIndexed(t.elements, start_index, static_cast<int32_t>(d3d8_state().base_vertex));
    return S_OK;
}

HRESULT d3d8_draw_primitive_up(D3D8Device*, uint32_t type, uint32_t count, const void* data, uint32_t stride) {
    D3D8DeviceState& s = d3d8_state();
    ++s.stats.draw;
    if (!data || stride == 0) return E_INVALIDARG;
    const D3D8Topology t = d3d8_primitive_topology(type, count);
    if (!t.elements) return E_INVALIDARG;
    if (!s.context) return E_FAIL;
    const uint64_t bytes = uint64_t{t.elements} * stride;
    // One draw must fit the whole ring, counted after expansion: at 24 bytes a vertex that is
    // 174762 elements. Checking here also keeps the expansion from allocating more than that.
    if (bytes > kRingBytes) return E_OUTOFMEMORY;
    const uint8_t* vertices = static_cast<const uint8_t*>(data);
    std::unique_ptr<uint8_t[]> expanded;
    if (type == 6 || type == 8) {
        expanded = d3d8_expand_primitives(type, count, vertices, stride);
        if (!expanded) return E_OUTOFMEMORY;
        vertices = expanded.get();
    }
    // Made on the first draw that needs it and kept until the device's objects are released.
    if (!s.ring) {
        gfx::BufferDesc d;
        d.bytes = kRingBytes;
        d.usage = gfx::USAGE_DYNAMIC;
        d.bind = gfx::BIND_VERTEX_BUFFER;
        if (s.device->CreateBuffer(d, nullptr, &s.ring) < 0) {
            s.ring = nullptr;
            return E_OUTOFMEMORY;
        }
    }
    // No-overwrite is a promise not to touch ranges that earlier draws may still be reading. When
    // the data would run past the end, writing restarts at 0 with discard, which gives fresh
    // contents: at offset 4194000, 480 more bytes pass 4194304 and so wrap.
    gfx::MapType map = gfx::MAP_WRITE_NO_OVERWRITE;
    if (uint64_t{s.ring_offset} + bytes > kRingBytes) {
        s.ring_offset = 0;
        map = gfx::MAP_WRITE_DISCARD;
    }
    gfx::MappedSubresource m;
    if (s.context->Map(s.ring, map, &m) < 0) return E_OUTOFMEMORY;
    std::memcpy(static_cast<uint8_t*>(m.data) + s.ring_offset, vertices, bytes);
    s.context->Unmap(s.ring);
    const uint32_t at = s.ring_offset;
    // Rounded up to a multiple of 16: 100 bytes written at 0 put the next draw at 112. The result
    // may equal the ring's size, and then the next draw wraps.
    s.ring_offset = static_cast<uint32_t>((at + bytes + 15) & ~uint64_t{15});
    expanded.reset();
    // The ring offset goes into the binding, so the draw itself starts at vertex 0.
    s.context->IASetVertexBuffer(s.ring, stride, at);
    prepare_draw(t.topology);
    s.context->Draw(t.elements, 0);
    rebind_stream();
    return S_OK;
}

HRESULT d3d8_draw_indexed_primitive_up(D3D8Device*, uint32_t type, uint32_t, uint32_t vertices, uint32_t count,
                                       const void* indices, uint32_t index_format, const void* data, uint32_t stride) {
    D3D8DeviceState& s = d3d8_state();
    ++s.stats.draw;
    if (!data || !indices || stride == 0) return E_INVALIDARG;
    const D3D8Topology t = d3d8_primitive_topology(type, count);
    if (!t.elements) return E_INVALIDARG;
    if (!s.context) return E_FAIL;
    const uint64_t vertex_bytes = uint64_t{vertices} * stride;
    const uint64_t index_bytes = uint64_t{t.elements} * (index_format == 102 ? 4 : 2);
    // Both sizes are computed in 64 bits, and this limit also makes the casts to 32 bits below
    // lossless.
    if (vertex_bytes > kMaxTemporaryBytes || index_bytes > kMaxTemporaryBytes) return E_OUTOFMEMORY;
    gfx::BufferDesc vd;
    vd.bytes = static_cast<uint32_t>(vertex_bytes);
    vd.usage = gfx::USAGE_IMMUTABLE;
    vd.bind = gfx::BIND_VERTEX_BUFFER;
    gfx::Buffer* vb = nullptr;
    if (const HRESULT hr = s.device->CreateBuffer(vd, data, &vb); hr < 0) return hr;
    gfx::BufferDesc id = vd;
    id.bytes = static_cast<uint32_t>(index_bytes);
    id.bind = gfx::BIND_INDEX_BUFFER;
    gfx::Buffer* ib = nullptr;
    if (const HRESULT hr = s.device->CreateBuffer(id, indices, &ib); hr < 0) {
        gfx::release(vb);
        return hr;
    }
    s.context->IASetVertexBuffer(vb, stride, 0);
    s.context->IASetIndexBuffer(ib, gl_index_format(index_format), 0);
    prepare_draw(t.topology);
    // The base vertex is 0, not the device's base_vertex, because these indices count from the
    // start of the caller's own vertices.
    s.context->DrawIndexed(t.elements, 0, 0);
    // Unbound before release, so the context is not left pointing at freed buffers. The
    // application's own stream and indices are bound again after that.
    s.context->IASetVertexBuffer(nullptr, 0, 0);
    s.context->IASetIndexBuffer(nullptr, gfx::FORMAT_R16_UINT, 0);
    gfx::release(vb);
    gfx::release(ib);
    rebind_stream();
    if (s.indices) s.context->IASetIndexBuffer(s.indices->buffer, gl_index_format(s.indices->format), 0);
    return S_OK;
}

}  // namespace movie
