#pragma once
// Work that must be done before the program's static objects go: a program that makes its
// application and windows on first use (a runner verb, a benchmark) tears down its pages, windows
// and application here, while everything they need still exists. A static application destroyed
// at exit runs the browser engine's exit routine after what that routine needs is gone.

#include <functional>

namespace orva {

// Adds a step; the steps run last added first.
void AddExitStep(std::function<void()> step);
// Runs the steps added so far (once each); the program's main calls it before it returns.
void RunExitSteps();

}  // namespace orva
