#pragma once
// The UI kit's layouts (our interface files), registered in the layout registry under the
// names the views load: "OstrelShadowedImageView", "OstrelDialogView", "OstrelMessageView".
// Idempotent; the views that load them call it first.
namespace uikit {
void registerLayouts();
}
