// ras_sample_lanes.h: sampleUnit of ras_pixel.h with a level per lane on a register of
// pixels, written once for every target.
//
// Included in each target's namespace (ras_stages_lanes.h), after its lane
// operations, gather and LevelTable, and the stages they include. Texels are fetched
// lane by lane from any level, so that the pixels of one register may use different mip
// levels at no extra cost; for bilinear filtering one 32-bit load per texel row fetches a
// pixel's left and right texels together.

// A unit's texture and planes for a span, broadcast once.
struct UnitPlan {
    const uint8_t* memory;  // null: nothing bound (opaque white)
    int format, bppShift;   // bytes per texel as a shift: 0 (alpha 8) or 1
    int wrapS, wrapT;
    LevelTable offsets;  // byte offsets of the levels
    I lw0, lh0;          // log2 sides of level 0
    F rowS, rowT, scale;
    RhoPlanes rho;  // also gives the planes' x gradients to the span
    F lodScale;
    I top;               // numLevels - 1
    bool perPixelLevel;  // the level is chosen per pixel (mip maps, q not constant)
    I level;             // otherwise this one
};

// Out of line: the spans read the fields only where the unit has a texture, which the
// compiler cannot follow through an inlined copy.
inline __attribute__((noinline)) void unitPlanInit(UnitPlan& u, const TexView& t,
                                                   const TriSetup& tri, int sPlane, bool mip) {
    u.memory = t.memory;  // every other field is set only for a bound texture
    u.perPixelLevel = false;
    if (!t.memory) return;
    u.format = t.format;
    u.bppShift = t.format == RAS_TEXFMT_ALPHA_8 ? 0 : 1;
    u.wrapS = t.wrapS;
    u.wrapT = t.wrapT;
    u.offsets = levelTable(t);
    u.lw0 = splat(t.level[0].lw);
    u.lh0 = splat(t.level[0].lh);
    u.scale = splatf(texScale(t));
    u.rho = rhoPlanes(t, tri, sPlane);
    u.lodScale = splatf(t.lodScale);
    u.top = splat(t.numLevels - 1);
    u.perPixelLevel = mip && t.mipmap;
    u.level = I{};
}

// sampleLevel with level L per lane, fixed-point coordinates of level 0. The lanes of mask
// are shaded; the others only have to stay inside the texture.
template <bool BILINEAR>
RAS_INLINE I sampleLevels(const UnitPlan& p, I u0, I v0, I L, M mask) {
    const I one = splat(1);
    const I lw = max32(p.lw0 - L, I{});
    const I lh = max32(p.lh0 - L, I{});
    const I topW = shlv32(one, lw) - 1;
    const I topH = shlv32(one, lh) - 1;
    const I base = levelBase(p.offsets, L);
    I u = srav32(u0, L), v = srav32(v0, L);
    const I rawMask = splat(p.bppShift ? 0xFFFF : 0xFF);
    auto texels = [&](I at) __attribute__((always_inline)) {
        return expandTexels(gather(p.memory, at) & rawMask, p.format);
    };
    if constexpr (!BILINEAR) {
        const I x = addressTexels(u >> 8, topW, p.wrapS);
        const I y = addressTexels(v >> 8, topH, p.wrapT);
        return texels(base + shl32n(shlv32(y, lw) + x, p.bppShift));
    } else {
        u -= 128;  // texel centres lie at half-texel positions
        v -= 128;
        const I fu = u & 255, fv = v & 255;
        const I xi = u >> 8, yi = v >> 8;
        const I xa = addressTexels(xi, topW, p.wrapS);
        const I xb = addressTexels(xi + 1, topW, p.wrapS);
        const I ya = shlv32(addressTexels(yi, topH, p.wrapT), lw);
        const I yb = shlv32(addressTexels(yi + 1, topH, p.wrapT), lw);
        const I ia = base + shl32n(ya + xa, p.bppShift);
        const I ib = base + shl32n(yb + xa, p.bppShift);
        if (!anyLane(maskAndNot(cmpeq(xb, xa + 1), mask))) {
            // No lane wraps between its two columns: one load per texel row gives each
            // pixel's (left, right) texels, in the 16-bit halves of its lane.
            I pa = gather(p.memory, ia), pb = gather(p.memory, ib);
            if (!p.bppShift) {  // two alpha bytes to two 16-bit halves
                pa = alphaPairs(pa);
                pb = alphaPairs(pb);
            }
            return filterPairs(pa, pb, p.format, fu, fv);
        }
        const I dx = shl32n(xb - xa, p.bppShift);
        return lerp(lerp(texels(ia), texels(ib), fv), lerp(texels(ia + dx), texels(ib + dx), fv),
                    fu);
    }
}

// One unit's texel at column offsets off, with w = 1 / q (PERSP: the level may differ per
// pixel).
template <bool BILINEAR, bool PERSP>
RAS_INLINE I samplePixels(const UnitPlan& u, F off, F w, M mask) {
    if (!u.memory) return splat(-1);  // nothing bound: opaque white
    const F s = plane(u.rowS, u.rho.dSdx, off) * w;
    const F t = plane(u.rowT, u.rho.dTdx, off) * w;
    const I fu = fixedFloor(s * u.scale);
    const I fv = fixedFloor(t * u.scale);
    I level = u.level;
    if (PERSP && u.perPixelLevel) level = mipIndex(rhoSquared(u.rho, w, s, t), u.lodScale, u.top);
    return sampleLevels<BILINEAR>(u, fu, fv, level, mask);
}
