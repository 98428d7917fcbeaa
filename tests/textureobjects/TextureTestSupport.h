#ifndef TEXTURE_TEST_SUPPORT_H
#define TEXTURE_TEST_SUPPORT_H

#include <cstring>
#include <utility>
#include <vector>

#include "ZYNVizCubicEnvMapWithMipMap.h"
#include "ZYNVizFaceWithMipMap.h"
#include "ZYNVizMipMapPixelImage.h"
#include "ZYNVizSliceWithMipMap.h"
#include "ZYNVizTextureWithMipMap.h"
#include "ZYNVizVolumeTextureWithMipMap.h"

// The component's reference count, read without changing it.
inline unsigned long RefCount(ZYNBaseUnknown* object) {
    object->AddRef();
    return object->Release();
}

// Gives up the creator's reference at the end of a test scope.
template <class T>
class Held {
public:
    explicit Held(T* object = nullptr) : m_object(object) {}
    ~Held() {
        if (m_object) m_object->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    Held(Held&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    T* get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    void reset(T* object = nullptr) {
        if (m_object) m_object->Release();
        m_object = object;
    }

private:
    T* m_object;
};

// Fills an image's pixel bytes with a pattern that depends on seed, so that
// children can be told apart after copies and round trips.
inline void FillPattern(ZYNPixelImage* image, unsigned seed) {
    unsigned char* pixels = image->GetPixelsToModify();
    const std::size_t size = image->GetPixelBufferSize();
    for (std::size_t i = 0; i < size; ++i) pixels[i] = static_cast<unsigned char>(seed * 31u + i * 7u + 1u);
}

inline std::vector<unsigned char> PixelBytes(const ZYNPixelImage* image) {
    const unsigned char* pixels = image->GetPixelsToRead();
    if (pixels == nullptr) return {};
    return std::vector<unsigned char>(pixels, pixels + image->GetPixelBufferSize());
}

inline ZYNVizMipMapPixelImage* NewLevel(int width, int height, ZYNPixelImageFormat format, unsigned seed = 0) {
    auto* level = new ZYNVizMipMapPixelImage(width, height, format);
    FillPattern(level, seed);
    return level;
}

// Adds a full chain (width x height down to 1 x 1, or `levels` levels) to
// any mip-map holder, releasing the creator's references at once.
template <class Holder>
void FillChain(Holder* holder, int width, int height, ZYNPixelImageFormat format, unsigned levels,
               unsigned seed = 0) {
    for (unsigned k = 0; k < levels; ++k) {
        ZYNVizMipMapPixelImage* level = NewLevel(width, height, format, seed + k);
        holder->AddMipMap(level);
        level->Release();
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
}

#endif
