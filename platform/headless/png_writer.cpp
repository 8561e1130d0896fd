// png_writer.cpp: compressed PNG files of 5:6:5 frames, through libpng.
#include "platform/headless/png_writer.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "base/staged_file.h"

namespace {

// zlib level 2 with the Sub filter on every row: a 1024 x 768 frame of the demonstration
// compresses to a fifth of its raw size or less, faster than the raw bytes used to be
// written; higher levels and the adaptive filter choice cost several times the time for
// a few tens of kilobytes.
constexpr int kLevel = 2;
constexpr int kFilters = PNG_FILTER_SUB;
// libpng's structures and zlib's window and hash tables for one file, rows aside (about
// 270 KiB at level 2).
constexpr size_t kArenaBase = 512 * 1024;
constexpr size_t kAlign = 16;

// libpng and zlib take their memory from one block, kept for the largest frame written so
// far and handed out in order; the whole block is taken back after each file, so writing
// a frame allocates nothing once a frame of its size has been written.
struct Arena {
    uint8_t* base = nullptr;
    size_t size = 0;
    size_t used = 0;
};
Arena gArena;
StagedFile gFile;

png_voidp arenaAllocate(png_structp png, png_alloc_size_t size) {
    Arena& arena = *static_cast<Arena*>(png_get_mem_ptr(png));
    const size_t at = (arena.used + kAlign - 1) & ~(kAlign - 1);
    if (arena.base && at <= arena.size && size <= arena.size - at) {
        arena.used = at + size;
        return arena.base + at;
    }
    return std::malloc(size);  // beyond the block: still correct, only slower
}

void arenaFree(png_structp png, png_voidp pointer) {
    const Arena& arena = *static_cast<Arena*>(png_get_mem_ptr(png));
    const uint8_t* p = static_cast<const uint8_t*>(pointer);
    if (arena.base && p >= arena.base && p < arena.base + arena.size) return;
    std::free(pointer);
}

// Makes sure the block holds one file of this width; 0 when it cannot be had.
int reserveArena(size_t rowBytes) {
    const size_t needed = kArenaBase + 8 * (rowBytes + kAlign);
    if (gArena.size < needed) {
        std::free(gArena.base);
        gArena.base = static_cast<uint8_t*>(std::malloc(needed));
        gArena.size = gArena.base ? needed : 0;
    }
    gArena.used = 0;
    return gArena.base != nullptr;
}

[[noreturn]] void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

void writeBytes(png_structp png, png_bytep data, png_size_t size) {
    stagedWrite(*static_cast<StagedFile*>(png_get_io_ptr(png)), data, size);
}
void flushNothing(png_structp) {}

// Red, green, blue bytes of one row, each channel widened by repeating its top bits.
void widenRow(uint8_t* out, const uint16_t* pixels, int width) {
    for (int x = 0; x < width; ++x) {
        const unsigned p = pixels[x], r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        out[3 * x + 0] = static_cast<uint8_t>((r << 3) | (r >> 2));
        out[3 * x + 1] = static_cast<uint8_t>((g << 2) | (g >> 4));
        out[3 * x + 2] = static_cast<uint8_t>((b << 3) | (b >> 2));
    }
}

// The whole image through libpng; 0 when libpng gave up (it jumps back here). Only the
// row pointer lives across the jump, and it is not changed after it.
int encode(png_structp png, png_infop info, uint8_t* row, const uint16_t* pixels, int width,
           int height) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_write_fn(png, &gFile, writeBytes, flushNothing);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, kLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilters);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        widenRow(row, pixels + static_cast<size_t>(y) * static_cast<size_t>(width), width);
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return 1;
}

}  // namespace

int writePng565(const char* path, const uint16_t* pixels, int width, int height) {
    gFile.error = 0;
    if (width <= 0 || height <= 0 || !pixels) {
        stagedFail(gFile, EINVAL);
        return 0;
    }
    const size_t rowBytes = 3 * static_cast<size_t>(width);
    if (!reserveArena(rowBytes)) {
        stagedFail(gFile, ENOMEM);
        return 0;
    }
    // The row being converted sits at the top of the block, out of libpng's way.
    gArena.size -= rowBytes;
    uint8_t* row = gArena.base + gArena.size;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning,
                                                &gArena, arenaAllocate, arenaFree);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    int ok = 0;
    if (!info) {
        stagedFail(gFile, ENOMEM);
    } else if (stagedOpen(gFile, path)) {
        // libpng gives up here only for want of memory.
        if (!encode(png, info, row, pixels, width, height)) stagedFail(gFile, ENOMEM);
        ok = stagedCommit(gFile);
    }
    png_destroy_write_struct(&png, &info);
    gArena.size += rowBytes;
    return ok;
}

const char* pngWriteError() {
    return stagedErrorText(gFile.error);
}
