// The benchmark table: every figure is a ratio against a reference measured
// in the same process and run, since absolute times drift between runs.
//
//   zyn_bench [--quick] [--keep-files] [Google Benchmark flags...]
//
// Prints one line a figure with its ratio and target; Google Benchmark's own
// flags (--benchmark_filter, --benchmark_out=FILE ...) pass through.

#include <benchmark/benchmark.h>
#include <squish.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ZYNBenchInputs.h"
#include "ZYNBenchMemory.h"
#include "ZYNBenchTable.h"
#include "ZYNVisTextureObjects.h"

using namespace ZYNBench;
using Clock = std::chrono::steady_clock;

namespace {

// ---- Sizes of the inputs ---------------------------------------------------

constexpr int kBigSide = 4096;        // R1 to R4, W1, P1
constexpr int kCubeSide = 1024;       // R3 cube map
constexpr int kDecodeSide = 2048;     // D1
constexpr int kVolumeSide = 256;      // W2
constexpr int kVolumeSmall = 64;      // W2 reference slices
constexpr int kVolumeLarge = 256;     // W2 slices
constexpr int kFrameSide = 256;       // M1, M2
constexpr int kFrames = 200;          // M1
constexpr int kUniqueFrames = 50;     // distinct PNG streams the MNG files cycle through

struct Inputs {
    Bytes rgba;      // R1: RGBA 4096 x 4096 with its chain
    Bytes rgb;       // R2
    Bytes dxt5;      // R3: DXT5 4096 x 4096 with its chain
    Bytes dxt1Cube;  // R3: DXT1 cube map 1024 with a chain per face
    Bytes volumeSmall, volumeLarge;
    std::size_t rgbaPayload = 0, rgbPayload = 0, dxt5Payload = 0, dxt1CubePayload = 0;
    Bytes dxt1Blocks, dxt5Blocks;  // D1: one 2048 x 2048 surface each, DDS order
    std::vector<Bytes> pngFrames;  // M1 reference: the kFrames streams of the MNG file
    std::filesystem::path directory;
    std::string ddsPath, mngPath, mngDoublePath;
    bool keepFiles = false;
};

Inputs* g_inputs = nullptr;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// ---- Reference measurements -------------------------------------------------

// The largest copy any figure needs; the warm buffers are made once.
struct CopyBuffers {
    WarmBuffer source;
    WarmBuffer destination;
    explicit CopyBuffers(std::size_t size) : source(size), destination(size) {
        FillPseudoRandom(source.Data(), size, 7);
    }
};
CopyBuffers* g_copy = nullptr;

void BM_MemcpyWarm(benchmark::State& state, std::size_t bytes) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::memcpy(g_copy->destination.Data(), g_copy->source.Data(), bytes);
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(t0, Clock::now()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// A copy into memory just obtained: what a loader pays for handing out new
// buffers. The free is not timed, as callers release textures later.
template <class Allocate>
void BM_MemcpyFresh(benchmark::State& state, std::size_t bytes, Allocate allocate) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        unsigned char* fresh = allocate(bytes);
        if (!fresh) {
            state.SkipWithError("allocation failed");
            break;
        }
        std::memcpy(fresh, g_copy->source.Data(), bytes);
        benchmark::DoNotOptimize(fresh);
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(t0, Clock::now()));
        std::free(fresh);
    }
}

void BM_ReadFile(benchmark::State& state) {
    const std::string& path = g_inputs->ddsPath;
    const std::size_t size = g_inputs->rgba.size();
    for (auto _ : state) {
        auto t0 = Clock::now();
        std::FILE* file = std::fopen(path.c_str(), "rb");
        std::size_t got = file ? std::fread(g_copy->destination.Data(), 1, size, file) : 0;
        if (file) std::fclose(file);
        state.SetIterationTime(Seconds(t0, Clock::now()));
        if (got != size) {
            state.SkipWithError("short read of the DDS file");
            break;
        }
    }
}

// ---- DDS reading --------------------------------------------------------------

void BM_LoadDDSBuffer(benchmark::State& state, Bytes* dds) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        ZYNTexturePixelImage* texture = CreateTextureFromDDSBuffer(dds->data(), static_cast<int>(dds->size()), 0);
        auto t1 = Clock::now();
        if (!texture) {
            state.SkipWithError("CreateTextureFromDDSBuffer gave null");
            break;
        }
        state.SetIterationTime(Seconds(t0, t1));
        texture->Release();
    }
}

