#ifndef VANT_CORE_MEDIUM_TRAFFIC_H_
#define VANT_CORE_MEDIUM_TRAFFIC_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "core/medium/FrameQueue.h"
#include "core/medium/ServiceLog.h"
#include "core/medium/StationConfig.h"

// The sources and queues of the stations with a load (docs/traffic.md),
// built with the network from the stations' configurations (their load,
// arrival kind and queue size), and the log of the delivered frames'
// sojourns. A station without a load is
// saturated and has no queue. Every queue's storage is reserved here,
// before the run, so the loop allocates nothing. The stations write their
// queues; the network ends them with the run (Finish); the report reads
// the totals.
class Traffic {
 public:
  // `clock` is the run's clock; it outlives the traffic.
  explicit Traffic(const double* clock);
  virtual ~Traffic();
  Traffic(const Traffic&) = delete;
  Traffic& operator=(const Traffic&) = delete;

  // The queues of the stations `configs` configures, seeded from `seed`.
  // REQUIRES: the run's checks passed (CheckTraffic); called once, before
  // the stations are built.
  void Build(const StationConfigs& configs, uint32_t seed);
  // Whether any station has a load.
  bool Any() const { return !queues_.empty(); }
  // Keeps the histogram of the sojourns from now on (the report asks for
  // it: pdf_sojourn, the sojourn's percentiles); without it only their sum
  // and sum of squares are kept, which the histogram's long times would
  // otherwise cost a map insertion each in the loop.
  void KeepSojourns() { sojourns_.Enable(); }
  // Forgets the sojourns logged so far (the end of a warm-up).
  void ClearSojourns() { sojourns_.Clear(); }
  // Station `station`'s queue, or nullptr for a saturated station.
  FrameQueue* QueueOf(int32_t station) {
    const int32_t k = index_.empty() ? -1 : index_[static_cast<size_t>(station)];
    return k < 0 ? nullptr : &queues_[static_cast<size_t>(k)];
  }
  // The earliest arrival not yet taken by any queue (infinite without
  // loads).
  double NextArrival() const;
  // The end of the run at `now`: every queue takes its last arrivals and
  // counts its empty time.
  void Finish(double now);

  // Totals over the stations with a load, in station order.
  int64_t Offered() const;
  int64_t Lost() const;
  // The share of time a queue is empty (NaN without loads or time).
  double EmptyShare(double run_time) const;
  // Mean and population standard deviation of the sojourn, seconds (NaN
  // without a delivered frame).
  double SojournMean() const;
  double SojournStd() const;
  // The sojourns in whole slots, rounded up (empty unless KeepSojourns).
  const ServiceLog& sojourns() const { return sojourns_; }
  // The frames still queued (the ones in service included), and the age at
  // `now` of the oldest of them in seconds: 0 when every queue is empty,
  // NaN without loads.
  int64_t Queued() const;
  double QueuedAge(double now) const;

  // Whether the queues grew during the run, so that the stations were
  // beyond saturation (docs/traffic.md, "Beyond saturation"): at the end
  // they hold more than kSteadyQueue frames per loaded station, and more
  // than kUncarriedShare of the frames offered were not carried (lost, or
  // still queued). A run within the stations' capacity keeps its queues
  // short and carries what arrives, whatever its length.
  static constexpr int64_t kSteadyQueue = 4;
  static constexpr double kUncarriedShare = 0.01;
  bool Grew() const;

 private:
  const double* clock_;
  int32_t slot_counter_;  // the sojourn log counts no slots of its own
  ServiceLog sojourns_;
  std::unique_ptr<double[]> times_;
  std::vector<FrameQueue> queues_;
  // Per station: its queue's index in queues_, or -1 (saturated). Empty
  // when no station has a load.
  std::vector<int32_t> index_;
};

#endif  // VANT_CORE_MEDIUM_TRAFFIC_H_
