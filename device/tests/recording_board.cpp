// recording_board.cpp: the recording stand-in for the rasteriser and the texture cache.
#include "device/tests/recording_board.h"

#include <cstring>
#include <string>

#include "tessra/tessra.h"
#include "texture/texture_cache.h"

// Supplies the rasteriser functions and the cache constructor that the device layer links against,
// without drawing anything. Each one first appends a line with its name and arguments to
// gBoard.calls, then answers from the fields of gBoard where a result is needed. Since failed
// calls are recorded too, a test can compare the full sequence of attempts. Assigning a new
// RecordingBoard to gBoard clears the record and restores the default answers.
RecordingBoard gBoard;
// Static storage starts as null pointers, so deviceShutdown may run before any setup.
TextureCache* gTextureCaches[2];

namespace {
void record(const std::string& call) {
    gBoard.calls.push_back(call);
}
std::string n(long v) {
    return std::to_string(v);
}
}  // namespace

int rasInit() {
    record("init");
    return gBoard.initResult;
}
int rasSelectBoard(int board) {
    record("select " + n(board));
    return 1;
}
void rasShutdown() {
    record("shutdown");
}

int rasQuery(int item, int bytes, void* out) {
    record("query " + n(item) + " " + n(bytes));
    // Any item other than the unit count is answered with the state size.
    int32_t value = item == RAS_QUERY_NUM_TMUS ? gBoard.units : gBoard.stateSize;
    const int written = item == RAS_QUERY_NUM_TMUS ? gBoard.unitQueryBytes : gBoard.stateQueryBytes;
    // The copy is capped at the 4 bytes of value; a shorter one leaves the rest of the caller's
    // variable as it was. The configured count must not be negative, as it would turn into a huge
    // size.
    std::memcpy(out, &value, written < 4 ? written : 4);
    return written;
}

const char* rasQueryString(int item) {
    record("string " + n(item));
    // The pointer holds only until gBoard or its name is changed; deviceInit compares the name at
    // once and does not keep it.
    return gBoard.name.c_str();
}

RasSurface rasOpenSurface(void*, int resolution, int refresh, int colorFormat, int origin,
                          int colorBuffers, int auxBuffers) {
    record("open " + n(resolution) + " " + n(refresh) + " " + n(colorFormat) + " " + n(origin) +
           " " + n(colorBuffers) + " " + n(auxBuffers));
    // Adding 0x1000 keeps the handle apart from 0, which means failure, and lets a test tell which
    // resolution opened.
    return gBoard.opens.count({resolution, colorBuffers}) ? 0x1000 + resolution : 0;
}

void rasSetCoordinateSpace(int space) {
    record("coords " + n(space));
}
void rasDeclareVertexField(int field, int offset, int enable) {
    record("field " + n(field) + " " + n(offset) + " " + n(enable));
}
// The buffer is left unwritten, so tests can check that a save happened but not what was saved.
void rasSaveState(void*) {
    record("save");
}
void rasRestoreState(const void*) {
    record("restore");
}
void rasSetClipRect(int l, int t, int r, int b) {
    record("clip " + n(l) + " " + n(t) + " " + n(r) + " " + n(b));
}
void rasSetTextureFilter(int unit, int min, int mag) {
    record("filter " + n(unit) + " " + n(min) + " " + n(mag));
}
void rasSetLodBias(int unit, float bias) {
    // std::to_string prints six decimals, so a bias of 0.5 is recorded as "0.500000".
    record("lodbias " + n(unit) + " " + std::to_string(bias));
}
void rasSetMipMapMode(int unit, int mode) {
    record("mipmap " + n(unit) + " " + n(mode));
}
void rasSetTextureWrap(int unit, int s, int t) {
    record("wrap " + n(unit) + " " + n(s) + " " + n(t));
}
void rasSetAlphaReference(uint8_t value) {
    record("alpharef " + n(value));
}
void rasSetCulling(int mode) {
    record("cull " + n(mode));
}
void rasSetDepthMode(int mode) {
    record("depthmode " + n(mode));
}
void rasSetDepthTest(int compare) {
    record("depthtest " + n(compare));
}
void rasSetDepthWrite(int enable) {
    record("depthwrite " + n(enable));
}
void rasSetAlphaTest(int compare) {
    record("alphatest " + n(compare));
}

// Recording here means a "cache" line appears only when an object is really built; an injected
// cache fault leaves none.
TextureCache::TextureCache(int u)
    : unit(u), gapCount(0), head(nullptr), tail(nullptr), useClock(0) {
    record("cache " + n(u));
    ++gBoard.cachesAlive;
}
