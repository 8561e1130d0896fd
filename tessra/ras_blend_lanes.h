// ras_blend_lanes.h: the tests, the colour and alpha stages' results, blending and the
// dithered 5:6:5 packing of ras_pixel.h's shadePixel on a register of pixels, written once
// for every target.
//
// Included in each target's namespace (ras_stages_lanes.h), after its lane
// operations and ras_combine_lanes.h. Each function computes, lane by lane, exactly what its
// scalar counterpart computes.

// compare(func, value, ref) on 32-bit lanes of small non-negative values: a lane mask.
RAS_INLINE M compare(int func, I value, I ref) {
    switch (func) {
        case RAS_CMP_NEVER:
            return none();
        case RAS_CMP_LESS:
            return cmpgt(ref, value);
        case RAS_CMP_EQUAL:
            return cmpeq(value, ref);
        case RAS_CMP_LEQUAL:
            return cmple(value, ref);
        case RAS_CMP_GREATER:
            return cmpgt(value, ref);
        case RAS_CMP_NOTEQUAL:
            return cmpne(value, ref);
        case RAS_CMP_GEQUAL:
            return cmple(ref, value);
        default:
            return all();
    }
}

// expand565 of destination pixels (32-bit lanes): 8 bits per channel by bit replication,
// alpha 0.
RAS_INLINE I expand565(I v) {
    I r = shr32<11>(v);
    I g = and_(shr32<5>(v), splat(63));
    I b = and_(v, splat(31));
    r = or_(shl32<3>(r), shr32<2>(r));
    g = or_(shl32<2>(g), shr32<4>(g));
    b = or_(shl32<3>(b), shr32<2>(b));
    return or_(or_(r, shl32<8>(g)), shl32<16>(b));
}

// pack565 from 16-bit channels (lo / hi pairing, each 0..255) with per-pixel thresholds
// (dlo / dhi, spread over the channels): floor((c x 31 + d) / 255) for red and blue, x 63
// for green, all within 16 bits; then r << 11 | g << 5 | b per pixel.
RAS_INLINE Out pack565(I lo, I hi, I dlo, I dhi) {
    const I scale = splat64(0x0000001F003F001FLL);  // r, g, b, a multipliers
    const I one = splat16(1);
    I vlo = add16(mul16(lo, scale), dlo);
    I vhi = add16(mul16(hi, scale), dhi);
    vlo = shr16<8>(add16(add16(vlo, one), shr16<8>(vlo)));
    vhi = shr16<8>(add16(add16(vhi, one), shr16<8>(vhi)));
    // (r, g) x (2048, 32) and (b, a) x (1, 0), the two sums of each pixel then added.
    const I place = splat64(0x0000000100200800LL);
    return pixelSums(madd16(vlo, place), madd16(vhi, place));
}

// One blend term (16-bit channels, lo and hi) times its factor: blendFactor of ras_blend.h
// for whole registers (one choice of factor per call).
RAS_INLINE void blendTerms(int f, I xlo, I xhi, I slo, I shi, I dlo, I dhi, I alo, I ahi, I& lo,
                           I& hi) {
    switch (f) {
        case RAS_BLEND_ONE:
            lo = xlo;
            hi = xhi;
            return;
        case RAS_BLEND_SRC_ALPHA:
            lo = mul255(xlo, alo);
            hi = mul255(xhi, ahi);
            return;
        case RAS_BLEND_ONE_MINUS_SRC_ALPHA: {
            const I k255 = splat16(255);
            lo = mul255(xlo, sub16(k255, alo));
            hi = mul255(xhi, sub16(k255, ahi));
            return;
        }
        case RAS_BLEND_DST_COLOR:
            lo = mul255(xlo, dlo);
            hi = mul255(xhi, dhi);
            return;
        case RAS_BLEND_SRC_COLOR:
            lo = mul255(xlo, slo);
            hi = mul255(xhi, shi);
            return;
        default:  // RAS_BLEND_ZERO
            lo = hi = zero();
            return;
    }
}

// What the stages after texturing read, fixed for a call.
struct BackEnd {
    const RenderState* rs;
    I alphaRef, konst;
    bool readsDst;  // a blend factor reads the destination (else it is not loaded)
};

RAS_INLINE void backEndInit(BackEnd& b, const RenderState& rs) {
    b.rs = &rs;
    b.alphaRef = splat(rs.alphaRef);
    b.konst = splat((int32_t)rs.constantColor);
    b.readsDst = blendReadsDst(rs);
}

// Colour stage, alpha stage, alpha test (narrowing mask), blending with the destination
// (5:6:5 in 32-bit lanes, read only when b.readsDst) and the 5:6:5 write values with the
// thresholds (ditherLo, ditherHi: spread over the channels).
template <bool REPLACE>
RAS_INLINE Out backEnd(const BackEnd& b, I ditherLo, I ditherHi, I tex, I vert, I dst, M& mask) {
    const I k255 = splat16(255);
    const RenderState& rs = *b.rs;
    const I s = ccSelect(rs.ccSource, tex, vert, b.konst);
    I lo = widenLo8(s), hi = widenHi8(s);
    if (rs.ccScale == RAS_CC_TEXTURE || rs.ccScale == RAS_CC_VERTEX ||
        rs.ccScale == RAS_CC_CONSTANT) {
        const I m = ccSelect(rs.ccScale, tex, vert, b.konst);  // any other scale is 1
        lo = mul255(lo, widenLo8(m));
        hi = mul255(hi, widenHi8(m));
    }
    if (rs.ccAdd == RAS_CC_ADD_VERTEX_ALPHA) {
        lo = min16(add16(lo, alpha16(widenLo8(vert))), k255);
        hi = min16(add16(hi, alpha16(widenHi8(vert))), k255);
    }
    const I a = shr32<24>(rs.acSource == RAS_AC_TEXTURE    ? tex
                          : rs.acSource == RAS_AC_CONSTANT ? b.konst
                                                           : vert);
    if (rs.alphaTest != RAS_CMP_ALWAYS) mask = maskAnd(mask, compare(rs.alphaTest, a, b.alphaRef));
    if constexpr (!REPLACE) {
        I dlo = zero(), dhi = zero();
        if (b.readsDst) {
            const I d = expand565(dst);
            dlo = widenLo8(d);
            dhi = widenHi8(d);
        }
        I alo, ahi;
        spread(a, alo, ahi);
        I slo, shi, tlo, thi;
        blendTerms(rs.blendSrc, lo, hi, lo, hi, dlo, dhi, alo, ahi, slo, shi);
        blendTerms(rs.blendDst, dlo, dhi, lo, hi, dlo, dhi, alo, ahi, tlo, thi);
        lo = min16(add16(slo, tlo), k255);
        hi = min16(add16(shi, thi), k255);
    }
    return pack565(lo, hi, ditherLo, ditherHi);
}
