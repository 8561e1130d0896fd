// tessra.h: the Tessra software rasteriser, the "board" that Orvan draws with.
//
// Tessra behaves like a fixed-function 3D accelerator of the late 1990s: one or two
// texture units, each with its own texture memory that the caller manages by address;
// 16-bit RGB 5:6:5 colour buffers that rotate on present; a 16-bit depth buffer driven by
// the vertex w; a combine pipeline of per-unit texture stages feeding one colour stage and
// one alpha stage; frame-buffer blending; ordered dither. Everything runs on the CPU.
//
// Use: rasInit, rasSelectBoard(0), rasQuery for the unit count and the state size,
// rasOpenSurface, rasDeclareVertexField for the caller's vertex record, then per frame:
// render state, rasBindTexture, rasDraw..., rasPresent. rasShutdown at the end.
//
// Vertices are the caller's own records. The library reads only the fields declared with
// rasDeclareVertexField, at those byte offsets: x and y in pixels (origin upper left),
// q = 1/w, unit-0 and unit-1 texture coordinates already multiplied by q (in units of which
// 256 span a texture's longer side once), and a packed colour 0xAABBGGRR. Texture
// coordinates are interpolated perspective-correctly; colour and alpha in screen space.
//
// Colours handed to the library (vertex, constant, clear) are packed 0xAABBGGRR: alpha in
// bits 24-31, then blue, green and red in bits 0-7.
//
// Arithmetic, so that callers can predict exact pixels (and the tests check them):
//   - positions snap to 1/256 pixel; a pixel is covered when its centre (x + 0.5, y + 0.5)
//     lies inside, with the top-left rule on edges through a centre: a shared edge is
//     drawn exactly once, no gaps, no double blending;
//   - vertex colour and alpha are interpolated as floats and rounded to 0..255;
//   - every product of two 8-bit values is x y / 255 rounded to the nearest integer; every
//     sum is limited to 255;
//   - the 5:6:5 write is floor((c x 31 + d) / 255) (x 63 for green) with d = 127 without
//     dither (rounding to the nearest level) and d = 7..247 from a 4 x 4 Bayer matrix with
//     dither; black and white are kept exactly either way. Reading the buffer back for
//     blending expands 5:6:5 by bit replication (31 -> 255);
//   - depth: see RAS_DEPTH_W.
// A pixel's value depends only on the primitive, the state and the pixel's position, so
// pictures are identical whatever the thread count and whatever path draws them.
//
// It does not: clip against the near plane (callers keep w positive), keep a destination
// alpha buffer, or draw anything but triangles and lines. Calls come from one thread;
// the library's own worker threads never show through (pictures are identical whatever
// TESSRA_THREADS says).
//
// Board configuration comes from the environment when rasInit runs:
//   TESSRA_TMUS        texture units, 1 or 2                    (default 2)
//   TESSRA_TEXMEM_KB   texture memory per unit, 64..262144 KiB  (default 4096)
//   TESSRA_BOARD_NAME  what rasQueryString(RAS_STRING_HARDWARE) returns, up to 63 bytes
//   TESSRA_THREADS     worker threads, 1..64     (default: the cores the process may use,
//                      less reserved: its affinity mask, or its control group's CPU
//                      quota where that is smaller)
//   TESSRA_DITHER      ordered dither on 16-bit writes, 0/1     (default 1)
// and, read once at start-up, TESSRA_SIMD=sse2 keeps the pixel loops to four pixels at a
// time on a processor with AVX2 (which otherwise takes eight), and TESSRA_SIMD=avx2 keeps
// perspective triangles and the background picture's copy to eight on one with AVX-512
// (which otherwise takes sixteen): the pictures are the same, only the speed differs.
// One rule reads them all: a number out of range takes the nearer end of the range (a
// width the processor lacks, the widest it has); one that is not a number, or not a word
// the setting knows, takes the default; either is said once on standard error with the
// value taken. A longer board name is cut, and that is said too.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------------------
// Texture description, shared with the program's texture manager.

// Texel formats.
enum : int32_t {
    RAS_TEXFMT_ALPHA_8 = 2,              // 8-bit alpha; colour reads as white
    RAS_TEXFMT_RGB_565 = 10,             // red 11-15, green 5-10, blue 0-4; alpha reads as 255
    RAS_TEXFMT_ARGB_4444 = 12,           // alpha 12-15, red 8-11, green 4-7, blue 0-3
    RAS_TEXFMT_ALPHA_INTENSITY_88 = 13,  // alpha 8-15, intensity 0-7 (r = g = b = i)
};

