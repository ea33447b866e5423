#pragma once
// The editor screen as the layers screens meet it (editor/model/BriskoLayersHost.h): the
// option bar's sub-bars they fade and its layer transform, the canvas and the editor's save.

namespace editorlayouts {
// Installs it for the process (main and the tests that open the layers panel).
void installLayersPanelHost();
}  // namespace editorlayouts
