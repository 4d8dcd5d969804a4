#pragma once
// The pictures of the wizard windows' buttons, drawn once when a window is made: a rounded plate
// in the step colour with the caption in Open Sans. Every wizard (IQ-TREE, timetree, gene
// duplications) and the calibration editor take their colours and pictures from here.

#include <QColor>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace orva {

// The wizard windows' colours: the active step's teal, the grey of steps not yet reachable,
// and the white of the panels.
inline QColor WizardActiveColor() { return QColor(0x1F, 0x9C, 0x9D); }
inline QColor WizardInactiveColor() { return QColor(0xC4, 0xC4, 0xC4); }
inline QColor WizardBackColor() { return QColor(0xFF, 0xFF, 0xFF); }

enum class TWizardPictureState { Normal, Hover, Disabled };

// Sizes the windows use: step buttons, the editor's small buttons, OK/Cancel.
inline QSize WizardStepButtonSize() { return QSize(162, 36); }
inline QSize WizardSmallButtonSize() { return QSize(45, 18); }
inline QSize WizardDialogButtonSize() { return QSize(115, 30); }

// A button picture: Normal is the teal plate, Hover a darker teal, Disabled the grey plate.
QPixmap WizardButtonPicture(const QString& caption, TWizardPictureState state,
                            const QSize& size = WizardStepButtonSize());

// A round help mark ("?"): filled teal under the mouse, a grey ring otherwise.
QPixmap WizardHelpPicture(bool hover, int diameter = 18);

}  // namespace orva
