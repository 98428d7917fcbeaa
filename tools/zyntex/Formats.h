#ifndef ZYNTEX_FORMATS_H
#define ZYNTEX_FORMATS_H

#include <string>

#include "ZYNVisTextureObjects.h"

namespace zyntex {

const char* FormatName(ZYNPixelImageFormat format);
// The names of --format: L, LA, RGB, RGBA, DXT1, DXT1A, DXT3, DXT5, and
// BC1, BC1A, BC2, BC3 for the block formats, in any case.
bool ParseFormat(const std::string& text, ZYNPixelImageFormat& format);

bool IsBlockFormat(ZYNPixelImageFormat format);
// Formats a PNG file holds.
bool IsPNGFormat(ZYNPixelImageFormat format);
bool HasAlpha(ZYNPixelImageFormat format);
// The uncompressed format that carries a format's pixels for filtering and
// for PNG: DXT1 as RGB, the alpha block formats as RGBA, BW as L.
ZYNPixelImageFormat CarrierFormat(ZYNPixelImageFormat format);
// The smallest of L, LA, RGB, RGBA that holds pictures of both formats.
ZYNPixelImageFormat CombineFormats(ZYNPixelImageFormat a, ZYNPixelImageFormat b);

// Cube faces in ZYNViz_CubeMap order: "+X" .. "-Z", and "posx" .. "negz"
// for file names.
constexpr int kFaceCount = 6;
const char* FaceName(int orientation);
const char* FaceFileTag(int orientation);
// Accepts +X, -X, ..., posx, negx, ... (any case) and 0 to 5.
bool ParseFace(const std::string& text, int& orientation);

}  // namespace zyntex

#endif
