// Writes the seed corpora of the fuzz targets: small valid inputs of every
// kind each reader handles, made by the tests' data writers, so that the
// fuzzers start from files that reach deep into the code.
//
//   fuzz_seed_writer <corpus dir>
//
// writes <dir>/dds, <dir>/mng (first byte: the target's selector), <dir>/png
// and <dir>/unstream (first byte: the class selector, then a record).

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <spng.h>

#include "DDSTestData.h"
#include "MNGTestData.h"
#include "ZYNStreamer.h"
#include "ZYNVisTextureObjects.h"

namespace {

using Bytes = std::vector<unsigned char>;
using ddstest::DDSTestData;
using ddstest::SurfaceBytes;
using F = ZYNPixelImageFormat;

int g_failures = 0;

void Put(const std::string& dir, const std::string& name, const Bytes& bytes) {
    mkdir(dir.c_str(), 0755);
    const std::string path = dir + "/" + name;
    if (bytes.empty() || !mngtest::WriteBytes(path, bytes)) {
        std::fprintf(stderr, "seed %s: nothing written\n", path.c_str());
        ++g_failures;
    }
}

// A texture of one kind with counting pixel bytes in every surface.
DDSTestData Simple(F format, std::uint32_t w, std::uint32_t h) {
    DDSTestData d(format, w, h);
    d.Counting(SurfaceBytes(format, w, h), 1);
    return d;
}

DDSTestData MipMapped(F format, std::uint32_t w, std::uint32_t h, std::uint32_t levels) {
    DDSTestData d(format, w, h);
    d.MipMapped(levels);
    for (std::uint32_t l = 0; l < levels; ++l, w = DDSNextLevelExtent(w), h = DDSNextLevelExtent(h))
        d.Counting(SurfaceBytes(format, w, h), static_cast<unsigned char>(l * 16));
    return d;
}

DDSTestData Cube(F format, std::uint32_t edge, std::uint32_t faceBits, std::uint32_t levels) {
    DDSTestData d(format, edge, edge);
    d.CubeMap(faceBits);
    if (levels > 1) d.MipMapped(levels);
    for (unsigned face = 0; face < DDS_CUBE_FACE_COUNT; ++face) {
        if ((faceBits & DDSCubeFaceFlag(face)) == 0) continue;
        std::uint32_t e = edge;
        for (std::uint32_t l = 0; l < (levels > 1 ? levels : 1); ++l, e = DDSNextLevelExtent(e))
            d.Counting(SurfaceBytes(format, e, e), static_cast<unsigned char>(face * 40 + l));
    }
    return d;
}

DDSTestData Volume(F format, std::uint32_t edge, std::uint32_t depth, std::uint32_t levels) {
    DDSTestData d(format, edge, edge);
    d.Volume(depth);
    if (levels > 1) d.MipMapped(levels);
    std::uint32_t slices = depth;
    for (std::uint32_t l = 0; l < (levels > 1 ? levels : 1); ++l, edge = DDSNextLevelExtent(edge)) {
        for (std::uint32_t s = 0; s < slices; ++s) d.Counting(SurfaceBytes(format, edge, edge), static_cast<unsigned char>(s));
        slices = slices > 1 ? slices >> 1 : 1;
    }
    return d;
}

std::vector<std::pair<std::string, Bytes>> DDSSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    const struct {
        const char* name;
        F format;
    } simple[] = {{"l", F::L}, {"la", F::LA}, {"rgb", F::RGB}, {"rgba", F::RGBA},
                  {"dxt1", F::DXT1}, {"dxt1a", F::DXT1A}, {"dxt3", F::DXT3}, {"dxt5", F::DXT5}};
    for (const auto& s : simple) seeds.emplace_back(std::string("simple-") + s.name, Simple(s.format, 5, 3).ToBytes());

