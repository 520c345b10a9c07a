#include "core/medium/ExactDurations.h"

#include <algorithm>

ExactDurations::ExactDurations()
    : enabled_(false),
      slot_(0.0),
      slots_difs_(0),
      difs_(0.0),
      slots_eifs_(0),
      eifs_(0.0),
      restart_(0),
      restart_seconds_(0.0),
      quiet_(0) {}

// Every station begins the run inside its first DIFS, whose first slot
// lies before the run (VantNode's first DIFS): one idle slot is counted.
ExactDurations::ExactDurations(double slot, int32_t slots_difs, double difs)
    : enabled_(true),
      slot_(slot),
      slots_difs_(slots_difs),
      difs_(difs),
      slots_eifs_(0),
      eifs_(0.0),
      restart_(slots_difs),
      restart_seconds_(difs),
      quiet_(1) {}

void ExactDurations::RestartAfterCollisionsAt(int32_t slots_eifs, double eifs) {
  slots_eifs_ = slots_eifs;
  eifs_ = eifs;
}

double ExactDurations::Remainder(double seconds, int32_t slots) const {
  const double left = seconds - (slots - 1) * slot_;
  return std::min(slot_, std::max(0.0, left));
}

double ExactDurations::SlotLength(const Receiver& receiver, const std::vector<VantNode>& nodes) {
  if (receiver.transmitters > 0) {
    quiet_ = 0;
    const bool collision = slots_eifs_ > 0 && receiver.transmitters >= 2;
    restart_ = collision ? slots_eifs_ : slots_difs_;
    restart_seconds_ = collision ? eifs_ : difs_;
    // A frame's slots count down in data_left, which holds 1 in its last.
    double longest = 0.0;
    for (const VantNode& node : nodes) {
      if (!node.IsTransmitting()) continue;
      if (node.data_left != 1) return slot_;
      // A frame sent off the grid began `lead` seconds before its first slot.
      const double frame = node.config().time_frame - node.lead;
      longest = std::max(longest, Remainder(frame, node.config().L));
    }
    return longest;
  }
  if (receiver.Answering()) {
    quiet_ = 0;
    restart_ = slots_difs_;
    restart_seconds_ = difs_;
    if (receiver.ack_left != 0) return slot_;
    const StationConfig& sender = receiver.last_sender->config();
    return Remainder(sender.time_response, sender.slots_response);
  }
  if (quiet_ > restart_) return slot_;
  return ++quiet_ == restart_ ? Remainder(restart_seconds_, restart_) : slot_;
}
