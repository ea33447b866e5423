#pragma once
// The named colours of the sharing screens.

#include "platform/gfx/Color.h"

enum class SharingColor { PageBackground, Text, PanelFallback, Dimming, Label, Ring, ProgressTrack, ProgressFill };

inline gfx::Color sharingColor(SharingColor c)
{
    switch (c) {
    case SharingColor::PageBackground:
        return gfx::Color::white(0.97);
    case SharingColor::Text:
        return gfx::Color::white(0.15);
    case SharingColor::PanelFallback:
        return gfx::Color::white(1, 0.8);
    case SharingColor::Dimming:
        return gfx::Color::black();
    case SharingColor::Label:
        return gfx::Color::white(0.2);
    case SharingColor::Ring:
        return gfx::Color::black();
    case SharingColor::ProgressTrack:
        return gfx::Color::rgba8(0xC9, 0xD1, 0xDA);
    case SharingColor::ProgressFill:
        return gfx::Color::rgba8(0x1F, 0x6F, 0xD6);
    }
    return gfx::Color::black();
}
