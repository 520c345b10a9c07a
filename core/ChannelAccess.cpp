/*
 * Draws backoffs from a window that doubles per stage; a stage raised by Retry counts from the
 * next Generate.
 */
#include "core/ChannelAccess.h"

#include "core/Globals.h"

void ChannelAccess::Generate() {
  const StationConfig& config = *config_;
  // With cw_min 16, stage 2 gives 64 values: offset_cw to offset_cw + 63.
  backoff = Rand.IntegerInterval(config.offset_cw, config.offset_cw + (config.cw_min << stage) - 1);
}

bool ChannelAccess::Retry() {
  // A retry_limit of 0 never gives up.
  if (config_->retry_limit != 0 && retries == config_->retry_limit) {
    Reset();
    return true;
  }
  if (stage < config_->stage_max) stage++;
  retries++;
  return false;
}