    // 16-bit 5-6-5 colour, 4-4-4-4 with alpha, and a luminance nibble.
    DDSTestData rgb565(F::RGB, 4, 4);
    rgb565.header.dwPitchOrLinearSize = 8;
    rgb565.header.ddspf.dwRGBBitCount = 16;
    rgb565.header.ddspf.dwRBitMask = 0xF800;
    rgb565.header.ddspf.dwGBitMask = 0x07E0;
    rgb565.header.ddspf.dwBBitMask = 0x001F;
    rgb565.Counting(32, 7);
    seeds.emplace_back("simple-rgb565", rgb565.ToBytes());
    DDSTestData argb4(F::RGBA, 4, 2);
    argb4.header.dwPitchOrLinearSize = 8;
    argb4.header.ddspf.dwRGBBitCount = 16;
    argb4.header.ddspf.dwRBitMask = 0x0F00;
    argb4.header.ddspf.dwGBitMask = 0x00F0;
    argb4.header.ddspf.dwBBitMask = 0x000F;
    argb4.header.ddspf.dwABitMask = 0xF000;
    argb4.Counting(16, 3);
    seeds.emplace_back("simple-argb4444", argb4.ToBytes());
    DDSTestData lum4(F::L, 8, 2);
    lum4.header.ddspf.dwRBitMask = 0x0F;
    lum4.Counting(16, 0);
    seeds.emplace_back("simple-l4", lum4.ToBytes());

    seeds.emplace_back("mip-rgb", MipMapped(F::RGB, 8, 4, 4).ToBytes());
    seeds.emplace_back("mip-dxt5", MipMapped(F::DXT5, 8, 8, 4).ToBytes());
    seeds.emplace_back("mip-la", MipMapped(F::LA, 4, 4, 5).ToBytes());
    seeds.emplace_back("cube-rgba", Cube(F::RGBA, 2, DDSCAPS2_CUBEMAP_ALLFACES, 1).ToBytes());
    seeds.emplace_back("cube-two-faces-l",
                       Cube(F::L, 4, DDSCAPS2_CUBEMAP_POSITIVEX | DDSCAPS2_CUBEMAP_NEGATIVEZ, 1).ToBytes());
    seeds.emplace_back("cube-mip-dxt1", Cube(F::DXT1, 4, DDSCAPS2_CUBEMAP_ALLFACES, 3).ToBytes());
    seeds.emplace_back("cube-mip-rgb", Cube(F::RGB, 4, DDSCAPS2_CUBEMAP_ALLFACES, 2).ToBytes());
    seeds.emplace_back("volume-rgb", Volume(F::RGB, 2, 3, 1).ToBytes());
    seeds.emplace_back("volume-mip-l", Volume(F::L, 4, 4, 3).ToBytes());
    seeds.emplace_back("volume-mip-dxt3", Volume(F::DXT3, 4, 2, 2).ToBytes());
    return seeds;
}

unsigned char Gradient(int x, int y, int channel) {
    return static_cast<unsigned char>(x * 40 + y * 16 + channel * 60);
}

// Alternating opaque and half-transparent pixels in the last channel.
unsigned char Checkered(int x, int y, int channel) {
    return static_cast<unsigned char>((x * 50 + y * 30 + channel * 70) | ((x + y) & 1 ? 0xC0 : 0));
}

Bytes PNGOf(int w, int h, F format, mngtest::PixelFunction pixel) {
    ZYNPixelImage* image = mngtest::MakeImage(w, h, format, pixel);
    Bytes png = mngtest::PNGBytes(image);
    if (image != nullptr) image->Release();
    return png;
}

