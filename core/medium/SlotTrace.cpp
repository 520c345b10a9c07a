/*
 * Buffers the items of the slot trace and writes them to standard error when the next may not fit,
 * when the line ends, or before the run fails at its slot limit.
 */
#include "core/medium/SlotTrace.h"

#include <cstdio>

#include "support/Failure.h"

SlotTrace::SlotTrace() : on_(false), length_(0) {}

SlotTrace::~SlotTrace() {}

void SlotTrace::Enable(bool on) {
  on_ = on;
  if (on_ && buffer_.empty()) buffer_.assign(kBuffer, '\0');
}

void SlotTrace::Count(int32_t transmitters) {
  if (!on_) return;
  // The largest count takes ten digits, "|" and the terminating zero, 12 bytes, so 16 suffice. The
  // zero is not counted in length_, so the next item overwrites it.
  if (length_ + 16 > buffer_.size()) Flush();
  length_ += static_cast<size_t>(std::snprintf(buffer_.data() + length_, 16, "%ld%s",
                                               static_cast<long>(transmitters),
                                               transmitters > 9 ? "|" : ""));
}

void SlotTrace::EndLine() {
  if (!on_) return;
  Item('\n');
  Flush();
}

void SlotTrace::FailAtSlotLimit() {
  EndLine();  // keep the trace of the slots that did run
  Fail(2,
       "Error: the run reached 2147483647 slots, the limit of its slot counter, before its "
       "stop condition; set a smaller limit\n");
}

void SlotTrace::Flush() {
  std::fwrite(buffer_.data(), 1, length_, stderr);
  length_ = 0;
}
