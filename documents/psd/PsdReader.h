#pragma once
// A reader of layered Photoshop files (version 1, 8 bits per channel, RGB or grayscale),
// shaped as the small C interface the importer needs: load a file into a context that holds
// the canvas size, the layer records bottom first and each layer's pixels as 32-bit ARGB
// (straight alpha, rows from the top), then free the context.
//
// Everything read from the file is outside input: every length is checked against what is
// left, sizes are computed in 64 bits and capped, and a malformed file gives a negative
// status and no context, never a crash.

#include <cstddef>
#include <cstdint>

// Status numbers (0 or negative).
enum psd_status : int {
    psd_status_done = 0,
    psd_status_invalid_file = -2,                 // cannot be opened or read
    psd_status_malloc_failed = -4,                // allocation failed or a size is above a cap
    psd_status_fread_error = -5,                  // the file is empty or ends early
    psd_status_file_header_error = -10,           // inconsistent header fields
    psd_status_layer_and_mask_error = -13,        // inconsistent lengths in the layer section
    psd_status_unsupport_color_space = -15,       // colour mode other than RGB or grayscale
    psd_status_unsupport_color_depth = -18,       // depth other than 8 bits
    psd_status_unsupport_image_compression = -20, // compression number 4 or above
    psd_status_unzip_error = -101,                // a ZIP channel does not inflate to its size
    psd_status_file_signature_error = -200,       // not "8BPS"
    psd_status_file_version_error = -201,         // version 2 (PSB) or another
    psd_status_blend_mode_signature_error = -500, // a layer record without "8BIM"
};

enum psd_layer_type : int {
    psd_layer_type_normal = 0,
    psd_layer_type_hidden = 1,  // a bounding section divider (the end of a group)
    psd_layer_type_folder = 2,  // the start of a group (open or closed)
};

// Blend keys by number; a key outside the table reads as psd_blend_mode_unknown.
enum psd_blend_mode : int {
    psd_blend_mode_normal = 0,        // "norm"
    psd_blend_mode_dissolve,          // "diss"
    psd_blend_mode_darken,            // "dark"
    psd_blend_mode_multiply,          // "mul "
    psd_blend_mode_color_burn,        // "idiv"
    psd_blend_mode_linear_burn,       // "lbrn"
    psd_blend_mode_lighten,           // "lite"
    psd_blend_mode_screen,            // "scrn"
    psd_blend_mode_color_dodge,       // "div "
    psd_blend_mode_linear_dodge,      // "lddg"
    psd_blend_mode_overlay,           // "over"
    psd_blend_mode_soft_light,        // "sLit"
    psd_blend_mode_hard_light,        // "hLit"
    psd_blend_mode_vivid_light,       // "vLit"
    psd_blend_mode_linear_light,      // "lLit"
    psd_blend_mode_pin_light,         // "pLit"
    psd_blend_mode_hard_mix,          // "hMix"
    psd_blend_mode_difference,        // "diff"
    psd_blend_mode_exclusion,         // "smud"
    psd_blend_mode_hue,               // "hue "
    psd_blend_mode_saturation,        // "sat "
    psd_blend_mode_color,             // "colr"
    psd_blend_mode_luminosity,        // "lum "
    psd_blend_mode_pass_through,      // "pass"
    psd_blend_mode_unknown = 100,
};

// The blend number of a 4-byte key (psd_blend_mode_unknown when it is not in the table).
psd_blend_mode psd_blend_mode_from_key(const char key[4]);

typedef uint32_t psd_argb_color;  // alpha << 24 | red << 16 | green << 8 | blue

struct psd_layer_record {
    psd_layer_type layer_type;
    int32_t top, left, bottom, right;  // canvas pixels; may be negative or past the canvas
    int32_t width, height;             // right - left, bottom - top
    psd_blend_mode blend_mode;
    uint8_t opacity;                   // 0-255
    uint8_t clipping;
    uint8_t transparency_protected;    // flags bit 0
    uint8_t visible;                   // flags bit 1 clear
    char layer_name[256];              // the Pascal name's bytes, zero-terminated
    int32_t unicode_name_length;       // UTF-16 code units, trailing NULs stripped
    uint16_t* unicode_name;            // host order; null when the record has none
    psd_argb_color* image_data;        // width x height, rows from the top; null for 0 area
    // The layer mask (the user mask, or the real user mask where a file has both): its bounds
    // on the canvas, the value around them and its values, one byte a pixel, rows from the
    // top. has_mask is 0 when the record has no mask or its mask is turned off; a mask of
    // no area is its default value everywhere.
    uint8_t has_mask;
    int32_t mask_top, mask_left, mask_width, mask_height;
    uint8_t mask_default_color;        // 0 or 255
    uint8_t* mask_data;                // null for a mask of no area
};

struct psd_context {
    int32_t width, height;             // canvas
    int32_t channels;                  // of the merged image
    int32_t depth;                     // always 8 once loaded
    int32_t color_mode;                // 1 grayscale, 3 RGB
    int16_t layer_count;               // as in the file (Krita and GIMP may write it negative)
    int32_t layer_record_count;        // |layer_count|, the records below
    psd_layer_record* layer_records;   // bottom first
    psd_argb_color* merged_image_data; // width x height, or null when the file has none
    void* internal;                    // the reader's own
};

// Caps for one load. Zero fields take the defaults.
struct psd_limits {
    int32_t max_canvas_side;           // default 16384 (pass the engine's texture limit)
    uint64_t max_layer_pixels;         // default 64 Mi pixels per layer
    uint64_t max_total_bytes;          // decoded pixels of the whole file; default 1 GiB
    uint64_t max_file_bytes;           // default 2 GiB
};

// The fields of a file's 26-byte header, read without judging them (for telling the user
// what a refused file is). False when the bytes do not start like a PSD file.
struct psd_header {
    uint16_t version;                  // 1 PSD, 2 PSB (large document format)
    uint16_t channels;
    uint32_t height, width;
    uint16_t depth;                    // bits per channel
    uint16_t color_mode;               // 0 bitmap, 1 grayscale, 2 indexed, 3 RGB, 4 CMYK,
                                       // 7 multichannel, 8 duotone, 9 Lab
};
bool psd_read_header(const uint8_t* data, size_t size, psd_header* header);

// Loads the file at path. On success *context holds the file and the result is done; on
// failure *context is null and the result is negative.
psd_status psd_image_load(psd_context** context, const char* path);
psd_status psd_image_load_with_limits(psd_context** context, const char* path, const psd_limits* limits);
// The same from bytes in memory.
psd_status psd_image_load_from_memory(psd_context** context, const uint8_t* data, size_t size,
                                      const psd_limits* limits);
// Reads the file's structure and checks every length, leaving each record's image_data and
// mask_data empty (and the merged image too, when the file has layer records): a caller that
// handles one layer at a time decodes each with psd_layer_record_load_pixels and frees it
// with psd_layer_record_free_pixels. data must outlive the context. Each record's decoded
// size must fit max_total_bytes by itself.
psd_status psd_image_load_records(psd_context** context, const uint8_t* data, size_t size, const psd_limits* limits);
psd_status psd_layer_record_load_pixels(psd_context* context, int32_t index);
void psd_layer_record_free_pixels(psd_context* context, int32_t index);

// Frees everything the load produced (null is fine).
void psd_image_free(psd_context* context);
