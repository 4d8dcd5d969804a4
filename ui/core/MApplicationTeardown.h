#pragma once
// The end of a Qt program in order: the browser pages still held by its windows are deleted and
// the deletions queued before are carried out, and only then the application goes, so that the
// browser profile is released with no page left and before any static object is destroyed.

#include <QApplication>
#include <memory>

namespace orva {

// Deletes every browser page the windows still hold and carries out the queued deletions. The
// windows themselves stay (some are kept by pointers of their own for the whole run).
void DeleteBrowserPages();

// DeleteBrowserPages, then the application.
void ReleaseApplication(std::unique_ptr<QApplication>& app);

// A program that makes its application on first use (a runner verb, a benchmark): it is made
// here, and released by the program's exit steps (core/MExitSteps.h) before static destruction.
// Nothing when an application exists.
void EnsureApplicationWithExitStep(const char* name);

}  // namespace orva