// A texture as the library reads it. Levels are named by log2 of their larger side
// (8 for 256, 0 for 1); the texel block holds every level from largestLevel down to
// smallestLevel, largest first, rows top to bottom as stored. aspect = log2(width) -
// log2(height), from -3 to 3.
struct TextureDesc {
    int32_t smallestLevel;
    int32_t largestLevel;
    int32_t aspect;
    int32_t format;
    void* texels;
};

// ---------------------------------------------------------------------------------------
// Library and board.

enum {
    RAS_QUERY_NUM_TMUS = 1,    // int32: texture units on the selected board
    RAS_QUERY_STATE_SIZE = 2,  // int32: bytes that rasSaveState writes
    RAS_QUERY_THREADS = 3,     // int32: threads that draw (the calling thread among them)
};
enum {
    RAS_STRING_HARDWARE = 1,  // board model name
    RAS_STRING_VERSION = 2,
    RAS_STRING_THREADS = 3,  // how the thread count was chosen, one line
    // What the last rasInit or rasOpenSurface that failed for want of memory could not have,
    // as a phrase ("the texture memory, 4096 KiB for each of 2 units (TESSRA_TEXMEM_KB
    // chooses it)"); empty when the last one did not fail so. Answered before rasInit too.
    RAS_STRING_SHORTAGE = 4,
};

int rasInit();                  // 1 on success
int rasSelectBoard(int board);  // only board 0 exists; 1 on success
void rasShutdown();             // closes any open surface; safe to call twice
// Writes the item into out (at most `bytes` bytes); returns the bytes written, 0 when the
// item is unknown or does not fit.
int rasQuery(int item, int bytes, void* out);
const char* rasQueryString(int item);

// ---------------------------------------------------------------------------------------
// Display surfaces.

// Resolution codes.
enum {
    RAS_RES_512x384 = 3,
    RAS_RES_640x480 = 7,
    RAS_RES_800x600 = 8,
    RAS_RES_1024x768 = 12,
    RAS_RES_1280x1024 = 13,
    RAS_RES_1600x1200 = 14,
};
// Refresh codes 0..8 stand for 60, 70, 72, 75, 80, 90, 100, 85 and 120 Hz; they are
// accepted and have no effect on a software board.
enum {
    RAS_REFRESH_60 = 0,
    RAS_REFRESH_NONE = 255,
};
enum {
    RAS_COLORFMT_ARGB = 0,
    RAS_COLORFMT_ABGR = 1,  // 0xAABBGGRR: the order Orvan uses everywhere
};
enum {
    RAS_ORIGIN_UPPER_LEFT = 0,
    RAS_ORIGIN_LOWER_LEFT = 1,
};
enum {
    RAS_COORDS_WINDOW = 0,  // vertex x, y are pixels
};
enum {
    RAS_BUFFER_FRONT = 0,
    RAS_BUFFER_BACK = 1,
};

using RasSurface = uintptr_t;  // 0 is no surface

// Any other size has a code of its own: RAS_RES_SIZED with the width in bits 12..23 and
// the height in bits 0..11, each 1..4095 pixels. rasResolutionOfSize makes it (0 when a
// side is out of that range).
enum { RAS_RES_SIZED = 1 << 24 };
int rasResolutionOfSize(int width, int height);

// Width and height of a resolution code; 0 for an unknown code.
int rasResolutionSize(int resolution, int* width, int* height);

// Opens the one display surface: colourBuffers (2 or 3) 16-bit colour buffers and, with
// auxBuffers 1, a 16-bit depth buffer. window is passed through to the present hook.
// Returns 0 when the code is unknown, a surface is already open or memory is short.
RasSurface rasOpenSurface(void* window, int resolution, int refresh, int colorFormat, int origin,
                          int colorBuffers, int auxBuffers);
