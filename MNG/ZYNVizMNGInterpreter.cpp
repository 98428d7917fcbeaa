#include "ZYNVizMNGInterpreter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZYNFile.h"
#include "ZYNMNGLayout.h"
#include "ZYNString.h"
#include "ZYNThreads.h"
#include "ZYNVisTextureObjects.h"
#include "ZYNVizIdentity.h"

ZYN_VIZ_IDENTITY(ZYNVizMNGInterpreter, ZYNBaseUnknown)

namespace {

constexpr std::uint32_t kMaxIntSize = static_cast<std::uint32_t>(std::numeric_limits<int>::max());

// A chunk type as text for messages; bytes that are not printable show as '?'.
struct ChunkName {
    explicit ChunkName(std::uint32_t type) {
        for (int i = 0; i < 4; ++i) {
            const char c = static_cast<char>((type >> (24 - 8 * i)) & 0xFFu);
            text[i] = (c >= 0x20 && c < 0x7F) ? c : '?';
        }
        text[4] = '\0';
    }
    char text[5];
};

void PutBigEndian(unsigned char* out, std::uint32_t value) {
    out[0] = static_cast<unsigned char>(value >> 24);
    out[1] = static_cast<unsigned char>(value >> 16);
    out[2] = static_cast<unsigned char>(value >> 8);
    out[3] = static_cast<unsigned char>(value);
}

// Pixel bytes of a frame of the MHDR size in a format; 0 when no such image can exist.
std::size_t FrameBytes(std::uint32_t width, std::uint32_t height, ZYNPixelImageFormat format) {
    if (width > kMaxIntSize || height > kMaxIntSize) return 0;
    return ZYNPixelImage::ComputePixelBufferSize(static_cast<int>(width), static_cast<int>(height), format);
}

bool HasAlpha(ZYNPixelImageFormat format) {
    return format == ZYNPixelImageFormat::LA || format == ZYNPixelImageFormat::RGBA;
}

bool HasColour(ZYNPixelImageFormat format) {
    return format == ZYNPixelImageFormat::RGB || format == ZYNPixelImageFormat::RGBA;
}

// The format of a canvas once a layer is put on it: the one that holds the
// channels of both, so that a grey canvas takes a colour layer's colour and
// a colour canvas keeps it under a grey layer with alpha. Two layers of one
// format keep it.
ZYNPixelImageFormat ComposedFormat(ZYNPixelImageFormat canvasFormat, ZYNPixelImageFormat layerFormat) {
    const bool colour = HasColour(canvasFormat) || HasColour(layerFormat);
    const bool alpha = HasAlpha(canvasFormat) || HasAlpha(layerFormat);
    if (colour) return alpha ? ZYNPixelImageFormat::RGBA : ZYNPixelImageFormat::RGB;
    return alpha ? ZYNPixelImageFormat::LA : ZYNPixelImageFormat::L;
}

#if defined(__SSE2__)
// x / 255, truncating, for x up to 255 * 255 in each 16-bit lane.
__m128i DivideBy255(__m128i x) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// Two RGBA pixels in 16-bit lanes, the formulas of BlendRow exactly.
__m128i BlendTwoPixels(__m128i d, __m128i s) {
    const __m128i full = _mm_set1_epi16(255);
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i inverse = _mm_sub_epi16(full, a);
    const __m128i colour = DivideBy255(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, inverse)));
    const __m128i alpha = _mm_sub_epi16(full, DivideBy255(_mm_mullo_epi16(_mm_sub_epi16(full, d), inverse)));
    const __m128i alphaLanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_and_si128(alphaLanes, alpha), _mm_andnot_si128(alphaLanes, colour));
}
#endif

// Blends one row of source pixels over destination pixels; Channels are
// colour bytes followed by one alpha byte.
template <int Channels>
void BlendRow(unsigned char* d, const unsigned char* s, std::size_t columns) {
    constexpr int colours = Channels - 1;
    std::size_t c = 0;
#if defined(__SSE2__)
    if constexpr (Channels == 4) {
        const __m128i zero = _mm_setzero_si128();
        for (; c + 4 <= columns; c += 4, d += 16, s += 16) {
            const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
            const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i low = BlendTwoPixels(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero));
            const __m128i high = BlendTwoPixels(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(low, high));
        }
    }
#endif
    for (; c < columns; ++c, d += Channels, s += Channels) {
        const unsigned int a = s[colours];
        const unsigned int inverse = 255u - a;
        for (int k = 0; k < colours; ++k) d[k] = static_cast<unsigned char>((s[k] * a + d[k] * inverse) / 255u);
        d[colours] = static_cast<unsigned char>(255u - ((255u - d[colours]) * inverse) / 255u);
    }
}

