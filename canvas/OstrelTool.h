#pragma once
// One row of the "tools" property list: a tool of the drawing slot.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Object.h"

// Tool numbers with behaviour of their own; every other row is a brush whose presets are files.
enum OstrelToolIndex : int64_t {
    OstrelToolIndexBucket = 6,
    OstrelToolIndexFill = 7,
    OstrelToolIndexCutter = 12,
    OstrelToolIndexText = 13,
    OstrelToolIndexShape = 14,
};

class OstrelTool : public core::Object {
    OSTREL_CLASS(OstrelTool, core::Object)
public:
    // size 1 for tool 2, else 0; no colour remembered yet.
    OstrelTool(std::string name, int64_t index);

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    int64_t index() const { return index_; }
    void setIndex(int64_t index) { index_ = index; }
    // The tip size index (0 to 2) for brushes, the font size for the text tool, the shape kind
    // for the shape tool, the pattern index for the fill tool.
    int64_t size() const { return size_; }
    void setSize(int64_t size) { size_ = size; }
    // The palette colour last used with this tool; -1 when none.
    int64_t colorIndex() const { return colorIndex_; }
    void setColorIndex(int64_t index) { colorIndex_ = index; }

private:
    std::string name_;
    int64_t index_ = 0;
    int64_t size_ = 0;
    int64_t colorIndex_ = -1;
};
using OstrelToolRef = std::shared_ptr<OstrelTool>;
