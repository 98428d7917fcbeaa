// OpenEXR sources through the OpenEXR library.

#include <ImfArray.h>
#include <ImfChannelList.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "PictureDecoders.h"

namespace zyntex {

namespace {

// Rows decoded at once: the half-float band stays near this size whatever
// the width, with at least one row and at most kMaxBandRows.
constexpr long long kBandBytes = 16LL << 20;
constexpr int kMaxBandRows = 64;

}  // namespace

bool DecodeExr(const std::string& path, PictureCanvas& canvas, SourceDepth& depth, std::string& reason) {
    try {
        Imf::RgbaInputFile file(path.c_str());
        const Imath::Box2i window = file.dataWindow();
        const long long width = static_cast<long long>(window.max.x) - window.min.x + 1;
        const long long height = static_cast<long long>(window.max.y) - window.min.y + 1;
        const Imf::RgbaChannels present = file.channels();
        const bool alpha = (present & Imf::WRITE_A) != 0;
        const bool colour = (present & (Imf::WRITE_R | Imf::WRITE_G | Imf::WRITE_B | Imf::WRITE_C)) != 0;
        if ((present & (Imf::WRITE_RGB | Imf::WRITE_Y | Imf::WRITE_C)) == 0) {
            reason = "the OpenEXR file has no R, G, B or Y channel to show";
            return false;
        }
        const int channels = (colour ? 3 : 1) + (alpha ? 1 : 0);
        if (!canvas.Allocate(width, height, channels, reason)) return false;
        bool single = false;
        for (Imf::ChannelList::ConstIterator channel = file.header().channels().begin();
             channel != file.header().channels().end(); ++channel)
            single = single || channel.channel().type == Imf::FLOAT;
        depth = SourceDepth{single ? 32 : 16, true};

        const int w = canvas.Width();
        const int bandRows = static_cast<int>(
            std::clamp<long long>(kBandBytes / (static_cast<long long>(w) * sizeof(Imf::Rgba)), 1, kMaxBandRows));
        Imf::Array2D<Imf::Rgba> band(bandRows, w);
        std::vector<float> row(canvas.RowBytes());
        for (int top = 0; top < canvas.Height(); top += bandRows) {
            const int rows = std::min(bandRows, canvas.Height() - top);
            const int firstY = window.min.y + top;
            // The frame buffer is addressed by data-window coordinates: its
            // base lies before the band by the window's origin, an address
            // computed as an integer since it may point outside any object.
            const long long offset = static_cast<long long>(window.min.x) + static_cast<long long>(firstY) * w;
            const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(&band[0][0]) -
                                        static_cast<std::uintptr_t>(offset) * sizeof(Imf::Rgba);
            file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, static_cast<std::size_t>(w));
            file.readPixels(firstY, firstY + rows - 1);
            for (int r = 0; r < rows; ++r) {
                float* out = row.data();
                for (int x = 0; x < w; ++x) {
                    const Imf::Rgba& pixel = band[r][x];
                    if (colour) {
                        *out++ = pixel.r;
                        *out++ = pixel.g;
                        *out++ = pixel.b;
                    } else {
                        *out++ = pixel.g;  // luminance-only files come back with r = g = b = Y
                    }
                    if (alpha) *out++ = pixel.a;
                }
                canvas.StoreRowFloat(top + r, row.data());
            }
        }
        return true;
    } catch (const std::exception& failure) {
        reason = std::string("the OpenEXR file does not decode: ") + failure.what();
        canvas = PictureCanvas();
        return false;
    }
}

}  // namespace zyntex
