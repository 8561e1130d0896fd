// ras_state.cpp: render-state setters, save and restore, and the resolved draw state.
#include <cmath>
#include <cstring>

#include "tessra/ras_internal.h"
#include "tessra/tessra.h"

namespace tessra {

// Zeroing first gives every field not set below the value 0, among them the fieldOn and
// fieldOffset entries. The assignments have to come after it, or it would wipe them.
void stateReset(RenderState& rs) {
    std::memset(&rs, 0, sizeof rs);
    // The mark that rasRestoreState looks for before it accepts a saved buffer.
    rs.magic = kStateMagic;
    // Fields off until declared; the usual record has x, y at 0.
    rs.ccSource = RAS_CC_VERTEX;
    rs.ccScale = RAS_CC_ONE;
    rs.ccAdd = RAS_CC_ADD_NOTHING;
    rs.acSource = RAS_AC_VERTEX;
    rs.blendSrc = RAS_BLEND_ONE;
    rs.blendDst = RAS_BLEND_ZERO;
    rs.blendSrcAlpha = RAS_BLEND_ONE;
    rs.blendDstAlpha = RAS_BLEND_ZERO;
    rs.constantColor = 0xFFFFFFFFu;
    rs.alphaTest = RAS_CMP_ALWAYS;
    rs.alphaRef = 0;
    rs.cull = RAS_CULL_NONE;
    rs.depthMode = RAS_DEPTH_OFF;
    rs.depthTest = RAS_CMP_ALWAYS;
    rs.depthWrite = 1;
    rs.fog = RAS_FOG_OFF;
    rs.clipLeft = 0;
    rs.clipTop = 0;
    // Larger than a surface side can be, so the default clip rectangle covers the whole surface:
    // on a 640x480 surface currentDrawState cuts 65536 down to 640 and 480.
    rs.clipRight = 1 << 16;
    rs.clipBottom = 1 << 16;
    rs.origin = RAS_ORIGIN_UPPER_LEFT;
    rs.coordSpace = RAS_COORDS_WINDOW;
    for (UnitState& u : rs.unit) {
        u.minFilter = RAS_FILTER_POINT;
        u.magFilter = RAS_FILTER_POINT;
        u.wrapS = RAS_WRAP;
        u.wrapT = RAS_WRAP;
        u.mipMode = RAS_MIPMAP_OFF;
        u.lodBias = 0.0f;
        u.stage = RAS_TS_TEXEL;
        u.bound = 0;
    }
}

// The draw state of the current render state, built into the batch when the state has
// changed since the last one.
int currentDrawState() {
    Batch& b = gBoard.batch;
    // An unchanged state shares the last entry, so consecutive draws get the same index. An empty
    // batch needs a new entry even when nothing has changed.
    if (!gBoard.stateDirty && !b.states.empty()) return (int)b.states.size() - 1;
    batchReserveRoom();
    DrawState& ds = b.states.emplace_back();
    const RenderState& rs = gBoard.state;
    ds.rs = rs;
    ds.numUnits = gBoard.numUnits;
    ds.dither = gBoard.dither;
    // The fragment's alpha matters only to the alpha test and to alpha blend factors.
    auto alphaFactor = [](int f) {
        return f == RAS_BLEND_SRC_ALPHA || f == RAS_BLEND_ONE_MINUS_SRC_ALPHA;
    };
    // The separate alpha blend factors are not looked at, since there is no alpha buffer for their
    // result to go to.
    bool alphaUsed =
        rs.alphaTest != RAS_CMP_ALWAYS || alphaFactor(rs.blendSrc) || alphaFactor(rs.blendDst);
    bool texColor = rs.ccSource == RAS_CC_TEXTURE || rs.ccScale == RAS_CC_TEXTURE;
    // With vertex colour, texture alpha, no alpha test and ONE/ZERO blending, alphaUsed is false,
    // so the texture is not sampled at all.
    ds.needTexture = texColor || (rs.acSource == RAS_AC_TEXTURE && alphaUsed);
    int s0 = rs.unit[0].stage;
    // Unit 1 reaches the pixel only as the upstream input of unit 0's stage. When that stage is
    // RAS_TS_TEXEL, whatever is bound to unit 1 is skipped.
    ds.needUnit1 =
        ds.needTexture && gBoard.numUnits > 1 &&
        (s0 == RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA || s0 == RAS_TS_BLEND_UPSTREAM_BY_ALPHA);
    ds.needColor = rs.ccSource == RAS_CC_VERTEX || rs.ccScale == RAS_CC_VERTEX ||
                   rs.ccAdd == RAS_CC_ADD_VERTEX_ALPHA ||
                   (rs.acSource == RAS_AC_VERTEX && alphaUsed);
    // Depth mode without a depth buffer counts as depth off, so spanInit leaves the span's depth
    // pointer null.
    ds.needDepth = rs.depthMode == RAS_DEPTH_W && gBoard.surface.hasDepth;
    for (int u = 0; u < kMaxUnits; u++) {
        bool used = u == 0 ? ds.needTexture : ds.needUnit1;
        // Null memory marks a unit without a usable texture. An unused unit is not resolved,
        // because the test stops at !used.
        if (!used || !resolveTexture(u, rs.unit[u], ds.tex[u])) ds.tex[u].memory = nullptr;
    }
    const Surface& s = gBoard.surface;
    // The clip rectangle is cut to the surface here and not in its setter. It may come out empty,
    // with left at or past right.
    ds.clipL = rs.clipLeft < 0 ? 0 : rs.clipLeft;
    ds.clipT = rs.clipTop < 0 ? 0 : rs.clipTop;
    ds.clipR = rs.clipRight > s.width ? s.width : rs.clipRight;
    ds.clipB = rs.clipBottom > s.height ? s.height : rs.clipBottom;
    // Classified last, because it reads the draw state filled in above.
    ds.fastPath = gBoard.forceGeneric ? kNoFastPath : classifyFastPath(ds);
    gBoard.stateDirty = 0;
    return (int)b.states.size() - 1;
}

// The choice is stored in each draw state, so the state is marked changed to have the next one
// classified again. Entries already in the batch keep theirs.
void setForceGeneric(int on) {
    gBoard.forceGeneric = on;
    gBoard.stateDirty = 1;
}

namespace {
// Guards the index into the state's unit array. Setters given a bad unit return without changing
// anything.
bool unitOk(int unit) {
    return unit >= 0 && unit < gBoard.numUnits && unit < kMaxUnits;
}
// Setters call this even if the value is the same as before, which costs one more draw state at
// the next draw.
void dirty() {
    gBoard.stateDirty = 1;
}
}  // namespace

}  // namespace tessra

