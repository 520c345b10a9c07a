#ifndef VANT_CORE_MEDIUM_TOPOLOGY_H_
#define VANT_CORE_MEDIUM_TOPOLOGY_H_

#include <cstdint>
#include <string>

// The `topology` option's text turned into the network it describes: the
// number of stations and the received power of every pair that shares a
// group. The network writes those powers into its table; every other pair
// stays hidden (0 µW).
//
// Grammar: groups separated by "," (or a tab, as the registry splits list
// options), a group being station indices separated by ":", optionally
// followed by ";" and the group's level in dBm. Without a level the members
// hear each other at `default_power_uw` (the network passes the threshold
// plus 1 µW, what an ideal channel gives).
//
// Parsing is linear in the text: each group keeps its distinct members once
// (at most the 1000 stations that three-digit indices allow), so a member
// repeated a hundred thousand times costs a hundred thousand steps, not the
// square of it. The powers come out as the pairwise writes of every two
// positions of a group would leave them: a later group overwrites an
// earlier one, and a member that stands twice in a group gives the
// station's own entry (the diagonal) the group's power.
//
// Bad input ends the program through Fail: an index that is not 0..999 in
// decimal digits with exit code 5, a level that is not a finite number of
// dBm with exit code 2 (index errors are reported first).
class Topology {
 public:
  // Parses and checks `text` (not kept: the object holds its own copy).
  Topology(const char* text, double default_power_uw);
  virtual ~Topology();

  // Calls write(i, j, power_uw) for every pair of distinct stations i, j
  // that share a group, and write(i, i, power_uw) for a station that stands
  // twice in a group, group by group in the order of the text; both entries
  // (i, j) and (j, i) take the power. Within a group every pair gets the
  // same power, so writing each pair once leaves what every two positions
  // would.
  template <typename Write>
  void ForEachPair(Write write) const {
    Walk(&CallWrite<Write>, &write);
  }

  // The highest index plus one; indices in no group are stations too.
  int32_t stations;

  // The `stations` of `text` without parsing it further and without
  // ending the program: -1 when an index is not 0..999 in decimal digits.
  // Equal to `stations` of every text the constructor accepts.
  static int32_t CountStations(const char* text);

 private:
  using RawWrite = void (*)(void* context, int32_t i, int32_t j, double power_uw);
  template <typename Write>
  static void CallWrite(void* context, int32_t i, int32_t j, double power_uw) {
    (*static_cast<Write*>(context))(i, j, power_uw);
  }
  void Walk(RawWrite write, void* context) const;

  std::string text_;
  double default_power_uw_;
};

#endif  // VANT_CORE_MEDIUM_TOPOLOGY_H_
