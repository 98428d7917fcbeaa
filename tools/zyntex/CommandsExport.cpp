// extract, frames and preview: textures and animations out as pictures.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "Batch.h"
#include "Commands.h"
#include "Formats.h"
#include "Json.h"
#include "OutputFile.h"
#include "TextureFiles.h"
#include "TextureView.h"

namespace zyntex {

namespace {

// Files one job has written; removed again when the job fails part-way, so
// that a failed run leaves nothing behind.
class WrittenFiles {
public:
    ~WrittenFiles() {
        if (!m_kept)
            for (const std::string& path : m_paths) unlink(path.c_str());
    }
    void Add(const std::string& path) { m_paths.push_back(path); }
    std::string Keep() {
        m_kept = true;
        std::string listing;
        for (const std::string& path : m_paths) listing += path + "\n";
        return listing;
    }

private:
    std::vector<std::string> m_paths;
    bool m_kept = false;
};

std::string Numbered(const char* pattern, unsigned int number) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, number);
    return text;
}

bool PrepareFolder(const Arguments& arguments, std::string& folder) {
    const auto value = arguments.Value("output");
    if (!value || value->empty()) {
        UsageError("name the output folder with -o DIR");
        return false;
    }
    std::string error;
    if (!MakeDirectories(*value, error)) {
        PrintError(error);
        return false;
    }
    folder = *value;
    return true;
}

JobResult ExtractOne(const std::string& input, const std::string& folder) {
    if (KindOfPath(input) != FileKind::DDS) return JobResult::Failure(input + ": extract reads DDS files");
    std::string error;
    Ref<ZYNTexturePixelImage> texture;
    if (!LoadDDS(input, texture, error)) return JobResult::Failure(error);
    const TextureView view = DescribeTexture(texture.Get());
    const std::string stem = FileStem(input);
    WrittenFiles written;
    for (const TextureElement& element : view.elements) {
        std::string name = stem;
        if (element.face >= 0) name += std::string("_") + FaceFileTag(element.face);
        if (element.slice >= 0) name += Numbered("_slice%03u", static_cast<unsigned int>(element.slice));
        for (std::size_t level = 0; level < element.levels.size(); ++level) {
            const std::string path =
                JoinPath(folder, name + Numbered("_level%02u", static_cast<unsigned int>(level)) + ".png");
            if (!SavePNG(element.levels[level], path, error)) return JobResult::Failure(error);
            written.Add(path);
        }
    }
    JobResult result;
    result.output = written.Keep();
    return result;
}

JobResult FramesOne(const std::string& input, const std::string& folder) {
    if (KindOfPath(input) != FileKind::MNG) return JobResult::Failure(input + ": frames reads MNG files");
    std::string error;
    Ref<ZYNVizPixelImageAnimation> animation;
    if (!LoadMNG(input, animation, error)) return JobResult::Failure(error);
    const std::string stem = FileStem(input);
    WrittenFiles written;
    JsonWriter json;
    int width = 0, height = 0;
    animation->GetSize(width, height);
    float frameDelay = 0, termDelay = 0;
    unsigned int iterationMax = 0;
    animation->GetFrameDelay(frameDelay);
    animation->GetTermDelay(termDelay);
    animation->GetIterationMax(iterationMax);
    const unsigned int count = animation->GetFramesCount();
    json.BeginObject();
    json.Key("source").String(input);
    json.Key("width").Number(static_cast<long long>(width));
    json.Key("height").Number(static_cast<long long>(height));
    json.Key("frame_count").Number(static_cast<long long>(count));
    json.Key("frame_delay_ms").Number(frameDelay);
    json.Key("term_delay_ms").Number(termDelay);
    json.Key("iteration_max").Number(static_cast<long long>(iterationMax));
    json.Key("frames").BeginArray();
    for (unsigned int i = 1; i <= count; ++i) {
        const std::string name = stem + Numbered("_frame%04u", i) + ".png";
        const std::string path = JoinPath(folder, name);
        if (!SavePNG(animation->GetFrame(i), path, error)) return JobResult::Failure(error);
        written.Add(path);
        json.String(name);
    }
    json.EndArray().EndObject();
    const std::string timing = JoinPath(folder, stem + "_timing.json");
    if (!WriteTextFile(timing, json.Text() + "\n", error)) return JobResult::Failure(error);
    written.Add(timing);
    JobResult result;
    result.output = written.Keep();
    return result;
}

