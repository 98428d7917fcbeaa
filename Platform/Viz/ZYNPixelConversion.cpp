#include "Internal/ZYNPixelConversion.h"

#include <bit>
#include <cstdlib>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "packed RGBA words assume a little-endian host");

namespace ZYNPixels {

int Channels(ZYNPixelImageFormat format) {
    switch (format) {
        case ZYNPixelImageFormat::L: return 1;
        case ZYNPixelImageFormat::LA: return 2;
        case ZYNPixelImageFormat::RGB: return 3;
        case ZYNPixelImageFormat::RGBA: return 4;
        default: return 0;
    }
}

bool IsBlockFormat(ZYNPixelImageFormat format) {
    return format == ZYNPixelImageFormat::DXT1 || format == ZYNPixelImageFormat::DXT1A ||
           format == ZYNPixelImageFormat::DXT3 || format == ZYNPixelImageFormat::DXT5;
}

bool IsPlainFormat(ZYNPixelImageFormat format) {
    return Channels(format) != 0 || format == ZYNPixelImageFormat::BW;
}

std::size_t RowBytes(int width, ZYNPixelImageFormat format) {
    if (width <= 0) return 0;
    if (format == ZYNPixelImageFormat::BW) return (static_cast<std::size_t>(width) + 7u) / 8u;
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(Channels(format));
}

namespace {

// One pixel in the widest form. Gray sources keep their luminance in r so
// that converting to a luminance format never recomputes it.
struct Pixel {
    unsigned r, g, b, a;
};

template <int Source>
inline Pixel Load(const std::uint8_t* p) {
    if constexpr (Source == 1) return {p[0], p[0], p[0], 255u};
    if constexpr (Source == 2) return {p[0], p[0], p[0], p[1]};
    if constexpr (Source == 3) return {p[0], p[1], p[2], 255u};
    if constexpr (Source == 4) return {p[0], p[1], p[2], p[3]};
}

template <int Source>
inline std::uint8_t Gray(const Pixel& pixel) {
    if constexpr (Source <= 2)
        return static_cast<std::uint8_t>(pixel.r);
    else
        return Luminance(pixel.r, pixel.g, pixel.b);
}

template <int Source, int Destination>
inline void Store(std::uint8_t* p, const Pixel& pixel) {
    if constexpr (Destination == 1) {
        p[0] = Gray<Source>(pixel);
    } else if constexpr (Destination == 2) {
        p[0] = Gray<Source>(pixel);
        p[1] = static_cast<std::uint8_t>(pixel.a);
    } else if constexpr (Destination == 3) {
        p[0] = static_cast<std::uint8_t>(pixel.r);
        p[1] = static_cast<std::uint8_t>(pixel.g);
        p[2] = static_cast<std::uint8_t>(pixel.b);
    } else {
        p[0] = static_cast<std::uint8_t>(pixel.r);
        p[1] = static_cast<std::uint8_t>(pixel.g);
        p[2] = static_cast<std::uint8_t>(pixel.b);
        p[3] = static_cast<std::uint8_t>(pixel.a);
    }
}

template <int Source, int Destination>
void ConvertRow(const std::uint8_t* source, std::uint8_t* destination, int width) {
    for (int x = 0; x < width; ++x, source += Source, destination += Destination)
        Store<Source, Destination>(destination, Load<Source>(source));
}

// Luminance of at least 128: for colour, the rounded Rec. 601 sum compared
// before the division.
template <int Source>
inline bool IsWhite(const Pixel& pixel) {
    if constexpr (Source <= 2)
        return pixel.r >= 128u;
    else
        return 299u * pixel.r + 587u * pixel.g + 114u * pixel.b + 500u >= 128000u;
}

// RGB to RGBA a word at a time: each load takes the next pixel's first byte
// too, which the alpha then covers; the last pixel is read bytewise so no
// load passes the end of the row.
template <>
void ConvertRow<3, 4>(const std::uint8_t* source, std::uint8_t* destination, int width) {
    int x = 0;
    for (; x + 1 < width; ++x, source += 3, destination += 4) {
        std::uint32_t word;
        std::memcpy(&word, source, 4);
        word |= 0xFF000000u;
        std::memcpy(destination, &word, 4);
    }
    if (x < width) Store<3, 4>(destination, Load<3>(source));
}

// A set bit is a white pixel; a pixel is white when its luminance is at
// least half the range.
template <int Source>
void RowToBW(const std::uint8_t* source, std::uint8_t* destination, int width) {
    for (int x = 0; x < width; x += 8) {
        int count = width - x < 8 ? width - x : 8;
        unsigned byte = 0;
        for (int k = 0; k < count; ++k, source += Source)
            byte |= (IsWhite<Source>(Load<Source>(source)) ? 0x80u : 0u) >> k;
        *destination++ = static_cast<std::uint8_t>(byte);
    }
}

template <int Destination>
void RowFromBW(const std::uint8_t* source, std::uint8_t* destination, int width) {
    for (int x = 0; x < width; ++x, destination += Destination) {
        unsigned value = (source[x >> 3] & (0x80u >> (x & 7))) ? 255u : 0u;
        Store<1, Destination>(destination, Pixel{value, value, value, 255u});
    }
}

void RowBWToBW(const std::uint8_t* source, std::uint8_t* destination, int width) {
    std::memcpy(destination, source, (static_cast<std::size_t>(width) + 7u) / 8u);
}

using RowFunction = void (*)(const std::uint8_t*, std::uint8_t*, int);

// Index 0 is BW, 1 to 4 the byte formats by channel count.
constexpr RowFunction kRowFunctions[5][5] = {
    {RowBWToBW, RowFromBW<1>, RowFromBW<2>, RowFromBW<3>, RowFromBW<4>},
    {RowToBW<1>, ConvertRow<1, 1>, ConvertRow<1, 2>, ConvertRow<1, 3>, ConvertRow<1, 4>},
    {RowToBW<2>, ConvertRow<2, 1>, ConvertRow<2, 2>, ConvertRow<2, 3>, ConvertRow<2, 4>},
    {RowToBW<3>, ConvertRow<3, 1>, ConvertRow<3, 2>, ConvertRow<3, 3>, ConvertRow<3, 4>},
    {RowToBW<4>, ConvertRow<4, 1>, ConvertRow<4, 2>, ConvertRow<4, 3>, ConvertRow<4, 4>},
};

}  // namespace

void ConvertRows(const std::uint8_t* source, ZYNPixelImageFormat sourceFormat, std::uint8_t* destination,
                 ZYNPixelImageFormat destinationFormat, int width, int rows, bool flip) {
    if (!IsPlainFormat(sourceFormat) || !IsPlainFormat(destinationFormat) || width <= 0 || rows <= 0) return;
    std::size_t sourceRow = RowBytes(width, sourceFormat);
    std::size_t destinationRow = RowBytes(width, destinationFormat);
    RowFunction convert = kRowFunctions[Channels(sourceFormat)][Channels(destinationFormat)];
    for (int y = 0; y < rows; ++y) {
        int target = flip ? rows - 1 - y : y;
        convert(source + sourceRow * static_cast<std::size_t>(y),
                destination + destinationRow * static_cast<std::size_t>(target), width);
    }
}

void FlipRows(std::uint8_t* pixels, std::size_t rowBytes, int rows) {
    if (!pixels || rows < 2 || rowBytes == 0) return;
    std::uint8_t stackRow[1024];
    std::uint8_t* scratch = rowBytes <= sizeof stackRow ? stackRow : static_cast<std::uint8_t*>(std::malloc(rowBytes));
    if (scratch) {
        for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            std::uint8_t* a = pixels + rowBytes * static_cast<std::size_t>(top);
            std::uint8_t* b = pixels + rowBytes * static_cast<std::size_t>(bottom);
            std::memcpy(scratch, a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, scratch, rowBytes);
        }
    } else {
        // No scratch row: swap byte by byte rather than fail.
        for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            std::uint8_t* a = pixels + rowBytes * static_cast<std::size_t>(top);
            std::uint8_t* b = pixels + rowBytes * static_cast<std::size_t>(bottom);
            for (std::size_t i = 0; i < rowBytes; ++i) {
                std::uint8_t kept = a[i];
                a[i] = b[i];
                b[i] = kept;
            }
        }
    }
    if (scratch != stackRow) std::free(scratch);
}

}  // namespace ZYNPixels
