#ifndef ZYNTEX_MANUAL_H
#define ZYNTEX_MANUAL_H

#include <string>
#include <vector>

namespace zyntex {

// docs/zyntex.md as built into the tool.
extern const char* const kManualText;

// The manual's topics: the first word of each second-level heading, in
// lower case ("info", "convert", "paths" ...), in the order of the page.
std::vector<std::string> ManualTopics();
// The section of a topic, heading included; empty when there is none.
std::string ManualSection(const std::string& topic);

}  // namespace zyntex

#endif