// One picture placed on the preview, top-left corner at (column, row).
struct Placement {
    ZYNPixelImage* picture;
    int column;
    int row;
};

bool Compose(const std::vector<Placement>& placements, long long width, long long height, Ref<ZYNPixelImage>& canvas,
             std::string& error) {
    ZYNPixelImageFormat format = ZYNPixelImageFormat::L;
    for (const Placement& placement : placements) format = CombineFormats(format, placement.picture->GetFormat());
    if (width < 1 || height < 1 || width > INT_MAX || height > INT_MAX ||
        ZYNPixelImage::ComputePixelBufferSize(static_cast<int>(width), static_cast<int>(height), format) == 0) {
        error = "the preview would be " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels, too large for one picture";
        return false;
    }
    canvas.Reset(new ZYNPixelImage(static_cast<int>(width), static_cast<int>(height), format));
    if (!canvas || !canvas->GetPixelsToRead()) {
        error = "out of memory for the preview";
        return false;
    }
    for (const Placement& placement : placements) {
        ZYNPixelImage* picture = placement.picture;
        Ref<ZYNPixelImage> decoded;
        if (!IsPNGFormat(picture->GetFormat())) {
            if (!ConvertCopy(picture, CarrierFormat(picture->GetFormat()), decoded, error)) return false;
            picture = decoded.Get();
        }
        if (canvas->InsertPixelImage(placement.column, placement.row, picture, 0) != 0) {
            error = "cannot place a picture on the preview";
            return false;
        }
    }
    return true;
}

// Pictures of one size in a near-square grid, row by row.
bool ComposeGrid(const std::vector<ZYNPixelImage*>& pictures, Ref<ZYNPixelImage>& canvas, std::string& error) {
    if (pictures.empty()) {
        error = "nothing to show";
        return false;
    }
    int width = 0, height = 0;
    pictures[0]->GetSize(width, height);
    const long long count = static_cast<long long>(pictures.size());
    const long long columns = static_cast<long long>(std::ceil(std::sqrt(static_cast<double>(count))));
    const long long rows = (count + columns - 1) / columns;
    std::vector<Placement> placements;
    for (long long i = 0; i < count; ++i) {
        const long long column = (i % columns) * width;
        const long long row = (i / columns) * height;
        if (column > INT_MAX || row > INT_MAX) {
            error = "the preview would be too large for one picture";
            return false;
        }
        placements.push_back({pictures[static_cast<std::size_t>(i)], static_cast<int>(column), static_cast<int>(row)});
    }
    return Compose(placements, columns * width, rows * height, canvas, error);
}

