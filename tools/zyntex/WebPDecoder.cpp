// WebP sources through libwebp.

#include <webp/decode.h>

#include "PictureDecoders.h"

namespace zyntex {

namespace {

std::string StatusReason(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_NOT_ENOUGH_DATA: return "the WebP data is cut";
        case VP8_STATUS_BITSTREAM_ERROR: return "the WebP data is corrupt";
        case VP8_STATUS_UNSUPPORTED_FEATURE: return "the WebP file uses a feature libwebp does not read";
        case VP8_STATUS_OUT_OF_MEMORY: return "out of memory decoding the WebP picture";
        case VP8_STATUS_INVALID_PARAM: return "not a WebP picture";
        default: return "the WebP decoder refused it";
    }
}

}  // namespace

bool DecodeWebP(const std::vector<unsigned char>& bytes, PictureCanvas& canvas, SourceDepth& depth,
                std::string& reason) {
    if (bytes.size() < 12 || bytes[0] != 'R' || bytes[1] != 'I' || bytes[2] != 'F' || bytes[3] != 'F' ||
        bytes[8] != 'W' || bytes[9] != 'E' || bytes[10] != 'B' || bytes[11] != 'P') {
        reason = "not a WebP picture (no RIFF WEBP header)";
        return false;
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        reason = "the WebP library does not match its headers";
        return false;
    }
    const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
    if (status != VP8_STATUS_OK) {
        reason = StatusReason(status);
        return false;
    }
    if (config.input.has_animation) {
        reason = "the WebP file is an animation; only still pictures are read";
        return false;
    }
    const int channels = config.input.has_alpha ? 4 : 3;
    if (!canvas.Allocate(config.input.width, config.input.height, channels, reason)) return false;
    // Straight into the image, bottom row first as it holds them.
    config.options.flip = 1;
    config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = canvas.Pixels();
    config.output.u.RGBA.stride = static_cast<int>(canvas.RowBytes());
    config.output.u.RGBA.size = canvas.RowBytes() * static_cast<std::size_t>(canvas.Height());
    const VP8StatusCode decoded = WebPDecode(bytes.data(), bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (decoded != VP8_STATUS_OK) {
        reason = StatusReason(decoded);
        canvas = PictureCanvas();
        return false;
    }
    depth = SourceDepth{};
    return true;
}

}  // namespace zyntex
