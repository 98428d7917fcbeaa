#ifndef ZYN_MNG_LAYER_QUEUE_H
#define ZYN_MNG_LAYER_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "ZYNMNGChunkReader.h"
#include "ZYNMNGLayerDecoder.h"
#include "ZYNPixelImage.h"

// Decodes the embedded images ahead of the chunk walk, several at once, when
// the thread setting allows more than one thread. From the IHDR chunk the
// walk has reached, it cuts out the following whole PNG streams (each from
// an IHDR to its IEND, as stored), up to two per thread (fewer waits for
// the slowest of a round than one per thread) and within
// ZYNMNGLayerQueue::MaxBytesAhead of compressed and of decoded bytes, and
// decodes them in parallel; the walk then takes each layer when it reaches
// its chunk, so composition stays in file order. Each stream is decoded on
// its own, so the layers are the same for any thread count. A stream the cut
// does not end cleanly (a file that ends, a chunk too long) is left to the
// walk, which decodes it itself and says why it fails.
class ZYNMNGLayerQueue {
public:
    static constexpr std::uint64_t MaxBytesAhead = std::uint64_t{256} << 20;

    ZYNMNGLayerQueue() = default;
    ~ZYNMNGLayerQueue() { Clear(); }
    ZYNMNGLayerQueue(const ZYNMNGLayerQueue&) = delete;
    ZYNMNGLayerQueue& operator=(const ZYNMNGLayerQueue&) = delete;

    // The layer of the stream whose IHDR chunk starts at offset, decoded
    // ahead: answers 1 with the image (one reference, null when it did not
    // decode) and the file position just after its IEND. 0 when it was not
    // decoded ahead; the queue is then emptied.
    int Take(long long offset, ZYNPixelImage*& image, long long& end);

    // Cuts out and decodes the streams from the IHDR chunk at offset, which
    // the reader has just read the length and type of; the reader is left
    // where it was. Does nothing for one thread.
    void Fill(ZYNMNGChunkReader& reader, long long offset, int threads);

    void Clear();

private:
    struct Layer {
        long long offset;
        long long end;
        std::vector<unsigned char> stream;
        ZYNPixelImage* image;
    };
    // Cuts one stream; 0 when it does not end with a whole IEND chunk.
    static int CutStream(ZYNMNGChunkReader& reader, Layer& layer);

    std::deque<Layer> m_layers;
    std::vector<std::unique_ptr<ZYNMNGLayerDecoder>> m_decoders;
};

#endif
