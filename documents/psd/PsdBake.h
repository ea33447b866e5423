#pragma once
// A drawing holds a flat list of pixel layers with an opacity, a visibility and one of three
// blend modes. What a PSD file says beyond that is baked into the pixel layers of the import
// tree before it is written, so the drawing looks as the file does:
//   - a layer's mask, and the masks of the groups around it, multiply its alpha;
//   - a clipped layer keeps only what lies on its base (the nearest unclipped layer below it
//     in its group), and is hidden with it;
//   - the layers of a hidden group are hidden;
//   - the opacities of the groups around a layer multiply its own.
// Blend modes the drawing does not have stay as the import table maps them; the names of the
// layers (and groups) that use them are reported, so the user can be told once.
#include <string>
#include <vector>

#include "documents/psd/PsdTree.h"

namespace psd {

struct BakeReport {
    // Display names of the layers and groups whose blend mode the drawing does not have,
    // top first, each once.
    std::vector<std::string> changedLook;
};

// Sets every layer's visibility and opacity and plans its pixels. pixelsNow: the pixels of
// every layer are baked at once (a tree held in memory); otherwise each layer's are baked as
// the tree writer reaches it (Document::prepareLayer), one decoded layer at a time.
BakeReport psdTreeBake(Document& document, bool pixelsNow = true);
// Bakes one layer's pixels (decoding them when deferred) as planned; once per layer. The
// layers clipped to a base are baked before it (the writer goes top first).
void psdBakePixels(Layer& layer);

// Whether a reader blend number has an exact counterpart in a drawing (normal, multiply,
// screen; pass-through is normal for a layer and the flattening itself for a group).
bool psdBlendModeIsKept(int32_t blendMode);

}  // namespace psd
