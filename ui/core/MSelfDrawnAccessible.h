#pragma once
// Accessibility for the controls that draw themselves: the picture buttons, the self-drawn menu
// bar and its drop-downs. A screen reader (or a test through AT-SPI) sees each as a button, a
// menu bar, a popup menu and menu items named by their captions, and can press them.

namespace orva {

// Registers the interfaces once; the self-drawn controls call it when they are made.
void InstallSelfDrawnAccessibility();

}  // namespace orva