void BM_LoadDDSFile(benchmark::State& state) {
    const ZYNUnicodeString path(g_inputs->ddsPath.c_str());
    for (auto _ : state) {
        auto t0 = Clock::now();
        ZYNTexturePixelImage* texture = CreateTextureFromDDSFile(path, 0);
        auto t1 = Clock::now();
        if (!texture) {
            state.SkipWithError("CreateTextureFromDDSFile gave null");
            break;
        }
        state.SetIterationTime(Seconds(t0, t1));
        texture->Release();
    }
}

// ---- DDS writing --------------------------------------------------------------

void BM_SaveDDSBuffer(benchmark::State& state, Bytes* dds) {
    ZYNTexturePixelImage* texture = CreateTextureFromDDSBuffer(dds->data(), static_cast<int>(dds->size()), 1);
    if (!texture) {
        state.SkipWithError("the texture to save did not load");
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        unsigned char* out = nullptr;
        int size = 0;
        auto t0 = Clock::now();
        HRESULT result = SaveTextureIntoDDSBuffer(texture, &out, &size);
        auto t1 = Clock::now();
        // What the writer stores for a texture it read is the very file it read.
        bool same = result == S_OK && static_cast<std::size_t>(size) == dds->size() &&
                    std::memcmp(out, dds->data(), dds->size()) == 0;
        std::free(out);
        if (!same) {
            state.SkipWithError("SaveTextureIntoDDSBuffer failed or changed the bytes");
            break;
        }
        state.SetIterationTime(Seconds(t0, t1));
    }
    state.counters["bytes"] = static_cast<double>(dds->size());
    texture->Release();
}

// ---- MNG ----------------------------------------------------------------------

void BM_LoadMNG(benchmark::State& state, const std::string* path, int frames) {
    const ZYNUnicodeString unicodePath(path->c_str());
    for (auto _ : state) {
        auto t0 = Clock::now();
        ZYNVizPixelImageAnimation* animation = CreateAnimationFromMNGFile(unicodePath);
        auto t1 = Clock::now();
        unsigned int count = animation ? animation->GetFramesCount() : 0;
        if (animation) animation->Release();
        if (count != static_cast<unsigned int>(frames)) {
            state.SkipWithError("CreateAnimationFromMNGFile did not give every frame");
            break;
        }
        state.SetIterationTime(Seconds(t0, t1));
    }
}

void BM_DecodePNGStreams(benchmark::State& state) {
    for (auto _ : state) {
        double total = 0;
        bool ok = true;
        for (const Bytes& png : g_inputs->pngFrames) {
            auto t0 = Clock::now();
            ZYNPixelImage* image = ReadMemoryPNGPixelImage(png.data(), png.size(), ZYNReadOnlyState::ReadWrite);
            total += Seconds(t0, Clock::now());
            if (!image) {
                ok = false;
                break;
            }
            image->Release();
        }
        if (!ok) {
            state.SkipWithError("ReadMemoryPNGPixelImage gave null");
            break;
        }
        state.SetIterationTime(total);
    }
}

// ---- DXT decoding ---------------------------------------------------------------

ZYNPixelImage* MakeBlockImage(const Bytes& blocks, ZYNPixelImageFormat format) {
    unsigned char* pixels = ZYNAllocatePixels(blocks.size());
    if (!pixels) return nullptr;
    std::memcpy(pixels, blocks.data(), blocks.size());
    ZYNPixelImage* image = new ZYNPixelImage(kDecodeSide, kDecodeSide, format, pixels, ZYNDeallocatePixels::TakeOver);
    image->SetDXTnLineProgression(ZYNLineProgression::DDS);
    return image;
}

void BM_ChangeFormat(benchmark::State& state, const Bytes* blocks, ZYNPixelImageFormat format) {
    for (auto _ : state) {
        ZYNPixelImage* image = MakeBlockImage(*blocks, format);
        if (!image) {
            state.SkipWithError("no memory for the block image");
            break;
        }
        auto t0 = Clock::now();
        int result = image->ChangeFormat(ZYNPixelImageFormat::RGBA);
        auto t1 = Clock::now();
        image->Release();
        if (result != 0) {
            state.SkipWithError("ChangeFormat to RGBA failed");
            break;
        }
        state.SetIterationTime(Seconds(t0, t1));
    }
}

