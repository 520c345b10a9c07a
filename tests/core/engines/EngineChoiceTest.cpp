// The one place that picks a run's engine: a table of option sets and the
// engine each one gets, a case on each side of every precondition.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engines/EngineChoice.h"
#include "core/medium/VantNetwork.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

TEST(EngineChoiceTest, FirstEngineWhosePreconditionsHoldPlaysTheRun) {
  struct Case {
    std::vector<std::string> args;
    Engine expected;
  };
  const char* const hidden = "topology=0:1,1:2";
  const std::vector<Case> cases = {
      {{}, Engine::kContentionCycles},
      {{"ffwd=0"}, Engine::kReferenceLoop},
      {{"debug=3"}, Engine::kReferenceLoop},
      {{"debug=3", hidden}, Engine::kReferenceLoop},
      {{"L=20"}, Engine::kContentionCycles},     // no-ACK cycles
      {{"basic=0"}, Engine::kContentionCycles},  // RTS/CTS cycles
      {{"L=1"}, Engine::kFastSlotLoop},          // a frame of one slot
      {{"nn=0"}, Engine::kFastSlotLoop},
      {{hidden}, Engine::kEventEngine},
      {{"nn=3", "rssi_typ=1"}, Engine::kEventEngine},
      {{"nn=3", "rssi_typ=2", "rssi_avg=-75"}, Engine::kEventEngine},
      {{"nn=2", "rssi_typ=2", "rssi_avg=-75"}, Engine::kFastSlotLoop},  // too few stations
      {{"topology=0:1"}, Engine::kFastSlotLoop},
      {{hidden, "L=20"}, Engine::kFastSlotLoop},  // no-ACK access
      // With a load the cycles play acknowledged access, basic or RTS/CTS,
      // whatever the stations' loads (unequal, or some saturated), and
      // leave no-ACK access to the fast slot loop; the event engine takes
      // loaded runs on the channels and access it takes saturated ones. A
      // load of 0 is saturated.
      {{"load=100"}, Engine::kContentionCycles},
      {{"load=100", "basic=0"}, Engine::kContentionCycles},
      {{"loads=3:5"}, Engine::kContentionCycles},
      {{"load=100", "L=20"}, Engine::kFastSlotLoop},
      {{"load=100", "L=1"}, Engine::kFastSlotLoop},
      {{"load=100", "ffwd=0"}, Engine::kReferenceLoop},
      {{"load=0", "loads=3:0"}, Engine::kContentionCycles},
      {{"load=100", hidden}, Engine::kEventEngine},
      {{"loads=1:5", "nn=3", "rssi_typ=2", "rssi_avg=-75", "basic=0"}, Engine::kEventEngine},
      {{"load=100", "nn=2", "rssi_typ=1"}, Engine::kFastSlotLoop},  // too few stations
      {{"load=100", hidden, "L=20"}, Engine::kFastSlotLoop},        // no-ACK access
      // The medium's timing rules (docs/timing.md) go to the reference loop;
      // the control rates only change durations.
      {{"timing=exact"}, Engine::kReferenceLoop},
      {{"timing=slots"}, Engine::kContentionCycles},
      {{"ack_timeout=1", hidden}, Engine::kReferenceLoop},
      {{"ack_timeout=1", "L=20"}, Engine::kContentionCycles},  // no answer to wait for
      {{"control_rate=6000000", "basic=0"}, Engine::kContentionCycles},
      {{"at_once=1", "load=100"}, Engine::kReferenceLoop},
      {{"at_once=1"}, Engine::kContentionCycles},  // saturated: nobody sends at once
      {{"eifs=2"}, Engine::kReferenceLoop},
      {{"eifs=1"}, Engine::kContentionCycles},  // no frame in error on the ideal channel
      // Classes: the cycles need one access and frame timing that every
      // station shares; classes that repeat the run's values keep it, and
      // so do classes that differ only in their loads.
      {{"classes=0-2/cw_min:32"}, Engine::kFastSlotLoop},
      {{"classes=0-4/cw_min:32"}, Engine::kContentionCycles},  // every station alike
      {{"classes=3/aifsn:3"}, Engine::kFastSlotLoop},
      {{"classes=0/B:6000000/aifsn:2/cw_min:16,1-4/DATA:8184"}, Engine::kContentionCycles},
      {{"classes=1/B:54000000", hidden}, Engine::kEventEngine},
      {{"classes=1/load:10"}, Engine::kContentionCycles},  // only a load differs
  };
  for (const Case& c : cases) {
    // The first occurrence of an option wins: `debug` of the case first.
    std::vector<std::string> args = c.args;
    args.push_back("seed=1");
    args.push_back("debug=0");
    Configure(args);
    const VantNetwork network;
    EXPECT_EQ(static_cast<int>(ChooseEngine(network)), static_cast<int>(c.expected))
        << "engines in the order of Engine; " << ::testing::PrintToString(c.args);
  }
}

}  // namespace
