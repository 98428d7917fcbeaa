// Files the writer saves, read by other programs' DDS readers. A peer that
// is not installed skips its test with the reason printed.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "PeerTools.h"
#include "WriterTestSupport.h"

using namespace writertest;
using peertest::FindProgram;
using peertest::Quoted;
using peertest::RunPeer;

namespace {

using F = ZYNPixelImageFormat;

struct PeerCase {
    const char* name;
    TexturePlan plan;
};

// Every class a file of more than one surface holds, compressed and not.
const PeerCase kMultiSurfaceCases[] = {
    {"cube_rgb", {Kind::CubeMap, F::RGB, 8, 8, 0, 0}},
    {"cube_dxt1", {Kind::CubeMap, F::DXT1, 8, 8, 0, 0}},
    {"cube_mip_rgba", {Kind::CubeMapMipMapped, F::RGBA, 8, 8, 4, 0}},
    {"volume_rgba", {Kind::Volume, F::RGBA, 8, 8, 0, 4}},
    {"volume_l", {Kind::Volume, F::L, 4, 4, 0, 3}},
    {"volume_mip_rgb", {Kind::VolumeMipMapped, F::RGB, 8, 8, 3, 4}},
};

std::string SaveScratch(const PeerCase& c) {
    Ref<ZYNTexturePixelImage> texture = MakeTexture(c.plan);
    const std::string path = ddstest::ScratchPath(std::string("peer_") + c.name + ".dds");
    return texture && SaveTextureIntoDDSFile(path.c_str(), texture.get()) == S_OK ? path : "";
}

}  // namespace

TEST(DDSPeers, OpenImageIOReadsCubeMapsAndVolumes) {
    const std::string iinfo = FindProgram("iinfo");
    if (iinfo.empty()) GTEST_SKIP() << "OpenImageIO's iinfo is not installed (apt-get install openimageio-tools)";
    for (const PeerCase& c : kMultiSurfaceCases) {
        const std::string path = SaveScratch(c);
        ASSERT_FALSE(path.empty()) << c.name;
        const peertest::PeerOutcome outcome = RunPeer(iinfo, "-v " + Quoted(path));
        EXPECT_EQ(outcome.status, 0) << c.name << ": " << outcome.output;
        const bool cube = c.plan.kind == Kind::CubeMap || c.plan.kind == Kind::CubeMapMipMapped;
        EXPECT_NE(outcome.output.find(cube ? "CubeFace Environment" : "Volume Texture"), std::string::npos)
            << c.name << ": " << outcome.output;
        std::remove(path.c_str());
    }
}
