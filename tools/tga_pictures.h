// tga_pictures.h: the generator's pictures and height maps as TGA images, in each kind
// the reader takes (texture/tga_writer.h encodes them), and the files written.
#pragma once

#include <string>
#include <vector>

#include "texture/tga_writer.h"
#include "tools/procedural.h"

// The picture's pixels in a true-colour or grey kind (grey takes the red channel).
TgaImage tgaFromPicture(const Picture& picture, TgaKind kind, bool runLength);
// A height map as 8-bit indices into palette, whose entry i must have red i so that the
// program's bump and intro maps (which read red) see the height.
TgaImage tgaFromHeights(const HeightMap& heights, const std::vector<Rgb>& palette, bool runLength);
// A height map as grey in any kind (r = g = b = height).
TgaImage tgaGreyFromHeights(const HeightMap& heights, TgaKind kind, bool runLength);

// Writes the file; false (with a message on standard error) if it cannot be written.
bool writeTga(const std::string& path, const TgaImage& image);
