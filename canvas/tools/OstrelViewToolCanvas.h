/*
 * Answers the tools' questions about the canvas by passing each call to the view, which it holds
 * weakly. A tool may therefore keep this object after the view has gone: queries then give fixed
 * fallbacks and the drawing requests do nothing. Each call takes its own lock, so the view may
 * vanish between two calls.
 */
#pragma once
// The canvas view as the tools see it: what the editor screen's toolCanvas() hands out.

#include <memory>

#include "canvas/OstrelView.h"
#include "canvas/tools/OstrelToolCanvas.h"

class OstrelViewToolCanvas : public OstrelToolCanvas {
public:
    explicit OstrelViewToolCanvas(std::weak_ptr<OstrelView> view) : view_(std::move(view)) {}

    gfx::Size documentSize() const override {
        auto v = view_.lock();
        return v ? v->documentSize() : gfx::Size{};
    }
    gfx::Size boundsSize() const override {
        auto v = view_.lock();
        return v ? v->bounds().size : gfx::Size{};
    }
    double drawableWidth() const override {
        auto v = view_.lock();
        return v ? v->drawableWidth() : 0;
    }
    double drawableHeight() const override {
        auto v = view_.lock();
        return v ? v->drawableHeight() : 0;
    }
    // Falls back to 1, not 0 like the drawable sizes: a scale of 1 leaves lengths unchanged when
    // multiplied or divided by it.
    double contentScaleFactor() const override {
        auto v = view_.lock();
        return v ? v->contentScaleFactor() : 1;
    }
    gfx::Rect briskoFrame() const override {
        auto v = view_.lock();
        return v ? v->briskoFrame() : gfx::Rect{};
    }
    bool isDirectionLocked() const override {
        auto v = view_.lock();
        return v && v->isDirectionLocked();
    }
    int direction() const override {
        auto v = view_.lock();
        return v ? int(v->direction()) : 0;
    }
    void setNeedsDisplay() override {
        if (auto v = view_.lock()) v->setNeedsDisplay();
    }
    void display() override {
        if (auto v = view_.lock()) v->display();
    }

private:
    std::weak_ptr<OstrelView> view_;
};
