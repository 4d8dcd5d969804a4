/*
 * Runs the local modal wait on a real window and checks the wizard's button pictures by sampling
 * pixels. Each wait needs its ending queued beforehand, because ExecLocalModal returns once the
 * window has finished or closed. The last test hands such pictures to a TPictureButton to see the
 * caption text travel with them.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>
#include <QWidget>

#include "ui/core/MLocalModal.h"
#include "ui/core/MWizardPictures.h"
#include "ui/core/TPictureButton.h"

namespace orva {
namespace {

TEST(LocalModalTest, EndsWithTheWindowsResultOrTheCancelResultWhenClosed) {
  QWidget parent;
  parent.show();
  auto* step = new QWidget(&parent, Qt::Window);
  // Queued before the wait because ExecLocalModal blocks: the zero timer fires while it handles
  // events, which is when the window counts as running.
  QTimer::singleShot(0, step, [step] {
    EXPECT_TRUE(IsLocalModalRunning(step));
    EXPECT_EQ(step->windowModality(), Qt::WindowModal);
    FinishLocalModal(step, 1);
  });
  EXPECT_EQ(ExecLocalModal(step), 1);
  EXPECT_FALSE(IsLocalModalRunning(step));
  EXPECT_EQ(step->windowModality(), Qt::NonModal);

  // The same window is waited on again. Closing it gives the 7 passed for this run, so the earlier
  // result 1 does not linger.
  QTimer::singleShot(0, step, [step] { step->close(); });
  EXPECT_EQ(ExecLocalModal(step, 7), 7);
  FinishLocalModal(step, 3);  // not waited on: nothing happens
  EXPECT_FALSE(IsLocalModalRunning(step));
}

TEST(WizardPicturesTest, StatesUseTheStepColours) {
  const QSize size = WizardStepButtonSize();
  const QImage normal = WizardButtonPicture("LOAD TREE", TWizardPictureState::Normal).toImage();
  const QImage disabled = WizardButtonPicture("LOAD TREE", TWizardPictureState::Disabled).toImage();
  const QImage hover = WizardButtonPicture("LOAD TREE", TWizardPictureState::Hover).toImage();
  ASSERT_EQ(normal.size(), size);
  const QPoint plate(6, size.height() / 2);  // left margin: plate, no caption
  EXPECT_EQ(normal.pixelColor(plate).rgb(), WizardActiveColor().rgb());
  EXPECT_EQ(disabled.pixelColor(plate).rgb(), WizardInactiveColor().rgb());
  EXPECT_NE(hover.pixelColor(plate).rgb(), normal.pixelColor(plate).rgb());
  EXPECT_EQ(normal.pixelColor(0, 0).alpha(), 0);  // rounded corner
}

// A wizard's step button is named by the text of its picture (the timetree wizard's buttons had
// no name a screen reader could say).
TEST(WizardPicturesTest, AButtonOfAWizardPictureIsNamedByItsText) {
  const QPixmap normal = WizardButtonPicture("Browse...", TWizardPictureState::Normal);
  const QPixmap hover = WizardButtonPicture("Browse...", TWizardPictureState::Hover);
  TPictureButton button(normal, hover);
  EXPECT_EQ(button.Caption(), QStringLiteral("Browse..."));
  // The hover picture still says "Browse...", so the expected "Skip" shows that the normal picture
  // supplies the name.
  button.SetPictures(WizardButtonPicture("Skip", TWizardPictureState::Disabled, WizardSmallButtonSize()), hover);
  EXPECT_EQ(button.Caption(), QStringLiteral("Skip"));
}

}  // namespace
}  // namespace orva
