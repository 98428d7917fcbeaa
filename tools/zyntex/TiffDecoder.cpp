// TIFF sources through libtiff.

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "PictureDecoders.h"

namespace zyntex {

namespace {

// What libtiff said first, instead of printing it.
struct TiffMessages {
    std::string error;
};

extern "C" int KeepTiffError(TIFF*, void* data, const char* module, const char* format, va_list arguments) {
    TiffMessages* messages = static_cast<TiffMessages*>(data);
    if (messages->error.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        messages->error = std::string(module ? module : "libtiff") + ": " + text;
    }
    return 1;
}

extern "C" int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct OptionsFree {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TiffFree {
    void operator()(void* memory) const { _TIFFfree(memory); }
};

std::string Reason(const TiffMessages& messages, const char* what) {
    return std::string(what) + (messages.error.empty() ? "" : " (" + messages.error + ")");
}

// Interleaved 8- or 16-bit integer or 32-bit float samples in strips: read
// line by line, wide samples rounded to 8 bits.
bool ReadScanlines(TIFF* tiff, int bits, bool floating, PictureCanvas& canvas, const TiffMessages& messages,
                   std::string& reason) {
    const std::size_t samples = canvas.RowBytes();
    const std::size_t lineBytes = samples * static_cast<std::size_t>(bits / 8);
    if (static_cast<std::size_t>(TIFFScanlineSize64(tiff)) != lineBytes) {
        reason = Reason(messages, "the TIFF lines are not the size their samples make");
        return false;
    }
    std::vector<unsigned char> line(lineBytes);
    std::vector<std::uint16_t> wide(bits == 16 ? samples : 0);
    std::vector<float> wideFloat(floating ? samples : 0);
    for (int y = 0; y < canvas.Height(); ++y) {
        if (TIFFReadScanline(tiff, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            reason = Reason(messages, "the TIFF data is cut or corrupt");
            return false;
        }
        if (bits == 8) {
            std::memcpy(canvas.Row(y), line.data(), samples);
        } else if (bits == 16) {
            std::memcpy(wide.data(), line.data(), lineBytes);
            canvas.StoreRow16(y, wide.data());
        } else if (floating) {
            std::memcpy(wideFloat.data(), line.data(), lineBytes);
            canvas.StoreRowFloat(y, wideFloat.data());
        }
    }
    return true;
}

// Everything else libtiff can show (palettes, YCbCr, tiles, bilevel ...)
// through its RGBA interface, 8 bits a sample.
bool ReadAsRGBA(TIFF* tiff, bool alpha, PictureCanvas& canvas, const TiffMessages& messages, std::string& reason) {
    const std::size_t pixels = static_cast<std::size_t>(canvas.Width()) * static_cast<std::size_t>(canvas.Height());
    std::unique_ptr<std::uint32_t, TiffFree> raster(
        static_cast<std::uint32_t*>(_TIFFmalloc(static_cast<tmsize_t>(pixels * sizeof(std::uint32_t)))));
    if (!raster) {
        reason = "out of memory for the TIFF picture";
        return false;
    }
    if (!TIFFReadRGBAImageOriented(tiff, static_cast<std::uint32_t>(canvas.Width()),
                                   static_cast<std::uint32_t>(canvas.Height()), raster.get(), ORIENTATION_TOPLEFT, 0)) {
        reason = Reason(messages, "the TIFF data is cut or corrupt");
        return false;
    }
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < canvas.Height(); ++y) {
        const std::uint32_t* in = raster.get() + static_cast<std::size_t>(y) * canvas.Width();
        unsigned char* out = canvas.Row(y);
        for (int x = 0; x < canvas.Width(); ++x, out += channels) {
            out[0] = static_cast<unsigned char>(TIFFGetR(in[x]));
            out[1] = static_cast<unsigned char>(TIFFGetG(in[x]));
            out[2] = static_cast<unsigned char>(TIFFGetB(in[x]));
            if (alpha) out[3] = static_cast<unsigned char>(TIFFGetA(in[x]));
        }
    }
    return true;
}

}  // namespace

bool DecodeTiff(const std::string& path, PictureCanvas& canvas, SourceDepth& depth, std::string& reason) {
    TiffMessages messages;
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (!options) {
        reason = "out of memory for the TIFF reader";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), KeepTiffError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), IgnoreTiffWarning, nullptr);
    // No single block libtiff allocates for a strip or tile may pass what
    // one picture may hold.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(ZYNMaxImageBytes));
    std::unique_ptr<TIFF, TiffCloser> tiff(TIFFOpenExt(path.c_str(), "r", options.get()));
    if (!tiff) {
        reason = Reason(messages, "not a TIFF picture that opens");
        return false;
    }
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 1, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height)) {
        reason = Reason(messages, "the TIFF declares no picture size");
        return false;
    }
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);

    const bool grey = photometric == PHOTOMETRIC_MINISBLACK && (samples == 1 || samples == 2);
    const bool colour = photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4);
    const bool plain = (format == SAMPLEFORMAT_UINT && (bits == 8 || bits == 16)) ||
                       (format == SAMPLEFORMAT_IEEEFP && bits == 32);
    if ((grey || colour) && plain && planar == PLANARCONFIG_CONTIG && !TIFFIsTiled(tiff.get())) {
        if (!canvas.Allocate(width, height, samples, reason)) return false;
        depth = SourceDepth{bits, format == SAMPLEFORMAT_IEEEFP};
        if (ReadScanlines(tiff.get(), bits, depth.floating, canvas, messages, reason)) return true;
        canvas = PictureCanvas();
        return false;
    }
    if (bits > 8) {
        reason = "the TIFF holds " + std::to_string(bits) + "-bit samples in a layout read only at 8 bits "
                 "(16-bit and float pictures are read in strips of interleaved grey or RGB samples)";
        return false;
    }
    char message[1024] = {0};
    if (!TIFFRGBAImageOK(tiff.get(), message)) {
        reason = std::string("the TIFF layout is not read: ") + message;
        return false;
    }
    const bool alpha = samples == 2 || samples >= 4;
    // The RGBA raster is four bytes a pixel beside the picture.
    if (!canvas.Allocate(width, height, alpha ? 4 : 3, reason, 4)) return false;
    depth = SourceDepth{bits, false};
    if (ReadAsRGBA(tiff.get(), alpha, canvas, messages, reason)) return true;
    canvas = PictureCanvas();
    return false;
}

}  // namespace zyntex
