#pragma once
// The HTML-to-text converter of the windows: Qt's rich-text document lays the HTML out and gives
// its visible text, paragraphs on lines of their own. Kept in a library of its own with Qt
// private, so programs without windows (the runner) take it without Qt's compile flags.

namespace orva {

// Needs a running QGuiApplication.
void InstallQtHtmlToText();
// For programs without windows: starts a QGuiApplication on the offscreen platform (once, for the
// rest of the run) unless one runs, then installs the converter.
void InstallOffscreenHtmlToText();

}  // namespace orva
