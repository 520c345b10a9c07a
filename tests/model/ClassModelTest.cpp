// The class model: one class is Bianchi's model, classes that differ (AIFS
// included) follow the simulator, and what the model lacks is refused.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "core/medium/Globals.h"
#include "core/medium/RunChecks.h"
#include "model/BianchiModel.h"
#include "model/ClassModel.h"
#include "tests/TestSupport.h"

namespace {

using vant_test::Configure;

ClassModel Solved() {
  ClassModel model(CheckClasses(params.nn));
  model.Solve();
  return model;
}

// Classes that repeat the run's values are one class: the network's S is
// Bianchi's, and every class has his tau.
TEST(ClassModelTest, ClassesThatRepeatTheRunsValuesAreBianchisModel) {
  const std::vector<std::vector<std::string>> runs = {
      {"nn=10"},
      {"nn=10", "basic=0", "B=24000000"},
      {"nn=10", "L=20"},
      {"nn=30", "retry_limit=3", "cw_min=8"},
  };
  for (const std::vector<std::string>& run : runs) {
    SCOPED_TRACE(::testing::PrintToString(run));
    Configure(run);
    BianchiModel bianchi;
    bianchi.Solve();
    std::vector<std::string> with = run;
    with.push_back("classes=0-3/cw_min:" + std::to_string(params.cw_min) +
                   ",5/B:" + std::to_string(params.B));
    Configure(with);
    const ClassModel model = Solved();
    EXPECT_NEAR(model.S, bianchi.S, 1e-9 * bianchi.S);
    for (const ClassModel::Class& c : model.classes) {
      EXPECT_NEAR(c.tau, bianchi.tau, 1e-9);
      EXPECT_NEAR(c.p, bianchi.p, 1e-9);
    }
  }
}

// The classes' S as the simulator's rows per class print them, averaged
// over `seeds` runs of `seconds`; the network's S last.
std::vector<double> SimulatedS(const std::string& args, int seeds, double seconds) {
  std::vector<double> s;
  for (int seed = 1; seed <= seeds; ++seed) {
    const vant_test::RunResult run =
        vant_test::RunBinary(args + " pdf_classes=1 stats=S debug=0 seed=" + std::to_string(seed) +
                             " time=" + std::to_string(seconds));
    size_t k = 0;
    for (const std::string& line : vant_test::Lines(run.out)) {
      std::stringstream fields(line);
      std::string field;
      std::vector<std::string> row;
      while (std::getline(fields, field, ',')) row.push_back(field);
      if (row.size() != 9 && row.size() != 1) continue;
      if (s.size() <= k) s.push_back(0.0);
      s[k++] += std::atof(row[row.size() == 9 ? 3 : 0].c_str()) / seeds;
    }
  }
  return s;
}

// Classes that differ in window, rate, frame, access mode and AIFS: each class's
// S within 5 % of five simulated 40 s (one run's classes spread by a few
// per cent: the DCF's short-term unfairness), the network's within 2 %.
TEST(ClassModelTest, EachClassFollowsTheSimulator) {
  const std::vector<std::string> cases = {
      "nn=10 classes=0-4/cw_min:64",
      "nn=10 B=54000000 DATA=12000 classes=0/B:6000000",
      "nn=20 classes=0-9/DATA:1500",
      "nn=10 L=20 classes=0-4/cw_min:8",
      "nn=5 basic=0 classes=0-1/DATA:12000",
      // AIFS numbers: the zones after a busy period.
      "nn=10 classes=0-4/aifsn:3",
      "nn=20 classes=0-9/aifsn:5",
      "nn=30 classes=0-9/aifsn:4,10-19/aifsn:3",
  };
  for (const std::string& args : cases) {
    SCOPED_TRACE(args);
    std::vector<std::string> split;
    std::stringstream words(args);
    for (std::string word; words >> word;) split.push_back(word);
    Configure(split);
    const ClassModel model = Solved();
    const std::vector<double> simulated = SimulatedS(args, 5, 40);
    std::vector<double> predicted;
    for (const ClassModel::Class& c : model.classes) {
      if (c.stations > 0) predicted.push_back(c.S);
    }
    predicted.push_back(model.S);
    ASSERT_EQ(simulated.size(), predicted.size());
    for (size_t k = 0; k < predicted.size(); ++k) {
      const double tolerance = k + 1 == predicted.size() ? 0.02 : 0.05;
      EXPECT_NEAR(predicted[k], simulated[k], tolerance * simulated[k]) << "row " << k;
    }
  }
}

TEST(ClassModelTest, WhatTheModelLacksIsRefused) {
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {"nn=4 classes=0/aifsn:7",
       "Error: vant-model: option 'classes' item 1, '0/aifsn:7', gives an AIFS longer than its "
       "answer (its stations count every attempt as failed)\n"},
      {"nn=4 classes=1-2/load:10",
       "Error: vant-model: option 'classes' item 1, '1-2/load:10', gives a load (the class model "
       "covers saturated stations)\n"},
      {"nn=4 classes=0/offset_cw:0",
       "Error: vant-model: option 'classes' item 1, '0/offset_cw:0', gives an offset_cw of 0 (the "
       "class model needs every draw to be at least 1 slot)\n"},
  };
  for (const auto& c : cases) {
    const vant_test::RunResult run = vant_test::RunProgram(VANT_MODEL_BINARY, c.args);
    EXPECT_EQ(run.exit_code, 2) << c.args;
    // The last line; the run's checks may warn first.
    const std::vector<std::string> lines = vant_test::Lines(run.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back() + "\n", c.error);
  }
}

}  // namespace