int rasCloseSurface(RasSurface surface);
void rasSetOrigin(int origin);
void rasSetCoordinateSpace(int space);
// Pixels with left <= x < right and top <= y < bottom may be written.
void rasSetClipRect(int left, int top, int right, int bottom);
// Fills the back buffer's clip rectangle with color (0xAABBGGRR, rounded to 5:6:5, never
// dithered) and the depth buffer with depth. There is no destination alpha buffer; alpha
// is accepted and ignored.
void rasClear(uint32_t color, uint8_t alpha, uint16_t depth);
// Makes the back buffer visible and rotates the buffers: the next back buffer is the one
// shown colourBuffers - 1 presents ago, with its old content (with 3 buffers, the frame
// shown two presents ago). Everything drawn before is finished first, then the frame is
// handed to the present hook, which may show it while the next frame is drawn.
// swapInterval 1 waits for the display's retrace (as far as the present hook does).
void rasPresent(int swapInterval);
// Waits until every primitive and clear queued so far is drawn into the back buffer.
// Drawing is queued and done by the worker threads when the queue is flushed (at the
// latest by rasPresent); this lets a caller time drawing apart from presenting. The
// picture is the same with or without it.
void rasFinish();
// Copies a rectangle of a colour buffer (RAS_BUFFER_BACK: the one being drawn;
// RAS_BUFFER_FRONT: the one last presented) as 16-bit 5:6:5 pixels, top row first,
// `stride` bytes (at least 2 x width) between rows of dst. Returns non-zero on success, 0 when the
// rectangle is not inside the surface or no surface is open.
int rasReadPixels(int buffer, int x, int y, int width, int height, int stride, void* dst);

// Where presented frames go: the window layer installs this, once, as the route to the
// running back end's present. pixels is the newly visible buffer, width x height 5:6:5
// pixels, rows top first, no padding. The hook may return before the frame is on the
// display and go on reading pixels until its next call returns; when a call returns, no
// buffer of an earlier call is read any more. So the board draws the next frame while the
// last one is shown, and never more frames ahead than it has buffers. rasCloseSurface
// calls the hook with null pixels before it frees the buffers: the back end lets go of the
// last frame and returns.
using RasPresentHook = void (*)(void* window, const uint16_t* pixels, int width, int height,
                                int swapInterval);
void rasSetPresentHook(RasPresentHook hook);
// Cores the caller keeps busy with work of its own beside drawing (a back end's display
// thread and the graphics driver behind it): without TESSRA_THREADS, rasInit starts one
// drawing thread fewer per reserved core, at least one. 0 at first.
void rasReserveCores(int cores);

// ---------------------------------------------------------------------------------------
// Vertices and primitives.

enum {
    RAS_FIELD_XY = 0,     // two floats, pixels
    RAS_FIELD_Q = 1,      // float, 1/w
    RAS_FIELD_ST0 = 2,    // two floats, unit 0 s/w, t/w
    RAS_FIELD_ST1 = 3,    // two floats, unit 1 s/w, t/w
    RAS_FIELD_COLOR = 4,  // uint32 0xAABBGGRR
};
// Declares where a field lies in the caller's vertex record, or switches it off. A field
// that is off reads as 0 (colour), 1 (q) or the unit-0 coordinates (unit 1). All fields
// start off.
void rasDeclareVertexField(int field, int byteOffset, int enable);

enum {
    RAS_TRIANGLE_STRIP = 0,
    RAS_TRIANGLE_FAN = 1,
};
// Strips: triangle i is (v[i], v[i+1], v[i+2]); the odd ones run the other way round and
// are culled by the turned sign, so a strip faces one way throughout. Fans: (v[0], v[i],
// v[i+1]). Lines are one pixel wide: one pixel per column (or per row when steeper than
// 45 degrees) whose centre lies in [start, end) along the line, through the same pipeline
// as triangles (colour, texture, depth test). Positions that are not numbers drop the
// primitive; positions beyond +-16384 pixels are clamped.
void rasDrawTriangle(const void* a, const void* b, const void* c);
void rasDrawLine(const void* a, const void* b);
void rasDrawVertexList(int mode, int count, const void* const* vertices);
void rasDrawVertexBlock(int mode, int count, const void* first, int stride);

// ---------------------------------------------------------------------------------------
// Render state. Each call takes effect for the primitives drawn after it.

