// Vertex and index buffers: a CPU copy locked by the caller and uploaded whole at unlock.
#include <cstring>
#include <new>

#include "host/movie/d3d8_device.h"
#include "host/movie/d3d8_resources.h"
#include "host/platform/gfx_movie.h"

namespace movie {
namespace {

// The largest buffer the layer makes (Direct3D 11's resource limit).
constexpr uint32_t kMaxBufferBytes = 128u << 20;

// Serves both the final release through the tables and a failed GPU allocation in create_buffer.
void buffer_free(D3D8Buffer* b) {
    gfx::release(b->buffer);
    delete[] b->cpu;
    delete b;
}

uint32_t vertex_type(D3D8Buffer*) { return kTypeVertexBuffer; }
uint32_t index_type(D3D8Buffer*) { return kTypeIndexBuffer; }

// The length and flags are ignored, as unlock uploads everything. An offset equal to the size is
// accepted and yields a pointer just past the data.
HRESULT buffer_lock(D3D8Buffer* b, uint32_t offset, uint32_t, uint8_t** out, uint32_t) {
    // An offset past the end would hand out a pointer outside the CPU copy.
    if (!out || offset > b->size) return E_INVALIDARG;
    // One lock at a time: a second fails until buffer_unlock clears the flag.
    if (b->locked) return E_FAIL;
    *out = b->cpu + offset;
    b->locked = true;
    return S_OK;
}

HRESULT buffer_unlock(D3D8Buffer* b) {
    if (!b->locked) return E_FAIL;
    b->locked = false;
    // Without a context the upload is skipped and the call still succeeds; the data stays in the
    // CPU copy.
    if (d3d8_context()) gfx::update_buffer(b->buffer, b->cpu, b->size);
    return S_OK;
}

// The two tables differ only in the type function; lock, unlock and release are shared.
const D3D8BufferTable kVertexTable = {
    {resource_no_interface<D3D8Buffer>, resource_add_ref<D3D8Buffer>, resource_release<D3D8Buffer, buffer_free>, resource_get_device<D3D8Buffer>},
    {resource_ok<D3D8Buffer>, resource_ok<D3D8Buffer>, resource_no_action<D3D8Buffer>, vertex_type},
    buffer_lock, buffer_unlock, resource_not_implemented<D3D8Buffer>};
const D3D8BufferTable kIndexTable = {
    {resource_no_interface<D3D8Buffer>, resource_add_ref<D3D8Buffer>, resource_release<D3D8Buffer, buffer_free>, resource_get_device<D3D8Buffer>},
    {resource_ok<D3D8Buffer>, resource_ok<D3D8Buffer>, resource_no_action<D3D8Buffer>, index_type},
    buffer_lock, buffer_unlock, resource_not_implemented<D3D8Buffer>};

// Clears `out` early, so later failures leave the caller with null. On success the caller holds
// the single reference.
HRESULT create_buffer(bool index, uint32_t length, uint32_t usage, uint32_t format, D3D8Buffer** out) {
    if (!out) return E_INVALIDARG;
    *out = nullptr;
    if (length > kMaxBufferBytes) return E_INVALIDARG;
    if (!d3d8_d3d11_device()) return E_FAIL;
    auto* b = new (std::nothrow) D3D8Buffer{};
    if (!b) return E_OUTOFMEMORY;
    // A zero length still allocates one byte, giving lock a real pointer. The trailing parentheses
    // zero the memory, so bytes the caller never writes upload as zeros.
    b->cpu = new (std::nothrow) uint8_t[length ? length : 1]();
    if (!b->cpu) {
        delete b;
        return E_OUTOFMEMORY;
    }
    gfx::BufferDesc d;
    d.bytes = length;
    d.bind = index ? gfx::BIND_INDEX_BUFFER : gfx::BIND_VERTEX_BUFFER;
    if (const HRESULT hr = d3d8_d3d11_device()->CreateBuffer(d, nullptr, &b->buffer); hr < 0) {
        buffer_free(b);
        return hr;
    }
    // Chooses the type the buffer reports through its table.
    b->table = index ? &kIndexTable : &kVertexTable;
    b->size = length;
    b->format = format;
    b->usage = usage;
    b->index = index;
    b->refs = 1;
    *out = b;
    return S_OK;
}

}  // namespace

// The vertex format code is kept in the same `format` field that holds an index buffer's format.
HRESULT create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, D3D8Buffer** out) {
    return create_buffer(false, length, usage, fvf, out);
}
HRESULT create_index_buffer(uint32_t length, uint32_t usage, uint32_t format, D3D8Buffer** out) {
    return create_buffer(true, length, usage, format, out);
}

}  // namespace movie
