#include "windows/accessibleroles.h"

#include <QAccessibleWidget>
#include <QFrame>

namespace {

QAccessibleInterface *frameAsPanel(const QString &className, QObject *object)
{
    // Only QFrame itself: its subclasses (labels, lists, popups) keep their own roles.
    if (className != QLatin1String("QFrame") || object->metaObject() != &QFrame::staticMetaObject)
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Pane);
}

} // namespace

void installAccessibleRoles()
{
    QAccessible::installFactory(frameAsPanel);
}
