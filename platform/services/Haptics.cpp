/*
 * Keeps two process-wide tallies that all generators share, one raised by prepare and one by
 * impactOccurred, until a reset zeroes both.
 */
#include "platform/services/Haptics.h"

namespace services {

namespace {
size_t g_prepared = 0, g_impacts = 0;
}

void ImpactFeedbackGenerator::prepare() { ++g_prepared; }
void ImpactFeedbackGenerator::impactOccurred() { ++g_impacts; }
size_t ImpactFeedbackGenerator::preparedCount() { return g_prepared; }
size_t ImpactFeedbackGenerator::impactCount() { return g_impacts; }
void ImpactFeedbackGenerator::resetCounts() { g_prepared = g_impacts = 0; }

}  // namespace services
