/*
 * Builds a tool record; the index picks its starting size here, while a later setIndex leaves the
 * size alone.
 */
#include "canvas/OstrelTool.h"

OstrelTool::OstrelTool(std::string name, int64_t index)
    : name_(std::move(name)), index_(index), size_(index == 2 ? 1 : 0) {}