void BM_SquishDecompress(benchmark::State& state, const Bytes* blocks, int flags) {
    for (auto _ : state) {
        auto t0 = Clock::now();
        squish::DecompressImage(g_copy->destination.Data(), kDecodeSide, kDecodeSide, blocks->data(), flags);
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(t0, Clock::now()));
    }
}

// Whether ChangeFormat gives, pixel for pixel, what libsquish decodes from
// the same blocks. The image holds its rows bottom first, libsquish top first.
std::string CompareWithSquish(const Bytes& blocks, ZYNPixelImageFormat format, int flags) {
    const std::size_t row = static_cast<std::size_t>(kDecodeSide) * 4;
    std::vector<unsigned char> reference(row * kDecodeSide);
    squish::DecompressImage(reference.data(), kDecodeSide, kDecodeSide, blocks.data(), flags);
    ZYNPixelImage* image = MakeBlockImage(blocks, format);
    if (!image) return "no memory";
    std::string verdict;
    if (image->ChangeFormat(ZYNPixelImageFormat::RGBA) != 0 || image->GetFormat() != ZYNPixelImageFormat::RGBA ||
        !image->GetPixelsToRead()) {
        verdict = "ChangeFormat failed";
    } else {
        const unsigned char* pixels = image->GetPixelsToRead();
        long long differing = 0;
        for (int y = 0; y < kDecodeSide; ++y) {
            const unsigned char* mine = pixels + static_cast<std::size_t>(kDecodeSide - 1 - y) * row;
            const unsigned char* theirs = reference.data() + static_cast<std::size_t>(y) * row;
            for (std::size_t x = 0; x < row; x += 4)
                if (std::memcmp(mine + x, theirs + x, 4) != 0) ++differing;
        }
        verdict = differing == 0 ? "pixels identical"
                                 : std::to_string(differing) + " pixels differ";
    }
    image->Release();
    return verdict;
}

// ---- Peak memory, in a child process ------------------------------------------

struct PeakMemory {
    double withInput = NAN;  // peak minus the resident size before the DDS bytes existed
    double loadOnly = NAN;   // peak minus the resident size with the DDS bytes made
    std::string note;
};

// Runs the R1 load once in a fresh child so that nothing the other
// measurements allocated counts; answers the ratios to the texture's pixel bytes.
PeakMemory MeasurePeakMemory() {
    PeakMemory result;
    int channel[2];
    if (::pipe(channel) != 0) {
        result.note = "no pipe";
        return result;
    }
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        result.note = "no fork";
        return result;
    }
    if (child == 0) {
        ::close(channel[0]);
        double values[3] = {NAN, NAN, 0};
        const long long before = ResidentBytes();
        Bytes dds = MakeUncompressedDDS(kBigSide, kBigSide, 32, FullChainLevels(kBigSide, kBigSide), 1);
        const std::size_t pixels = dds.size() - 128;
        const long long withInput = ResidentBytes();
        values[2] = ResetPeakResident() ? 1 : 0;
        ZYNTexturePixelImage* texture = CreateTextureFromDDSBuffer(dds.data(), static_cast<int>(dds.size()), 0);
        const long long peak = PeakResidentBytes();
        if (texture && before > 0 && peak > 0) {
            values[0] = static_cast<double>(peak - before) / static_cast<double>(pixels);
            values[1] = static_cast<double>(peak - withInput) / static_cast<double>(pixels);
            texture->Release();
        }
        ssize_t written = ::write(channel[1], values, sizeof values);
        ::_exit(written == static_cast<ssize_t>(sizeof values) ? 0 : 1);
    }
    ::close(channel[1]);
    double values[3] = {NAN, NAN, 0};
    ssize_t got = ::read(channel[0], values, sizeof values);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof values)) {
        result.note = "the child measuring it failed";
        return result;
    }
    result.withInput = values[0];
    result.loadOnly = values[1];
    if (values[2] == 0) result.note = "peak not reset: includes the start of the child";
    if (std::isnan(values[0])) result.note = "the load failed";
    return result;
}

// ---- Inputs ---------------------------------------------------------------------