// Colour stage: colour = source x scale (+ vertex alpha in every channel), limited to 0..1.
enum {
    RAS_CC_TEXTURE = 0,   // the output of texture unit 0
    RAS_CC_VERTEX = 1,    // the iterated vertex colour
    RAS_CC_CONSTANT = 2,  // the constant colour
    RAS_CC_ONE = 3,       // scale only: 1
};
enum {
    RAS_CC_ADD_NOTHING = 0,
    RAS_CC_ADD_VERTEX_ALPHA = 1,
};
void rasSetColorStage(int source, int scale, int add);

// Alpha stage: the fragment's alpha, which blending and the alpha test use.
enum {
    RAS_AC_VERTEX = 0,
    RAS_AC_TEXTURE = 1,
    RAS_AC_CONSTANT = 2,
};
void rasSetAlphaStage(int source);

// Texture stages. Unit 1's output flows into unit 0 ("upstream"); unit 0's output is the
// colour stage's texture source. Every result is limited to 0..1. Nothing flows into
// unit 1 (its upstream is transparent black). On a one-unit board (TESSRA_TMUS=1) calls
// naming unit 1 are ignored (and return 0) and unit 0's upstream is its own texel. A unit
// with nothing bound reads opaque white.
enum {
    RAS_TS_TEXEL = 0,                            // colour = texel, alpha = texel alpha
    RAS_TS_ONE_MINUS_TEXEL = 1,                  // colour = 1 - texel, alpha = texel alpha
    RAS_TS_UPSTREAM_MINUS_TEXEL_PLUS_ALPHA = 2,  // colour = upstream - texel + texel alpha
    RAS_TS_BLEND_UPSTREAM_BY_ALPHA = 3,  // colour = (upstream - texel) x texel alpha + texel,
                                         // i.e. (up a + texel (255 - a)) / 255 rounded
};
void rasSetTextureStage(int unit, int mode);

// Blending: result = source x srcFactor + destination x dstFactor, per channel, limited
// to 0..1. The alpha factors are accepted for completeness; there is no alpha buffer.
enum {
    RAS_BLEND_ZERO = 0,
    RAS_BLEND_ONE = 1,
    RAS_BLEND_SRC_ALPHA = 2,
    RAS_BLEND_ONE_MINUS_SRC_ALPHA = 3,
    RAS_BLEND_DST_COLOR = 4,  // as a source factor: src x dst
    RAS_BLEND_SRC_COLOR = 5,  // as a destination factor: dst x src
};
void rasSetBlend(int srcFactor, int dstFactor, int srcAlphaFactor, int dstAlphaFactor);
void rasSetConstantColor(uint32_t color);

enum {
    RAS_CMP_NEVER = 0,
    RAS_CMP_LESS = 1,
    RAS_CMP_EQUAL = 2,
    RAS_CMP_LEQUAL = 3,
    RAS_CMP_GREATER = 4,
    RAS_CMP_NOTEQUAL = 5,
    RAS_CMP_GEQUAL = 6,
    RAS_CMP_ALWAYS = 7,
};
void rasSetAlphaTest(int compare);  // fragment alpha against the reference
void rasSetAlphaReference(uint8_t value);

enum {
    RAS_CULL_NONE = 0,
    RAS_CULL_NEGATIVE = 1,  // drop triangles whose signed area is negative
    RAS_CULL_POSITIVE = 2,
};
void rasSetCulling(int mode);

// Depth by w: w = 1/q per pixel (q interpolated linearly), coded in 16 bits like a small
// float of v = 8 w: 4 exponent bits and 12 mantissa bits, v below 1 coded linearly, v at
// or above 32768 (w >= 4096, so the far-plane quad with q = 1/65535) is 0xFFFF. The code
// grows with w; objects at w 0.4..3.6 are told apart at 1/4096 of w. The same
// primitive drawn again gives the same codes, so less-or-equal lets it through.
enum {
    RAS_DEPTH_OFF = 0,
    RAS_DEPTH_W = 1,  // depth from the vertex w (1/q), w-buffer style
};
void rasSetDepthMode(int mode);
void rasSetDepthTest(int compare);
void rasSetDepthWrite(int enable);

enum {
    RAS_FOG_OFF = 0,
};
void rasSetFog(int mode);

