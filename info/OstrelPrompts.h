#pragma once
// The two prompt pages of the app and the rating mail. The rating page ("Rate") asks for a
// rating with five stars: the two lowest ask what could be better and offer a mail to the
// maker, the others open this product's store page. The follow page ("Facebook", shown with
// the promotion pages' basic layout) offers the maker's page on a social network. Both are
// promotion pages (OstrelAdView) over the editor, switched off for good by their "don't show
// again" button; each showing is counted ("AdRate", "AdFacebook").
//
// The info panel opens them: Rate this app shows the rating page, the heart in its header the
// follow page. Main thread only.

#include <string>

#include "info/OstrelAdView.h"

inline constexpr const char* kAdRateCountKey = "AdRate";
inline constexpr const char* kAdFacebookCountKey = "AdFacebook";

namespace prompts {

// The configurations the pages are shown with (for the page on screen and for tests).
OstrelAdConfiguration rateConfiguration();
OstrelAdConfiguration facebookConfiguration();

// Shows the page over the editor; false when it could not be shown (switched off, another
// page on screen, no editor).
bool showRate();
bool showFacebook();
// The rating mail ("Ostrel <build> User Report" to the support address), or the "Email" alert
// where no mail program can be started.
void displayRateMail();

// The counter update when a page closes: one more, or 4 once "<type>/disabled" is set.
void countShowing(const std::string& type, const char* counterKey);

}  // namespace prompts
