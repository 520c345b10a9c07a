/*
 * Settles which of the transmissions about to begin go ahead and which give way to one already on
 * the air. ResolveStarts gives each starting station a time, sorts by it and walks the list once,
 * so a deferral shows to later stations through `next_state`. DeferStart picks its wait by
 * `off_grid`, which is therefore cleared only after the call.
 */
#include "core/medium/OffGridStarts.h"

#include <algorithm>
#include <cassert>
#include <cstdint>

namespace {

// Whether `node` is about to begin a transmission of acknowledged access.
bool Starts(const VantNode& node) { return node.next_state == &VantNode::StateXmitFirstDATA; }

}  // namespace

void VantNode::DeferStart() {
  if (off_grid) {
    // Its frame arrived on a busy medium: a DIFS, then a stage-0 backoff
    // (StateSenseIdleDIFS).
    difs_left = IdleDIFS();
    next_state = &VantNode::StateWaitIdleDIFS;
  } else {
    // Its countdown is over: it sends after the busy period and a DIFS.
    ResetDIFS();
    next_state = &VantNode::StateWaitDIFS;
  }
}

void ResolveStarts(std::vector<VantNode>& nodes, double edge, double previous, bool passed_at_once,
                   double window, const PowerTable& table, double threshold,
                   std::vector<OffGridStart>& starts) {
  assert(previous <= edge);
  starts.clear();
  bool any_off_grid = false;
  const int32_t count = static_cast<int32_t>(nodes.size());
  for (int32_t i = 0; i < count; ++i) {
    VantNode& node = nodes[static_cast<size_t>(i)];
    if (!Starts(node)) {
      node.off_grid = false;
      continue;
    }
    double at = edge;
    if (node.off_grid) {
      const double arrival = node.queue->HeadArrival();
      // An arrival exactly at `edge` is not off the grid: it starts at the edge with lead 0.
      node.off_grid = !passed_at_once && arrival >= previous && arrival < edge;
      if (node.off_grid) at = arrival;
    }
    any_off_grid = any_off_grid || node.off_grid;
    node.lead = 0.0;
    starts.push_back({at, i});
  }
  if (!any_off_grid) return;
  std::stable_sort(starts.begin(), starts.end(),
                   [](const OffGridStart& a, const OffGridStart& b) { return a.at < b.at; });
  for (size_t j = 0; j < starts.size(); ++j) {
    VantNode& node = nodes[static_cast<size_t>(starts[j].station)];
    bool senses = false;
    for (size_t i = 0; i < j && !senses; ++i) {
      const OffGridStart& earlier = starts[i];
      // A deferred station stays silent, so it holds nobody back: with starts at 0, 5 and 10 us
      // and a 4 us window, if the second defers to the first, a third that hears only the second
      // still sends.
      if (!Starts(nodes[static_cast<size_t>(earlier.station)])) continue;  // deferred
      senses = earlier.at + window <= starts[j].at &&
               !(table.Get(starts[j].station, earlier.station) < threshold);
    }
    if (senses) {
      node.DeferStart();
    } else {
      node.lead = edge - starts[j].at;
    }
    node.off_grid = false;
  }
}
