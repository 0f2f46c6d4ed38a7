/*
 * Filters a menu's events so that a Leave gets through only after a MouseMove since the last Show.
 */
#include "windows/workarounds/popupleave.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenu>

namespace {

class MappingLeaveFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            m_pointerUsed = false;
            return false;
        case QEvent::MouseMove:
            m_pointerUsed = true;
            return false;
        case QEvent::Leave:
            // True stops the event before QMenu sees it: Show, Leave is swallowed, while Show,
            // MouseMove, Leave passes.
            return !m_pointerUsed;
        default:
            return false;
        }
    }

private:
    bool m_pointerUsed = false;  // since the menu last opened
};

} // namespace

bool popupsMayGetMappingLeave()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void keepKeyboardItemThroughMappingLeave(QMenu *menu)
{
    // The menu owns the filter and deletes it with itself.
    menu->installEventFilter(new MappingLeaveFilter(menu));
}
