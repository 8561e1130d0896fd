// ras_interp_lanes.h: plane interpolation, w, the depth code, fixed-point coordinates,
// the vertex colour and the per-pixel level choice of ras_interp.h and ras_texture.h on a
// register of pixels, written once for every target.
//
// Included in each target's namespace (ras_stages_lanes.h), after its lane
// operations (F: floats, I: 32-bit integers, one pixel per lane; M: a lane mask). Each
// function computes, lane by lane, exactly what its scalar counterpart computes: the same
// float operations in the same order (no fused multiply-adds, IEEE division, truncating
// conversions).

// (float)x + 0.5f - x0 for the pixels x, x + 1, ... of a register (planeCol's offset).
RAS_INLINE F columnOffset(int x, float x0) {
    return toFloat(x + lanes()) + 0.5f - x0;
}
// planeCol: row + dadx * offset.
RAS_INLINE F plane(F row, F dadx, F offset) {
    return row + dadx * offset;
}

// wFromQ: q > 0 ? 1 / q : 3e38.
RAS_INLINE F wFromQ(F q) {
    return selectf(cmpgtf(q, splatf(0.0f)), 1.0f / q, splatf(3.0e38f));
}

// depthFromW.
RAS_INLINE I depthFromW(F w) {
    const F v = w * 8.0f;
    const M nearer = cmpltf(v, splatf(32768.0f));  // not a number: the far code
    const M octaves = cmpgef(v, splatf(1.0f));
    const I log = shr32<11>(bitsOf(v) - 0x3F800000) + 4096;
    const I lin = keep(cmpgtf(v, splatf(0.0f)), toInt(v * 4096.0f));
    return select(nearer, select(octaves, log, lin), splat(0xFFFF));
}

// fixedFloor: clamp to +-2^22 (a value that is not a number becomes -2^22), then floor.
RAS_INLINE I fixedFloor(F v) {
    v = maxf(v, splatf(-4194304.0f));  // v > lo ? v : lo
    v = minf(v, splatf(4194304.0f));   // v < hi ? v : hi
    const I i = toInt(v);
    return decIf(cmpgtf(toFloat(i), v), i);
}

// colorChannel: 0 unless v > 0, 255 unless v < 255, else (int)(v + 0.5f).
RAS_INLINE I colorChannel(F v) {
    return toInt(minf(maxf(v, splatf(0.0f)), splatf(255.0f)) + 0.5f);
}

// chooseLevel's rho^2 from s, t, w and the plane gradients (broadcast once per span).
struct RhoPlanes {
    F k, dSdx, dSdy, dTdx, dTdy, dQdx, dQdy;
};
// The gradients of the unit whose s plane is sPlane (t follows it).
RAS_INLINE RhoPlanes rhoPlanes(const TexView& t, const TriSetup& tri, int sPlane) {
    const Plane* P = tri.plane;
    return RhoPlanes{splatf(texScale(t) * (1.0f / 256.0f)),
                     splatf(P[sPlane].dadx),
                     splatf(P[sPlane].dady),
                     splatf(P[sPlane + 1].dadx),
                     splatf(P[sPlane + 1].dady),
                     splatf(P[kPlaneQ].dadx),
                     splatf(P[kPlaneQ].dady)};
}
RAS_INLINE F rhoSquared(const RhoPlanes& g, F w, F s, F t) {
    const F sx = w * (g.dSdx - s * g.dQdx) * g.k;
    const F sy = w * (g.dSdy - s * g.dQdy) * g.k;
    const F tx = w * (g.dTdx - t * g.dQdx) * g.k;
    const F ty = w * (g.dTdy - t * g.dQdy) * g.k;
    const F rx = sx * sx + tx * tx;
    const F ry = sy * sy + ty * ty;
    return maxf(rx, ry);  // rx > ry ? rx : ry (neither is a NaN here but alike)
}

// mipIndex on rho^2; top = numLevels - 1.
RAS_INLINE I mipIndex(F rho2, F lodScale, I top) {
    const F r = rho2 * lodScale;
    const I bits = bitsOf(r);
    const I e = shr32<23>(bits) & 0xFF;
    // ceil(log2 r) = e - 127 + (fraction != 0)
    const I ceilLog = decIf(cmpeq(bits & 0x7FFFFF, I{}), e - 126);
    I d = ((ceilLog + 1) >> 1) - 1;
    d = min32(max32(d, I{}), top);
    d = select(cmpeq(e, splat(0xFF)), top, d);
    return keep(maskAndNot(cmpeq(e, I{}), cmpgtf(r, splatf(0.0f))), d);
}

// The colour planes of a span, broadcast once; their row values per row or block.
struct ColorPlanes {
    F row[4], dx[4];
    bool rgb;  // the colour channels are read (else only alpha)
    // Zero, in registers: the compiler's block clear (rep stos) costs more than the span
    // of a small triangle's call.
    ColorPlanes() : rgb(false) {
        for (int i = 0; i < 4; i++) row[i] = dx[i] = splatf(0.0f);
    }
    void init(const TriSetup& tri, const DrawState& ds) {
        const Plane* p = tri.plane + kPlaneR;
        for (int i = 0; i < 4; i++) dx[i] = splatf(p[i].dadx);
        const RenderState& rs = ds.rs;
        rgb = rs.ccSource == RAS_CC_VERTEX || rs.ccScale == RAS_CC_VERTEX;
    }
    void setRow(const TriSetup& tri, int y) {
        const Plane* p = tri.plane + kPlaneR;
        for (int i = 0; i < 4; i++) row[i] = splatf(planeRow(p[i], tri.y0, y));
    }
    // The vertex colour (planeCol, colorChannel, pack). When only its alpha is read, the
    // colour channels are left 0.
    RAS_INLINE I at(F off) const {
        const I a = colorChannel(plane(row[3], dx[3], off)) << 24;
        if (!rgb) return a;
        I c[3];
        for (int i = 0; i < 3; i++) c[i] = colorChannel(plane(row[i], dx[i], off));
        return (c[0] | c[1] << 8) | (c[2] << 16 | a);
    }
};
