#include "Formats.h"

#include <cctype>

namespace zyntex {

namespace {

struct FormatEntry {
    ZYNPixelImageFormat format;
    const char* name;
};

const FormatEntry kFormats[] = {
    {ZYNPixelImageFormat::L, "L"},         {ZYNPixelImageFormat::LA, "LA"},
    {ZYNPixelImageFormat::RGB, "RGB"},     {ZYNPixelImageFormat::RGBA, "RGBA"},
    {ZYNPixelImageFormat::BW, "BW"},       {ZYNPixelImageFormat::Other, "Other"},
    {ZYNPixelImageFormat::DXT1, "DXT1"},   {ZYNPixelImageFormat::DXT1A, "DXT1A"},
    {ZYNPixelImageFormat::DXT3, "DXT3"},   {ZYNPixelImageFormat::DXT5, "DXT5"},
    {ZYNPixelImageFormat::BC4, "BC4"},     {ZYNPixelImageFormat::BC4S, "BC4S"},
    {ZYNPixelImageFormat::BC5, "BC5"},     {ZYNPixelImageFormat::BC5S, "BC5S"},
    {ZYNPixelImageFormat::BC6H, "BC6H"},   {ZYNPixelImageFormat::BC6HS, "BC6HS"},
    {ZYNPixelImageFormat::BC7, "BC7"},     {ZYNPixelImageFormat::RG, "RG"},
    {ZYNPixelImageFormat::L16, "L16"},     {ZYNPixelImageFormat::RGBA16, "RGBA16"},
    {ZYNPixelImageFormat::RGBA16F, "RGBA16F"}, {ZYNPixelImageFormat::RGBA32F, "RGBA32F"},
    {ZYNPixelImageFormat::R16F, "R16F"},   {ZYNPixelImageFormat::R32F, "R32F"},
};

// The block-compression names other tools use for the same formats.
const FormatEntry kFormatAliases[] = {
    {ZYNPixelImageFormat::DXT1, "BC1"},
    {ZYNPixelImageFormat::DXT1A, "BC1A"},
    {ZYNPixelImageFormat::DXT3, "BC2"},
    {ZYNPixelImageFormat::DXT5, "BC3"},
    {ZYNPixelImageFormat::BC4S, "BC4_SNORM"},
    {ZYNPixelImageFormat::BC5S, "BC5_SNORM"},
    {ZYNPixelImageFormat::BC6HS, "BC6H_SF16"},
    {ZYNPixelImageFormat::BC6H, "BC6H_UF16"},
};

const char* const kFaceNames[kFaceCount] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
const char* const kFaceTags[kFaceCount] = {"posx", "negx", "posy", "negy", "posz", "negz"};

std::string Upper(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace

const char* FormatName(ZYNPixelImageFormat format) {
    for (const FormatEntry& entry : kFormats)
        if (entry.format == format) return entry.name;
    return "unknown";
}

bool ParseFormat(const std::string& text, ZYNPixelImageFormat& format) {
    const std::string upper = Upper(text);
    for (const FormatEntry& entry : kFormats) {
        if (entry.format == ZYNPixelImageFormat::BW || entry.format == ZYNPixelImageFormat::Other) continue;
        if (upper == entry.name) {
            format = entry.format;
            return true;
        }
    }
    for (const FormatEntry& alias : kFormatAliases) {
        if (upper == alias.name) {
            format = alias.format;
            return true;
        }
    }
    return false;
}

bool IsBlockFormat(ZYNPixelImageFormat format) {
    using F = ZYNPixelImageFormat;
    return format == F::DXT1 || format == F::DXT1A || format == F::DXT3 || format == F::DXT5 || format == F::BC4 ||
           format == F::BC4S || format == F::BC5 || format == F::BC5S || format == F::BC6H || format == F::BC6HS ||
           format == F::BC7;
}

bool IsPNGFormat(ZYNPixelImageFormat format) {
    return format == ZYNPixelImageFormat::L || format == ZYNPixelImageFormat::LA ||
           format == ZYNPixelImageFormat::RGB || format == ZYNPixelImageFormat::RGBA ||
           format == ZYNPixelImageFormat::L16 || format == ZYNPixelImageFormat::RGBA16;
}

bool IsFloatFormat(ZYNPixelImageFormat format) {
    using F = ZYNPixelImageFormat;
    return format == F::RGBA16F || format == F::RGBA32F || format == F::R16F || format == F::R32F ||
           format == F::BC6H || format == F::BC6HS;
}

bool HasAlpha(ZYNPixelImageFormat format) {
    using F = ZYNPixelImageFormat;
    return format == F::LA || format == F::RGBA || format == F::DXT1A || format == F::DXT3 || format == F::DXT5 ||
           format == F::BC7 || format == F::RGBA16 || format == F::RGBA16F || format == F::RGBA32F;
}

ZYNPixelImageFormat CarrierFormat(ZYNPixelImageFormat format) {
    switch (format) {
        case ZYNPixelImageFormat::DXT1:
        case ZYNPixelImageFormat::BC5:
        case ZYNPixelImageFormat::BC5S:
        case ZYNPixelImageFormat::RG: return ZYNPixelImageFormat::RGB;
        case ZYNPixelImageFormat::DXT1A:
        case ZYNPixelImageFormat::DXT3:
        case ZYNPixelImageFormat::DXT5:
        case ZYNPixelImageFormat::BC6H:
        case ZYNPixelImageFormat::BC6HS:
        case ZYNPixelImageFormat::BC7:
        case ZYNPixelImageFormat::RGBA16:
        case ZYNPixelImageFormat::RGBA16F:
        case ZYNPixelImageFormat::RGBA32F: return ZYNPixelImageFormat::RGBA;
        case ZYNPixelImageFormat::L:
        case ZYNPixelImageFormat::LA:
        case ZYNPixelImageFormat::RGB:
        case ZYNPixelImageFormat::RGBA: return format;
        default: return ZYNPixelImageFormat::L;
    }
}

ZYNPixelImageFormat CombineFormats(ZYNPixelImageFormat a, ZYNPixelImageFormat b) {
    a = CarrierFormat(a);
    b = CarrierFormat(b);
    const bool colour = a == ZYNPixelImageFormat::RGB || a == ZYNPixelImageFormat::RGBA ||
                        b == ZYNPixelImageFormat::RGB || b == ZYNPixelImageFormat::RGBA;
    const bool alpha = HasAlpha(a) || HasAlpha(b);
    if (colour) return alpha ? ZYNPixelImageFormat::RGBA : ZYNPixelImageFormat::RGB;
    return alpha ? ZYNPixelImageFormat::LA : ZYNPixelImageFormat::L;
}

const char* FaceName(int orientation) {
    return orientation >= 0 && orientation < kFaceCount ? kFaceNames[orientation] : "?";
}

const char* FaceFileTag(int orientation) {
    return orientation >= 0 && orientation < kFaceCount ? kFaceTags[orientation] : "face";
}

bool ParseFace(const std::string& text, int& orientation) {
    const std::string upper = Upper(text);
    for (int i = 0; i < kFaceCount; ++i) {
        if (upper == kFaceNames[i] || upper == Upper(kFaceTags[i]) || upper == std::string(1, char('0' + i))) {
            orientation = i;
            return true;
        }
    }
    return false;
}

}  // namespace zyntex
