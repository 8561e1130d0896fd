// ras_interp_lanes.h: plane interpolation, w, the depth code, fixed-point coordinates,
// vertex colour channels and the per-pixel level choice of ras_interp.h and ras_texture.h
// on a register of pixels, written once for every target.
//
// Included by each target's ras_lanes_<target>.h inside its namespace, after its lane
// operations (F: floats, I: 32-bit integers, one pixel per lane; M: a lane mask). Each
// function computes, lane by lane, exactly what its scalar counterpart computes: the same
// float operations in the same order (no fused multiply-adds, IEEE division, truncating
// conversions).

// (float)x + 0.5f - x0 for the pixels x, x + 1, ... of a register (planeCol's offset).
RAS_INLINE F columnOffset(int x, float x0) {
    return subf(addf(toFloat(add32(splat(x), lanes())), splatf(0.5f)), splatf(x0));
}
// planeCol: row + dadx * offset.
RAS_INLINE F plane(F row, F dadx, F offset) {
    return addf(row, mulf(dadx, offset));
}

// wFromQ: q > 0 ? 1 / q : 3e38.
RAS_INLINE F wFromQ(F q) {
    return selectf(cmpgtf(q, splatf(0.0f)), divf(splatf(1.0f), q), splatf(3.0e38f));
}

// depthFromW.
RAS_INLINE I depthFromW(F w) {
    const F v = mulf(w, splatf(8.0f));
    const M nearer = cmpltf(v, splatf(32768.0f));  // not a number: the far code
    const M octaves = cmpgef(v, splatf(1.0f));
    const I log = add32(shr32<11>(sub32(bitsOf(v), splat(0x3F800000))), splat(4096));
    const I lin = keep(cmpgtf(v, splatf(0.0f)), toInt(mulf(v, splatf(4096.0f))));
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
    return toInt(addf(minf(maxf(v, splatf(0.0f)), splatf(255.0f)), splatf(0.5f)));
}

// chooseLevel's rho^2 from s, t, w and the plane gradients (broadcast once per span).
struct RhoPlanes {
    F k, dSdx, dSdy, dTdx, dTdy, dQdx, dQdy;
};
RAS_INLINE F rhoSquared(const RhoPlanes& g, F w, F s, F t) {
    const F sx = mulf(mulf(w, subf(g.dSdx, mulf(s, g.dQdx))), g.k);
    const F sy = mulf(mulf(w, subf(g.dSdy, mulf(s, g.dQdy))), g.k);
    const F tx = mulf(mulf(w, subf(g.dTdx, mulf(t, g.dQdx))), g.k);
    const F ty = mulf(mulf(w, subf(g.dTdy, mulf(t, g.dQdy))), g.k);
    const F rx = addf(mulf(sx, sx), mulf(tx, tx));
    const F ry = addf(mulf(sy, sy), mulf(ty, ty));
    return maxf(rx, ry);  // rx > ry ? rx : ry (neither is a NaN here but alike)
}

// mipIndex on rho^2; top = numLevels - 1.
RAS_INLINE I mipIndex(F rho2, F lodScale, I top) {
    const F r = mulf(rho2, lodScale);
    const I bits = bitsOf(r);
    const I e = and_(shr32<23>(bits), splat(0xFF));
    // ceil(log2 r) = e - 127 + (fraction != 0)
    const I ceilLog = decIf(cmpeq(and_(bits, splat(0x7FFFFF)), zero()), sub32(e, splat(126)));
    I d = sub32(sra32<1>(add32(ceilLog, splat(1))), splat(1));
    d = min32(max32(d, zero()), top);
    d = select(cmpeq(e, splat(0xFF)), top, d);
    return keep(maskAndNot(cmpeq(e, zero()), cmpgtf(r, splatf(0.0f))), d);
}