// Blends source over destination where they overlap, both aligned at the
// top-left of the picture (pixel memory holds the bottom row first). Rows
// are independent, so they are shared among the threads allowed.
void BlendOver(unsigned char* destination, int destinationWidth, int destinationHeight,
               const unsigned char* source, int sourceWidth, int sourceHeight, int channels, int threads) {
    const std::size_t rows = static_cast<std::size_t>(std::min(destinationHeight, sourceHeight));
    const std::size_t columns = static_cast<std::size_t>(std::min(destinationWidth, sourceWidth));
    const std::size_t destinationRow = static_cast<std::size_t>(destinationWidth) * channels;
    const std::size_t sourceRow = static_cast<std::size_t>(sourceWidth) * channels;
    // Enough rows a share that starting a thread pays.
    const std::size_t grain = std::max<std::size_t>(1, (std::size_t{1} << 16) / std::max<std::size_t>(1, columns));
    ZYNParallelFor(rows, grain, threads, [&](std::size_t begin, std::size_t end) {
        for (std::size_t r = begin; r < end; ++r) {
            unsigned char* d = destination + (static_cast<std::size_t>(destinationHeight) - 1 - r) * destinationRow;
            const unsigned char* s = source + (static_cast<std::size_t>(sourceHeight) - 1 - r) * sourceRow;
            if (channels == 4)
                BlendRow<4>(d, s, columns);
            else
                BlendRow<2>(d, s, columns);
        }
    });
}

}  // namespace

const ZYNVizMNGInterpreter::ChunkHandler ZYNVizMNGInterpreter::kChunkHandlers[] = {
    {ZYNMNGChunkType::BACK, &ZYNVizMNGInterpreter::HandleBACK, true},
    {ZYNMNGChunkType::FRAM, &ZYNVizMNGInterpreter::HandleFRAM, true},
    {ZYNMNGChunkType::IHDR, &ZYNVizMNGInterpreter::HandleIHDR, false},
    {ZYNMNGChunkType::MEND, &ZYNVizMNGInterpreter::HandleMEND, true},
    {ZYNMNGChunkType::TERM, &ZYNVizMNGInterpreter::HandleTERM, true},
};

ZYNVizMNGInterpreter::ZYNVizMNGInterpreter() = default;

// The animation belongs to whoever called ReadFromFile.
ZYNVizMNGInterpreter::~ZYNVizMNGInterpreter() {
    SetPendingLayer(nullptr);
    SetCanvas(nullptr);
}

int ZYNVizMNGInterpreter::Stop(const char* format, ...) {
    if (m_stopReason[0] == '\0') {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(m_stopReason, sizeof m_stopReason, format, arguments);
        va_end(arguments);
    }
    return 0;
}

int ZYNVizMNGInterpreter::StopTruncated(std::uint32_t type) {
    return Stop("the file ends inside the %s chunk at offset %lld", ChunkName(type).text, m_chunkOffset);
}

float ZYNVizMNGInterpreter::TicksToMilliseconds(std::uint32_t ticks) const {
    const float rate = static_cast<float>(m_ticksPerSecond);
    // A rate of 0 gives an infinite delay (not a number for 0 ticks), as 1 / 0 would.
    const float perTick = rate == 0.0f ? std::numeric_limits<float>::infinity() : 1.0f / rate;
    return (perTick * static_cast<float>(ticks)) * 1000.0f;
}

void ZYNVizMNGInterpreter::Reset() {
    m_frameWidth = m_frameHeight = m_ticksPerSecond = 0;
    m_nominalLayerCount = m_nominalFrameCount = m_nominalPlayTime = m_simplicityProfile = 0;
    m_framingMode = ZYNMNGFramingMode::LayerOnPrevious;
    m_interframeDelay = 1;
    m_backgroundRed = m_backgroundGreen = m_backgroundBlue = 0;
    m_backgroundMandatory = 0;
    m_reader.SetCRCEnabled(true);
    SetPendingLayer(nullptr);
    SetCanvas(nullptr);
    m_imageCount = 0;
    m_frameBytes = 0;
    m_stopReason[0] = '\0';
}

std::uint64_t ZYNVizMNGInterpreter::FrameBudgetFor(std::uint64_t fileBytes) const {
    if (m_frameBudgetSet != 0) return m_frameBudgetSet;
    const std::uint64_t set = ZYNGetMNGFrameBudget();
    if (set != 0) return set;
    const std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() / ZYNMNGInflateRatio;
    const std::uint64_t fromFile =
        fileBytes > limit ? std::numeric_limits<std::uint64_t>::max() : fileBytes * ZYNMNGInflateRatio;
    return std::max(m_frameBudgetFloor, fromFile);
}

