// watchTermination: SIGINT and SIGTERM delivered to the event loop, so a batch can stop its solvers first.
#pragma once

#include <functional>

// From now on SIGINT and SIGTERM call `onSignal` with the signal's number
// on the event loop's thread (through a pipe the handler writes to). Further
// signals are ignored: the stop under way ends the solvers within a second,
// and ending before they are gone would leave them running.
void watchTermination(std::function<void(int signal)> onSignal);