void MakeInputs(Inputs& in) {
    const int chain = FullChainLevels(kBigSide, kBigSide);
    in.rgba = MakeUncompressedDDS(kBigSide, kBigSide, 32, chain, 1);
    in.rgb = MakeUncompressedDDS(kBigSide, kBigSide, 24, chain, 2);
    in.dxt5 = MakeBlockDDS(kBigSide, kBigSide, '5', chain, false, 3);
    in.dxt1Cube = MakeBlockDDS(kCubeSide, kCubeSide, '1', FullChainLevels(kCubeSide, kCubeSide), true, 4);
    in.volumeSmall = MakeVolumeDDS(kVolumeSide, kVolumeSide, kVolumeSmall, 5);
    in.volumeLarge = MakeVolumeDDS(kVolumeSide, kVolumeSide, kVolumeLarge, 6);
    in.rgbaPayload = in.rgba.size() - 128;
    in.rgbPayload = in.rgb.size() - 128;
    in.dxt5Payload = in.dxt5.size() - 128;
    in.dxt1CubePayload = in.dxt1Cube.size() - 128;

    in.dxt1Blocks.resize(BlockChainBytes(kDecodeSide, kDecodeSide, 8, 1));
    FillPseudoRandom(in.dxt1Blocks.data(), in.dxt1Blocks.size(), 8);
    in.dxt5Blocks.resize(BlockChainBytes(kDecodeSide, kDecodeSide, 16, 1));
    FillPseudoRandom(in.dxt5Blocks.data(), in.dxt5Blocks.size(), 9);

    std::vector<Bytes> unique;
    for (int i = 0; i < kUniqueFrames; ++i) unique.push_back(MakeAnimationFrame(kFrameSide, kFrameSide, i));
    for (int i = 0; i < kFrames; ++i) in.pngFrames.push_back(unique[i % kUniqueFrames]);

    char pattern[] = "/tmp/zyn-bench-XXXXXX";
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp && *tmp ? std::string(tmp) + "/zyn-bench-XXXXXX" : pattern;
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) throw std::runtime_error("cannot create a directory for the bench files");
    in.directory = name.data();
    in.ddsPath = (in.directory / "r1.dds").string();
    in.mngPath = (in.directory / "m1.mng").string();
    in.mngDoublePath = (in.directory / "m2.mng").string();
    bool written = WriteFile(in.ddsPath, in.rgba) &&
                   WriteFile(in.mngPath, MakeMNG(kFrameSide, kFrameSide, unique, kFrames, 100)) &&
                   WriteFile(in.mngDoublePath, MakeMNG(kFrameSide, kFrameSide, unique, 2 * kFrames, 100));
    if (!written) throw std::runtime_error("cannot write the bench files");
    // Warm the page cache, so that file figures measure the loaders, not the disk.
    for (const std::string* path : {&in.ddsPath, &in.mngPath, &in.mngDoublePath}) {
        std::ifstream file(*path, std::ios::binary);
        std::vector<char> sink(1 << 20);
        while (file.read(sink.data(), static_cast<std::streamsize>(sink.size())) || file.gcount() > 0) {
        }
    }
}

// ---- Registration -------------------------------------------------------------

