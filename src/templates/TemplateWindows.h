#pragma once

// Registers the integrated report window and sets the shell's print template hook.
void RegisterTemplateWindows();
