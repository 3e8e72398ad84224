// The program's start-up sequence, kept apart from main() so that tests can
// run it in-process with their own library beside them.
#pragma once

// Runs the whole program: main window, hidden chooser, message loop, then
// both windows and the library released. Always returns 0.
int TorvexaMain(int argc, char** argv);
