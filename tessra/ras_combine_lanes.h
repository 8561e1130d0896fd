// ras_combine_lanes.h: the texture stage, the colour stage's inputs and the 8-bit products
// of ras_combine.h on a register of pixels, written once for every target.
//
// Included in each target's namespace (ras_stages_lanes.h), after its lane
// operations (I: pixels, one per 32-bit lane; M: a lane mask). Each function computes,
// lane by lane, exactly what its scalar counterpart computes, with integer formulas that
// fit their 16-bit lanes.

// 16-bit channels of a register of pixels, in the lo / hi pairing of the unpacks.
struct Channels {
    I lo, hi;
};

// Values 0..255 of each pixel (32-bit lanes) as 16-bit lanes, each repeated over its
// pixel's four channels, in the lo / hi pairing of the unpacks.
RAS_INLINE void spread(I v, I& lo, I& hi) {
    const I w = or_(v, shl32<16>(v));
    lo = pairLo32(w);
    hi = pairHi32(w);
}

// mul255 on 16-bit lanes: t = x y + 128, (t + (t >> 8)) >> 8.
RAS_INLINE I mul255(I x, I y) {
    const I t = add16(mul16(x, y), splat16(128));
    return shr16<8>(add16(t, shr16<8>(t)));
}

// textureStage on a register of pixels.
RAS_INLINE I textureStage(int mode, I t, I u) {
    switch (mode) {
        case RAS_TS_ONE_MINUS_TEXEL:
            return xor_(t, splat(0x00FFFFFF));
        case RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA:
        case RAS_TS_BLEND_UPSTREAM_BY_ALPHA: {
            const I tlo = widenLo8(t), thi = widenHi8(t);
            const I ulo = widenLo8(u), uhi = widenHi8(u);
            const I alo = alpha16(tlo), ahi = alpha16(thi);
            I lo, hi;
            if (mode == RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA) {
                // u - t + a lies in -255..510; the unsigned saturation limits it to 0..255.
                lo = add16(sub16(ulo, tlo), alo);
                hi = add16(sub16(uhi, thi), ahi);
            } else {
                // (u a + t (255 - a) + 127) / 255: at most 65152, exact in 16 bits, and
                // floor(v / 255) = (v + 1 + (v >> 8)) >> 8 below 65535.
                const I k255 = splat16(255), k127 = splat16(127), one = splat16(1);
                lo = add16(add16(mul16(ulo, alo), mul16(tlo, sub16(k255, alo))), k127);
                hi = add16(add16(mul16(uhi, ahi), mul16(thi, sub16(k255, ahi))), k127);
                lo = shr16<8>(add16(add16(lo, one), shr16<8>(lo)));
                hi = shr16<8>(add16(add16(hi, one), shr16<8>(hi)));
            }
            const I alphaMask = splat((int32_t)0xFF000000u);
            return or_(andnot(alphaMask, pack16(lo, hi)), and_(t, alphaMask));  // t's alpha
        }
        default:
            return t;
    }
}

// A colour-stage input over the lanes: texture, vertex or constant colour, else white
// (the factor 1), as ccSelect for one packed pixel.
RAS_INLINE I ccSelect(int which, I tex, I vert, I konst) {
    switch (which) {
        case RAS_CC_TEXTURE:
            return tex;
        case RAS_CC_VERTEX:
            return vert;
        case RAS_CC_CONSTANT:
            return konst;
        default:
            return splat(-1);
    }
}
