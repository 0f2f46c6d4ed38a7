/*
 * Two independent helpers for a menu bar: one sends a synthetic Escape to an item's menu, the
 * other installs a proxy style that changes a single hint.
 */
#include "windows/workarounds/menubarmode.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProxyStyle>
#include <QSignalBlocker>

namespace {

class AltKeyStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

void enterKeyboardMode(QMenuBar *bar, QAction *item)
{
    if (bar->hasFocus() || !item->menu())
        return;
    QMenu *menu = item->menu();
    const QSignalBlocker once(menu);  // the caller opens it for good
    // Opens the item's menu, so that the Escape below has an open popup to close.
    bar->setActiveAction(item);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &escape);
}

void giveAltAloneMeaning(QMenuBar *bar)
{
    if (bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar))
        return;
    auto *style = new AltKeyStyle;
    // setStyle() takes no ownership; as the parent, the bar deletes the style.
    style->setParent(bar);
    bar->setStyle(style);
}
