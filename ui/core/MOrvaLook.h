#pragma once
// The one look of every window: the Fusion style, a fixed light palette and the bundled fonts,
// so that layouts and screenshots do not depend on the machine.

#include <QPalette>

class QApplication;

namespace orva {

// The fixed light palette (its Button colour is the design's button face).
QPalette OrvaPalette();
// Sets style, palette and fonts on the application (Open Sans for the interface, DejaVu Sans
// Mono for sequences and code); fonts that are not installed leave Qt's default in place.
void ApplyOrvaLook(QApplication& app);
// The family name of the fixed-width font that ApplyOrvaLook registered (or Qt's fixed font).
QString OrvaFixedFontFamily();

}  // namespace orva
