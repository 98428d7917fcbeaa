#ifndef ZYN_VIZ_ANIMATED_TEXTURE_H
#define ZYN_VIZ_ANIMATED_TEXTURE_H

#include "ZYNListPtrZYNPixelImage.h"
#include "ZYNTexturePixelImage.h"
#include "ZYNVizExport.h"

// A texture that plays a sequence of texture frames. The frames hold the
// pixels; the texture itself has the frames' size and format but no pixels.
class ZYN_VIZ_API ZYNVizAnimatedTexture : public ZYNTexturePixelImage {
public:
    ZYNVizAnimatedTexture(int width, int height, ZYNPixelImageFormat format);

    ZYNMetaClass* GetMetaObject() const override;
    const char* IsA() const override;
    int IsAKindOf(const char* name) const override;

    // Takes over the caller's reference; null is ignored.
    void AddFrame(ZYNTexturePixelImage* frame);
    // Milliseconds.
    void SetFrameDelay(float delay);
    void SetTermDelay(float delay);
    void SetIterationMax(unsigned int count);

    unsigned int GetFramesCount() const;
    // Position from 1; borrowed; null outside 1 to the count.
    ZYNTexturePixelImage* GetFrame(unsigned int position);
    const ZYNTexturePixelImage* GetFrame(unsigned int position) const;
    void GetFrameDelay(float& delay);
    void GetTermDelay(float& delay);
    void GetIterationMax(unsigned int& count);

    static ZYNMetaClass* MetaObject();
    static const char* ClassName();
    static const ZYNGUID& ClassId();
    static ZYNBaseUnknown* CreateItself();

protected:
    ~ZYNVizAnimatedTexture() override;

private:
    ZYNVizAnimatedTexture(const ZYNVizAnimatedTexture&);
    ZYNVizAnimatedTexture& operator=(const ZYNVizAnimatedTexture&);

    ZYNListPtrZYNPixelImage m_frames;
    float m_frameDelay;
    float m_termDelay;
    unsigned int m_iterationMax;

    static std::atomic<ZYNMetaClass*> meta_object;
};

#endif
