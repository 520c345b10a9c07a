#include "core/medium/Topology.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "params/SimParams.h"
#include "support/Failure.h"
#include "support/Functions.h"

namespace {

// Index scan: the text cut at every "," and ":" (not at a tab: a tab only
// separates groups). The index text of a token is the token up to its first
// ";", so the token that ends a group carries the group's level with it.
// A bad index ends the program when `strict`, and otherwise gives -1.
int32_t ScanIndices(const std::string& text, bool strict) {
  int32_t count = 0;
  size_t begin = 0;
  for (;;) {
    const size_t end = std::min(text.find_first_of(",:", begin), text.size());
    const size_t index_end = static_cast<size_t>(
        std::find(text.begin() + begin, text.begin() + end, ';') - text.begin());
    const std::string index = text.substr(begin, index_end - begin);
    if (index.size() > 3 || !IsDigits(index.c_str())) {
      if (!strict) return -1;
      Fail(5, "Error: Invalid or too large node topology index '%s'.\n",
           text.substr(begin, end - begin).c_str());
    }
    count = std::max(count, ParseLong(index.c_str()) + 1);
    if (end == text.size()) return count;
    begin = end + 1;
  }
}

// A group's level: a finite number of dBm and nothing else but blanks.
bool ParseLevel(const std::string& text, double* dbm) {
  const char* begin = text.c_str();
  char* end = nullptr;
  *dbm = std::strtod(begin, &end);
  if (end == begin) return false;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  return *end == '\0' && std::isfinite(*dbm);
}

// Walks the groups of `text` (cut at "," and tab, as the registry cuts the
// option), giving each group's distinct members, its repeated members and
// its level text (after the group's first ";", if any).
class GroupWalker {
 public:
  GroupWalker(const std::string& text, int32_t stations)
      : text_(text), stations_(stations), seen_(stations, -1), twice_(stations, -1) {}

  // Moves to the next group; false after the last one.
  bool Next() {
    if (begin_ > text_.size()) return false;
    const size_t end = std::min(text_.find_first_of(",\t", begin_), text_.size());
    group_.assign(text_, begin_, end - begin_);
    begin_ = end + 1;
    ++number_;
    members_.clear();
    repeated_.clear();
    const size_t semicolon = group_.find(';');
    has_level_ = semicolon != std::string::npos;
    level_.assign(has_level_ ? group_.substr(semicolon + 1) : std::string());

    size_t member_begin = 0;
    for (;;) {
      const size_t member_end = std::min(group_.find(':', member_begin), group_.size());
      // Each member's index is the decimal value of its leading digits, so
      // the last member still gives its index with the level behind it.
      member_.assign(group_, member_begin, member_end - member_begin);
      const int32_t id = ParseLong(member_.c_str());
      // The index scan does not split at a tab, the groups do: a tab inside
      // a ";level" hides the index behind it from the scan. Such an index
      // names no station.
      if (id < 0 || id >= stations_) {
        Fail(5, "Error: Invalid or too large node topology index '%s'.\n", member_.c_str());
      }
      if (seen_[id] != number_) {
        seen_[id] = number_;
        members_.push_back(id);
      } else if (twice_[id] != number_) {
        twice_[id] = number_;
        repeated_.push_back(id);
      }
      if (member_end == group_.size()) break;
      member_begin = member_end + 1;
    }
    return true;
  }

  const std::string& group() const { return group_; }
  bool has_level() const { return has_level_; }
  const std::string& level() const { return level_; }
  const std::vector<int32_t>& members() const { return members_; }
  const std::vector<int32_t>& repeated() const { return repeated_; }

 private:
  const std::string& text_;
  const int32_t stations_;
  // seen_[id] and twice_[id]: the last group in which station id stood
  // once and twice; they make each group's members distinct in one pass.
  std::vector<int32_t> seen_;
  std::vector<int32_t> twice_;
  size_t begin_ = 0;
  int32_t number_ = -1;
  std::string group_;
  std::string member_;
  std::string level_;
  bool has_level_ = false;
  std::vector<int32_t> members_;
  std::vector<int32_t> repeated_;
};

}  // namespace

Topology::Topology(const char* text, double default_power_uw)
    : stations(0), text_(text != nullptr ? text : ""), default_power_uw_(default_power_uw) {
  stations = ScanIndices(text_, true);
  // Every index first (exit code 5: Next fails on a bad one), then the
  // first bad level (exit code 2).
  GroupWalker walker(text_, stations);
  bool level_ok = true;
  std::string group;
  std::string level;
  while (walker.Next()) {
    double dbm;
    if (level_ok && walker.has_level() && !ParseLevel(walker.level(), &dbm)) {
      level_ok = false;
      group = walker.group();
      level = walker.level();
    }
  }
  if (!level_ok) {
    Fail(2,
         "Error: topology group '%s' must end in a level that is a finite number of dBm, got "
         "'%s'\n",
         group.c_str(), level.c_str());
  }
}

Topology::~Topology() {}

int32_t Topology::CountStations(const char* text) {
  return ScanIndices(text != nullptr ? text : "", false);
}

void Topology::Walk(RawWrite write, void* context) const {
  GroupWalker walker(text_, stations);
  while (walker.Next()) {
    double dbm = 0;
    // A group's level is a power in dBm; without one the stations hear
    // each other, as on an ideal channel.
    const double power = walker.has_level() && ParseLevel(walker.level(), &dbm)
                             ? SimParams::dbm2pw(dbm)
                             : default_power_uw_;
    const std::vector<int32_t>& members = walker.members();
    for (size_t k = 0; k < members.size(); ++k) {
      for (size_t l = k + 1; l < members.size(); ++l) write(context, members[k], members[l], power);
    }
    for (int32_t member : walker.repeated()) write(context, member, member, power);
  }
}
