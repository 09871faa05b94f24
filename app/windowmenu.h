// WindowMenu: the menu button at the end of the tool bar, recent pictures, the language choice and shortcut tips.
#pragma once

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

// The pictures opened last, newest first, at most kRecentPictureCount,
// kept in QSettings.
constexpr int kRecentPictureCount = 10;
QStringList recentPictures();
// Puts `path` first (once) and keeps the newest kRecentPictureCount.
void rememberRecentPicture(const QString &path);

// Adds Qt's platform keys for `key` after the action's own shortcuts, so the
// documented keys stay first and the desktop's usual ones work as well.
void addStandardKeys(QAction *action, QKeySequence::StandardKey key);

// The tip over a tool button, with its action's shortcut: "Open (Ctrl+O)".
QString toolTipWithShortcut(const QAction *action);

// The menu button that reaches every action (there is no menu bar: it
// would move the designed controls), with the recent pictures and the
// interface language in submenus. Tool buttons of the tool bar show their
// shortcut in their tips.
class WindowMenu : public QObject
{
    Q_OBJECT

public:
    // Adds the button at the end of `toolBar`; `window` takes the
    // Ctrl+Shift+O action.
    WindowMenu(QWidget *window, QToolBar *toolBar);

    QToolButton *button() const { return m_button; }
    QMenu *menu() const { return m_menu; }
    QMenu *recentMenu() const { return m_recentMenu; }
    // Ctrl+Shift+O: the recent pictures, under the menu button.
    QAction *recentAction() const { return m_recentAction; }

    // Builds the menu: `groups` of actions with separators between, then
    // the recent pictures and the language.
    void build(const QList<QList<QAction *>> &groups);

    // What choosing a recent picture opens, and what tells the user that a
    // language takes effect at the next start.
    void setOpenHandler(std::function<void(const QString &)> open) { m_open = std::move(open); }
    void setNoteHandler(std::function<void(const QString &)> note) { m_note = std::move(note); }

    // A picture was opened: first among the recent ones.
    void pictureOpened(const QString &path);

    // Shows the shortcut in the tips of the tool bar's buttons.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillRecentMenu();
    void chooseLanguage(const QString &code);

    QWidget *m_window;
    QToolBar *m_toolBar;
    QToolButton *m_button = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QMenu *m_languageMenu = nullptr;
    QAction *m_recentAction = nullptr;
    std::function<void(const QString &)> m_open;
    std::function<void(const QString &)> m_note;
};
