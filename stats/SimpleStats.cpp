#include "stats/SimpleStats.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>

#include "support/Failure.h"
#include "support/Functions.h"

bool SimpleStats::header_done = false;

SimpleStats::SimpleStats() : count(0), csv(1) {}

SimpleStats::~SimpleStats() {}

SimpleStats::StatEntry* SimpleStats::Append(const char* name, char type) {
  if (count >= kCapacity) return nullptr;
  StatEntry* entry = &entries[count++];
  entry->name = name;
  entry->type = type;
  return entry;
}

void SimpleStats::Push(const char* name, int32_t value) {
  if (StatEntry* e = Append(name, 'i')) e->value_i = value;
}

void SimpleStats::Push(const char* name, int64_t value) {
  if (StatEntry* e = Append(name, 'l')) e->value_l = value;
}

void SimpleStats::Push(const char* name, double value) {
  if (StatEntry* e = Append(name, 'f')) e->value_f = value;
}

void SimpleStats::Push(const char* name, int16_t value) {
  if (StatEntry* e = Append(name, 'b')) e->value_b = value;
}

void SimpleStats::Push(const char* name, const char* value) {
  if (StatEntry* e = Append(name, 's')) e->value_s = value;
}

int32_t SimpleStats::IndexOf(const char* name) const {
  for (int32_t i = 0; i < count; ++i) {
    if (entries[i].name == name) return i;
  }
  return -1;
}

// Plain texts go out with fputs: the report is most of a short run's work.
void SimpleStats::Header(int32_t index) const { std::fputs(entries[index].name.c_str(), stdout); }

void SimpleStats::Print(int32_t index) const {
  const StatEntry& e = entries[index];
  if (csv == 0) {
    std::fputs(e.name.c_str(), stdout);
    std::putchar('=');
  }
  switch (e.type) {
    case 'b':
      std::printf("%hd", e.value_b);
      break;
    case 'i':
      std::printf("%ld", static_cast<long>(e.value_i));
      break;
    case 'l':
      std::printf("%lld", static_cast<long long>(e.value_l));
      break;
    case 'f':
      std::printf("%g", IsFiniteNumber(e.value_f) ? e.value_f : -999.9);
      break;
    default:
      std::printf("\"%s\"", e.value_s.c_str());
      break;
  }
}

void SimpleStats::PrintAll(void (SimpleStats::*print_one)(int32_t) const) const {
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0) std::fputs(", ", stdout);
    (this->*print_one)(i);
  }
  std::putchar('\n');
}

void SimpleStats::PrintSelection(const CSV* selection,
                                 void (SimpleStats::*print_one)(int32_t) const) const {
  if (selection == nullptr || selection->count == 0) {
    PrintAll(print_one);
    return;
  }
  // The first entry of each name, as IndexOf finds it, looked up at once: a
  // sweep names every column, which a search per name makes quadratic.
  std::unordered_map<std::string, int32_t> first;
  first.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) first.emplace(entries[i].name, i);
  for (int32_t p = 0; p < selection->count; ++p) {
    const std::string& token = selection->tokens[p];
    if (token == "-") {
      std::fputs(" | ", stdout);
      continue;
    }
    const auto found = first.find(token);
    if (found == first.end()) continue;
    const int32_t index = found->second;
    (this->*print_one)(index);
    if (p + 1 < selection->count && selection->tokens[p + 1] != "-") std::fputs(", ", stdout);
  }
  std::putchar('\n');
}

void SimpleStats::Header() const {
  if (csv == 0) return;
  PrintAll(&SimpleStats::Header);
}

void SimpleStats::Header(const CSV* selection) const {
  if (csv == 0) return;
  PrintSelection(selection, &SimpleStats::Header);
}

void SimpleStats::HeaderOnce() const {
  if (!header_done && csv != 0) Header();
  header_done = true;
}

void SimpleStats::Print() const { PrintAll(&SimpleStats::Print); }

void SimpleStats::Print(const CSV* selection) const {
  PrintSelection(selection, &SimpleStats::Print);
}

void SimpleStats::ResetHeaderOnce() { header_done = false; }

void SimpleStats::WarnUnknownNames(const CSV& selection, const std::vector<std::string>& names) {
  int32_t warned = 0;
  for (const std::string& token : selection.tokens) {
    if (token == "-" || std::find(names.begin(), names.end(), token) != names.end()) continue;
    if (++warned > kMaxWarningLines) continue;
    const std::string quoted = QuotedStart(token);
    Warn(
        "option 'stats' names '%s', which is no column of the report; its column stays "
        "empty%s",
        quoted.c_str(), token.empty() ? "" : NearestNames(token, names).c_str());
  }
  if (warned > kMaxWarningLines) {
    Warn("option 'stats' names %ld more columns that do not exist",
         static_cast<long>(warned - kMaxWarningLines));
  }
}