// PNG encodings the platform's writer does not make: palettes with
// transparency, low and high bit depths, interlacing.
Bytes EncodedPNG(std::uint8_t colourType, std::uint8_t bitDepth, std::uint8_t interlace, bool transparency) {
    const std::uint32_t w = 5;
    const std::uint32_t h = 3;
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    if (ctx == nullptr) return {};
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = w;
    ihdr.height = h;
    ihdr.bit_depth = bitDepth;
    ihdr.color_type = colourType;
    ihdr.interlace_method = interlace;
    spng_set_ihdr(ctx, &ihdr);
    const int channels = colourType == 2 ? 3 : colourType == 4 ? 2 : colourType == 6 ? 4 : 1;
    if (colourType == 3) {
        spng_plte plte{};
        plte.n_entries = 4;
        for (int i = 0; i < 4; ++i) plte.entries[i] = {static_cast<std::uint8_t>(i * 60), 20, static_cast<std::uint8_t>(255 - i * 50), 0};
        spng_set_plte(ctx, &plte);
    }
    if (transparency) {
        spng_trns trns{};
        if (colourType == 3) {
            trns.n_type3_entries = 2;
            trns.type3_alpha[0] = 0;
            trns.type3_alpha[1] = 128;
        } else if (colourType == 0) {
            trns.gray = 1;
        } else {
            trns.red = 1;
            trns.green = 2;
            trns.blue = 3;
        }
        spng_set_trns(ctx, &trns);
    }
    const std::size_t rowBytes = (static_cast<std::size_t>(w) * channels * bitDepth + 7) / 8;
    Bytes pixels(rowBytes * h);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 37 % (colourType == 3 ? 2 : 256));
    Bytes out;
    if (spng_encode_image(ctx, pixels.data(), pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) == 0) {
        int error = 0;
        std::size_t size = 0;
        void* buffer = spng_get_png_buffer(ctx, &size, &error);
        if (buffer != nullptr && error == 0) out.assign(static_cast<unsigned char*>(buffer), static_cast<unsigned char*>(buffer) + size);
        std::free(buffer);
    }
    spng_ctx_free(ctx);
    return out;
}

std::vector<std::pair<std::string, Bytes>> PNGSeeds() {
    std::vector<std::pair<std::string, Bytes>> seeds;
    seeds.emplace_back("l", PNGOf(5, 3, F::L, Gradient));
    seeds.emplace_back("la", PNGOf(3, 4, F::LA, Checkered));
    seeds.emplace_back("rgb", PNGOf(4, 4, F::RGB, Gradient));
    seeds.emplace_back("rgba", PNGOf(6, 2, F::RGBA, Checkered));
    const struct {
        const char* name;
        std::uint8_t type, depth, interlace;
        bool trns;
    } encoded[] = {{"palette-trns", 3, 8, 0, true},  {"palette-2bit", 3, 2, 0, false}, {"gray-1bit", 0, 1, 0, false},
                   {"gray-16-trns", 0, 16, 0, true}, {"rgb-16", 2, 16, 0, false},      {"rgba-16", 6, 16, 0, false},
                   {"gray-alpha-16", 4, 16, 0, false}, {"rgb-interlaced", 2, 8, 1, true}, {"palette-4bit-interlaced", 3, 4, 1, false}};
    for (const auto& e : encoded) {
        Bytes png = EncodedPNG(e.type, e.depth, e.interlace, e.trns);
        if (png.empty()) {
            std::fprintf(stderr, "png seed %s: the encoder refused it, skipped\n", e.name);
            continue;
        }
        seeds.emplace_back(e.name, png);
    }
    return seeds;
}

