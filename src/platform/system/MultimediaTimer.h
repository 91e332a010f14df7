#pragma once
// One-shot timers that call back on a timer thread of their own, each with an
// id that the callback is given. Made for pacing that must not wait for the
// GUI thread's event loop: the callback runs on the timer thread and should
// do no more than hand the id on (post an event).
//
// Thread safety: every function may be called from any thread. KillEvent
// returns only once the callback of that id has finished or will never run,
// so an owner that kills its pending timers may then go away safely.

#include <functional>

namespace MultimediaTimer
{
using Callback = std::function<void(int id)>;

// Starts a one-shot timer of delayMs milliseconds (0 or more); returns its id
// (never 0), or 0 when no timer could be started.
int SetEvent(int delayMs, Callback callback);

// Cancels a pending timer; an unknown or finished id is ignored.
void KillEvent(int id);
} // namespace MultimediaTimer
