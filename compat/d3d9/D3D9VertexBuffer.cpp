// Vertex buffers of the Direct3D 9 stand-in: vertices kept in memory, locked with the
// discard and no-overwrite flags, and drawn from stream 0 through the client-array path.
#include <cstring>
#include <new>

#include "compat/d3d9/D3D9.h"
#include "compat/d3d9/D3D9State.h"

// Keeps vertices in a zeroed heap array that Lock hands out by pointer and DrawPrimitive passes on
// to DrawPrimitiveUP. CreateVertexBuffer enters the buffer in the device state's set and, for the
// default pool, in its count; the destructor takes it out again, both under the state's mutex. A
// draw needs a bound, unlocked buffer and a non-zero stride, so a caller locks, writes, unlocks
// and then draws. The stream binding holds its own reference, which SetStreamSource swaps.
IDirect3DVertexBuffer9::~IDirect3DVertexBuffer9() {
    if (m_device) {
        std::lock_guard<std::mutex> guard(m_device->lock);
        m_device->vertexBufferSet.erase(this);
        if (m_pool == D3DPOOL_DEFAULT)
            --m_device->defaultPoolResources;
    }
    delete[] m_bytes;
}

HRESULT IDirect3DVertexBuffer9::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    if (!data)
        return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (m_locked || offset > m_length)
        return D3DERR_INVALIDCALL;
    // Size 0 means the rest of the buffer. The offset test above keeps the subtraction from
    // wrapping: of 100 bytes with offset 40, size 0 becomes 60 and size 61 is refused.
    if (size == 0)
        size = m_length - offset;
    if (size > m_length - offset)
        return D3DERR_INVALIDCALL;
    // Discard and no-overwrite only promise what the caller will not read or overwrite; the
    // memory stays the same either way.
    m_locked = true;
    *data = m_bytes + offset;
    if (m_device) {
        if (flags & D3DLOCK_DISCARD)
            ++m_device->stateCounters.discardLocks;
        if (flags & D3DLOCK_NOOVERWRITE)
            ++m_device->stateCounters.noOverwriteLocks;
    }
    return D3D_OK;
}

HRESULT IDirect3DVertexBuffer9::Unlock() {
    if (!m_locked)
        return D3DERR_INVALIDCALL;
    m_locked = false;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::CreateVertexBuffer(UINT length, DWORD /*usage*/, DWORD /*format*/, D3DPOOL pool,
                                             IDirect3DVertexBuffer9** buffer, HANDLE*) {
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (length == 0 || (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM))
        return D3DERR_INVALIDCALL;
    auto* result = new IDirect3DVertexBuffer9;
    // The nothrow form turns a failed allocation into an error code, and the buffer is registered
    // below only once it has its memory.
    result->m_bytes = new (std::nothrow) std::uint8_t[length]();
    if (!result->m_bytes) {
        delete result;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    result->m_length = length;
    result->m_pool = pool;
    result->m_device = m_state;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        m_state->vertexBufferSet.insert(result);
        if (pool == D3DPOOL_DEFAULT)
            ++m_state->defaultPoolResources;
    }
    *buffer = result;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    D3D9DeviceState* s = m_state;
    if (stream != 0 || (buffer && buffer->m_device != s))
        return D3DERR_INVALIDCALL;
    // The new reference is taken before the old one is dropped, so binding the bound buffer again
    // cannot free it in between. A null buffer just unbinds.
    if (buffer)
        buffer->AddRef();
    if (s->stream)
        s->stream->Release();
    s->stream = buffer;
    s->streamOffset = offset;
    s->streamStride = stride;
    return D3D_OK;
}

HRESULT IDirect3DDevice9::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    D3D9DeviceState* s = m_state;
    IDirect3DVertexBuffer9* buffer = s->stream;
    if (!buffer || buffer->m_locked || s->streamStride == 0)
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0)
        return D3D_OK;
    unsigned long long vertices;
    switch (type) {
    case D3DPT_POINTLIST: vertices = primitiveCount; break;
    case D3DPT_LINELIST: vertices = 2ull * primitiveCount; break;
    case D3DPT_LINESTRIP: vertices = primitiveCount + 1ull; break;
    case D3DPT_TRIANGLELIST: vertices = 3ull * primitiveCount; break;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: vertices = primitiveCount + 2ull; break;
    default: return D3DERR_INVALIDCALL;
    }
    // Every vertex drawn must lie inside the buffer.
    const unsigned long long end = s->streamOffset + (startVertex + vertices) * s->streamStride;
    // With offset 16, stride 20, startVertex 2 and one listed triangle, end is 16 + (2 + 3) * 20 =
    // 116, so a 116-byte buffer is just long enough.
    if (end > buffer->m_length)
        return D3DERR_INVALIDCALL;
    return DrawPrimitiveUP(type, primitiveCount,
                           buffer->m_bytes + s->streamOffset + std::size_t(startVertex) * s->streamStride,
                           s->streamStride);
}
