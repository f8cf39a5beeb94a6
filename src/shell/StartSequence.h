#pragma once

// The program's start: prepare the workstation, read the configuration, hold the single
// instance, sign in, run the main window. Returns the process exit code.
int RunProgram(int argc, char **argv);
