// closeOnTermination: SIGTERM and SIGINT close the window as its close box would, so the program ends cleanly.
#pragma once

class QWidget;

// From now on SIGTERM and SIGINT (a session ending, Ctrl+C in the terminal)
// close `window` through the event loop, as the close box does: a changed
// report is asked about, and the program ends with status 0.
void closeOnTermination(QWidget *window);