ZYNVizPixelImageAnimation* ZYNVizMNGInterpreter::ReadFromFile(const ZYNUnicodeString& path) {
    Reset();
    if (!OpenFile(path)) return Finish(nullptr);
    m_frameBudget = FrameBudgetFor(m_reader.Remaining());
    m_threads = ZYNGetThreadCount();

    unsigned char signature[8];
    const bool isMNG = m_reader.ReadRaw(signature, 8) == 8 &&
                       std::memcmp(signature, ZYNMNGSignature, sizeof signature) == 0;
    if (!isMNG) {
        if (!m_reader.Seek(0, 0)) {
            Stop("the file cannot be read from its start");
            return Finish(nullptr);
        }
        if (m_reader.ReadRaw(signature, 8) != 8 ||
            std::memcmp(signature, ZYNPNGSignature, sizeof signature) != 0) {
            Stop("the file starts with neither the MNG nor the PNG signature");
            return Finish(nullptr);
        }
        ZYNVizPixelImageAnimation* lone = nullptr;
        if (ReadLonePNG(lone)) return Finish(lone);
        // No image in it: the chunks after the signature are read as MNG
        // ones. A real PNG file's first chunk is no MHDR, so it ends here.
        if (!ReadHeader()) {
            m_stopReason[0] = '\0';
            Stop("the file has the PNG signature but its image cannot be decoded");
            return Finish(nullptr);
        }
    } else if (!ReadHeader()) {
        return Finish(nullptr);
    }
    if (m_animation == nullptr) {
        m_animation = new ZYNVizPixelImageAnimation(static_cast<int>(m_frameWidth), static_cast<int>(m_frameHeight));
        if (m_animation == nullptr) {
            Stop("there is no memory for the animation");
            return Finish(nullptr);
        }
    }
    if (!m_reader.HasData())
        Stop("the file ends after its MHDR chunk");
    else
        RunChunkLoop();
    return Finish(m_animation);
}

ZYNVizPixelImageAnimation* ZYNVizMNGInterpreter::Finish(ZYNVizPixelImageAnimation* result) {
    m_layerQueue.Clear();
    SetPendingLayer(nullptr);
    SetCanvas(nullptr);
    m_reader.Close();
    return result;
}

int ZYNVizMNGInterpreter::OpenFile(const ZYNUnicodeString& path) {
    ZYNUnicodeString expanded(path);
    if (expanded.GetLengthInChar() < 1) return Stop("the path is empty");
    ZYNExpandString(expanded);
    ZYNUnicodeString* resolved = nullptr;
    ZYNGetRealPath(expanded, resolved, 0);
    m_path.reset(resolved);
    if (!m_path || m_path->GetLengthInChar() == 0)
        return Stop("the path %s cannot be resolved", expanded.CastToCharPtr());
    if (ZYNFileAccess(*m_path, 0, 0) < 0) return Stop("the file %s does not exist", m_path->CastToCharPtr());
    if (ZYNFileAccess(*m_path, 4, 0) < 0) return Stop("the file %s cannot be read", m_path->CastToCharPtr());
    if (m_reader.Open(*m_path) < 0) return Stop("the file %s cannot be opened", m_path->CastToCharPtr());
    return 1;
}

// A lone PNG becomes an animation of one frame of its own size. It is
// decoded from the resolved path, the file whose signature was just read.
// 0 when no image could be decoded; otherwise 1, with the animation (null
// when there is no memory for it).
int ZYNVizMNGInterpreter::ReadLonePNG(ZYNVizPixelImageAnimation*& result) {
    result = nullptr;
    ZYNPixelImage* image = ZYNPixelImage::CreateFromFile(ZYNString("PNG"), ZYNString(m_path->CastToCharPtr()),
                                                         ZYNReadOnlyState::ReadWrite, 0);
    if (image == nullptr) return 0;
    if (m_animation == nullptr) {
        int width = 0;
        int height = 0;
        image->GetSize(width, height);
        m_animation = new ZYNVizPixelImageAnimation(width, height);
    }
    if (m_animation == nullptr)
        Stop("there is no memory for the animation");
    else
        m_animation->AddFrame(image);
    image->Release();
    result = m_animation;
    return 1;
}

