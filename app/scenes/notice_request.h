// Leaves a notice for the notice screen, which reads it at its next showing. Every screen that
// shows a notice overwrites all three keys.
#pragma once

#include "globals.h"
#include "play/notice.h"

inline void requestNotice(const play::Notice& notice) {
  globals.flashtype = notice.flashtype;
  globals.flashtext = notice.flashtext;
  globals.nextaction = notice.nextaction;
}
