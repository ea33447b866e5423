/*
 * Counts each finish before telling the completion handler, if set.
 */
#include "platform/services/Activity.h"

namespace services {

void Activity::activityDidFinish(bool completed) {
    ++finishCount_;
    if (completionHandler) completionHandler(completed);
}

}  // namespace services
