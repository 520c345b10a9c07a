// The backoff queue against the countdown it replaces, in which every
// station is moved in every cycle: the same transmitters in the same
// (index) order, and every station's fields the same once the queue
// settles, in both access modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/engines/BackoffQueue.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

// Stations in the backoff pattern, each with a backoff drawn at stage 0.
std::vector<VantNode> CountingStations(int32_t count) {
  std::vector<VantNode> nodes;
  for (int32_t i = 0; i < count; ++i) {
    nodes.emplace_back(i, vant_test::ParamsConfig());
    nodes.back().StateWaitCW();
  }
  return nodes;
}

// A busy period's end for one transmitter: success when alone.
bool Finish(VantNode& node, bool success) {
  return params.no_difs == 0 ? node.FinishBusyPeriod(success, 0)
                             : node.FinishNoAckTransmission(success, 0);
}

void ExpectSameStations(const std::vector<VantNode>& a, const std::vector<VantNode>& b,
                        const std::string& what) {
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE(what + " station " + std::to_string(i));
    EXPECT_EQ(a[i].backoff, b[i].backoff);
    EXPECT_EQ(a[i].slots_backoff, b[i].slots_backoff);
    EXPECT_EQ(a[i].slots_tx, b[i].slots_tx);
    EXPECT_EQ(a[i].difs_left, b[i].difs_left);
    EXPECT_EQ(a[i].stage, b[i].stage);
    EXPECT_EQ(a[i].successes, b[i].successes);
    EXPECT_EQ(a[i].collisions, b[i].collisions);
    EXPECT_EQ(a[i].state_flags, b[i].state_flags);
  }
}

TEST(BackoffQueueTest, LazyCountdownMovesStationsAsMovingEveryOneWould) {
  // 40 stations on a window of 4 at first: ties of two, three or more, and
  // windows that widen with the collisions. cw_min=4 offset_cw=1 draws no
  // backoff of 0, so every cycle begins with a countdown.
  for (const char* access : {"basic=1", "L=7"}) {
    Configure({access, "cw_min=4", "offset_cw=1", "stage_max=3"});
    const int32_t count = 40;
    const int cycles = 300;

    Rand.Seed(77);
    std::vector<VantNode> lazy = CountingStations(count);
    std::vector<VantNode> eager = lazy;
    std::vector<int32_t> senders(count);
    std::vector<std::vector<int32_t>> lazy_senders, eager_senders;

    Rand.Seed(78);
    BackoffQueue queue(lazy.data(), count);
    queue.Fill();
    for (int c = 0; c < cycles; ++c) {
      const int32_t sending = queue.CountDown(senders.data());
      lazy_senders.emplace_back(senders.begin(), senders.begin() + sending);
      queue.SitOutBusyPeriod();
      for (int32_t k = 0; k < sending; ++k) {
        ASSERT_FALSE(Finish(lazy[senders[k]], sending == 1));
        queue.Push(senders[k]);
      }
    }
    queue.Settle();

    Rand.Seed(78);
    for (int c = 0; c < cycles; ++c) {
      int32_t m = eager[0].backoff;
      for (const VantNode& node : eager) m = std::min(m, node.backoff);
      std::vector<int32_t> sending;
      for (int32_t i = 0; i < count; ++i) {
        if (eager[i].backoff == m) {
          eager[i].CountDownToTransmission();
          sending.push_back(i);
        } else {
          eager[i].CountDown(m);
        }
      }
      for (int32_t i = 0; i < count; ++i) {
        if (eager[i].IsTransmitting()) {
          Finish(eager[i], sending.size() == 1);
        } else {
          eager[i].SitOutBusyPeriods(1);
        }
      }
      eager_senders.push_back(sending);
    }
    EXPECT_EQ(lazy_senders, eager_senders) << access;
    ExpectSameStations(lazy, eager, access);
  }
}

// The loaded cycles' use: only the stations that count down join (idle
// ones stay out), a countdown taken in parts (Advance) ends where the
// whole one would, and the stations whose backoff ends leave untouched for
// their own move (PopEnded), in index order.
TEST(BackoffQueueTest, CountingStationsOnlyCountedDownInParts) {
  Configure({"cw_min=8", "offset_cw=1"});
  const std::vector<int32_t> backoffs = {5, 0, 3, 7, 0, 3, 4};  // 0: idle
  std::vector<VantNode> lazy;
  for (size_t i = 0; i < backoffs.size(); ++i) {
    lazy.emplace_back(static_cast<int32_t>(i), vant_test::ParamsConfig());
    if (backoffs[i] == 0) {
      lazy.back().StartIdle();
    } else {
      lazy.back().StateWaitCW();
      lazy.back().backoff = backoffs[i];
    }
  }
  std::vector<VantNode> eager = lazy;
  const int32_t count = static_cast<int32_t>(lazy.size());
  BackoffQueue queue(lazy.data(), count);
  queue.FillCounting();
  ASSERT_EQ(queue.NextTransmission(), 3);
  queue.Advance(1);
  queue.Advance(1);
  ASSERT_EQ(queue.NextTransmission(), 1);
  std::vector<int32_t> ended(count);
  ASSERT_EQ(queue.PopEnded(ended.data()), 2);
  EXPECT_EQ(ended[0], 2);
  EXPECT_EQ(ended[1], 5);
  for (int32_t k = 0; k < 2; ++k) EXPECT_TRUE(lazy[ended[k]].CountDownToEnd());
  queue.Settle();
  for (int32_t i = 0; i < count; ++i) {
    if (!eager[i].CountsDown()) continue;
    if (eager[i].backoff == 3) {
      eager[i].CountDownToTransmission();
    } else {
      eager[i].CountDown(3);
    }
  }
  ExpectSameStations(lazy, eager, "parts");
}

}  // namespace
