// D3DX matrix helpers (see D3DX.h).
#include "compat/d3d9/D3DX.h"

#include <cmath>

// Builds and applies 4x4 matrices stored for row vectors, so offsets sit in the fourth row and
// products run left to right. The builders start from D3DXMatrixIdentity, overwrite just the cells
// they need and return out so that calls can be nested. Both operators go through
// D3DXMatrixMultiply. Pointer arguments must not be null.
D3DXMATRIX::D3DXMATRIX() {
    for (auto& row : m)
        for (float& value : row)
            value = 0.0f;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& other) const {
    D3DXMATRIX out;
    D3DXMatrixMultiply(&out, this, &other);
    return out;
}

D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& other) {
    *this = *this * other;
    return *this;
}

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX();
    for (int i = 0; i < 4; ++i)
        out->m[i][i] = 1.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b) {
    // The product is built in a local, so out may point to a or b.
    D3DXMATRIX result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a->m[r][k] * b->m[k][c];
            result.m[r][c] = sum;
        }
    *out = result;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_11 = x;
    out->_22 = y;
    out->_33 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    D3DXMatrixIdentity(out);
    out->_11 = c;
    // A quarter turn gives c = 0 and s = 1, which takes (1, 0, 0) to (0, 1, 0).
    out->_12 = s;
    out->_21 = -s;
    out->_22 = c;
    return out;
}

D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    float x = axis->x, y = axis->y, z = axis->z;
    const float length = std::sqrt(x * x + y * y + z * z);
    D3DXMatrixIdentity(out);
    // An axis of zero length has no direction to normalise, so the identity set above is returned.
    if (length == 0.0f)
        return out;
    x /= length;
    y /= length;
    z /= length;
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    out->_11 = t * x * x + c;
    out->_12 = t * x * y + s * z;
    out->_13 = t * x * z - s * y;
    out->_21 = t * x * y - s * z;
    out->_22 = t * y * y + c;
    out->_23 = t * y * z + s * x;
    out->_31 = t * x * z + s * y;
    out->_32 = t * y * z - s * x;
    out->_33 = t * z * z + c;
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float width, float height, float zn, float zf) {
    D3DXMatrixIdentity(out);
    out->_11 = 2.0f / width;
    out->_22 = 2.0f / height;
    // With zn = 1 and zf = 101, z = 1 gives 0.01 - 0.01 = 0 and z = 101 gives 1.01 - 0.01 = 1.
    // Width, height and zf - zn must not be zero.
    out->_33 = 1.0f / (zf - zn);
    out->_43 = zn / (zn - zf);
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* p, const D3DXMATRIX* m) {
    const float x = p->x * m->_11 + p->y * m->_21 + p->z * m->_31 + m->_41;
    const float y = p->x * m->_12 + p->y * m->_22 + p->z * m->_32 + m->_42;
    const float z = p->x * m->_13 + p->y * m->_23 + p->z * m->_33 + m->_43;
    float w = p->x * m->_14 + p->y * m->_24 + p->z * m->_34 + m->_44;
    // A zero w cannot be divided by, so the coordinates are returned undivided.
    if (w == 0.0f)
        w = 1.0f;
    *out = D3DXVECTOR3(x / w, y / w, z / w);
    return out;
}