Bytes WithSelector(unsigned char selector, const Bytes& bytes) {
    Bytes out{selector};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

void WriteMNGSeeds(const std::string& dir) {
    ZYNPixelImage* rgb = mngtest::MakeImage(4, 4, F::RGB, Gradient);
    ZYNPixelImage* rgba = mngtest::MakeImage(4, 4, F::RGBA, Checkered);
    ZYNPixelImage* la = mngtest::MakeImage(2, 3, F::LA, Checkered);
    ZYNPixelImage* small = mngtest::MakeImage(2, 2, F::L, Gradient);
    using mngtest::MNGTestData;
    const std::pair<const char*, MNGTestData> files[] = {
        {"empty", MNGTestData().MHDR(4, 4).MEND()},
        {"mode1-two-layers", MNGTestData().MHDR(4, 4).FRAM(1).Image(rgb).Image(rgba).MEND()},
        {"mode2-subframe", MNGTestData().MHDR(4, 4, 30).FRAM(2, "intro", 5).Image(rgb).Image(la).Image(small).FRAM(1).Image(rgba).MEND()},
        {"mode3-background", MNGTestData().MHDR(6, 5).BACK(200, 10, 300, 1, true).FRAM(3).Image(small).Image(la).TERM(3, 10, 0x7FFFFFFF).MEND()},
        {"mode4-background", MNGTestData().MHDR(4, 4).BACK(1, 2, 3, 3).FRAM(4, "", 2).Image(rgb).Image(small).FRAM(4).Chunk("tEXt", {'a', 0, 'b'}).MEND()},
        {"no-mend", MNGTestData().MHDR(4, 4).TERM(0).Image(rgba).Image(rgb)},
    };
    for (const auto& [name, data] : files) {
        Put(dir, std::string(name) + "-animation", WithSelector(0, data.ToBytes()));
        Put(dir, std::string(name) + "-texture", WithSelector(1, data.ToBytes()));
    }
    Put(dir, "lone-png-texture", WithSelector(1, mngtest::PNGBytes(rgba)));
    // Selector 2: the CRCs stay as stored, so one seed reaches the CRC checks.
    Put(dir, "wrong-crc-animation", WithSelector(2, MNGTestData().MHDR(4, 4).Image(rgb).Chunk("FRAM", {1}, 1).Image(rgba).MEND().ToBytes()));
    for (ZYNPixelImage* image : {rgb, rgba, la, small})
        if (image != nullptr) image->Release();
}

// Streams the texture (or one of its children) read from DDS bytes.
Bytes Record(unsigned char selector, ZYNPixelImage* object) {
    if (object == nullptr) return {};
    ZYNStreamer streamer;
    object->Stream(streamer, 0, ZYNStreamFormat::Binary);
    return WithSelector(selector, Bytes(streamer.GetBytes(), streamer.GetBytes() + streamer.GetSize()));
}

ZYNTexturePixelImage* Load(const DDSTestData& data) {
    Bytes bytes = data.ToBytes();
    return CreateTextureFromDDSBuffer(bytes.data(), static_cast<int>(bytes.size()), 1);
}

void WriteUnStreamSeeds(const std::string& dir) {
    // Selectors as the target's MakeObject numbers the classes.
    ZYNTexturePixelImage* cube = Load(Cube(F::RGB, 2, DDSCAPS2_CUBEMAP_ALLFACES, 1));
    ZYNTexturePixelImage* cubeMip = Load(Cube(F::LA, 4, DDSCAPS2_CUBEMAP_ALLFACES, 2));
    ZYNTexturePixelImage* mip = Load(MipMapped(F::RGB, 4, 2, 2));
    ZYNTexturePixelImage* mipBlock = Load(MipMapped(F::DXT5, 5, 3, 3));
    ZYNTexturePixelImage* volume = Load(Volume(F::L, 2, 3, 1));
    ZYNTexturePixelImage* volumeMip = Load(Volume(F::RGBA, 4, 4, 3));
    auto* cubeMap = static_cast<ZYNVizCubicEnvMap*>(cube);
    auto* cubeMipMap = static_cast<ZYNVizCubicEnvMapWithMipMap*>(cubeMip);
    auto* volumeMipMap = static_cast<ZYNVizVolumeTextureWithMipMap*>(volumeMip);
    Put(dir, "cube", Record(0, cube));
    Put(dir, "cube-mip", Record(1, cubeMip));
    Put(dir, "face", Record(2, cubeMap ? cubeMap->GetFace(ZYNViz_CubeMap::NegativeY) : nullptr));
    Put(dir, "face-mip", Record(3, cubeMipMap ? cubeMipMap->GetFace(ZYNViz_CubeMap::PositiveZ) : nullptr));
    Put(dir, "mip", Record(4, mip));
    Put(dir, "mip-dxt5", Record(4, mipBlock));
    Put(dir, "slice-mip", Record(5, volumeMipMap ? volumeMipMap->GetSlice(1) : nullptr));
    Put(dir, "volume", Record(6, volume));
    Put(dir, "volume-mip", Record(7, volumeMip));
    for (ZYNTexturePixelImage* t : {cube, cubeMip, mip, mipBlock, volume, volumeMip})
        if (t != nullptr) t->Release();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus dir>\n", argv[0]);
        return 2;
    }
    const std::string root = argv[1];
    mkdir(root.c_str(), 0755);
    for (const auto& [name, bytes] : DDSSeeds()) Put(root + "/dds", name + ".dds", bytes);
    for (const auto& [name, bytes] : PNGSeeds()) Put(root + "/png", name + ".png", bytes);
    WriteMNGSeeds(root + "/mng");
    WriteUnStreamSeeds(root + "/unstream");
    return g_failures == 0 ? 0 : 1;
}
