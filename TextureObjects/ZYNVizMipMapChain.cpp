#include "ZYNVizMipMapChain.h"

#include <algorithm>
#include <cmath>

#include "ZYNVizCompositeChildren.h"

namespace {

// Declared size / 2^k in double precision, toward zero, at least 1. The size
// is taken as unsigned 32 bits; a quotient beyond the int range stays as it
// is, so that no real level matches it.
long long ExpectedSide(int side, unsigned int levelNumber) {
    const double divisor = std::pow(2.0, static_cast<double>(levelNumber));
    const double quotient = static_cast<double>(static_cast<unsigned int>(side)) / divisor;
    const long long expected = static_cast<long long>(quotient);
    return expected < 1 ? 1 : expected;
}

}  // namespace

bool ZYNVizMipMapChain::Fits(const ZYNPixelImage& level, unsigned int levelNumber) const {
    int width = 0;
    int height = 0;
    level.GetSize(width, height);
    return width == ExpectedSide(m_width, levelNumber) && height == ExpectedSide(m_height, levelNumber) &&
           level.GetFormat() == m_format;
}

void ZYNVizMipMapChain::Add(ZYNVizMipMapPixelImage* level) {
    if (level == nullptr || !Fits(*level, ZYNVizComposite::Count(m_list))) return;
    ZYNVizComposite::Append(m_list, level);
}

void ZYNVizMipMapChain::DuplicateFrom(const ZYNListPtrZYNVizMipMapPixelImage* source,
                                      const ZYNPixelImageFormat* convertTo) {
    const unsigned int count = ZYNVizComposite::Count(source);
    for (unsigned int position = 1; position <= count; ++position) {
        ZYNVizMipMapPixelImage* level = ZYNVizComposite::At(source, position);
        if (level == nullptr) continue;
        ZYNPixelImage* copy = ZYNVizComposite::DuplicateChild(level, convertTo);
        if (copy == nullptr) continue;
        if (copy->IsAKindOf(ZYNVizMipMapPixelImage::ClassName()))
            Add(static_cast<ZYNVizMipMapPixelImage*>(copy));
        copy->Release();
    }
}

void ZYNVizMipMapChain::Stream(ZYNStreamer& streamer, int reserved, ZYNStreamFormat format) const {
    streamer.WriteUInt(ZYNVizComposite::Count(m_list));
    streamer.WriteUInt(static_cast<unsigned int>(m_width));
    streamer.WriteUInt(static_cast<unsigned int>(m_height));
    streamer.WriteInt(static_cast<int>(m_format), 0);
    ZYNVizComposite::StreamAll(m_list, streamer, reserved, format);
}

void ZYNVizMipMapChain::UnStream(ZYNStreamer& streamer) {
    unsigned int count = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    if (!ZYNVizComposite::ReadValue(streamer, count) || !ZYNVizComposite::ReadValue(streamer, width)) return;
    m_width = static_cast<int>(width);
    if (!ZYNVizComposite::ReadValue(streamer, height)) return;
    m_height = static_cast<int>(height);
    if (!ZYNVizComposite::ReadValue(streamer, m_format)) return;

    bool failed = count == 0;
    ZYNVizComposite::ChildReader reader(streamer);
    int levelWidth = m_width;
    int levelHeight = m_height;
    for (unsigned int entry = 1; entry <= count; ++entry) {
        if (entry > 1) {
            levelWidth = std::max(1, levelWidth >> 1);
            levelHeight = std::max(1, levelHeight >> 1);
        }
        // Without pixels: the level's own record brings them, and the declared
        // size is not backed by anything the stream holds.
        auto* level = new ZYNVizMipMapPixelImage(levelWidth, levelHeight, m_format, nullptr,
                                                 ZYNDeallocatePixels::TakeOver);
        if (level == nullptr) {
            failed = true;
            break;
        }
        const bool read = reader.Read(level);
        if (read) Add(level);
        level->Release();
        if (!read) {
            failed = true;
            break;
        }
    }
    ZYNVizComposite::KeepAllOrNone(m_list, failed, count, streamer);
}

unsigned int ZYNVizMipMapChain::VolumeSliceLevelCount(unsigned int slice, unsigned int sliceCount,
                                                      unsigned int levelCount) {
    // Past 32 halvings every level has one slice, so the search ends there.
    const unsigned int last = std::min(levelCount, 32u);
    for (unsigned int k = 1; k <= last; ++k) {
        const unsigned int slices = std::max(1u, k < 32 ? sliceCount >> k : 0u);
        if (slice > slices) return k;
    }
    return levelCount;
}
