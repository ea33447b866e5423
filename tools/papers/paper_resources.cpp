#include "tools/papers/paper_resources.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>

namespace paperres {
namespace {

// A hash of lattice coordinates to [0, 1): the same on every machine.
double lattice(int x, int y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return double(h & 0xffffff) / double(0x1000000);
}

// Value noise with a lattice of `cells` per side, wrapping at the tile's edges (seamless).
double noise(double u, double v, int cells, uint32_t seed) {
    const double x = u * cells, y = v * cells;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int i, int j) { return lattice(((i % cells) + cells) % cells, ((j % cells) + cells) % cells, seed); };
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double sx = smooth(fx), sy = smooth(fy);
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Octaves of noise, 0 to 1.
double fractal(double u, double v, int cells, int octaves, uint32_t seed) {
    double sum = 0, weight = 0, amplitude = 1;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * noise(u, v, cells << o, seed + uint32_t(o));
        weight += amplitude;
        amplitude *= 0.5;
    }
    return sum / weight;
}

struct Paper {
    std::string name;
    int cells;      // coarseness of the grain
    int octaves;
    uint32_t seed;
    double depth;   // how far the texture darkens from white, 0 to 1
};

const std::vector<Paper>& papers() {
    static const std::vector<Paper> list = {
        {"Plain", 4, 3, 11, 0.04},
        {"smallgrain", 16, 3, 23, 0.08},
        {"roughgrain", 6, 5, 37, 0.12},
    };
    return list;
}

constexpr int kPaperSize = 256;

std::vector<uint8_t> greyTile(const Paper& p, double contrast) {
    std::vector<uint8_t> out(size_t(kPaperSize) * kPaperSize);
    for (int y = 0; y < kPaperSize; ++y)
        for (int x = 0; x < kPaperSize; ++x) {
            const double g = fractal((x + 0.5) / kPaperSize, (y + 0.5) / kPaperSize, p.cells, p.octaves, p.seed);
            const double v = std::clamp(0.5 + (g - 0.5) * contrast, 0.0, 1.0);
            out[size_t(y) * kPaperSize + x] = uint8_t(std::lround(v * 255));
        }
    return out;
}

std::vector<uint8_t> paperTexture(const Paper& p) {
    std::vector<uint8_t> out(size_t(kPaperSize) * kPaperSize * 4);
    for (int y = 0; y < kPaperSize; ++y)
        for (int x = 0; x < kPaperSize; ++x) {
            const double g = fractal((x + 0.5) / kPaperSize, (y + 0.5) / kPaperSize, p.cells, p.octaves, p.seed);
            const uint8_t v = uint8_t(std::lround(255 * (1 - p.depth * (1 - g))));
            uint8_t* px = &out[(size_t(y) * kPaperSize + x) * 4];
            px[0] = px[1] = px[2] = v;
            px[3] = 255;
        }
    return out;
}

// A pattern tile: black where the mark function says so, transparent elsewhere.
std::vector<uint8_t> patternTile(int width, int height, const std::function<bool(int, int)>& mark) {
    std::vector<uint8_t> out(size_t(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (mark(x, y)) out[(size_t(y) * width + x) * 4 + 3] = 255;
    return out;
}

struct Pattern {
    std::string name;
    int size;  // width (and height unless given) in pixels
    std::function<bool(int, int)> mark;
    int height = 0;
};

// Tumbling blocks: cubes drawn in two-to-one lines, repeating every 32 x 48 pixels (the lattice
// steps (32, 0) and (16, 24)).
bool cubeMark(int x, int y) {
    struct Segment {
        double x0, y0, x1, y1;
    };
    // One cube with its top corner at (16, 0).
    static const Segment cube[] = {
        {0, 8, 16, 0}, {16, 0, 32, 8}, {0, 8, 16, 16}, {16, 16, 32, 8}, {0, 8, 0, 24}, {16, 16, 16, 32}, {32, 8, 32, 24},
        {0, 24, 16, 32}, {16, 32, 32, 24},
    };
    const double px = x + 0.5, py = y + 0.5;
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j) {
            const double ox = 32.0 * i + 16.0 * j, oy = 24.0 * j;
            for (const Segment& s : cube) {
                const double ax = s.x0 + ox, ay = s.y0 + oy, bx = s.x1 + ox, by = s.y1 + oy;
                const double dx = bx - ax, dy = by - ay;
                const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                const double ex = ax + t * dx - px, ey = ay + t * dy - py;
                if (ex * ex + ey * ey <= 0.5) return true;
            }
        }
    return false;
}

const std::vector<Pattern>& patterns() {
    static const std::vector<Pattern> list = {
        // A 3 x 3 dot in the middle of every 32-pixel cell.
        {"paperPatternDots", 32, [](int x, int y) { return x >= 15 && x <= 17 && y >= 15 && y <= 17; }},
        // Ruled lines: the bottom row of every 32-pixel band.
        {"paperPatternLines", 32, [](int, int y) { return y == 31; }},
        // Squared paper: the bottom row and the left column of every cell.
        {"paperPatternSquares", 32, [](int x, int y) { return x == 0 || y == 31; }},
        // The layers panel's papers, by the names the paper chooser passes to the wrapper.
        {"Dots 2", 20, [](int x, int y) { return x >= 9 && x <= 10 && y >= 9 && y <= 10; }},
        {"Line.paper", 32, [](int, int y) { return y == 31; }},
        {"Line2.paper", 18, [](int, int y) { return y == 17; }},
        {"Square.paper", 32, [](int x, int y) { return x == 0 || y == 31; }},
        {"Square2.paper", 16, [](int x, int y) { return x == 0 || y == 15; }},
        {"Oblique_til", 16, [](int x, int y) { return (x + y) % 16 == 15; }},
        {"Cube_til", 32, cubeMark, 48},
    };
    return list;
}

// A thumbnail of a pattern for the paper chooser: the pattern in grey over white, opaque, size
// points at the scale, a tile pixel half a point (so that a few repeats show).
std::vector<uint8_t> patternThumbnail(const Pattern& p, int size, int scale) {
    const int n = size * scale;
    std::vector<uint8_t> out(size_t(n) * n * 4, 255);
    const int h = p.height ? p.height : p.size;
    // An output pixel covers the tile pixels [2x / scale, 2(x + 1) / scale): marked when any is.
    auto covered = [&](int x, int y) {
        for (int ty = y * 2 / scale; ty < std::max(y * 2 / scale + 1, (y + 1) * 2 / scale); ++ty)
            for (int tx = x * 2 / scale; tx < std::max(x * 2 / scale + 1, (x + 1) * 2 / scale); ++tx)
                if (p.mark(tx % p.size, ty % h)) return true;
        return false;
    };
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (covered(x, y)) {
                uint8_t* px = &out[(size_t(y) * n + x) * 4];
                px[0] = px[1] = px[2] = 96;
            }
    return out;
}

// The thumbnails' names, beside their patterns.
const std::vector<std::pair<std::string, std::string>>& patternThumbnails() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"Dots 2", "Asset Dots"},          {"Line.paper", "Asset Lines"},        {"Line2.paper", "Asset lines 2"},
        {"Square.paper", "Asset Squares"}, {"Square2.paper", "Asset Squares 2"}, {"Oblique_til", "Asset Obliques"},
        {"Cube_til", "Asset Cubes"},
    };
    return list;
}

}  // namespace

