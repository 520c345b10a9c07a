/*
 * Applies two per-station moves to `count` stations stored side by side.
 */
#include "core/StationMoves.h"

#include "core/Globals.h"

int32_t VantNode::QuietSlots(VantNode* first, int32_t count, int32_t limit) {
  const double threshold = params.rssi_thr_uw;
  int32_t quiet = limit;
  // Stops at 0, since no later station could raise the minimum.
  for (int32_t i = 0; i < count && quiet > 0; ++i) {
    const int32_t own = first[i].QuietSlots(threshold);
    if (own < quiet) quiet = own;
  }
  return quiet;
}

void VantNode::SkipSlots(VantNode* first, int32_t count, int32_t slots) {
  for (int32_t i = 0; i < count; ++i) first[i].SkipSlots(slots);
}
