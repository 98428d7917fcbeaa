#include "Manual.h"

#include <cctype>

namespace zyntex {

namespace {

struct Section {
    std::string topic;
    std::size_t begin;  // offset of the "## " line
    std::size_t end;    // offset of the next one, or the end of the text
};

std::vector<Section> Sections() {
    const std::string text = kManualText;
    std::vector<Section> sections;
    std::size_t position = 0;
    bool inCode = false;
    while (position < text.size()) {
        std::size_t lineEnd = text.find('\n', position);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        const std::string line = text.substr(position, lineEnd - position);
        // A "## " inside a fenced example is no heading.
        if (line.rfind("```", 0) == 0) inCode = !inCode;
        if (!inCode && line.rfind("## ", 0) == 0) {
            if (!sections.empty()) sections.back().end = position;
            std::string topic;
            for (std::size_t i = 3; i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])); ++i)
                topic += static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
            sections.push_back({topic, position, text.size()});
        }
        position = lineEnd + 1;
    }
    return sections;
}

}  // namespace

std::vector<std::string> ManualTopics() {
    std::vector<std::string> topics;
    for (const Section& section : Sections()) topics.push_back(section.topic);
    return topics;
}

std::string ManualSection(const std::string& topic) {
    std::string wanted;
    for (char c : topic) wanted += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Section& section : Sections())
        if (section.topic == wanted) return std::string(kManualText).substr(section.begin, section.end - section.begin);
    return "";
}

}  // namespace zyntex
