#pragma once
// The paper resource set, generated: for each paper a texture ("assets/papers/<name>.paper.png",
// opaque RGBA near white) and its two grains ("assets/grains/<name>.grain.png" and
// "<name>.grey.png", grey), all seamless tiles; and the paper pattern tiles
// ("images/<name>.png", opaque black marks on transparent), which the engine wrapper draws
// over white at the pattern opacity and tiles into layer 0. Deterministic.

#include <filesystem>
#include <string>
#include <vector>

#include "tools/brushes/brush_resources.h"

namespace paperres {

using brushres::GeneratedFile;

// The papers and the pattern tiles, by name.
const std::vector<std::string>& paperNames();
const std::vector<std::string>& patternNames();

std::vector<GeneratedFile> generateAll();
bool writeAll(const std::filesystem::path& root, std::string* error);

}  // namespace paperres
