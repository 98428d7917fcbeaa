#ifndef ZYNTEX_PICTURE_DECODERS_H
#define ZYNTEX_PICTURE_DECODERS_H

#include <string>
#include <vector>

#include "PictureCanvas.h"
#include "PictureReader.h"

namespace zyntex {

// One decoder a source format, each over its own library. Those given the
// file's bytes read them whole (bounded by kMaxPictureFileBytes); those
// given the path let their library read the file. Each fills the canvas,
// sets the source depth, or answers false with one plain sentence.
bool DecodeJpeg(const std::vector<unsigned char>& bytes, PictureCanvas& canvas, SourceDepth& depth,
                std::string& reason);
bool DecodeWebP(const std::vector<unsigned char>& bytes, PictureCanvas& canvas, SourceDepth& depth,
                std::string& reason);
// TGA, BMP and Radiance HDR; kind says which the bytes must be.
bool DecodeWithStb(FileKind kind, const std::vector<unsigned char>& bytes, PictureCanvas& canvas, SourceDepth& depth,
                   std::string& reason);
bool DecodeTiff(const std::string& path, PictureCanvas& canvas, SourceDepth& depth, std::string& reason);
bool DecodeExr(const std::string& path, PictureCanvas& canvas, SourceDepth& depth, std::string& reason);

}  // namespace zyntex

#endif
