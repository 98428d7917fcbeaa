// convert, cube and volume: pictures into textures and back.

#include <optional>

#include "Batch.h"
#include "BuildOptions.h"
#include "Commands.h"
#include "Formats.h"
#include "OutputFile.h"
#include "TextureBuilder.h"
#include "TextureFiles.h"
#include "TextureView.h"

namespace zyntex {

namespace {

// The options of convert, checked once before any file is touched.
struct ConvertOptions {
    std::optional<ZYNPixelImageFormat> format;
    bool mipmaps = false;
    std::optional<unsigned int> level;
    std::optional<int> face;
    std::optional<unsigned int> slice;
    BuildOptions build;
};

bool ParseFormatOption(const Arguments& arguments, std::optional<ZYNPixelImageFormat>& format) {
    const auto value = arguments.Value("format");
    if (!value) return true;
    ZYNPixelImageFormat parsed;
    if (!ParseFormat(*value, parsed)) {
        UsageError("--format wants L, LA, RGB, RGBA, DXT1, DXT1A, DXT3 or DXT5, not '" + *value + "'");
        return false;
    }
    format = parsed;
    return true;
}

bool ParseConvertOptions(const Arguments& arguments, ConvertOptions& options) {
    if (!ParseFormatOption(arguments, options.format)) return false;
    if (!ParseBuildOptions(arguments, options.build)) return false;
    options.mipmaps = arguments.Has("mipmaps");
    long long number = 0;
    if (const auto value = arguments.Value("level")) {
        if (!ParseInteger(*value, 0, 1 << 20, number)) {
            UsageError("--level wants a level number from 0, not '" + *value + "'");
            return false;
        }
        options.level = static_cast<unsigned int>(number);
    }
    if (const auto value = arguments.Value("slice")) {
        if (!ParseInteger(*value, 0, 1 << 30, number)) {
            UsageError("--slice wants a slice number from 0, not '" + *value + "'");
            return false;
        }
        options.slice = static_cast<unsigned int>(number);
    }
    if (const auto value = arguments.Value("face")) {
        int face = 0;
        if (!ParseFace(*value, face)) {
            UsageError("--face wants +X, -X, +Y, -Y, +Z or -Z, not '" + *value + "'");
            return false;
        }
        options.face = face;
    }
    return true;
}

bool PicksPicture(const ConvertOptions& options) { return options.level || options.face || options.slice; }

// The picture --level, --face and --slice name (level 0, +X face and first
// slice by default).
ZYNPixelImage* PickPicture(const TextureView& view, const ConvertOptions& options, std::string& error) {
    if (options.face && !IsCubeKind(view.kind)) {
        error = "--face needs a cube map, and this texture is " + std::string(KindName(view.kind));
        return nullptr;
    }
    if (options.slice && !IsVolumeKind(view.kind)) {
        error = "--slice needs a volume texture, and this texture is " + std::string(KindName(view.kind));
        return nullptr;
    }
    const TextureElement* element = nullptr;
    if (IsCubeKind(view.kind)) {
        const int face = options.face.value_or(0);
        for (const TextureElement& candidate : view.elements)
            if (candidate.face == face) element = &candidate;
        if (!element) {
            error = std::string("the cube map has no ") + FaceName(face) + " face";
            return nullptr;
        }
    } else {
        const unsigned int slice = options.slice.value_or(0);
        if (slice >= view.elements.size()) {
            error = "--slice " + std::to_string(slice) + " is past the last slice (" +
                    std::to_string(view.elements.size()) + " slices, from 0)";
            return nullptr;
        }
        element = &view.elements[slice];
    }
    const unsigned int level = options.level.value_or(0);
    if (level >= element->levels.size()) {
        error = "--level " + std::to_string(level) + " is past the last level (" +
                std::to_string(element->levels.size()) + " levels, from 0)";
        return nullptr;
    }
    return element->levels[level];
}

// Whether duplicate holds what source holds, every picture in format.
bool SameStructure(const TextureView& source, const TextureView& duplicate, ZYNPixelImageFormat format) {
    if (source.kind != duplicate.kind || source.elements.size() != duplicate.elements.size()) return false;
    for (std::size_t i = 0; i < source.elements.size(); ++i) {
        const TextureElement& a = source.elements[i];
        const TextureElement& b = duplicate.elements[i];
        if (a.face != b.face || a.levels.size() != b.levels.size()) return false;
        for (ZYNPixelImage* level : b.levels)
            if (level->GetFormat() != format) return false;
    }
    return true;
}

JobResult ConvertToPNG(const std::string& input, FileKind kind, const std::string& output,
                       const ConvertOptions& options) {
    std::string error;
    Ref<ZYNPixelImage> picture;
    if (kind == FileKind::PNG) {
        if (PicksPicture(options)) return JobResult::Failure(input + ": --level, --face and --slice need a DDS input");
        if (!LoadPNG(input, picture, error)) return JobResult::Failure(error);
    } else {
        Ref<ZYNTexturePixelImage> texture;
        if (!LoadDDS(input, texture, error)) return JobResult::Failure(error);
        if (PicksPicture(options)) {
            const TextureView view = DescribeTexture(texture.Get());
            ZYNPixelImage* chosen = PickPicture(view, options, error);
            if (!chosen) return JobResult::Failure(input + ": " + error);
            chosen->AddRef();
            picture.Reset(chosen);
        } else {
            picture.Reset(CreateSimpleTextureFromComplexOne(texture.Get()));
            if (!picture) return JobResult::Failure(input + ": the texture has no picture to flatten");
        }
    }
    if (options.format && *options.format != picture->GetFormat()) {
        Ref<ZYNPixelImage> converted;
        if (!ConvertCopy(picture.Get(), *options.format, converted, error))
            return JobResult::Failure(input + ": " + error);
        picture = std::move(converted);
    }
    if (!SavePNG(picture.Get(), output, error)) return JobResult::Failure(error);
    JobResult result;
    result.output = output + "\n";
    return result;
}

JobResult ConvertDDSToDDS(const std::string& input, const std::string& output, const ConvertOptions& options) {
    std::string error;
    Ref<ZYNTexturePixelImage> texture;
    if (!LoadDDS(input, texture, error)) return JobResult::Failure(error);
    const TextureView view = DescribeTexture(texture.Get());
    const ZYNPixelImageFormat format = options.format.value_or(view.format);

    if (options.mipmaps && !IsMipMappedKind(view.kind)) {
        // A new chain from each picture of the texture.
        BuildRequest request;
        request.shape = IsCubeKind(view.kind) ? Shape::Cube : IsVolumeKind(view.kind) ? Shape::Volume : Shape::Flat;
        request.format = format;
        request.mipmaps = true;
        request.encoding = options.build.encoding;
        request.mipmapOptions = options.build.mipmaps;
        if (request.shape == Shape::Cube && view.elements.size() != kFaceCount)
            return JobResult::Failure(input + ": the cube map lacks faces, and a DDS cube map needs all six");
        for (const TextureElement& element : view.elements) {
            if (element.levels.empty()) return JobResult::Failure(input + ": the texture has an empty picture");
            request.pictures.push_back(element.levels[0]);
            request.names.push_back(input);
        }
        Ref<ZYNTexturePixelImage> built;
        if (!BuildTexture(request, built, error)) return JobResult::Failure(input + ": " + error);
        texture = std::move(built);
    } else if (format != view.format) {
        Ref<ZYNPixelImage> copy(texture->Duplicate(format));
        if (!copy || !copy->IsAKindOf(ZYNTexturePixelImage::ClassName()))
            return JobResult::Failure(input + ": cannot convert the texture to " + FormatName(format));
        Ref<ZYNTexturePixelImage> converted(static_cast<ZYNTexturePixelImage*>(copy.Detach()));
        if (!SameStructure(view, DescribeTexture(converted.Get()), format))
            return JobResult::Failure(input + ": cannot convert every picture from " + FormatName(view.format) +
                                      " to " + FormatName(format));
        texture = std::move(converted);
    }
    if (IsCubeKind(view.kind) && view.elements.size() != kFaceCount)
        return JobResult::Failure(input + ": the cube map lacks faces, and a DDS cube map needs all six");
    if (!SaveDDS(texture.Get(), output, error)) return JobResult::Failure(error);
    JobResult result;
    result.output = output + "\n";
    return result;
}

JobResult ConvertPNGToDDS(const std::string& input, const std::string& output, const ConvertOptions& options) {
    std::string error;
    Ref<ZYNPixelImage> picture;
    if (!LoadPNG(input, picture, error)) return JobResult::Failure(error);
    BuildRequest request;
    request.pictures = {picture.Get()};
    request.names = {input};
    request.format = options.format.value_or(CarrierFormat(picture->GetFormat()));
    request.mipmaps = options.mipmaps;
    request.encoding = options.build.encoding;
    request.mipmapOptions = options.build.mipmaps;
    Ref<ZYNTexturePixelImage> texture;
    if (!BuildTexture(request, texture, error)) return JobResult::Failure(input + ": " + error);
    if (!SaveDDS(texture.Get(), output, error)) return JobResult::Failure(error);
    JobResult result;
    result.output = output + "\n";
    return result;
}

JobResult ConvertOne(const std::string& input, const std::string& output, const ConvertOptions& options) {
    const FileKind from = KindOfPath(input);
    const FileKind to = KindOfPath(output);
    if (from == FileKind::MNG) return JobResult::Failure(input + ": convert reads PNG and DDS; for MNG frames use 'zyntex frames'");
    if (from == FileKind::Unknown) return JobResult::Failure(input + ": not a PNG or DDS file (by its extension)");
    if (to == FileKind::PNG) return ConvertToPNG(input, from, output, options);
    if (PicksPicture(options)) return JobResult::Failure("--level, --face and --slice pick a picture for a PNG output");
    if (from == FileKind::DDS) return ConvertDDSToDDS(input, output, options);
    return ConvertPNGToDDS(input, output, options);
}

// Output checks shared by every command that writes one DDS file.
bool CheckDDSOutput(const Arguments& arguments, std::string& output) {
    const auto value = arguments.Value("output");
    if (!value || value->empty()) {
        UsageError("name the output with -o OUT.dds");
        return false;
    }
    if (KindOfPath(*value) != FileKind::DDS) {
        UsageError(*value + ": the output must end in .dds");
        return false;
    }
    output = *value;
    return true;
}

// cube and volume: PNG pictures in the order given, into one texture.
int AssembleFromPictures(const Arguments& arguments, Shape shape) {
    std::string output;
    if (!CheckDDSOutput(arguments, output)) return kExitUsage;
    std::optional<ZYNPixelImageFormat> format;
    if (!ParseFormatOption(arguments, format)) return kExitUsage;
    BuildOptions build;
    if (!ParseBuildOptions(arguments, build)) return kExitUsage;
    ApplyBuildOptions(build);
    const std::vector<std::string>& inputs = arguments.Positionals();
    if (shape == Shape::Cube && inputs.size() != kFaceCount)
        return UsageError("cube wants six PNG faces in the order +X -X +Y -Y +Z -Z, got " +
                          std::to_string(inputs.size()));
    if (inputs.empty()) return UsageError("volume wants at least one PNG slice");

    std::vector<Ref<ZYNPixelImage>> pictures;
    BuildRequest request;
    request.shape = shape;
    request.mipmaps = arguments.Has("mipmaps");
    request.encoding = build.encoding;
    request.mipmapOptions = build.mipmaps;
    ZYNPixelImageFormat combined = ZYNPixelImageFormat::L;
    std::string error;
    for (const std::string& input : inputs) {
        if (KindOfPath(input) != FileKind::PNG) {
            PrintError(input + ": not a PNG file (by its extension)");
            return kExitFailure;
        }
        Ref<ZYNPixelImage> picture;
        if (!LoadPNG(input, picture, error)) {
            PrintError(error);
            return kExitFailure;
        }
        combined = CombineFormats(combined, picture->GetFormat());
        request.pictures.push_back(picture.Get());
        request.names.push_back(input);
        pictures.push_back(std::move(picture));
    }
    request.format = format.value_or(combined);
    Ref<ZYNTexturePixelImage> texture;
    if (!BuildTexture(request, texture, error) || !SaveDDS(texture.Get(), output, error)) {
        PrintError(error);
        return kExitFailure;
    }
    std::printf("%s\n", output.c_str());
    return kExitSuccess;
}

}  // namespace

int RunConvert(const Arguments& arguments) {
    ConvertOptions options;
    if (!ParseConvertOptions(arguments, options)) return kExitUsage;
    ApplyBuildOptions(options.build);
    unsigned int threads = 1;
    if (!JobCount(arguments, threads)) return kExitUsage;
    const std::vector<std::string>& inputs = arguments.Positionals();
    const auto output = arguments.Value("output");
    if (inputs.empty()) return UsageError("convert: name an input file");
    if (!output || output->empty()) return UsageError("convert: name the output with -o");

    std::vector<std::string> outputs;
    if (inputs.size() == 1 && !IsDirectory(*output)) {
        if (arguments.Has("to")) return UsageError("--to is for several inputs; the output's extension says the kind");
        outputs.push_back(*output);
    } else {
        // Several inputs (or a folder as output): one file each in the folder.
        std::optional<std::string> to = arguments.Value("to");
        if (to && *to != "dds" && *to != "png") return UsageError("--to wants dds or png, not '" + *to + "'");
        std::string error;
        if (!MakeDirectories(*output, error)) {
            PrintError(error);
            return kExitFailure;
        }
        for (const std::string& input : inputs) {
            const std::string extension = to ? *to : KindOfPath(input) == FileKind::DDS ? "png" : "dds";
            outputs.push_back(JoinPath(*output, FileStem(input) + "." + extension));
        }
    }
    for (const std::string& path : outputs) {
        const FileKind to = KindOfPath(path);
        if (to != FileKind::DDS && to != FileKind::PNG)
            return UsageError(path + ": the output must end in .dds or .png");
        if (to == FileKind::PNG && options.format && !IsPNGFormat(*options.format))
            return UsageError(std::string("a PNG file holds L, LA, RGB or RGBA pixels, not ") +
                              FormatName(*options.format));
        if (to == FileKind::PNG && options.mipmaps) return UsageError("--mipmaps needs a DDS output");
    }
    for (std::size_t i = 0; i < outputs.size(); ++i)
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (outputs[i] == outputs[j])
                return UsageError(inputs[i] + " and " + inputs[j] + " would both be written to " + outputs[i]);

    const int failures = RunBatch("convert", inputs.size(), threads, [&](std::size_t index) {
        return ConvertOne(inputs[index], outputs[index], options);
    });
    return failures ? kExitFailure : kExitSuccess;
}

int RunCube(const Arguments& arguments) { return AssembleFromPictures(arguments, Shape::Cube); }

int RunVolume(const Arguments& arguments) { return AssembleFromPictures(arguments, Shape::Volume); }

}  // namespace zyntex
