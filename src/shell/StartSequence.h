#pragma once

// The program's start: prepare the workstation, read the configuration, hold the single
// instance, sign in, run the main window. Returns the process exit code.
int RunProgram(int argc, char **argv);

class SingleInstance;
// The single-instance lock this running program holds (RunProgram sets it; nullptr forgets).
void HoldProgramInstance(SingleInstance *instance);
// Releases the single-instance lock of this running program now (a new instance is about to
// start while this one ends). Nothing happens when no lock is held.
void ReleaseProgramInstance();