using namespace tessra;

void rasSetOrigin(int origin) {
    gBoard.state.origin = origin == RAS_ORIGIN_LOWER_LEFT ? origin : RAS_ORIGIN_UPPER_LEFT;
    dirty();
}
void rasSetCoordinateSpace(int space) {
    gBoard.state.coordSpace = space;
    dirty();
}
// Kept as given, even if outside the surface: currentDrawState and rasClear each cut it to the
// surface size when they use it.
void rasSetClipRect(int left, int top, int right, int bottom) {
    RenderState& rs = gBoard.state;
    rs.clipLeft = left;
    rs.clipTop = top;
    rs.clipRight = right;
    rs.clipBottom = bottom;
    dirty();
}

// The range check protects both arrays. A negative offset is stored as 0.
void rasDeclareVertexField(int field, int byteOffset, int enable) {
    if (field < RAS_FIELD_XY || field > RAS_FIELD_COLOR) return;
    gBoard.state.fieldOffset[field] = byteOffset < 0 ? 0 : byteOffset;
    gBoard.state.fieldOn[field] = enable ? 1 : 0;
    dirty();
}

void rasSetColorStage(int source, int scale, int add) {
    RenderState& rs = gBoard.state;
    rs.ccSource = source;
    rs.ccScale = scale;
    rs.ccAdd = add;
    dirty();
}
void rasSetAlphaStage(int source) {
    gBoard.state.acSource = source;
    dirty();
}
// Unit 0's mode also decides whether unit 1 is sampled.
void rasSetTextureStage(int unit, int mode) {
    if (!unitOk(unit)) return;
    gBoard.state.unit[unit].stage = mode;
    dirty();
}
void rasSetBlend(int srcFactor, int dstFactor, int srcAlphaFactor, int dstAlphaFactor) {
    RenderState& rs = gBoard.state;
    rs.blendSrc = srcFactor;
    rs.blendDst = dstFactor;
    rs.blendSrcAlpha = srcAlphaFactor;
    rs.blendDstAlpha = dstAlphaFactor;
    dirty();
}
void rasSetConstantColor(uint32_t color) {
    gBoard.state.constantColor = color;
    dirty();
}
void rasSetAlphaTest(int compare) {
    gBoard.state.alphaTest = compare;
    dirty();
}
void rasSetAlphaReference(uint8_t value) {
    gBoard.state.alphaRef = value;
    dirty();
}
void rasSetCulling(int mode) {
    gBoard.state.cull = mode;
    dirty();
}
void rasSetDepthMode(int mode) {
    gBoard.state.depthMode = mode;
    dirty();
}
void rasSetDepthTest(int compare) {
    gBoard.state.depthTest = compare;
    dirty();
}
void rasSetDepthWrite(int enable) {
    gBoard.state.depthWrite = enable ? 1 : 0;
    dirty();
}
void rasSetFog(int mode) {
    gBoard.state.fog = mode;
    dirty();
}

