// Where the main window starts: as designed where that fits the screen,
// inside the available area with every control reachable where not. Run
// on a 1920 x 1080 screen at several scale factors (see CMakeLists.txt).
#include "windowrig.h"

#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

QRect inWindow(const MainWindow &window, const QWidget *widget)
{
    return QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
}

TEST(WindowOnScreen, StartsInsideTheAvailableAreaWithEveryControlReachable)
{
    WindowRig rig;
    MainWindow &w = rig.window;
    QApplication::processEvents();
    const QRect available = w.screen()->availableGeometry();
    const QRect designed(QPoint(295, 64), QSize(621, 660));
    if (available.contains(designed)) {
        EXPECT_EQ(w.size(), QSize(613, 633));
        EXPECT_EQ(w.pos(), QPoint(295, 64));
    }
    EXPECT_TRUE(available.contains(w.frameGeometry()))
        << "frame " << w.frameGeometry().x() << "," << w.frameGeometry().y() << " "
        << w.frameGeometry().width() << "x" << w.frameGeometry().height();

    const QRect client = w.rect();
    const QRect statusBar = inWindow(w, w.statusBar());
    for (const QWidget *control :
         {static_cast<const QWidget *>(fileToolBar(w)), static_cast<const QWidget *>(reportEdit(w)),
          static_cast<const QWidget *>(readoutBox(w)), static_cast<const QWidget *>(pictureView(w))}) {
        const QRect place = inWindow(w, control);
        EXPECT_TRUE(client.contains(place)) << control->metaObject()->className();
        if (control == fileToolBar(w))
            continue;
        EXPECT_FALSE(place.intersects(statusBar)) << control->metaObject()->className();
        EXPECT_GE(place.width(), 60);
        EXPECT_GE(place.height(), 60);
    }
}

} // namespace
