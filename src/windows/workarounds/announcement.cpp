/*
 * Raises one accessibility event, its type fixed at compile time by the Qt version; it lives on
 * the stack until updateAccessibility() returns.
 */
#include "windows/workarounds/announcement.h"

#include <QAccessible>
#include <QWidget>

void sendAnnouncement(QWidget *notification, const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(notification, text);
#else
    Q_UNUSED(text);  // the notification's name, which Orca reads
    QAccessibleEvent event(notification, QAccessible::ObjectShow);
#endif
    QAccessible::updateAccessibility(&event);
}