int ZYNVizMNGInterpreter::ReadHeader() {
    m_reader.StartChunk();
    m_chunkOffset = m_reader.Position();
    std::uint32_t length = 0;
    std::uint32_t type = 0;
    if (!m_reader.ReadUInt32(length, false) || !m_reader.ReadUInt32(type, true))
        return Stop("the file ends before its MHDR chunk");
    if (type != ZYNMNGChunkType::MHDR)
        return Stop("the first chunk is %s, not MHDR", ChunkName(type).text);
    if (length != ZYNMNGChunkLimits::HeaderDataLength)
        return Stop("the MHDR chunk holds %u data bytes instead of 28", length);
    std::uint32_t* const fields[] = {&m_frameWidth,        &m_frameHeight,       &m_ticksPerSecond,
                                     &m_nominalLayerCount, &m_nominalFrameCount, &m_nominalPlayTime,
                                     &m_simplicityProfile};
    for (std::uint32_t* field : fields)
        if (!m_reader.ReadUInt32(*field, true)) return StopTruncated(type);
    return CompareChunkCRC(type);
}

int ZYNVizMNGInterpreter::CompareChunkCRC(std::uint32_t type) {
    if (m_reader.CheckChunkCRC()) return 1;
    if (m_reader.StoredCRCMissing())
        return Stop("the file ends before the CRC of the %s chunk at offset %lld", ChunkName(type).text,
                    m_chunkOffset);
    return Stop("the %s chunk at offset %lld fails its CRC check (stored %08X, computed %08X)",
                ChunkName(type).text, m_chunkOffset, m_reader.GetStoredCRC(), m_reader.GetComputedCRC());
}

void ZYNVizMNGInterpreter::RunChunkLoop() {
    std::uint32_t previousType = 0;
    while (previousType != ZYNMNGChunkType::MEND) {
        m_reader.StartChunk();
        m_chunkOffset = m_reader.Position();
        std::uint32_t length = 0;
        if (!m_reader.ReadUInt32(length, false) || !m_reader.ReadUInt32(m_chunkType, true)) {
            Stop("the file ends inside the chunk header at offset %lld", m_chunkOffset);
            return;
        }
        if (length > ZYNMNGChunkLimits::MaxDataLength) {
            Stop("the %s chunk at offset %lld declares %u data bytes, more than a chunk may hold",
                 ChunkName(m_chunkType).text, m_chunkOffset, length);
            return;
        }
        const ChunkHandler* handler = nullptr;
        for (const ChunkHandler& candidate : kChunkHandlers)
            if (candidate.type == m_chunkType) handler = &candidate;
        if (handler == nullptr) {
            if (!SkipChunk(length)) return;
        } else {
            const long long dataEnd = m_reader.Position() + static_cast<long long>(length);
            if (!(this->*handler->handle)(length)) return;
            if (handler->comparesCRC && !FoldUninterpretedData(dataEnd)) return;
            if (handler->comparesCRC && !CompareChunkCRC(m_chunkType)) return;
        }
        previousType = m_chunkType;
        if (previousType != ZYNMNGChunkType::MEND && !m_reader.HasData()) {
            Stop("the file ends without an MEND chunk");
            return;
        }
    }
}

// The CRC covers the whole declared data: fields a handler does not read
// (the optional ones of TERM after actions 0 to 2, data past the last FRAM
// field, data in MEND) are folded in before the comparison. A handler that
// read past the data leaves the comparison to find the damage.
int ZYNVizMNGInterpreter::FoldUninterpretedData(long long dataEnd) {
    const long long position = m_reader.Position();
    if (position >= dataEnd) return 1;
    const std::uint64_t rest = static_cast<std::uint64_t>(dataEnd - position);
    if (rest > m_reader.Remaining() || !m_reader.FoldSkipped(rest)) return StopTruncated(m_chunkType);
    return 1;
}

// Unknown chunks are passed over; their CRC is read but not compared.
int ZYNVizMNGInterpreter::SkipChunk(std::uint32_t length) {
    if (length > m_reader.Remaining()) return StopTruncated(m_chunkType);
    if (!m_reader.Seek(length, 1))
        return Stop("the %s chunk at offset %lld cannot be skipped", ChunkName(m_chunkType).text, m_chunkOffset);
    std::uint32_t storedCRC = 0;
    if (m_reader.HasData() && !m_reader.ReadUInt32(storedCRC, false)) return StopTruncated(m_chunkType);
    return 1;
}

