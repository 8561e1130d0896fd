// ras_texel_lanes.h: texel addressing, expansion and bilinear filtering of ras_texture.h
// on a register of pixels, written once for every target.
//
// Included in each target's namespace (ras_stages_lanes.h), after its lane operations and
// ras_combine_lanes.h (Channels, spread). Each function computes, lane by lane, exactly
// what its scalar counterpart computes, with integer formulas that fit their 16-bit lanes.

// addressTexel on texel indices: top = side - 1 per lane; wrap repeats, clamp holds the edge.
RAS_INLINE I addressTexels(I i, I top, int mode) {
    if (mode == RAS_CLAMP) return max32(min32(i, top), I{});
    return i & top;
}

// fetchTexel's expansion for texel pairs: raw texels in 16-bit lanes, lanes 2i and 2i + 1
// belonging to pixel i. "lo" gets the texels of 16-bit lanes 0-3 of each 128-bit part,
// "hi" those of lanes 4-7, each as 0xAABBGGRR. Bit replication as multiplication:
// (r << 3) | (r >> 2) = (r x 33) >> 2 for 5 bits, (g << 2) | (g >> 4) = (g x 65) >> 4 for
// 6 bits, n x 17 for 4 bits.
RAS_INLINE void expandTexelPairs(I texels, int format, I& lo, I& hi) {
    const U16 v = texels;
    U16 first, second;  // 16-bit lanes holding the low and the high two bytes of each texel
    switch (format) {
        case RAS_TEXFMT_ALPHA_8:
            first = ~U16{};
            second = v << 8 | 0xFF;
            break;
        case RAS_TEXFMT_RGB_565: {
            const U16 r = ((v >> 11) * 33) >> 2;
            const U16 g = (((v >> 5) & 63) * 65) >> 4;
            const U16 b = ((v & 31) * 33) >> 2;
            first = r | g << 8;
            second = b | 0xFF00;
            break;
        }
        case RAS_TEXFMT_ARGB_4444: {
            // Nibbles: b and r in the low nibbles of the two bytes, g and a in the high.
            U16 br = v & 0x0F0F;
            U16 ga = (v >> 4) & 0x0F0F;
            br |= br << 4;  // x 17 in each byte
            ga |= ga << 4;
            const U16 rb = br >> 8 | br << 8;
            lo = interleaveLo8(rb, ga);
            hi = interleaveHi8(rb, ga);
            return;
        }
        default: {
            const U16 i = v & 0xFF;
            first = i | i << 8;
            second = v;
            break;
        }
    }
    lo = interleaveLo16(first, second);
    hi = interleaveHi16(first, second);
}

// fetchTexel's expansion of raw texels, one per 32-bit lane (its upper half zero), to
// 0xAABBGGRR: the pairs' expansion, of which each pixel keeps its first texel (alpha
// texels directly: a shift, where the pairs' way costs three operations more).
RAS_INLINE I expandTexels(I v, int format) {
    if (format == RAS_TEXFMT_ALPHA_8) return v << 24 | 0x00FFFFFF;
    I lo, hi;
    expandTexelPairs(v, format, lo, hi);
    return evens(lo, hi);
}

// Two alpha texels per 32-bit lane (its bytes 0 and 1) moved to its two 16-bit halves.
RAS_INLINE I alphaPairs(I v) {
    return (v & 0xFF) | (v & 0xFF00) << 8;
}

// lerpPacked on packed texels, f one fraction per pixel, to channels:
// (a (256 - f) + b f + 128) >> 8; every sum fits 16 bits.
RAS_INLINE Channels lerpChannels(I a, I b, I f) {
    const Channels g = spread(f);
    return (widen(a) * (256 - g) + widen(b) * g + 128) >> 8;
}
// lerpPacked on packed texels.
RAS_INLINE I lerp(I a, I b, I f) {
    return pack(lerpChannels(a, b, f));
}

// sampleLevel's bilinear filter from texel pairs: pa holds each pixel's raw (left, right)
// texels of its upper texel row (16 bits each), pb those of its lower one; fu, fv the
// fractions.
RAS_INLINE I filterPairs(I pa, I pb, int format, I fu, I fv) {
    I alo, ahi, blo, bhi;
    expandTexelPairs(pa, format, alo, ahi);
    expandTexelPairs(pb, format, blo, bhi);
    const I lo = lerp(alo, blo, pairLo32(fv));
    const I hi = lerp(ahi, bhi, pairHi32(fv));
    return lerp(evens(lo, hi), odds(lo, hi), fu);
}
