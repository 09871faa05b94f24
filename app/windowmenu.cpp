// WindowMenu: the menu button's menu, the recent pictures kept in QSettings, the language choice, shortcut tips.
#include "app/windowmenu.h"

#include "app/language.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QMenu>
#include <QSettings>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

namespace {

const QString kRecentKey = QStringLiteral("recent/pictures");

} // namespace

QStringList recentPictures()
{
    QStringList paths = QSettings().value(kRecentKey).toStringList();
    paths.removeAll(QString());
    return paths.mid(0, kRecentPictureCount);
}

void rememberRecentPicture(const QString &path)
{
    if (path.isEmpty())
        return;
    QStringList paths = recentPictures();
    paths.removeAll(path);
    paths.prepend(path);
    QSettings().setValue(kRecentKey, paths.mid(0, kRecentPictureCount));
}

void addStandardKeys(QAction *action, QKeySequence::StandardKey key)
{
    QList<QKeySequence> keys = action->shortcuts();
    for (const QKeySequence &standard : QKeySequence::keyBindings(key)) {
        if (!standard.isEmpty() && !keys.contains(standard))
            keys.append(standard);
    }
    action->setShortcuts(keys);
}

QString toolTipWithShortcut(const QAction *action)
{
    const QString tip = action->toolTip();
    if (action->shortcut().isEmpty())
        return tip;
    return QStringLiteral("%1 (%2)").arg(tip, action->shortcut().toString(QKeySequence::NativeText));
}

WindowMenu::WindowMenu(QWidget *window, QToolBar *toolBar)
    : QObject(window)
    , m_window(window)
    , m_toolBar(toolBar)
{
    m_menu = new QMenu(window);
    m_menu->setObjectName(QStringLiteral("windowMenu"));
    m_button = new QToolButton(toolBar);
    m_button->setObjectName(QStringLiteral("menuButton"));
    m_button->setText(tr("菜单"));
    m_button->setToolTip(tr("菜单"));
    m_button->setStatusTip(tr("所有命令、最近的图片和界面语言"));
    m_button->setIcon(QIcon::fromTheme(QStringLiteral("open-menu-symbolic")));
    m_button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setAutoRaise(true);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setMenu(m_menu);
    toolBar->addWidget(m_button);

    m_recentMenu = new QMenu(tr("最近的图片"), m_menu);
    m_recentMenu->setObjectName(QStringLiteral("recentMenu"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &WindowMenu::fillRecentMenu);

    // One entry in the menu: the action that Ctrl+Shift+O triggers opens
    // the list as its submenu there.
    m_recentAction = new QAction(tr("最近的图片"), this);
    m_recentAction->setMenu(m_recentMenu);
    m_recentAction->setObjectName(QStringLiteral("recentAction"));
    m_recentAction->setToolTip(tr("最近的图片"));
    m_recentAction->setStatusTip(tr("打开最近打开过的图片"));
    m_recentAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    m_recentAction->setShortcutContext(Qt::WindowShortcut);
    window->addAction(m_recentAction);
    connect(m_recentAction, &QAction::triggered, this, [this] {
        fillRecentMenu();
        m_recentMenu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    });

    m_languageMenu = new QMenu(tr("界面语言"), m_menu);
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    auto *languages = new QActionGroup(this);
    const QString remembered = rememberedLanguageCode();
    const struct
    {
        QString code;
        QString caption;
    } choices[] = {
        {QString(), tr("跟随系统")},
        // Each language named in itself, so that either reader finds his own.
        {QStringLiteral("zh"), QStringLiteral("中文")},
        {QStringLiteral("en"), QStringLiteral("English")},
    };
    for (const auto &choice : choices) {
        QAction *action = m_languageMenu->addAction(choice.caption);
        action->setObjectName(QStringLiteral("language_") + (choice.code.isEmpty() ? "system" : choice.code));
        action->setCheckable(true);
        action->setChecked(choice.code == remembered);
        languages->addAction(action);
        const QString code = choice.code;
        connect(action, &QAction::triggered, this, [this, code] { chooseLanguage(code); });
    }

    // Tips with shortcuts over every tool button, present and to come.
    for (QToolButton *tool : toolBar->findChildren<QToolButton *>())
        tool->installEventFilter(this);
}

void WindowMenu::build(const QList<QList<QAction *>> &groups)
{
    for (const QList<QAction *> &group : groups) {
        m_menu->addActions(group);
        m_menu->addSeparator();
    }
    m_menu->addAction(m_recentAction);
    m_menu->addMenu(m_languageMenu);
    for (QToolButton *tool : m_toolBar->findChildren<QToolButton *>())
        tool->installEventFilter(this);
}

void WindowMenu::pictureOpened(const QString &path)
{
    rememberRecentPicture(path);
}

void WindowMenu::fillRecentMenu()
{
    m_recentMenu->clear();
    const QStringList paths = recentPictures();
    if (paths.isEmpty()) {
        m_recentMenu->addAction(tr("（没有）"))->setEnabled(false);
        return;
    }
    int number = 1;
    for (const QString &path : paths) {
        // Numbered for the keyboard: &1 … &9, then 1&0.
        const QString key = number < 10 ? QStringLiteral("&%1").arg(number) : QStringLiteral("1&0");
        QAction *action = m_recentMenu->addAction(QStringLiteral("%1  %2").arg(
            key, QDir::toNativeSeparators(path).replace(QLatin1Char('&'), QStringLiteral("&&"))));
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] {
            if (m_open)
                m_open(path);
        });
        ++number;
    }
}

void WindowMenu::chooseLanguage(const QString &code)
{
    if (code == rememberedLanguageCode())
        return;
    rememberLanguage(code);
    if (m_note)
        m_note(tr("界面语言将在下次启动时更改。"));
}

bool WindowMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *tool = qobject_cast<QToolButton *>(watched);
        if (tool && tool->defaultAction() && !tool->defaultAction()->shortcut().isEmpty()) {
            QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                               toolTipWithShortcut(tool->defaultAction()), tool);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
