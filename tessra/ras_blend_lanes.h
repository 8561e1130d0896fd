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
    I r = v >> 11, g = (v >> 5) & 63, b = v & 31;
    r = r << 3 | r >> 2;
    g = g << 2 | g >> 4;
    b = b << 3 | b >> 2;
    return r | g << 8 | b << 16;
}

// pack565 from channels (each 0..255) with per-pixel thresholds d (spread over the
// channels): floor((c x 31 + d) / 255) for red and blue, x 63 for green, all within 16
// bits; then r << 11 | g << 5 | b per pixel.
RAS_INLINE Out pack565(Channels c, Channels d) {
    const I scale = splat64(0x0000001F003F001FLL);  // r, g, b, a multipliers
    Channels v = c * Channels{scale, scale} + d;
    v = (v + 1 + (v >> 8)) >> 8;
    // (r, g) x (2048, 32) and (b, a) x (1, 0), the two sums of each pixel then added.
    const I place = splat64(0x0000000100200800LL);
    return pixelSums(madd16(v.lo, place), madd16(v.hi, place));
}

// One blend term x times its factor: blendFactor of ras_blend.h for whole registers (one
// choice of factor per call; s, d and a: the source, destination and source alpha).
RAS_INLINE Channels blendTerm(int f, Channels x, Channels s, Channels d, Channels a) {
    switch (f) {
        case RAS_BLEND_ONE:
            return x;
        case RAS_BLEND_SRC_ALPHA:
            return mul255(x, a);
        case RAS_BLEND_ONE_MINUS_SRC_ALPHA:
            return mul255(x, 255 - a);
        case RAS_BLEND_DST_COLOR:
            return mul255(x, d);
        case RAS_BLEND_SRC_COLOR:
            return mul255(x, s);
        default:  // RAS_BLEND_ZERO
            return Channels(0);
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
// thresholds (spread over the channels).
template <bool REPLACE>
RAS_INLINE Out backEnd(const BackEnd& b, Channels dither, I tex, I vert, I dst, M& mask) {
    const RenderState& rs = *b.rs;
    Channels c = widen(ccSelect(rs.ccSource, tex, vert, b.konst));
    if (rs.ccScale == RAS_CC_TEXTURE || rs.ccScale == RAS_CC_VERTEX ||
        rs.ccScale == RAS_CC_CONSTANT)  // any other scale is 1
        c = mul255(c, widen(ccSelect(rs.ccScale, tex, vert, b.konst)));
    if (rs.ccAdd == RAS_CC_ADD_VERTEX_ALPHA) c = min16(c + alpha16(widen(vert)), 255);
    const I a = shr32<24>(rs.acSource == RAS_AC_TEXTURE    ? tex
                          : rs.acSource == RAS_AC_CONSTANT ? b.konst
                                                           : vert);
    if (rs.alphaTest != RAS_CMP_ALWAYS) mask = maskAnd(mask, compare(rs.alphaTest, a, b.alphaRef));
    if constexpr (!REPLACE) {
        const Channels d = b.readsDst ? widen(expand565(dst)) : Channels(0);
        const Channels sa = spread(a);
        c = min16(blendTerm(rs.blendSrc, c, c, d, sa) + blendTerm(rs.blendDst, d, c, d, sa), 255);
    }
    return pack565(c, dither);
}