void Register(const std::string& name, std::function<void(benchmark::State&)> body, double minTime) {
    benchmark::RegisterBenchmark(name.c_str(), [body](benchmark::State& state) { body(state); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(minTime);
}

void RegisterAll(Inputs& in, double minTime) {
    const std::size_t largest = std::max({in.rgba.size(), in.dxt1Blocks.size() * 8, in.dxt5Blocks.size() * 4});
    g_copy = new CopyBuffers(largest);

    auto memcpyWarm = [&](const std::string& name, std::size_t bytes) {
        Register(name, [bytes](benchmark::State& s) { BM_MemcpyWarm(s, bytes); }, minTime);
    };
    memcpyWarm("memcpy_warm/R1", in.rgbaPayload);
    memcpyWarm("memcpy_warm/R2", in.rgbPayload);
    memcpyWarm("memcpy_warm/R3_dxt5", in.dxt5Payload);
    memcpyWarm("memcpy_warm/R3_dxt1_cube", in.dxt1CubePayload);
    memcpyWarm("memcpy_warm/W1", in.rgba.size());
    const std::size_t r1 = in.rgbaPayload;
    Register("memcpy_fresh/malloc", [r1](benchmark::State& s) {
        BM_MemcpyFresh(s, r1, [](std::size_t n) { return static_cast<unsigned char*>(std::malloc(n)); });
    }, minTime);
    Register("memcpy_fresh/huge_page", [r1](benchmark::State& s) {
        BM_MemcpyFresh(s, r1, [](std::size_t n) { return AllocateHugePageBlock(n); });
    }, minTime);
    Register("memcpy_fresh/ZYNAllocatePixels", [r1](benchmark::State& s) {
        BM_MemcpyFresh(s, r1, [](std::size_t n) { return ZYNAllocatePixels(n); });
    }, minTime);
    Register("read_file/R1", [](benchmark::State& s) { BM_ReadFile(s); }, minTime);

    Register("R1/dds_buffer_rgba", [&in](benchmark::State& s) { BM_LoadDDSBuffer(s, &in.rgba); }, minTime);
    Register("R2/dds_buffer_rgb", [&in](benchmark::State& s) { BM_LoadDDSBuffer(s, &in.rgb); }, minTime);
    Register("R3/dds_buffer_dxt5", [&in](benchmark::State& s) { BM_LoadDDSBuffer(s, &in.dxt5); }, minTime);
    Register("R3/dds_buffer_dxt1_cube", [&in](benchmark::State& s) { BM_LoadDDSBuffer(s, &in.dxt1Cube); }, minTime);
    Register("R4/dds_file_rgba", [](benchmark::State& s) { BM_LoadDDSFile(s); }, minTime);

    Register("W1/save_buffer_rgba", [&in](benchmark::State& s) { BM_SaveDDSBuffer(s, &in.rgba); }, minTime);
    Register("W2/save_volume_64", [&in](benchmark::State& s) { BM_SaveDDSBuffer(s, &in.volumeSmall); }, minTime);
    Register("W2/save_volume_256", [&in](benchmark::State& s) { BM_SaveDDSBuffer(s, &in.volumeLarge); }, minTime);

    Register("M1/mng_200", [&in](benchmark::State& s) { BM_LoadMNG(s, &in.mngPath, kFrames); }, minTime);
    Register("M1/png_decode_200", [](benchmark::State& s) { BM_DecodePNGStreams(s); }, minTime);
    Register("M2/mng_400", [&in](benchmark::State& s) { BM_LoadMNG(s, &in.mngDoublePath, 2 * kFrames); }, minTime);

    Register("D1/change_format_dxt1", [&in](benchmark::State& s) {
        BM_ChangeFormat(s, &in.dxt1Blocks, ZYNPixelImageFormat::DXT1);
    }, minTime);
    Register("D1/squish_dxt1", [&in](benchmark::State& s) { BM_SquishDecompress(s, &in.dxt1Blocks, squish::kDxt1); }, minTime);
    Register("D1/change_format_dxt5", [&in](benchmark::State& s) {
        BM_ChangeFormat(s, &in.dxt5Blocks, ZYNPixelImageFormat::DXT5);
    }, minTime);
    Register("D1/squish_dxt5", [&in](benchmark::State& s) { BM_SquishDecompress(s, &in.dxt5Blocks, squish::kDxt5); }, minTime);
}

std::string MiB(std::size_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

void BuildTable(Table& table, const Inputs& in, const PeakMemory& peak, const std::string& dxt1Check,
                const std::string& dxt5Check) {
    const std::string r1 = MiB(in.rgbaPayload);
    table.Reference("memcpy_warm/R1", "warm memcpy, " + r1);
    table.Relative("ref", "fresh malloc + memcpy, " + r1, "memcpy_fresh/malloc", {"memcpy_warm/R1"});
    table.Relative("ref", "fresh huge-page block + memcpy, " + r1, "memcpy_fresh/huge_page", {"memcpy_warm/R1"});
    table.Relative("ref", "fresh ZYNAllocatePixels + memcpy, " + r1, "memcpy_fresh/ZYNAllocatePixels", {"memcpy_warm/R1"});
    table.AtMost("R1", "DDS buffer, RGBA 4096^2 + mips (" + r1 + ")", "R1/dds_buffer_rgba", {"memcpy_warm/R1"}, 2.5);
    table.AtMost("R2", "DDS buffer, RGB 4096^2 + mips (" + MiB(in.rgbPayload) + ")", "R2/dds_buffer_rgb",
                 {"memcpy_warm/R2"}, 2.5);
    table.AtMost("R3", "DDS buffer, DXT5 4096^2 + mips (" + MiB(in.dxt5Payload) + ")", "R3/dds_buffer_dxt5",
                 {"memcpy_warm/R3_dxt5"}, 1.5);
    table.AtMost("R3", "DDS buffer, DXT1 cube 1024 + mips (" + MiB(in.dxt1CubePayload) + ")",
                 "R3/dds_buffer_dxt1_cube", {"memcpy_warm/R3_dxt1_cube"}, 1.5);
    table.AtMost("R4", "DDS file of R1, warm cache, vs R1 + read", "R4/dds_file_rgba",
                 {"R1/dds_buffer_rgba", "read_file/R1"}, 1.2);
    table.AtMost("W1", "save R1 texture into a buffer", "W1/save_buffer_rgba", {"memcpy_warm/W1"}, 2.5);
    table.PerUnitAtMost("W2", "save RGBA volume 256^2 x 256 vs x 64, per byte", "W2/save_volume_256",
                        static_cast<double>(in.volumeLarge.size()), "W2/save_volume_64",
                        static_cast<double>(in.volumeSmall.size()), 1.25);
    table.AtMost("M1", "MNG 200 frames 256^2 RGBA vs PNG decode alone", "M1/mng_200", {"M1/png_decode_200"}, 1.5);
    table.PerUnitAtMost("M2", "MNG 400 frames vs 200, per frame", "M2/mng_400", 2.0 * kFrames, "M1/mng_200",
                        kFrames, 1.2);
    table.Speedup("D1", "ChangeFormat DXT1 -> RGBA 2048^2 vs libsquish", "D1/change_format_dxt1", "D1/squish_dxt1",
                  2.0, dxt1Check);
    table.Speedup("D1", "ChangeFormat DXT5 -> RGBA 2048^2 vs libsquish", "D1/change_format_dxt5", "D1/squish_dxt5",
                  2.0, dxt5Check);
    table.Value("P1", "peak memory of R1 / pixel bytes (with the DDS buffer)", peak.withInput, 2.2, peak.note);
    table.Value("P1", "  the load alone, above the DDS buffer", peak.loadOnly, NAN, "");
}

}  // namespace

int main(int argc, char** argv) {
    // The peak-memory child starts before anything large exists here.
    PeakMemory peak = MeasurePeakMemory();

    bool quick = false;
    bool keepFiles = false;
    std::vector<char*> args;
    args.push_back(argv[0]);
    bool hasRepetitions = false;
    bool hasInterleaving = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) {
            quick = true;
            continue;
        }
        if (std::strcmp(argv[i], "--keep-files") == 0) {
            keepFiles = true;
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0) hasRepetitions = true;
        if (std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0) hasInterleaving = true;
        args.push_back(argv[i]);
    }
    // Repetitions interleaved at random, so that a slow spell of the machine
    // hits figure and reference alike; the table takes the median.
    std::string repetitions = quick ? "--benchmark_repetitions=3" : "--benchmark_repetitions=5";
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    if (!hasRepetitions) args.push_back(repetitions.data());
    if (!hasInterleaving) args.push_back(interleave.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    Inputs inputs;
    inputs.keepFiles = keepFiles;
    try {
        MakeInputs(inputs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zyn_bench: %s\n", error.what());
        return 1;
    }
    g_inputs = &inputs;

    std::fprintf(stderr, "checking DXT decoding against libsquish...\n");
    const std::string dxt1Check = CompareWithSquish(inputs.dxt1Blocks, ZYNPixelImageFormat::DXT1, squish::kDxt1);
    const std::string dxt5Check = CompareWithSquish(inputs.dxt5Blocks, ZYNPixelImageFormat::DXT5, squish::kDxt5);

    RegisterAll(inputs, quick ? 0.1 : 0.25);
    ResultCollector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();

    Table table(collector);
    BuildTable(table, inputs, peak, dxt1Check, dxt5Check);
    table.Print(stdout);

    if (!inputs.keepFiles) {
        std::error_code ignored;
        std::filesystem::remove_all(inputs.directory, ignored);
    }
    delete g_copy;
    // A timing is a measurement, not a test: missing a target is no failure.
    return 0;
}
