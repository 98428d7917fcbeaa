// TGA, BMP and Radiance HDR sources through stb_image.

#include <stb_image.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "PictureDecoders.h"

namespace zyntex {

namespace {

struct Signature {
    const char* format;
    const char* bytes;
    std::size_t size;
};

// stb_image picks its decoder by content, trying these before TGA, which
// has no signature of its own; a file named .tga that starts with one of
// them is that format, not TGA, and is refused instead of being decoded by
// another reader than the one its name promises.
const Signature kOtherSignatures[] = {
    {"PNG", "\x89PNG", 4}, {"BMP", "BM", 2},        {"GIF", "GIF8", 4}, {"PSD", "8BPS", 4},
    {"PIC", "\x53\x80\xF6\x34", 4}, {"JPEG", "\xFF\xD8", 2}, {"PNM", "P5", 2},  {"PNM", "P6", 2},
    {"Radiance HDR", "#?", 2},
};

bool StartsWith(const std::vector<unsigned char>& bytes, const char* prefix, std::size_t size) {
    return bytes.size() >= size && std::memcmp(bytes.data(), prefix, size) == 0;
}

// stb_image's last reason on this thread, never null.
std::string StbReason() {
    const char* reason = stbi_failure_reason();
    return reason ? reason : "no reason given";
}

struct StbFree {
    void operator()(void* pixels) const { stbi_image_free(pixels); }
};

// Decoded samples, 8-bit or float (HDR), in stb_image's own buffer.
std::unique_ptr<void, StbFree> Load(bool floating, const unsigned char* bytes, std::size_t size, int channels,
                                    int& width, int& height) {
    int c = 0;
    const int length = static_cast<int>(size);
    if (floating) return std::unique_ptr<void, StbFree>(stbi_loadf_from_memory(bytes, length, &width, &height, &c, channels));
    return std::unique_ptr<void, StbFree>(stbi_load_from_memory(bytes, length, &width, &height, &c, channels));
}

// stb_image reads zeros past the end of its input instead of failing, so
// a cut file would load with black pixels. Decoding the bytes again
// followed by 0xFF filler tells: a whole file never reaches the filler, so
// both decodes agree; a cut one reads it and the pictures differ.
bool RunsPastTheEnd(const std::vector<unsigned char>& bytes, bool floating, const void* decoded,
                    std::size_t decodedBytes, int channels) {
    std::vector<unsigned char> padded(bytes);
    padded.resize(bytes.size() + decodedBytes + 1, 0xFF);
    if (padded.size() > static_cast<std::size_t>(INT32_MAX)) return true;
    int w = 0, h = 0;
    std::unique_ptr<void, StbFree> again = Load(floating, padded.data(), padded.size(), channels, w, h);
    return !again || std::memcmp(again.get(), decoded, decodedBytes) != 0;
}

}  // namespace

bool DecodeWithStb(FileKind kind, const std::vector<unsigned char>& bytes, PictureCanvas& canvas, SourceDepth& depth,
                   std::string& reason) {
    const std::string name = FileKindName(kind);
    switch (kind) {
        case FileKind::BMP:
            if (!StartsWith(bytes, "BM", 2)) {
                reason = "not a BMP picture (it does not start with BM)";
                return false;
            }
            break;
        case FileKind::HDR:
            if (!StartsWith(bytes, "#?RADIANCE\n", 11) && !StartsWith(bytes, "#?RGBE\n", 7)) {
                reason = "not a Radiance HDR picture (it does not start with #?RADIANCE or #?RGBE)";
                return false;
            }
            break;
        default:
            for (const Signature& signature : kOtherSignatures)
                if (StartsWith(bytes, signature.bytes, signature.size)) {
                    reason = std::string("not a TGA picture: the content is ") + signature.format;
                    return false;
                }
            break;
    }
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        reason = "the file is too large for the " + name + " reader";
        return false;
    }
    const int size = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels)) {
        reason = "the " + name + " header does not decode (" + StbReason() + ")";
        return false;
    }
    const bool floating = kind == FileKind::HDR;
    // stb_image decodes into a buffer of its own first.
    if (!canvas.Allocate(width, height, channels, reason, static_cast<long long>(channels) * (floating ? 4 : 1)))
        return false;
    int w = 0, h = 0;
    std::unique_ptr<void, StbFree> pixels = Load(floating, bytes.data(), bytes.size(), channels, w, h);
    if (!pixels || w != width || h != height) {
        reason = "the " + name + " data does not decode (" + StbReason() + ")";
        canvas = PictureCanvas();
        return false;
    }
    const std::size_t samples = canvas.RowBytes() * static_cast<std::size_t>(height);
    if (RunsPastTheEnd(bytes, floating, pixels.get(), samples * (floating ? sizeof(float) : 1), channels)) {
        reason = "the " + name + " data is cut: the picture needs more bytes than the file holds";
        canvas = PictureCanvas();
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * canvas.RowBytes();
        if (floating)
            canvas.StoreRowFloat(y, static_cast<const float*>(pixels.get()) + offset);
        else
            std::memcpy(canvas.Row(y), static_cast<const unsigned char*>(pixels.get()) + offset, canvas.RowBytes());
    }
    depth = floating ? SourceDepth{32, true} : SourceDepth{};
    return true;
}

}  // namespace zyntex
