#ifndef VANT_CORE_MEDIUM_CHANNELACCESS_H_
#define VANT_CORE_MEDIUM_CHANNELACCESS_H_

#include <cstdint>

#include "core/medium/Globals.h"
#include "core/medium/StationConfig.h"

// A station's access function: the DCF's channel access, with the counters
// it keeps for one frame (the backoff stage, the retries, the backoff
// counter and the idle slots of a DIFS still missing) and the rules that
// move them. The station's state machine (core/medium/VantNode.h) decides when a
// rule applies; every operation that plays slots (the state operations, the
// inline step and the skips of core/engines/StationMoves.h, the bulk moves) applies
// it through the functions here, so that each rule is written once:
//  - the draw of a backoff from the window of the stage (Generate);
//  - the DIFS restarted by a busy slot, or begun after a frame (ResetDIFS),
//    and counted down in idle slots (CountDIFS);
//  - the countdown of the backoff in idle slots (CountBackoff);
//  - an idle station's view of the medium, a DIFS restarted by a busy slot
//    and counted down by an idle one (TrackIdleMedium, IdleDIFS);
//  - binary exponential backoff after a failure, up to stage_max, and the
//    retry limit (Retry); a new frame starting over at stage 0 (Reset).
// It reads its own configuration (core/medium/StationConfig.h), given when it is
// built. Header only: the operations that play slots call it in every slot. A second access
// function per station, EDCA's access categories each with its own window, AIFS and retry counts,
// goes here beside this one: the state machine then asks the access function of the category it
// serves.
class ChannelAccess {
 public:
  // REQUIRES: `config` outlives the access function (and its copies).
  explicit ChannelAccess(const StationConfig& config)
      : config_(&config),
        stage(0),
        retries(0),
        slots_backoff(0),
        backoff(0),
        difs_left(config.slots_difs) {}

  // The station's configuration.
  const StationConfig& config() const { return *config_; }

  // A backoff drawn from the window of the current stage: cw_min * 2^stage
  // values starting at offset_cw.
  void Generate() {
    const StationConfig& config = *config_;
    backoff =
        Rand.IntegerInterval(config.offset_cw, config.offset_cw + (config.cw_min << stage) - 1);
  }
  // A new frame: stage 0, no retries.
  void Reset() {
    stage = 0;
    retries = 0;
  }
  // A full DIFS to wait: after a busy slot (the DIFS restarts), after a
  // frame and after an attempt's decision.
  void ResetDIFS() { difs_left = config_->slots_difs; }
  // A busy slot of `transmitters` stations restarts the DIFS; with eifs=2
  // a collision's restarts an EIFS (docs/timing.md).
  void RestartDIFS(int32_t transmitters) {
    difs_left = config_->eifs_after_collisions && transmitters >= 2 ? config_->slots_eifs
                                                                    : config_->slots_difs;
  }
  // An idle slot of a DIFS. A DIFS of 0 slots is over at the first idle
  // slot, like one of 1 slot: the counter never goes below 0 here (the
  // answer wait's count past its DIFS is its own).
  void CountDIFS() {
    if (difs_left > 0) difs_left--;
  }
  // `slots` idle slots of the backoff countdown, each taking one off the
  // counter and counting as a backoff slot. The state operations split it
  // in two (StateSenseCW takes one off, StateWaitCW counts the slot).
  void CountBackoff(int32_t slots) {
    backoff -= slots;
    slots_backoff += slots;
  }
  // A failed attempt: the window doubles up to stage_max, or, after
  // retry_limit retransmissions (0: no limit), the frame is given up and
  // the next one starts at stage 0. Returns whether it was given up.
  bool Retry() {
    if (config_->retry_limit != 0 && retries == config_->retry_limit) {
      Reset();
      return true;
    }
    if (stage < config_->stage_max) stage++;
    retries++;
    return false;
  }

  // The ACK (and CTS) timeout (`ack_timeout`, docs/timing.md): a slot of
  // the answer wait, once counted, is judged by whether the answer began
  // and the answer slots left; `difs_left` counts the timeout down while
  // none has begun. An answer that began is received to its end; without
  // one the attempt fails at the timeout's end, and a DIFS follows.
  enum class AnswerWait : uint8_t { kWaiting, kAnswered, kTimedOut };
  AnswerWait JudgeAnswerWait(bool answer_begun, int32_t answer_left) const {
    if (answer_begun) return answer_left > 0 ? AnswerWait::kWaiting : AnswerWait::kAnswered;
    return difs_left > 0 ? AnswerWait::kWaiting : AnswerWait::kTimedOut;
  }

  // The DIFS an idle station sees again after a busy slot, in idle slots:
  // `slots_difs`, 1 at least (acknowledged access ends a DIFS of 0 slots at
  // the first idle slot, like one of 1), and 1 without DIFSs (no-ACK access,
  // `no_difs`), which is treated alike.
  static int32_t IdleDIFS(int32_t slots_difs, bool no_difs) {
    return no_difs || slots_difs < 1 ? 1 : slots_difs;
  }
  int32_t IdleDIFS() const { return IdleDIFS(config_->slots_difs, config_->no_difs); }
  // An idle station's view of the medium in one slot: a busy slot restarts
  // its DIFS (IdleDIFS), an idle one counts it down to 0.
  void TrackIdleMedium(bool idle) {
    if (!idle) {
      difs_left = IdleDIFS();
    } else {
      CountDIFS();
    }
  }
  // The same with the slot's `transmitters`: with eifs=2 a collision
  // restarts an EIFS (docs/timing.md).
  void SenseIdleMedium(bool idle, int32_t transmitters) {
    if (!idle && config_->eifs_after_collisions && transmitters >= 2) {
      difs_left = config_->slots_eifs;
      return;
    }
    TrackIdleMedium(idle);
  }
  // The same over `slots` >= 1 slots that are all idle or all busy.
  void TrackIdleMedium(bool idle, int32_t slots) {
    if (!idle) {
      difs_left = IdleDIFS();
    } else {
      difs_left = difs_left > slots ? difs_left - slots : 0;
    }
  }

 protected:
  const StationConfig* config_;

 public:
  int32_t stage;
  int32_t retries;
  int32_t slots_backoff;
  int32_t backoff;
  int32_t difs_left;
};

#endif  // VANT_CORE_MEDIUM_CHANNELACCESS_H_
