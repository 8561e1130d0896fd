// ras_combine_lanes.h: the texture stage, the colour stage's inputs and the 8-bit products
// of ras_combine.h on a register of pixels, written once for every target.
//
// Included in each target's namespace (ras_stages_lanes.h), after its lane
// operations (I: pixels, one per 32-bit lane; M: a lane mask). Each function computes,
// lane by lane, exactly what its scalar counterpart computes, with integer formulas that
// fit their 16-bit lanes.

// The 16-bit channels of a register of pixels in the pairing of the unpacks: lo holds
// those of the pixels whose bytes lie in the low half of each 128-bit part, hi the others.
// Its operators work lane by lane on both as on uint16_t (+, - and * keep the low 16
// bits), a number standing for itself in every channel, so that a formula on channels is
// written once and reads as the scalar one. (lo and hi are kept as the registers the
// unpacks and packs give and take: kept as uint16_t vectors, GCC copied them between
// registers more often, 0.15 % more instructions.)
struct Channels {
    I lo, hi;
    Channels() = default;
    RAS_INLINE Channels(I lo_, I hi_) : lo(lo_), hi(hi_) {}
    RAS_INLINE Channels(uint16_t v) : lo(splat16(v)), hi(lo) {}  // v in every channel
};
RAS_INLINE Channels operator+(Channels a, Channels b) {
    return {(U16)a.lo + (U16)b.lo, (U16)a.hi + (U16)b.hi};
}
RAS_INLINE Channels operator-(Channels a, Channels b) {
    return {(U16)a.lo - (U16)b.lo, (U16)a.hi - (U16)b.hi};
}
RAS_INLINE Channels operator*(Channels a, Channels b) {
    return {(U16)a.lo * (U16)b.lo, (U16)a.hi * (U16)b.hi};
}
RAS_INLINE Channels operator>>(Channels a, int n) {
    return {(U16)a.lo >> n, (U16)a.hi >> n};
}
// The channels of packed pixels, and packed pixels of channels (unsigned saturation).
RAS_INLINE Channels widen(I v) {
    return {widenLo8(v), widenHi8(v)};
}
RAS_INLINE I pack(Channels c) {
    return pack16(c.lo, c.hi);
}
RAS_INLINE Channels min16(Channels a, Channels b) {
    return {min16(a.lo, b.lo), min16(a.hi, b.hi)};
}
// Each pixel's alpha channel in its four channels.
RAS_INLINE Channels alpha16(Channels c) {
    return {alpha16(c.lo), alpha16(c.hi)};
}

// Values 0..255 of each pixel (32-bit lanes) in each of the pixel's four channels.
RAS_INLINE Channels spread(I v) {
    const I w = v | v << 16;
    return {pairLo32(w), pairHi32(w)};
}

// mul255 on channels: t = x y + 128, (t + (t >> 8)) >> 8.
RAS_INLINE Channels mul255(Channels x, Channels y) {
    const Channels t = x * y + 128;
    return (t + (t >> 8)) >> 8;
}

// textureStage on a register of pixels.
RAS_INLINE I textureStage(int mode, I t, I u) {
    switch (mode) {
        case RAS_TS_ONE_MINUS_TEXEL:
            return t ^ 0x00FFFFFF;
        case RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA:
        case RAS_TS_BLEND_UPSTREAM_BY_ALPHA: {
            const Channels tc = widen(t), uc = widen(u), a = alpha16(tc);
            Channels c;
            if (mode == RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA) {
                // u - t + a lies in -255..510; the unsigned saturation limits it to 0..255.
                c = uc - tc + a;
            } else {
                // (u a + t (255 - a) + 127) / 255: at most 65152, exact in 16 bits, and
                // floor(v / 255) = (v + 1 + (v >> 8)) >> 8 below 65535.
                c = uc * a + tc * (255 - a) + 127;
                c = (c + 1 + (c >> 8)) >> 8;
            }
            const I alpha = splat((int32_t)0xFF000000u);
            return (~alpha & pack(c)) | (t & alpha);  // t's alpha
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