bool PreviewTexture(const TextureView& view, Ref<ZYNPixelImage>& canvas, std::string& error) {
    if (view.elements.empty()) {
        error = "the texture holds no picture";
        return false;
    }
    if (IsCubeKind(view.kind)) {
        // The unfolded cross: +Y above +Z; -X, +Z, +X, -Z across; -Y below.
        static const int kCell[kFaceCount][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
        const long long size = view.width;
        std::vector<Placement> placements;
        for (const TextureElement& element : view.elements) {
            if (element.levels.empty() || element.face < 0 || element.face >= kFaceCount) continue;
            placements.push_back({element.levels[0], static_cast<int>(kCell[element.face][0] * size),
                                  static_cast<int>(kCell[element.face][1] * view.height)});
        }
        if (size > INT_MAX / 4 || view.height > INT_MAX / 3) {
            error = "the preview would be too large for one picture";
            return false;
        }
        return Compose(placements, 4 * size, 3LL * view.height, canvas, error);
    }
    if (IsVolumeKind(view.kind)) {
        std::vector<ZYNPixelImage*> slices;
        for (const TextureElement& element : view.elements)
            if (!element.levels.empty()) slices.push_back(element.levels[0]);
        return ComposeGrid(slices, canvas, error);
    }
    // A mip chain side by side, level 0 first, tops aligned.
    std::vector<Placement> placements;
    long long column = 0;
    int height = 0;
    for (ZYNPixelImage* level : view.elements[0].levels) {
        int w = 0, h = 0;
        level->GetSize(w, h);
        if (column > INT_MAX) break;
        placements.push_back({level, static_cast<int>(column), 0});
        column += w;
        height = std::max(height, h);
    }
    return Compose(placements, column, height, canvas, error);
}

JobResult PreviewOne(const std::string& input, const std::string& output) {
    std::string error;
    Ref<ZYNPixelImage> canvas;
    switch (KindOfPath(input)) {
        case FileKind::PNG: {
            if (!LoadPNG(input, canvas, error)) return JobResult::Failure(error);
            break;
        }
        case FileKind::DDS: {
            Ref<ZYNTexturePixelImage> texture;
            if (!LoadDDS(input, texture, error)) return JobResult::Failure(error);
            if (!PreviewTexture(DescribeTexture(texture.Get()), canvas, error))
                return JobResult::Failure(input + ": " + error);
            break;
        }
        case FileKind::MNG: {
            Ref<ZYNVizPixelImageAnimation> animation;
            if (!LoadMNG(input, animation, error)) return JobResult::Failure(error);
            std::vector<ZYNPixelImage*> frames;
            for (unsigned int i = 1; i <= animation->GetFramesCount(); ++i)
                if (ZYNPixelImage* frame = animation->GetFrame(i)) frames.push_back(frame);
            if (frames.empty()) return JobResult::Failure(input + ": the animation holds no frame");
            if (!ComposeGrid(frames, canvas, error)) return JobResult::Failure(input + ": " + error);
            break;
        }
        case FileKind::Unknown:
            return JobResult::Failure(input + ": not a DDS, MNG or PNG file (by its extension)");
    }
    if (!SavePNG(canvas.Get(), output, error)) return JobResult::Failure(error);
    JobResult result;
    result.output = output + "\n";
    return result;
}

int RunIntoFolder(const char* label, const Arguments& arguments,
                  JobResult (*job)(const std::string&, const std::string&)) {
    const std::vector<std::string>& inputs = arguments.Positionals();
    if (inputs.empty()) return UsageError(std::string(label) + ": name an input file");
    unsigned int threads = 1;
    if (!JobCount(arguments, threads)) return kExitUsage;
    std::string folder;
    if (!PrepareFolder(arguments, folder)) return kExitFailure;
    const int failures = RunBatch(label, inputs.size(), threads,
                                  [&](std::size_t index) { return job(inputs[index], folder); });
    return failures ? kExitFailure : kExitSuccess;
}

}  // namespace

int RunExtract(const Arguments& arguments) { return RunIntoFolder("extract", arguments, ExtractOne); }

int RunFrames(const Arguments& arguments) { return RunIntoFolder("frames", arguments, FramesOne); }

int RunPreview(const Arguments& arguments) {
    const std::vector<std::string>& inputs = arguments.Positionals();
    const auto output = arguments.Value("output");
    if (inputs.empty()) return UsageError("preview: name an input file");
    if (!output || output->empty()) return UsageError("preview: name the output with -o OUT.png");
    unsigned int threads = 1;
    if (!JobCount(arguments, threads)) return kExitUsage;
    std::vector<std::string> outputs;
    if (inputs.size() == 1 && !IsDirectory(*output)) {
        if (KindOfPath(*output) != FileKind::PNG) return UsageError(*output + ": the preview is a PNG; end it in .png");
        outputs.push_back(*output);
    } else {
        std::string error;
        if (!MakeDirectories(*output, error)) {
            PrintError(error);
            return kExitFailure;
        }
        for (const std::string& input : inputs) outputs.push_back(JoinPath(*output, FileStem(input) + "_preview.png"));
    }
    const int failures = RunBatch("preview", inputs.size(), threads,
                                  [&](std::size_t index) { return PreviewOne(inputs[index], outputs[index]); });
    return failures ? kExitFailure : kExitSuccess;
}

}  // namespace zyntex
