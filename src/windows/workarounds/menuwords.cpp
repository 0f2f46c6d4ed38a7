#include "windows/workarounds/menuwords.h"

#include "windows/announcer.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

// Left or Escape closes a submenu and leaves its item current in the menu
// above. Looked at once the closing is over: a command chosen closes the
// menu above too, and a pointer moved on makes another item current.
void sayWhenLeft(QMenu *submenu, Announcer *announcer)
{
    QObject::connect(submenu, &QMenu::aboutToHide, announcer, [submenu, announcer] {
        QTimer::singleShot(0, announcer, [submenu, announcer] {
            const auto *above = qobject_cast<QMenu *>(submenu->parentWidget());
            if (above && above->isVisible() && above->activeAction() == submenu->menuAction())
                announcer->announce(spokenCaption(submenu->title()));
        });
    });
}

void sayWhenOpened(QMenu *menu, Announcer *announcer)
{
    const bool submenu = qobject_cast<QMenu *>(menu->parentWidget());
    QObject::connect(menu, &QMenu::aboutToShow, announcer, [menu, submenu, announcer] {
        const QString title = spokenCaption(menu->title());
        announcer->announce(submenu ? QStringLiteral("подменю %1").arg(title)
                                    : QStringLiteral("меню %1").arg(title));
    });
    if (submenu)
        sayWhenLeft(menu, announcer);
}

void sayMenusOf(const QWidget *holder, Announcer *announcer)
{
    for (QAction *action : holder->actions()) {
        if (QMenu *menu = action->menu()) {
            sayWhenOpened(menu, announcer);
            sayMenusOf(menu, announcer);
        }
    }
}

} // namespace

bool menusGoOutAsPlainItems(const QMenuBar *bar)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(const_cast<QMenuBar *>(bar));
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface *item = node->child(i);
        const auto *action = item ? qobject_cast<const QAction *>(item->object()) : nullptr;
        if (action && action->menu() && item->role() != QAccessible::MenuItem)
            return false;
    }
    return true;
}

void sayMenusAsTheyOpen(QMenuBar *bar, Announcer *announcer)
{
    if (menusGoOutAsPlainItems(bar))
        sayMenusOf(bar, announcer);
}
