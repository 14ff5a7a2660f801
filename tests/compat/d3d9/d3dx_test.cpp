// D3DX matrix helpers against values worked out by hand.
#include <gtest/gtest.h>

#include "compat/d3d9/D3DX.h"

namespace {
// Points are row vectors, treated as (x, y, z, 1) and multiplied on the left of the matrix.
// D3DXVec3TransformCoord also divides by the resulting w, so the values compared are final
// coordinates.
D3DXVECTOR3 apply(const D3DXMATRIX& m, float x, float y, float z) {
    const D3DXVECTOR3 in(x, y, z);
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &in, &m);
    return out;
}
void expectVector(const D3DXVECTOR3& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}
constexpr float quarter = 3.14159265358979f / 2.0f;
}  // namespace

TEST(D3DX, OrthoLHMapsTheVolumeToClipSpaceWithDepthZeroToOne) {
    D3DXMATRIX m;
    D3DXMatrixOrthoLH(&m, 1024.0f, 768.0f, 0.0f, 1.0f);
    // Half the width lands on 1: 512 * 2 / 1024 = 1, and likewise 384 * 2 / 768 = 1.
    expectVector(apply(m, 512.0f, 384.0f, 0.0f), 1.0f, 1.0f, 0.0f);
    expectVector(apply(m, -512.0f, -384.0f, 1.0f), -1.0f, -1.0f, 1.0f);
    D3DXMatrixOrthoLH(&m, 2.0f, 2.0f, 1.0f, 3.0f);
    expectVector(apply(m, 0.0f, 0.0f, 1.0f), 0.0f, 0.0f, 0.0f);
    // With a near plane of 1 and a far plane of 3, depth is (z - 1) / (3 - 1), so z = 3 gives 1. A
    // non-zero near plane checks the translation term too.
    expectVector(apply(m, 0.0f, 0.0f, 3.0f), 0.0f, 0.0f, 1.0f);
}

TEST(D3DX, RotationsTurnCounterClockwiseForPositiveAngles) {
    D3DXMATRIX z;
    D3DXMatrixRotationZ(&z, quarter);
    expectVector(apply(z, 1.0f, 0.0f, 0.0f), 0.0f, 1.0f, 0.0f);
    D3DXMATRIX axis;
    const D3DXVECTOR3 zAxis(0.0f, 0.0f, 5.0f);  // any length
    D3DXMatrixRotationAxis(&axis, &zAxis, quarter);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(axis(r, c), z(r, c), 1e-6f);
    const D3DXVECTOR3 xAxis(1.0f, 0.0f, 0.0f);
    D3DXMatrixRotationAxis(&axis, &xAxis, quarter);
    expectVector(apply(axis, 0.0f, 1.0f, 0.0f), 0.0f, 0.0f, 1.0f);
    const D3DXVECTOR3 diagonal(1.0f, 1.0f, 1.0f);
    D3DXMatrixRotationAxis(&axis, &diagonal, 2.0f * 3.14159265358979f / 3.0f);
    expectVector(apply(axis, 1.0f, 0.0f, 0.0f), 0.0f, 1.0f, 0.0f);  // a third of a turn cycles the axes
}

TEST(D3DX, ProductsApplyTheLeftMatrixFirst) {
    D3DXMATRIX t, s, r;
    D3DXMatrixTranslation(&t, 10.0f, 0.0f, 0.0f);
    D3DXMatrixScaling(&s, 2.0f, 3.0f, 1.0f);
    D3DXMatrixRotationZ(&r, quarter);
    // Translate, then scale: x = (1 + 10) * 2 = 22 and y = 1 * 3 = 3. Swapped below, x = 1 * 2 +
    // 10 = 12.
    expectVector(apply(t * s, 1.0f, 1.0f, 0.0f), 22.0f, 3.0f, 0.0f);
    expectVector(apply(s * t, 1.0f, 1.0f, 0.0f), 12.0f, 3.0f, 0.0f);
    // Scaling gives (2, 0, 0), the quarter turn (0, 2, 0), and the translation (10, 2, 0).
    expectVector(apply(s * r * t, 1.0f, 0.0f, 0.0f), 10.0f, 2.0f, 0.0f);
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &t, &s);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    product *= identity;
    expectVector(apply(product, 1.0f, 1.0f, 0.0f), 22.0f, 3.0f, 0.0f);
}