// The whole render state (stages, blend, tests, depth, clip, vertex layout, per-unit
// texture sources, filters, wrap, mip-mapping, LOD bias, constant colour) into and out of
// a caller's buffer of rasQuery(RAS_QUERY_STATE_SIZE) bytes. A buffer that rasSaveState
// did not fill is ignored by rasRestoreState.
void rasSaveState(void* buffer);
void rasRestoreState(const void* buffer);

// ---------------------------------------------------------------------------------------
// Texture memory, per unit. Addresses are byte offsets into the unit's memory.

enum {
    RAS_LEVELS_EVEN = 1,
    RAS_LEVELS_ODD = 2,
    RAS_LEVELS_ALL = 3,  // Orvan always asks for all levels
};

// Each unit has TESSRA_TEXMEM_KB of memory from address 0 (by default 4 MiB: two 2 MiB
// banks); a texture may start at any byte and occupies exactly its texels' bytes, all
// levels together (RAS_LEVELS_EVEN and _ODD are treated like _ALL). Bound textures are
// read when the primitives are drawn: uploads change what later primitives show, never
// earlier ones. Calls that would reach outside the memory fail and write nothing.
uint32_t rasTextureMemoryBase(int unit);
// The highest address at which a texture may start (that of a 1 x 1 5:6:5 texture that
// ends at the top of the memory).
uint32_t rasTextureMemoryLimit(int unit);
// Bytes a texture occupies in texture memory; 0 for an invalid description.
uint32_t rasTextureSize(int levels, const TextureDesc* desc);
uint32_t rasMipChainSize(int smallestLevel, int largestLevel, int aspect, int format);
// Copies the texture's texels to address. Returns 1, or 0 (nothing written) when the
// description is invalid or the texture would not fit in the unit's memory.
int rasUploadTexture(int unit, uint32_t address, int levels, const TextureDesc* desc);
// Copies rows firstRow..lastRow (inclusive) of one level of a texture placed at address;
// rows points at the first of those rows. Returns 1, or 0 when out of range.
int rasUploadTextureRows(int unit, uint32_t address, int level, const TextureDesc* desc,
                         int firstRow, int lastRow, const void* rows);
// Makes the texture at address the unit's source. Returns 1, or 0 when out of range.
int rasBindTexture(int unit, uint32_t address, int levels, const TextureDesc* desc);

// A watcher of the texture-memory operations (tests install one to see what the callers
// send where): the hook sees each rasUploadTexture, rasUploadTextureRows and rasBindTexture
// call with its arguments before the call is carried out, whatever its result. One hook at
// a time, none at first; it stays installed across rasShutdown and rasInit.
enum { RAS_TEXTURE_UPLOAD = 0, RAS_TEXTURE_UPLOAD_ROWS = 1, RAS_TEXTURE_BIND = 2 };
struct RasTextureCall {
    int op;  // RAS_TEXTURE_*
    int unit;
    uint32_t address;
    int level;  // the levels asked for (upload, bind) or the one level (rows)
    const TextureDesc* desc;
    int firstRow, lastRow;  // rows only
    const void* rows;       // rows only
};
using RasTextureHook = void (*)(const RasTextureCall& call);
void rasSetTextureHook(RasTextureHook hook);

// Texel coordinates: s x 2^largest / 256 (the same scale on both axes), texel centres at
// half-texel positions. Bilinear filtering blends the two rows first, then the two
// columns, each step (a (256 - f) + b f + 128) / 256 with an 8-bit fraction f. The
// minification filter applies where the level-of-detail below is above 0.
enum {
    RAS_FILTER_POINT = 0,
    RAS_FILTER_BILINEAR = 1,
};
void rasSetTextureFilter(int unit, int minFilter, int magFilter);
enum {
    RAS_WRAP = 0,
    RAS_CLAMP = 1,
};
void rasSetTextureWrap(int unit, int sMode, int tMode);
enum {
    RAS_MIPMAP_OFF = 0,      // always the largest level
    RAS_MIPMAP_NEAREST = 1,  // nearest level, chosen per pixel, no blending between levels
};
// The level: rho = the larger of the lengths of the texel-coordinate derivatives along x
// and along y (in texels of the largest level, exact for perspective), lod = log2(rho) +
// bias, level = ceil(lod + 0.5) - 1 below the largest (a lod of exactly 0.5 keeps the
// larger level), limited to the texture's levels.
void rasSetMipMapMode(int unit, int mode);
void rasSetLodBias(int unit, float bias);
