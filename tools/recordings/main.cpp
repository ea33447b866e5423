// ostrel_record_drawing: writes a synthetic drawing, recorded through the engine's recording
// side, as a ".rec" file.
//
//   ostrel_record_drawing OUTPUT.rec [--size WxH] [--scale S] [--seed N] [--preset NAME]
//                         [--speeds V1,V2,...] [--input-rate HZ] [--frame-rate HZ]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tools/recordings/synthetic_drawing.h"

namespace {

// Turns the command line into a SyntheticDrawingOptions, has recordSyntheticDrawing build the
// recording in memory, and writes the bytes to the output path. Parsing checks only the form of a
// value; recordSyntheticDrawing checks its range, and its message is printed on failure. Options
// not given keep the struct's defaults. The exit code is 2 for a bad command line, 1 when
// recording or writing fails, 0 otherwise.
int usage() {
    std::fprintf(stderr,
                 "usage: ostrel_record_drawing OUTPUT.rec [--size WxH] [--scale S] [--seed N] [--preset NAME]\n"
                 "                             [--speeds V1,V2,...] [--input-rate HZ] [--frame-rate HZ] [--scribble]\n");
    return 2;
}

// Accepts a string only when strtof consumes all of it: an empty string leaves end == s, and "2x"
// stops at the x. *out is overwritten even when the result is false.
bool parseFloat(const char* s, float* out) {
    char* end = nullptr;
    *out = std::strtof(s, &end);
    return end && end != s && *end == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    SyntheticDrawingOptions o;
    const std::string output = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--scribble") {
            o.scribble = true;
            continue;
        }
        // The options from here on all take a value; --scribble is handled above because it has
        // none.
        if (i + 1 >= argc) return usage();
        const char* v = argv[++i];
        float f = 0;
        if (a == "--size") {
            if (std::sscanf(v, "%dx%d", &o.canvasWidth, &o.canvasHeight) != 2) return usage();
        } else if (a == "--scale") {
            if (!parseFloat(v, &o.scale)) return usage();
        } else if (a == "--seed") {
            o.seed = unsigned(std::strtoul(v, nullptr, 10));
        } else if (a == "--preset") {
            o.preset = v;
        } else if (a == "--speeds") {
            o.speeds.clear();
            std::string list = v;
            size_t start = 0;
            // The <= gives one more pass when start equals the list's length, so "150," ends in an
            // empty item, which parseFloat rejects.
            while (start <= list.size()) {
                const size_t comma = list.find(',', start);
                const std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!parseFloat(item.c_str(), &f)) return usage();
                o.speeds.push_back(f);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--input-rate") {
            if (!parseFloat(v, &o.inputRate)) return usage();
        } else if (a == "--frame-rate") {
            if (!parseFloat(v, &o.frameRate)) return usage();
        } else {
            return usage();
        }
    }
    std::string error;
    const auto bytes = recordSyntheticDrawing(o, &error);
    if (bytes.empty()) {
        std::fprintf(stderr, "ostrel_record_drawing: %s\n", error.empty() ? "nothing recorded" : error.c_str());
        return 1;
    }
    // The output name is taken only by the rename, so a write that fails here leaves an earlier
    // recording as it was. The inner block closes the stream before the rename.
    const std::string temporary = output + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "ostrel_record_drawing: cannot write %s\n", temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "ostrel_record_drawing: cannot write %s\n", output.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes\n", output.c_str(), bytes.size());
    return 0;
}