// Stored as 1 for bilinear and 0 for anything else.
void rasSetTextureFilter(int unit, int minFilter, int magFilter) {
    if (!unitOk(unit)) return;
    gBoard.state.unit[unit].minFilter = minFilter == RAS_FILTER_BILINEAR ? 1 : 0;
    gBoard.state.unit[unit].magFilter = magFilter == RAS_FILTER_BILINEAR ? 1 : 0;
    dirty();
}
// Any mode other than RAS_CLAMP becomes RAS_WRAP.
void rasSetTextureWrap(int unit, int sMode, int tMode) {
    if (!unitOk(unit)) return;
    gBoard.state.unit[unit].wrapS = sMode == RAS_CLAMP ? RAS_CLAMP : RAS_WRAP;
    gBoard.state.unit[unit].wrapT = tMode == RAS_CLAMP ? RAS_CLAMP : RAS_WRAP;
    dirty();
}
void rasSetMipMapMode(int unit, int mode) {
    if (!unitOk(unit)) return;
    gBoard.state.unit[unit].mipMode = mode == RAS_MIPMAP_NEAREST ? mode : RAS_MIPMAP_OFF;
    dirty();
}
void rasSetLodBias(int unit, float bias) {
    if (!unitOk(unit)) return;
    if (!(bias > -16.0f)) bias = -16.0f;  // also a bias that is not a number
    if (bias > 16.0f) bias = 16.0f;
    gBoard.state.unit[unit].lodBias = bias;
    dirty();
}

// The buffer must have room for sizeof(RenderState) bytes.
void rasSaveState(void* buffer) {
    if (buffer) std::memcpy(buffer, &gBoard.state, sizeof(RenderState));
}
// The bytes go to a local copy first, so a rejected buffer leaves the current state untouched, and
// the buffer needs no particular alignment.
void rasRestoreState(const void* buffer) {
    if (!buffer) return;
    RenderState rs;
    std::memcpy(&rs, buffer, sizeof rs);
    if (rs.magic != kStateMagic) return;  // not a state this library saved
    gBoard.state = rs;
    dirty();
}
