#include "ZYNMNGLayerQueue.h"

#include <algorithm>
#include <atomic>

#include "ZYNMNGLayout.h"
#include "ZYNThreads.h"

namespace {

std::uint32_t BigEndian32(const unsigned char* bytes) {
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) | (std::uint32_t{bytes[2]} << 8) |
           std::uint32_t{bytes[3]};
}

// Most pixel bytes the stream's header lets its layer take (four bytes a
// pixel, the widest layer format); the maximum when it has no header.
std::uint64_t LayerBytesAtMost(const std::vector<unsigned char>& stream) {
    constexpr std::size_t headerData = 8 + 8;  // signature, IHDR length and type
    if (stream.size() < headerData + 8) return UINT64_MAX;
    return std::uint64_t{BigEndian32(&stream[headerData])} * BigEndian32(&stream[headerData + 4]) * 4u;
}

}  // namespace

int ZYNMNGLayerQueue::Take(long long offset, ZYNPixelImage*& image, long long& end) {
    image = nullptr;
    if (m_layers.empty() || m_layers.front().offset != offset) {
        Clear();
        return 0;
    }
    image = m_layers.front().image;
    end = m_layers.front().end;
    m_layers.pop_front();
    return 1;
}

void ZYNMNGLayerQueue::Clear() {
    for (Layer& layer : m_layers)
        if (layer.image != nullptr) layer.image->Release();
    m_layers.clear();
}

int ZYNMNGLayerQueue::CutStream(ZYNMNGChunkReader& reader, Layer& layer) {
    layer.stream.assign(ZYNPNGSignature, ZYNPNGSignature + sizeof ZYNPNGSignature);
    while (true) {
        unsigned char header[8];
        if (reader.ReadRaw(header, sizeof header) != sizeof header) return 0;
        const std::uint32_t length = BigEndian32(header);
        const std::uint32_t type = BigEndian32(header + 4);
        if (length > ZYNMNGChunkLimits::MaxDataLength) return 0;
        const std::uint64_t rest = std::uint64_t{length} + 4;  // data and CRC
        if (rest > reader.Remaining() || layer.stream.size() + 8 + rest > MaxBytesAhead) return 0;
        const std::size_t at = layer.stream.size();
        layer.stream.resize(at + 8 + static_cast<std::size_t>(rest));
        std::copy(header, header + 8, layer.stream.begin() + static_cast<std::ptrdiff_t>(at));
        if (reader.ReadRaw(layer.stream.data() + at + 8, static_cast<std::size_t>(rest)) != rest) return 0;
        if (type == ZYNMNGChunkType::IEND) break;
    }
    layer.end = reader.Position();
    return 1;
}

void ZYNMNGLayerQueue::Fill(ZYNMNGChunkReader& reader, long long offset, int threads) {
    Clear();
    if (threads <= 1) return;
    const long long resume = reader.Position();
    // The chunk reader folds nothing here: this walk only looks ahead.
    reader.SetCRCEnabled(false);
    std::uint64_t compressed = 0;
    std::uint64_t decoded = 0;
    if (reader.Seek(offset, 0)) {
        while (m_layers.size() < 2 * static_cast<std::size_t>(threads)) {
            const long long at = reader.Position();
            unsigned char header[8];
            if (reader.ReadRaw(header, sizeof header) != sizeof header) break;
            const std::uint32_t length = BigEndian32(header);
            const std::uint32_t type = BigEndian32(header + 4);
            if (type == ZYNMNGChunkType::MEND || length > ZYNMNGChunkLimits::MaxDataLength) break;
            if (type != ZYNMNGChunkType::IHDR) {
                const std::uint64_t rest = std::uint64_t{length} + 4;
                if (rest > reader.Remaining() || !reader.Seek(static_cast<long long>(rest), 1)) break;
                continue;
            }
            Layer layer{at, 0, {}, nullptr};
            if (!reader.Seek(at, 0) || !CutStream(reader, layer)) break;
            const std::uint64_t bytes = LayerBytesAtMost(layer.stream);
            if (compressed + layer.stream.size() > MaxBytesAhead || bytes > MaxBytesAhead - decoded) break;
            compressed += layer.stream.size();
            decoded += bytes;
            m_layers.push_back(std::move(layer));
        }
    }
    reader.Seek(resume, 0);
    reader.SetCRCEnabled(true);
    if (m_layers.empty()) return;

    // One decoder a thread, claimed for the length of one stream.
    const std::size_t count = m_layers.size();
    const std::size_t slots = std::min<std::size_t>(count, static_cast<std::size_t>(threads));
    while (m_decoders.size() < slots) m_decoders.push_back(std::make_unique<ZYNMNGLayerDecoder>());
    std::unique_ptr<std::atomic<bool>[]> busy(new std::atomic<bool>[slots]);
    for (std::size_t i = 0; i < slots; ++i) busy[i] = false;
    ZYNParallelFor(count, 1, static_cast<int>(slots), [&](std::size_t begin, std::size_t end) {
        std::size_t slot = 0;
        for (bool expected = false;; slot = (slot + 1) % slots, expected = false)
            if (busy[slot].compare_exchange_weak(expected, true, std::memory_order_acquire)) break;
        for (std::size_t i = begin; i < end; ++i) {
            Layer& layer = m_layers[i];
            layer.image = m_decoders[slot]->Decode(layer.stream.data(), layer.stream.size());
            std::vector<unsigned char>().swap(layer.stream);
        }
        busy[slot].store(false, std::memory_order_release);
    });
}
