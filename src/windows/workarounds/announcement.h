#pragma once

class QString;
class QWidget;

// Has the screen reader speak a text while the keyboard focus stays where it
// is, on behalf of the window's notification object (Announcer1).
//
// Qt 6.8 and later: a QAccessibleAnnouncementEvent, which Orca 48 speaks as
// plain text, each of two sent back to back. Sent from the notification,
// whose role keeps Orca from dropping the second of two announcements that
// come within a tenth of a second, as it drops other repeated events.
//
// Qt 6.4 has no announcement event: the notification shows itself
// (QAccessible::ObjectShow), which Orca speaks as "notification <its name>".
// Orca reads the name when it comes to the event, so of two sent within its
// lag only the newer text is heard. Written up in docs/accessibility.md and
// docs/workarounds.md. Chosen when the program is built: the event exists in
// every Qt the build runs on from 6.8 on.
void sendAnnouncement(QWidget *notification, const QString &text);