int ZYNVizMNGInterpreter::HandleBACK(std::uint32_t length) {
    std::uint16_t red = 0;
    std::uint16_t green = 0;
    std::uint16_t blue = 0;
    if (!m_reader.ReadUInt16(red) || !m_reader.ReadUInt16(green) || !m_reader.ReadUInt16(blue))
        return StopTruncated(m_chunkType);
    // Only the low-order byte of each 16-bit sample is used.
    m_backgroundRed = static_cast<std::uint8_t>(red & 0xFFu);
    m_backgroundGreen = static_cast<std::uint8_t>(green & 0xFFu);
    m_backgroundBlue = static_cast<std::uint8_t>(blue & 0xFFu);
    if (length > ZYNMNGBackground::ColourBytes) {
        std::uint8_t mandatory = 0;
        if (!m_reader.ReadUInt8(mandatory)) return StopTruncated(m_chunkType);
        if (mandatory == ZYNMNGBackground::ColourMandatory || mandatory == ZYNMNGBackground::ColourAndImageMandatory)
            m_backgroundMandatory = 1;
    }
    if (length > ZYNMNGBackground::MandatoryEnd) {
        std::uint16_t imageId = 0;
        if (!m_reader.ReadUInt16(imageId)) return StopTruncated(m_chunkType);
    }
    if (length > ZYNMNGBackground::ImageIdEnd) {
        std::uint8_t tiling = 0;
        if (!m_reader.ReadUInt8(tiling)) return StopTruncated(m_chunkType);
    }
    return 1;
}

// Folds the subframe name (data positions 1 to n, up to the first zero
// byte) into the CRC and leaves the file at data position n + 1.
int ZYNVizMNGInterpreter::SkipSubframeName(std::uint32_t length, std::uint64_t& nameLength) {
    const std::uint64_t rest = std::uint64_t{length} - 1;
    if (rest > m_reader.Remaining()) return StopTruncated(m_chunkType);
    unsigned char block[4096];
    std::uint64_t consumed = 0;
    nameLength = rest;
    while (consumed < rest) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof block, rest - consumed));
        if (m_reader.ReadRaw(block, want) != want) return StopTruncated(m_chunkType);
        const void* zero = std::memchr(block, 0, want);
        const std::size_t named = zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - block) : want;
        m_reader.Fold(block, named);
        consumed += want;
        if (zero != nullptr) {
            nameLength = consumed - want + named;
            break;
        }
    }
    if (consumed != nameLength && !m_reader.Seek(static_cast<long long>(nameLength) - static_cast<long long>(consumed), 1))
        return Stop("the FRAM chunk at offset %lld cannot be read past its name", m_chunkOffset);
    return 1;
}

int ZYNVizMNGInterpreter::HandleFRAM(std::uint32_t length) {
    // The subframe built so far is closed in the framing mode it was built in.
    if (!EndSubframe()) return 0;
    if (length == 0) return 1;
    std::uint8_t mode = 0;
    if (!m_reader.ReadUInt8(mode)) return StopTruncated(m_chunkType);
    if (mode >= ZYNMNGFramingMode::LayerOnPrevious && mode <= ZYNMNGFramingMode::SubframeOnBackground)
        m_framingMode = mode;
    if (length == 1) return 1;

    std::uint64_t n = 0;
    if (!SkipSubframeName(length, n)) return 0;
    const auto present = [length](std::uint64_t position) { return std::uint64_t{length} > position; };
    std::uint8_t flags[5] = {};  // separator, then the interframe-delay, timeout, clipping and sync flags
    for (int i = 0; i < 5; ++i)
        if (present(n + 1 + static_cast<std::uint64_t>(i)) && !m_reader.ReadUInt8(flags[i]))
            return StopTruncated(m_chunkType);
    if (!present(n + 6)) return 1;

    std::uint64_t p = n + 6;
    std::uint32_t ignored = 0;
    if (flags[1] != 0 && present(p)) {
        if (!m_reader.ReadUInt32(m_interframeDelay, true)) return StopTruncated(m_chunkType);
        p += 4;
    }
    if (flags[2] != 0 && present(p)) {
        if (!m_reader.ReadUInt32(ignored, true)) return StopTruncated(m_chunkType);
        p += 4;
    }
    if (flags[3] != 0) {
        std::uint8_t deltaType = 0;
        if (present(p)) {
            if (!m_reader.ReadUInt8(deltaType)) return StopTruncated(m_chunkType);
            p += 1;
        }
        for (std::uint32_t i = 0; i < ZYNMNGFrameDefinition::ClippingBoundaries; ++i) {
            if (!present(p)) continue;
            if (!m_reader.ReadUInt32(ignored, true)) return StopTruncated(m_chunkType);
            p += 4;
        }
    }
    if (flags[4] != 0 && present(p)) {
        if (!m_reader.ReadUInt32(ignored, true)) return StopTruncated(m_chunkType);
    }
    return 1;
}

