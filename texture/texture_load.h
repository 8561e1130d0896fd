// texture_load.h: image files into mip-mapped 16-bit textures.
//
// loadTexture reads a picture with readImageFile, refuses any side that is not a power of
// two from 1 to 256, optionally replaces every pixel's alpha with a constant, builds a
// box-filtered mip chain down to one texel (each level straight from level 0) and
// converts it to one of the 16-bit texel formats: RGB 5:6:5, ARGB 4:4:4:4 or alpha 8 :
// intensity 8 (the red channel becomes the intensity). The texel block is allocated with
// std::malloc and belongs to the TextureDesc; releaseTexture (or freeTexels) frees it.
//
// setAlphaNibble rewrites the alpha of a converted 4:4:4:4 texture in place and sends it
// to every unit's texture memory again (the chromatic control uses it on the
// environment map).
//
// A failed load prints only the refusal of a size ("can't handle this texture (%dx%d)");
// callers name the file that failed, with the reason loadTexture gives them.
#pragma once

#include <cstdint>
#include <string>

#include "tessra/tessra.h"

struct TextureImage;

// 1 on success, with desc filled (a block it held before is not freed); 0 on failure,
// with desc untouched. format: RAS_TEXFMT_ARGB_4444 or RAS_TEXFMT_ALPHA_INTENSITY_88,
// anything else means RAS_TEXFMT_RGB_565. alpha: -1 keeps the file's alpha, 0..255
// replaces it. mipmap: non-zero builds the whole chain, zero keeps level 0 only. On 0,
// reason (when given) says why: readImageFile's reason, "size WxH not supported" for a
// refused size, or "not enough memory".
int loadTexture(const char* path, TextureDesc& desc, int format, int alpha, int mipmap,
                std::string* reason = nullptr);

// Says on standard error which file could not be loaded and why (reason from
// loadTexture), with its absolute path as the system names it; for the program's data
// files also where data/ was looked for (once a run), for other paths that they come
// from -tex or -bg; and a hint.
void reportLoadFailure(const char* path, const std::string& reason);
// The failure reportLoadFailure said last, as "PATH: REASON" (the absolute path as the
// system names it), for a box that says more than the program's own line; empty before
// any.
const std::string& lastLoadFailure();

// "WxH", level 0's size of a loaded texture.
std::string textureSizeText(const TextureDesc& desc);

// Bits 4-7 of value become the top four bits of every texel, in every level; then each
// unit's cache sends the texture again (placing it first where it is not resident).
void setAlphaNibble(TextureImage& texture, int value);

// Texels in all levels of a 16-bit texture, from largestLevel down to smallestLevel.
uint32_t textureTexelCount(const TextureDesc& desc);

// Frees a texel block from loadTexture and clears the pointer.
void freeTexels(TextureDesc& desc);
