// The images of the brush resource set. Every value comes from an integer hash of its
// coordinates and a seed, so the images do not depend on any random generator.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/brushes/brush_resources.h"

namespace brushres {

namespace {

// Computes grayscale brush dabs, grains, papers and patterns from formulas and encodes them as PNG
// files in memory. Each picture is a plain shading function: render samples it over a square
// centred on zero for dabs, and tile samples it over [0, 1) for textures that repeat. The shared
// ingredients are a wrapping noise built on an integer hash and a smooth falloff by distance.
// generateImages pairs the shaders with paths and sizes, passes the pixels through encodePNG and
// returns the list, keeping no state between calls.
constexpr double kPi = 3.14159265358979323846;

// Relies on unsigned 32-bit arithmetic wrapping, which gives the same result on every platform.
// Changing a constant or shift changes every noise-based image.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// Keeps the top 24 bits of the hash, so the result lies in [0, 1) and is exact in a double; the
// largest value is 1 - 2^-24.
double unit(uint32_t x, uint32_t y, uint32_t seed) { return double(hash(x, y, seed) >> 8) / double(1u << 24); }

double smooth(double t) { return t * t * (3 - 2 * t); }

// Value noise on a lattice of `cells` per side that wraps, so the tile is seamless.
double tiledNoise(double x, double y, int cells, uint32_t seed) {
    // With 4 cells and x = 0.9, fx is 3.6: the left lattice column is 3, the right one is 4, which
    // wraps to 0, and the blend position is 0.6 before smoothing.
    const double fx = x * cells, fy = y * cells;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const double tx = smooth(fx - x0), ty = smooth(fy - y0);
    auto at = [&](int i, int j) {
        // The double modulo also brings negative indices into 0..cells-1, since % keeps the sign
        // of its left operand; -1 with 4 cells becomes 3.
        return unit(uint32_t(((i % cells) + cells) % cells), uint32_t(((j % cells) + cells) % cells), seed);
    };
    const double a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// Octaves of tiled noise in [0, 1]; x, y in [0, 1) of the tile.
double fractal(double x, double y, int baseCells, int octaves, uint32_t seed) {
    double sum = 0, amplitude = 1, total = 0;
    int cells = baseCells;
    for (int o = 0; o < octaves; ++o) {
        // Each octave gets its own seed, otherwise the finer lattices would reuse hash values of
        // the coarser ones at equal indices.
        sum += amplitude * tiledNoise(x, y, cells, seed + uint32_t(o) * 101u);
        total += amplitude;
        amplitude *= 0.5;
        // Doubling keeps the cell count whole, so every octave still wraps at the tile border.
        cells *= 2;
    }
    // Dividing by the summed weights keeps the range whatever the octave count; three octaves
    // weigh 1 + 0.5 + 0.25 = 1.75.
    return sum / total;
}

// Clamps before narrowing, because a value above 255 would wrap in uint8_t. The bounds are long to
// match the return type of lround, as std::clamp needs one common type.
uint8_t toByte(double v) { return uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

using Shader = double (*)(double x, double y);  // x, y in [-1, 1]; returns coverage 0..1

std::vector<uint8_t> render(int side, Shader shade) {
    std::vector<uint8_t> px(size_t(side) * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) {
            // Samples pixel centres, so x and y stay strictly inside (-1, 1) and the image is
            // symmetric about zero. For side 256 the first x is -0.99609375.
            const double x = (i + 0.5) / side * 2 - 1, y = (j + 0.5) / side * 2 - 1;
            px[size_t(j) * side + i] = toByte(shade(x, y));
        }
    return px;
}

// Samples at i / side rather than at centres: the position after the last pixel would be 1, which
// is pixel 0 of the next repeat.
std::vector<uint8_t> tile(int side, double (*shade)(double u, double v)) {
    std::vector<uint8_t> px(size_t(side) * side);
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) px[size_t(j) * side + i] = toByte(shade(double(i) / side, double(j) / side));
    return px;
}

// Box filter to half size (the level below in a mip chain).
std::vector<uint8_t> halve(const std::vector<uint8_t>& px, int side) {
    // Expects an even side; a side of 1 would give an empty image, so addMipChain stops before
    // that.
    const int h = side / 2;
    std::vector<uint8_t> out(size_t(h) * h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < h; ++i) {
            const int s = px[size_t(2 * j) * side + 2 * i] + px[size_t(2 * j) * side + 2 * i + 1] +
                          px[size_t(2 * j + 1) * side + 2 * i] + px[size_t(2 * j + 1) * side + 2 * i + 1];
            // Adding 2 rounds to nearest: a sum of 7 gives 2, and the maximum of 1020 gives 255.
            out[size_t(j) * h + i] = uint8_t((s + 2) / 4);
        }
    return out;
}

// Falls from 1 inside radius r0 to 0 at r1.
double edge(double r, double r0, double r1) {
    // The two early returns keep the fraction below inside (0, 1) and avoid dividing by zero when
    // r0 equals r1.
    if (r <= r0) return 1;
    if (r >= r1) return 0;
    return 1 - smooth((r - r0) / (r1 - r0));
}

double graphite(double x, double y) {
    const double r = std::hypot(x, y);
    const double grain = fractal((x + 1) / 2, (y + 1) / 2, 16, 3, 11);
    // The grain term can reach 1.25, so noise above about 0.72 saturates to full coverage and
    // leaves solid specks between lighter ones.
    return edge(r, 0.55, 0.95) * std::clamp(0.35 + 0.9 * grain, 0.0, 1.0);
}

double chisel(double x, double y) {
    // A flat nib: long across, narrow along the stroke, slightly worn corners.
    const double ax = std::fabs(x) / 0.95, ay = std::fabs(y) / 0.38;
    // A sixth-power norm, whose contours are nearly rectangles with rounded corners. On an axis it
    // equals ax or ay, so coverage ends at |x| = 0.95 and |y| = 0.38.
    const double d = std::pow(std::pow(ax, 6) + std::pow(ay, 6), 1.0 / 6);
    return edge(d, 0.85, 1.0);
}

double bristle(double x, double y) {
    // Streaks across the dab (one per bristle), their strength hashed per row.
    const int row = int((y + 1) * 24);
    const double strength = 0.45 + 0.55 * unit(uint32_t(row), 0, 23);
    // One sine period spans two rows: even rows rise from 0.6 to 1, odd rows dip to 0.2. This
    // gives alternate bright and dark streaks on top of the hashed strength.
    const double streak = 0.6 + 0.4 * std::sin((y + 1) * 24 * kPi);
    return edge(std::hypot(x * 0.9, y), 0.6, 0.98) * strength * streak;
}

double roundDab(double x, double y) {
    // A soft round dab whose edge wanders (domain warping by noise).
    const double wx = x + 0.12 * (fractal((x + 1) / 2, (y + 1) / 2, 4, 3, 31) - 0.5);
    // A different seed from the line above makes the two shifts independent; one shared noise
    // would push every point along the same diagonal. Each shift is at most 0.06.
    const double wy = y + 0.12 * (fractal((x + 1) / 2, (y + 1) / 2, 4, 3, 37) - 0.5);
    return edge(std::hypot(wx, wy), 0.3, 0.95);
}

double smudgeMask(double x, double y) { return edge(std::hypot(x, y), 0.2, 1.0); }

// This and the next four shaders pick cells and octaves so that their finest lattice has 128
// cells, two pixels per cell in a 256-pixel tile. More octaves would go below what the tile can
// show.
double pencilGrain(double u, double v) { return std::clamp(0.15 + fractal(u, v, 32, 3, 41) * 1.1, 0.0, 1.0); }
double watercolorGrain(double u, double v) { return fractal(u, v, 8, 5, 43); }
double plainPaper(double u, double v) { return 0.75 + 0.25 * fractal(u, v, 16, 4, 47); }
double smallPaper(double u, double v) { return 0.6 + 0.4 * fractal(u, v, 64, 2, 53); }
double edgeNoise(double u, double v) { return fractal(u, v, 16, 4, 59); }
double canvas(double u, double v) {
    // A plain weave: threads over and under in a checker of 16 by 16.
    const double tu = std::sin(u * 16 * 2 * kPi), tv = std::sin(v * 16 * 2 * kPi);
    // The checker needs an even number of cells per side, or equal squares would meet at the tile
    // border.
    const bool over = (int(u * 16) + int(v * 16)) % 2 == 0;
    const double thread = over ? std::fabs(tu) : std::fabs(tv);
    return std::clamp(0.35 + 0.5 * thread + 0.15 * fractal(u, v, 32, 2, 61), 0.0, 1.0);
}
double patternDots(double u, double v) {
    // Position within one of 8 by 8 cells, measured from the cell centre. With the doubling below,
    // a dot is solid to a quarter of the cell and gone at 0.35 of it.
    const double du = std::fmod(u * 8, 1.0) - 0.5, dv = std::fmod(v * 8, 1.0) - 0.5;
    return edge(std::hypot(du, dv) * 2, 0.5, 0.7);
}
double patternStripes(double u, double v) {
    // A step of 1 in u or v adds 8 whole periods, so the diagonals continue across the border. At
    // 128 pixels each period is 16 pixels, half on and half off.
    const double s = std::fmod((u + v) * 8, 1.0);
    return s < 0.5 ? 1.0 : 0.0;
}
double patternHatch(double u, double v) {
    // The + 1 keeps the argument positive. std::fmod keeps the sign of its argument, so a negative
    // remainder would pass the < 0.25 test and fill the area.
    const double a = std::fmod((u + v) * 8, 1.0), b = std::fmod((u - v + 1) * 8, 1.0);
    return a < 0.25 || b < 0.25 ? 1.0 : 0.0;
}

void addPNG(std::vector<GeneratedFile>& out, const std::string& path, int side, const std::vector<uint8_t>& px) {
    out.push_back({path, encodePNG(side, side, 1, px), true});
}

// Writes nine levels, mipmap0 at 256 pixels down to mipmap8 at 1 pixel, each filtered from the one
// before.
void addMipChain(std::vector<GeneratedFile>& out, const std::string& family, Shader shade) {
    int side = 256;
    std::vector<uint8_t> level = render(side, shade);
    for (int k = 0; side >= 1; ++k) {
        addPNG(out, "assets/brushes/" + family + ".mipmap" + std::to_string(k) + ".png", side, level);
        if (side == 1) break;
        level = halve(level, side);
        side /= 2;
    }
}

}  // namespace

// Returns an empty vector on failure. Pixels are tightly packed 8-bit rows; one channel means
// gray, and other counts are written as RGBA, so those rows need four bytes per pixel.
std::vector<uint8_t> encodePNG(int width, int height, int channels, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return bytes;
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must come before the calls that can
    // fail. The same branch handles a failed info allocation, hence the null check on info.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 9);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + size_t(y) * size_t(width) * size_t(channels)));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::vector<GeneratedFile> generateImages() {
    std::vector<GeneratedFile> out;
    addMipChain(out, "graphite", graphite);
    addMipChain(out, "chisel", chisel);
    addMipChain(out, "bristle", bristle);
    addMipChain(out, "round", roundDab);
    addPNG(out, "assets/brushes/smudge.png", 64, render(64, smudgeMask));
    addPNG(out, "assets/grains/pencil.grain.png", 256, tile(256, pencilGrain));
    addPNG(out, "assets/grains/watercolor.grain.png", 256, tile(256, watercolorGrain));
    addPNG(out, "assets/grains/edge-noise.png", 256, tile(256, edgeNoise));
    addPNG(out, "assets/papers/Plain.grain.png", 256, tile(256, plainPaper));
    // The grain and grey files of a paper hold the same pixels under two names.
    addPNG(out, "assets/papers/Plain.grey.png", 256, tile(256, plainPaper));
    addPNG(out, "assets/papers/smallgrain.grain.png", 256, tile(256, smallPaper));
    addPNG(out, "assets/papers/smallgrain.grey.png", 256, tile(256, smallPaper));
    addPNG(out, "assets/textures/canvas.png", 256, tile(256, canvas));
    addPNG(out, "assets/textures/pattern1.png", 128, tile(128, patternDots));
    addPNG(out, "assets/textures/pattern2.png", 128, tile(128, patternStripes));
    addPNG(out, "assets/textures/pattern3.png", 128, tile(128, patternHatch));
    // The path inside the descriptor leaves out the leading assets/, as the paths in the presets
    // do.
    const std::string descriptor = "<Image file=\"grains/watercolor.grain.png\" width=\"128\" height=\"128\"/>\n";
    out.push_back({"assets/grains/watercolor.grain.xml", std::vector<uint8_t>(descriptor.begin(), descriptor.end()), false});
    return out;
}

}  // namespace brushres
