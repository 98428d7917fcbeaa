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
};

// The block-compression names other tools use for the same formats.
const FormatEntry kFormatAliases[] = {
    {ZYNPixelImageFormat::DXT1, "BC1"},
    {ZYNPixelImageFormat::DXT1A, "BC1A"},
    {ZYNPixelImageFormat::DXT3, "BC2"},
    {ZYNPixelImageFormat::DXT5, "BC3"},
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
    // The DXGI-style names of the block formats.
    const FormatEntry aliases[] = {
        {ZYNPixelImageFormat::DXT1, "BC1"}, {ZYNPixelImageFormat::DXT3, "BC2"}, {ZYNPixelImageFormat::DXT5, "BC3"}};
    for (const FormatEntry& entry : aliases) {
        if (upper == entry.name) {
            format = entry.format;
            return true;
        }
    }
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
    return format == ZYNPixelImageFormat::DXT1 || format == ZYNPixelImageFormat::DXT1A ||
           format == ZYNPixelImageFormat::DXT3 || format == ZYNPixelImageFormat::DXT5;
}

bool IsPNGFormat(ZYNPixelImageFormat format) {
    return format == ZYNPixelImageFormat::L || format == ZYNPixelImageFormat::LA ||
           format == ZYNPixelImageFormat::RGB || format == ZYNPixelImageFormat::RGBA;
}

bool HasAlpha(ZYNPixelImageFormat format) {
    return format == ZYNPixelImageFormat::LA || format == ZYNPixelImageFormat::RGBA ||
           format == ZYNPixelImageFormat::DXT1A || format == ZYNPixelImageFormat::DXT3 ||
           format == ZYNPixelImageFormat::DXT5;
}

ZYNPixelImageFormat CarrierFormat(ZYNPixelImageFormat format) {
    switch (format) {
        case ZYNPixelImageFormat::DXT1: return ZYNPixelImageFormat::RGB;
        case ZYNPixelImageFormat::DXT1A:
        case ZYNPixelImageFormat::DXT3:
        case ZYNPixelImageFormat::DXT5: return ZYNPixelImageFormat::RGBA;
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
