#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "ZYNPixelImage.h"
#include "ZYNPixelMemory.h"

namespace {

constexpr std::size_t kMiB = std::size_t(1) << 20;

// Whether the page holding address is mapped, and whether it is resident.
struct PageState {
    bool mapped;
    bool resident;
};

PageState StateOf(const void* address) {
    const long page = ::sysconf(_SC_PAGESIZE);
    void* start = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~std::uintptr_t(page - 1));
    unsigned char vector = 0;
    if (::mincore(start, static_cast<std::size_t>(page), &vector) != 0) return {errno != ENOMEM, false};
    return {true, (vector & 1) != 0};
}

TEST(PixelBlock, CarvesZeroedAlignedBuffersOneAfterTheOther) {
    std::vector<unsigned char*> buffers;
    {
        ZYNPixelBlockScope scope(8 * kMiB);
        ASSERT_NE(scope.GetBlock(), nullptr);
        const std::size_t sizes[] = {4 * kMiB, 1 * kMiB, 3, 64 * 1024, 1};
        for (std::size_t size : sizes) {
            unsigned char* pixels = ZYNAllocateZeroedPixels(size);
            ASSERT_NE(pixels, nullptr);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels) % 64, 0u);
            for (std::size_t i = 0; i < size; i += 4093) EXPECT_EQ(pixels[i], 0) << "byte " << i << " of " << size;
            EXPECT_EQ(pixels[size - 1], 0);
            if (!buffers.empty()) {
                EXPECT_GT(pixels, buffers.back()) << "carved after the previous buffer";
                EXPECT_LT(pixels, buffers.front() + 16 * kMiB) << "from the same block";
            }
            std::memset(pixels, 0xA5, size);
            buffers.push_back(pixels);
        }
    }
    // Released in an order other than the carving's, each one intact until then.
    for (std::size_t i : {2u, 0u, 4u, 1u, 3u}) {
        EXPECT_EQ(buffers[i][0], 0xA5);
        ZYNFreePixels(buffers[i]);
    }
    EXPECT_FALSE(StateOf(buffers[0]).mapped) << "the block goes with its last buffer";
}

// A kept buffer keeps the block mapped, but a released one gives its pages
// back at once.
TEST(PixelBlock, ReleasedBufferReturnsItsPagesWhileOthersLive) {
    unsigned char* large = nullptr;
    unsigned char* kept = nullptr;
    {
        ZYNPixelBlockScope scope(8 * kMiB);
        ASSERT_NE(scope.GetBlock(), nullptr);
        large = ZYNAllocatePixels(4 * kMiB);
        kept = ZYNAllocatePixels(256 * 1024);
        ASSERT_NE(large, nullptr);
        ASSERT_NE(kept, nullptr);
        std::memset(large, 1, 4 * kMiB);
        std::memset(kept, 2, 256 * 1024);
    }
    unsigned char* middle = large + 2 * kMiB;
    EXPECT_TRUE(StateOf(middle).resident);
    ZYNFreePixels(large);
    EXPECT_TRUE(StateOf(middle).mapped);
    EXPECT_FALSE(StateOf(middle).resident) << "the released buffer's pages are given back";
    EXPECT_EQ(kept[256 * 1024 - 1], 2);
    ZYNFreePixels(kept);
    EXPECT_FALSE(StateOf(kept).mapped);
}

// Outside a block, or when the block is too small to be worth it or full,
// the buffers come from the C heap, and free() still releases them.
TEST(PixelBlock, FallsBackToTheHeap) {
    {
        ZYNPixelBlockScope small(64 * 1024);
        EXPECT_EQ(small.GetBlock(), nullptr);
        unsigned char* pixels = ZYNAllocatePixels(1000);
        ASSERT_NE(pixels, nullptr);
        std::free(pixels);
    }
    unsigned char* carved = nullptr;
    unsigned char* overflow = nullptr;
    {
        ZYNPixelBlockScope scope(2 * kMiB);
        ASSERT_NE(scope.GetBlock(), nullptr);
        carved = ZYNAllocatePixels(2 * kMiB);
        overflow = ZYNAllocatePixels(20 * kMiB);  // past what the block maps
        ASSERT_NE(carved, nullptr);
        ASSERT_NE(overflow, nullptr);
        EXPECT_TRUE(overflow < carved || overflow >= carved + 16 * kMiB) << "not from the block";
        std::memset(overflow, 3, 20 * kMiB);
        EXPECT_EQ(ZYNAllocatePixels(0), nullptr);
        EXPECT_EQ(ZYNAllocatePixels(ZYNMaxImageBytes + 1), nullptr);
    }
    ZYNFreePixels(overflow);
    ZYNFreePixels(carved);
    unsigned char* after = ZYNAllocatePixels(4096);
    ASSERT_NE(after, nullptr);
    std::free(after);
}

// An inner scope carves until it closes; then the outer one carves again.
TEST(PixelBlock, ScopesNest) {
    unsigned char *outerFirst, *inner, *outerSecond;
    {
        ZYNPixelBlockScope outer(4 * kMiB);
        outerFirst = ZYNAllocatePixels(1024);
        {
            ZYNPixelBlockScope nested(4 * kMiB);
            ASSERT_NE(nested.GetBlock(), nullptr);
            inner = ZYNAllocatePixels(1024);
        }
        outerSecond = ZYNAllocatePixels(1024);
    }
    ASSERT_TRUE(outerFirst && inner && outerSecond);
    EXPECT_EQ(outerSecond, outerFirst + 1024 + 64) << "the outer block continues where it stopped";
    for (unsigned char* pixels : {inner, outerSecond, outerFirst}) ZYNFreePixels(pixels);
}

// Images hold carved buffers like any other: released on other threads, in
// any order, by the image's own release.
TEST(PixelBlock, ImagesOverCarvedBuffersReleaseOnAnyThread) {
    std::vector<ZYNPixelImage*> images;
    {
        ZYNPixelBlockScope scope(16 * kMiB);
        for (int i = 0; i < 8; ++i) {
            const int side = 512 >> (i % 4);
            unsigned char* pixels = ZYNAllocatePixels(static_cast<std::size_t>(side) * side * 4);
            ASSERT_NE(pixels, nullptr);
            std::memset(pixels, i, static_cast<std::size_t>(side) * side * 4);
            images.push_back(new ZYNPixelImage(side, side, ZYNPixelImageFormat::RGBA, pixels,
                                               ZYNDeallocatePixels::TakeOver));
        }
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < images.size(); ++i)
        threads.emplace_back([image = images[i], i] {
            const unsigned char* pixels = image->GetPixelsToRead();
            EXPECT_EQ(pixels[0], static_cast<unsigned char>(i));
            image->Release();
        });
    for (std::thread& thread : threads) thread.join();
}

}  // namespace