int ZYNVizMNGInterpreter::HandleIHDR(std::uint32_t) {
    ++m_imageCount;
    ZYNPixelImage* image = nullptr;
    long long end = 0;
    bool ahead = false;
    if (m_threads > 1) {
        ahead = m_layerQueue.Take(m_chunkOffset, image, end);
        if (!ahead) {
            m_layerQueue.Fill(m_reader, m_chunkOffset, m_threads);
            ahead = m_layerQueue.Take(m_chunkOffset, image, end);
        }
    }
    if (ahead) {
        if (!m_reader.Seek(end, 0)) {
            if (image != nullptr) image->Release();
            return Stop("embedded image %u at offset %lld cannot be read", m_imageCount, m_chunkOffset);
        }
        if (!AcceptLayer(m_imageCount, m_chunkOffset, false, image)) return 0;
    } else if (!ExtractPNGStream(m_imageCount, image)) {
        return 0;
    }
    const int composed = ComposeLayer(image);
    image->Release();
    return composed;
}

int ZYNVizMNGInterpreter::HandleMEND(std::uint32_t) { return EndSubframe(); }

int ZYNVizMNGInterpreter::HandleTERM(std::uint32_t length) {
    std::uint8_t action = 0;
    if (!m_reader.ReadUInt8(action)) return StopTruncated(m_chunkType);
    if (length > 1 && action == ZYNMNGTermination::RepeatSequence) {
        std::uint8_t actionAfterIterations = 0;
        std::uint32_t delay = 0;
        std::uint32_t iterationMax = 0;
        if (!m_reader.ReadUInt8(actionAfterIterations) || !m_reader.ReadUInt32(delay, true) ||
            !m_reader.ReadUInt32(iterationMax, true))
            return StopTruncated(m_chunkType);
        m_animation->SetIterationMax(iterationMax == ZYNMNGTermination::Infinite ? 0u : iterationMax);
        m_animation->SetTermDelay(TicksToMilliseconds(m_interframeDelay));
    }
    return 1;
}

int ZYNVizMNGInterpreter::ExtractPNGStream(unsigned int index, ZYNPixelImage*& image) {
    image = nullptr;
    const long long streamOffset = m_chunkOffset;
    // The stream's chunks go to the decoder as stored, CRCs unchecked.
    struct CRCPause {
        explicit CRCPause(ZYNMNGChunkReader& r) : reader(r) { reader.SetCRCEnabled(false); }
        ~CRCPause() { reader.SetCRCEnabled(true); }
        ZYNMNGChunkReader& reader;
    } pause(m_reader);

    if (!m_reader.Seek(-8, 1))
        return Stop("embedded image %u at offset %lld cannot be read", index, streamOffset);
    // Never more than the signature and what the file still holds.
    const std::uint64_t limit = sizeof ZYNPNGSignature + m_reader.Remaining();
    std::vector<unsigned char> stream;
    bool truncated = false;
    // Memory short while the stream is gathered ends the reading like any
    // other unreadable image; no exception leaves the reader.
    try {
    stream.assign(ZYNPNGSignature, ZYNPNGSignature + sizeof ZYNPNGSignature);
    while (m_reader.HasData()) {
        const long long chunkOffset = m_reader.Position();
        std::uint32_t length = 0;
        std::uint32_t type = 0;
        if (!m_reader.ReadUInt32(length, false) || !m_reader.ReadUInt32(type, false))
            return Stop("the file ends inside a chunk header of embedded image %u, at offset %lld", index,
                        chunkOffset);
        if (length > ZYNMNGChunkLimits::MaxDataLength)
            return Stop("the %s chunk of embedded image %u, at offset %lld, declares %u data bytes, more than a "
                        "chunk may hold",
                        ChunkName(type).text, index, chunkOffset, length);
        const std::uint64_t rest = std::uint64_t{length} + 4;  // data and CRC
        const std::uint64_t available = std::min(rest, m_reader.Remaining());
        const std::size_t at = stream.size();
        const std::size_t needed = static_cast<std::size_t>(at + 8 + available);
        if (needed > stream.capacity())
            stream.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, std::max<std::uint64_t>(needed, 2 * stream.capacity()))));
        stream.resize(needed);
        PutBigEndian(&stream[at], length);
        PutBigEndian(&stream[at + 4], type);
        const std::size_t got = m_reader.ReadRaw(stream.data() + at + 8, static_cast<std::size_t>(available));
        if (got < rest) {
            // The stream ends where the file does.
            stream.resize(at + 8 + got);
            truncated = true;
            break;
        }
        if (type == ZYNMNGChunkType::IEND) break;
    }
    } catch (const std::bad_alloc&) {
        return Stop("no memory to gather embedded image %u at offset %lld", index, streamOffset);
    }

    image = m_layerDecoder.Decode(stream.data(), stream.size());
    return AcceptLayer(index, streamOffset, truncated, image);
}

