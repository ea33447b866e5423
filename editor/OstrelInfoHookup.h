#pragma once
// The info panel in the editor: the option bar's info button opens it, and the panel, its
// pages and the push alert reach the editor screen through the bridge installed here.

namespace editorlayouts {
void registerInfoPanel();
}  // namespace editorlayouts
