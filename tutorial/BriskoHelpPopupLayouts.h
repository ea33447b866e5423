#pragma once
// The help popup's layouts (our interface files), registered in the layout registry under the
// names BriskoHelpPopup loads: the eight "BriskoHelpPopupOverlay[Blue][Subtext][Action]", the
// two "BriskoHelpPopupAlert[Blue]" and the info box "BriskoHelpPopupView". Idempotent (also
// after the registry was reset in a test).
void registerHelpPopupLayouts();