int ZYNVizMNGInterpreter::AcceptLayer(unsigned int index, long long streamOffset, bool truncated,
                                      ZYNPixelImage*& image) {
    if (image == nullptr) {
        if (truncated)
            return Stop("embedded image %u at offset %lld is cut off by the end of the file and cannot be decoded",
                        index, streamOffset);
        return Stop("embedded image %u at offset %lld cannot be decoded", index, streamOffset);
    }
    if (image->GetFormat() == ZYNPixelImageFormat::Other) {
        image->Release();
        image = nullptr;
        return Stop("embedded image %u at offset %lld decodes to an unusable pixel format", index, streamOffset);
    }
    return 1;
}

// ---- Frame composition ------------------------------------------------------

void ZYNVizMNGInterpreter::SetCanvas(ZYNPixelImage* image) {
    if (m_canvas != nullptr) m_canvas->Release();
    m_canvas = image;
    m_canvasIsLastFrame = false;
}

int ZYNVizMNGInterpreter::MakeCanvasPrivate() {
    if (m_canvas != nullptr && m_canvasIsLastFrame) SetCanvas(m_canvas->Duplicate());
    return m_canvas != nullptr;
}

void ZYNVizMNGInterpreter::SetPendingLayer(ZYNPixelImage* layer) {
    if (layer != nullptr) layer->AddRef();
    if (m_pendingLayer != nullptr) m_pendingLayer->Release();
    m_pendingLayer = layer;
    m_pendingColour[0] = m_backgroundRed;
    m_pendingColour[1] = m_backgroundGreen;
    m_pendingColour[2] = m_backgroundBlue;
}

// A frame-sized RGB image of the pending colour, or null when it cannot be made.
ZYNPixelImage* ZYNVizMNGInterpreter::CreateBackground() const {
    if (FrameBytes(m_frameWidth, m_frameHeight, ZYNPixelImageFormat::RGB) == 0) return nullptr;
    ZYNPixelImage* background =
        new ZYNPixelImage(static_cast<int>(m_frameWidth), static_cast<int>(m_frameHeight), ZYNPixelImageFormat::RGB);
    if (background != nullptr && background->GetPixelsToRead() == nullptr) {
        background->Release();
        return nullptr;
    }
    // A new image is black; turning black into the colour fills it.
    if (background != nullptr)
        background->ModifyColor(0, 0, 0, m_pendingColour[0], m_pendingColour[1], m_pendingColour[2]);
    return background;
}

void ZYNVizMNGInterpreter::MaterialiseCanvas() {
    if (m_pendingLayer == nullptr) return;
    ZYNPixelImage* background = CreateBackground();
    if (background == nullptr && FrameBytes(m_frameWidth, m_frameHeight, ZYNPixelImageFormat::RGB) != 0)
        m_compositionFailed = true;
    if (background == nullptr) {
        // The layer alone becomes the canvas.
        m_pendingLayer->AddRef();
        SetCanvas(m_pendingLayer);
    } else {
        SetCanvas(background);
        PutLayerOnCanvas(m_pendingLayer);
    }
    SetPendingLayer(nullptr);
}

int ZYNVizMNGInterpreter::CheckFrameBudget(ZYNPixelImageFormat format) {
    const std::uint64_t frame = FrameBytes(m_frameWidth, m_frameHeight, format);
    // No size for a frame of both sides set: larger than any image may be,
    // so past every budget (an RGB background of it may still be possible).
    const bool tooLarge = frame == 0 && m_frameWidth != 0 && m_frameHeight != 0;
    const std::uint64_t bytes = frame + ZYNMNGFrameOverheadBytes;
    if (tooLarge || m_frameBytes + bytes > m_frameBudget)
        return Stop("the next frame would take the animation past its frame budget of %llu bytes, after %u "
                    "frames (ZYNSetMNGFrameBudget sets a larger one)",
                    static_cast<unsigned long long>(m_frameBudget), m_animation->GetFramesCount());
    return 1;
}