const std::vector<std::string>& paperNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Paper& p : papers()) n.push_back(p.name);
        return n;
    }();
    return names;
}

const std::vector<std::string>& patternNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Pattern& p : patterns()) n.push_back(p.name);
        return n;
    }();
    return names;
}

std::vector<GeneratedFile> generateAll() {
    std::vector<GeneratedFile> out;
    for (const Paper& p : papers()) {
        out.push_back({"assets/papers/" + p.name + ".paper.png",
                       brushres::encodePNG(kPaperSize, kPaperSize, 4, paperTexture(p)), true});
        out.push_back({"assets/grains/" + p.name + ".grain.png",
                       brushres::encodePNG(kPaperSize, kPaperSize, 1, greyTile(p, 1.6)), true});
        out.push_back({"assets/grains/" + p.name + ".grey.png",
                       brushres::encodePNG(kPaperSize, kPaperSize, 1, greyTile(p, 1.0)), true});
    }
    for (const Pattern& p : patterns()) {
        const int h = p.height ? p.height : p.size;
        out.push_back({"images/" + p.name + ".png", brushres::encodePNG(p.size, h, 4, patternTile(p.size, h, p.mark)), true});
    }
    for (const auto& [pattern, thumbnail] : patternThumbnails())
        for (const Pattern& p : patterns())
            if (p.name == pattern) {
                out.push_back({"images/" + thumbnail + ".png", brushres::encodePNG(56, 56, 4, patternThumbnail(p, 56, 1)), true});
                out.push_back(
                    {"images/" + thumbnail + "@2x.png", brushres::encodePNG(112, 112, 4, patternThumbnail(p, 56, 2)), true});
            }
    return out;
}

bool writeAll(const std::filesystem::path& root, std::string* error) {
    for (const GeneratedFile& f : generateAll()) {
        const std::filesystem::path p = root / f.path;
        std::error_code ec;
        std::filesystem::create_directories(p.parent_path(), ec);
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), std::streamsize(f.bytes.size()));
        if (!out) {
            if (error) *error = "cannot write " + p.string();
            return false;
        }
    }
    return true;
}

}  // namespace paperres
