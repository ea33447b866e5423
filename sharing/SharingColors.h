/*
 * Maps each colour role of the sharing screens to the name that gfx::namedColor looks up, so
 * callers pass an enumerator and the strings stay in one switch.
 */
#pragma once
// The named colours of the sharing screens.

#include "platform/gfx/NamedColors.h"

enum class SharingColor { PageBackground, Text, PanelFallback, Dimming, Label, Ring, ProgressTrack, ProgressFill };

inline gfx::Color sharingColor(SharingColor c)
{
    switch (c) {
    case SharingColor::PageBackground:
        return gfx::namedColor("sharing.page.background");
    case SharingColor::Text:
        return gfx::namedColor("sharing.text");
    case SharingColor::PanelFallback:
        return gfx::namedColor("sharing.panel.fallback");
    case SharingColor::Dimming:
        return gfx::namedColor("sharing.dimming");
    case SharingColor::Label:
        return gfx::namedColor("sharing.label");
    case SharingColor::Ring:
        return gfx::namedColor("sharing.ring");
    case SharingColor::ProgressTrack:
        return gfx::namedColor("sharing.progress.track");
    case SharingColor::ProgressFill:
        return gfx::namedColor("sharing.progress.fill");
    }
    // Reached only when c holds a value outside the enumerators, such as one cast from an integer.
    return gfx::Color::black();
}