int ZYNVizMNGInterpreter::EmitFrame() {
    m_animation->SetFrameDelay(TicksToMilliseconds(m_interframeDelay));
    // A frame still to be put on its background is weighed first: a
    // frame-sized fill is not made for a frame the budget cannot take.
    if (m_pendingLayer != nullptr) {
        const ZYNPixelImageFormat layerFormat = m_pendingLayer->GetFormat();
        const bool onBackground = FrameBytes(m_frameWidth, m_frameHeight, ZYNPixelImageFormat::RGB) != 0;
        if (!CheckFrameBudget(onBackground ? ComposedFormat(ZYNPixelImageFormat::RGB, layerFormat) : layerFormat))
            return 0;
    }
    MaterialiseCanvas();
    if (m_compositionFailed)
        return Stop("there is no memory to compose frame %u", m_animation->GetFramesCount() + 1);
    if (m_canvas == nullptr) return 1;
    // Weighed before the copy that keeps frames from sharing pixels.
    if (!CheckFrameBudget(m_canvas->GetFormat())) return 0;
    // A frame that cannot be copied or kept (memory short) ends the reading:
    // the frames after it would otherwise stand in its place.
    const unsigned int count = m_animation->GetFramesCount();
    if (!MakeCanvasPrivate()) return Stop("there is no memory for frame %u", count + 1);
    m_animation->AddFrame(m_canvas);
    if (m_animation->GetFramesCount() == count) return Stop("there is no memory for frame %u", count + 1);
    const ZYNPixelImage* frame = m_animation->GetFrame(count + 1);
    m_frameBytes += frame->GetPixelBufferSize() + ZYNMNGFrameOverheadBytes;
    m_canvasIsLastFrame = frame == m_canvas;
    return 1;
}

int ZYNVizMNGInterpreter::EndSubframe() {
    if (m_framingMode == ZYNMNGFramingMode::SubframeOnPrevious ||
        m_framingMode == ZYNMNGFramingMode::SubframeOnBackground)
        return EmitFrame();
    return 1;
}

int ZYNVizMNGInterpreter::ComposeLayer(ZYNPixelImage* layer) {
    const std::uint8_t mode = m_framingMode;
    if (mode == ZYNMNGFramingMode::LayerOnBackground || mode == ZYNMNGFramingMode::SubframeOnBackground) {
        SetCanvas(nullptr);
        SetPendingLayer(nullptr);
        if (m_backgroundMandatory) {
            SetPendingLayer(layer);
        } else {
            layer->AddRef();
            SetCanvas(layer);
        }
    } else {
        MaterialiseCanvas();
        const bool hadCanvas = m_canvas != nullptr;
        if (!MakeCanvasPrivate() && hadCanvas) m_compositionFailed = true;
        if (m_canvas == nullptr) {
            layer->AddRef();
            SetCanvas(layer);
        } else {
            PutLayerOnCanvas(layer);
        }
    }
    if (mode == ZYNMNGFramingMode::LayerOnPrevious || mode == ZYNMNGFramingMode::LayerOnBackground)
        return EmitFrame();
    return 1;
}

void ZYNVizMNGInterpreter::PutLayerOnCanvas(ZYNPixelImage* layer) {
    const ZYNPixelImageFormat canvasFormat = m_canvas->GetFormat();
    const ZYNPixelImageFormat layerFormat = layer->GetFormat();
    const ZYNPixelImageFormat target = ComposedFormat(canvasFormat, layerFormat);
    if (!HasAlpha(target)) {
        // Opaque on opaque: the layer replaces what it covers, converted to
        // the canvas once the canvas holds both.
        if (canvasFormat != target && m_canvas->ChangeFormat(target) != 0) {
            m_compositionFailed = true;
            return;
        }
        if (m_canvas->InsertPixelImage(0, 0, layer, 0) != 0) m_compositionFailed = true;
        return;
    }
    // The layer is only read: it is converted into a copy when its format differs.
    ZYNPixelImage* source = nullptr;
    if (layerFormat == target) {
        source = layer;
        source->AddRef();
    } else {
        source = layer->Duplicate(target);
        if (source == nullptr) {
            m_compositionFailed = true;
            return;
        }
    }
    if (canvasFormat != target && m_canvas->ChangeFormat(target) != 0) m_compositionFailed = true;

    // Blend only when both really hold the target layout.
    const int channels = target == ZYNPixelImageFormat::RGBA ? 4 : 2;
    int canvasWidth = 0, canvasHeight = 0, sourceWidth = 0, sourceHeight = 0;
    m_canvas->GetSize(canvasWidth, canvasHeight);
    source->GetSize(sourceWidth, sourceHeight);
    unsigned char* destination = m_canvas->GetPixelsToModify();
    const unsigned char* pixels = source->GetPixelsToRead();
    const bool usable =
        m_canvas->GetFormat() == target && source->GetFormat() == target && destination != nullptr &&
        pixels != nullptr && canvasWidth > 0 && canvasHeight > 0 && sourceWidth > 0 && sourceHeight > 0 &&
        m_canvas->GetPixelBufferSize() >= static_cast<std::size_t>(canvasWidth) * canvasHeight * channels &&
        source->GetPixelBufferSize() >= static_cast<std::size_t>(sourceWidth) * sourceHeight * channels;
    if (usable)
        BlendOver(destination, canvasWidth, canvasHeight, pixels, sourceWidth, sourceHeight, channels, m_threads);
    else
        m_compositionFailed = true;
    source->Release();
}
