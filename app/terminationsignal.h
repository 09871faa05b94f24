// endOnTermination: SIGTERM and SIGINT end the event loop, so the program ends cleanly with status 0.
#pragma once

class QObject;

// From now on SIGTERM and SIGINT (a session ending, Ctrl+C in the terminal)
// end the event loop: the program ends with status 0, its windows closed by
// their destructors, as the default action would end it but cleanly. An
// unsaved report is not asked about, as before.
void endOnTermination(QObject *context);

// Whether such a signal has come. One that arrives while a nested event
// loop runs (a question before the main loop starts) ends that loop; the
// caller checks this before starting the main loop, which would otherwise
// run on as if nothing had been asked.
bool terminationRequested();
