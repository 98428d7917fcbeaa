// Paths with the right extension that name something other than a regular
// file: a directory, an endless device. Every entry point must give null at
// once, without hanging on a read that never ends.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "HostileInput.h"
#include "MNGTestData.h"
#include "ZYNVisTextureObjects.h"

namespace {

// Removes what it names when the test ends.
class ScratchEntry {
public:
    explicit ScratchEntry(std::string path) : m_path(std::move(path)) {}
    ~ScratchEntry() {
        if (rmdir(m_path.c_str()) != 0) std::remove(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

void ExpectNothingLoads(const std::string& base) {
    hostile::Stopwatch watch;
    const ZYNUnicodeString dds((base + ".dds").c_str());
    const ZYNUnicodeString mng((base + ".mng").c_str());
    EXPECT_EQ(CreateTextureFromDDSFile(dds, 0), nullptr);
    EXPECT_EQ(CreateAnimationFromMNGFile(mng), nullptr);
    EXPECT_EQ(CreateAnimatedTextureFromMNGFile(mng), nullptr);
    EXPECT_LT(watch.Seconds(), hostile::kSecondsPerLoadLimit);
}

TEST(PathHostile, DirectoryWithTheExtensionGivesNull) {
    const std::string base = mngtest::ScratchPath("directory");
    ScratchEntry dds(base + ".dds");
    ScratchEntry mng(base + ".mng");
    ASSERT_EQ(mkdir(dds.Path().c_str(), 0755), 0);
    ASSERT_EQ(mkdir(mng.Path().c_str(), 0755), 0);
    ExpectNothingLoads(base);
}

TEST(PathHostile, EndlessDeviceWithTheExtensionGivesNull) {
    const std::string base = mngtest::ScratchPath("endless");
    ScratchEntry dds(base + ".dds");
    ScratchEntry mng(base + ".mng");
    ASSERT_EQ(symlink("/dev/zero", dds.Path().c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", mng.Path().c_str()), 0);
    ExpectNothingLoads(base);
}

}  // namespace
