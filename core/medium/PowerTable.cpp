/*
 * Switches the table between one shared off-diagonal value, which drops the stored ones, and a
 * zeroed triangle of n(n+1)/2 values, 10 for 4 stations.
 */
#include "core/medium/PowerTable.h"

PowerTable::PowerTable() : count_(0), n_(0), stored_(false), value_(0.0) {}

PowerTable::~PowerTable() {}

void PowerTable::Uniform(int32_t count, double value) {
  count_ = count;
  n_ = static_cast<size_t>(count);
  stored_ = false;
  value_ = value;
  values_.clear();
  values_.shrink_to_fit();
}

void PowerTable::Stored(int32_t count) {
  count_ = count;
  n_ = static_cast<size_t>(count);
  stored_ = true;
  value_ = 0.0;
  values_.assign(n_ * (n_ + 1) / 2, 0.0);
}
