#include "windows/accessibleroles.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QPlainTextEdit>

namespace {

QAccessible::UpdateHandler g_nextHandler = nullptr;
const QObject *g_unreported = nullptr;  // the edit whose text the program is replacing

void withPlainLineBreaks(QAccessibleEvent *event);

// What Qt's bridge would do with the event had no handler been installed.
void passOn(QAccessibleEvent *event)
{
    if (g_nextHandler) {
        g_nextHandler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(withPlainLineBreaks);
}

QString plainBreaks(QString text)
{
    return text.replace(QChar::ParagraphSeparator, u'\n');
}

// A text edit reports a line break that was typed or put in as the
// paragraph separator U+2029, which a screen reader speaks as a raw
// character; "\n" it takes for the new line it is.
void withPlainLineBreaks(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    const bool textChange = type == QAccessible::TextInserted || type == QAccessible::TextRemoved
        || type == QAccessible::TextUpdated;
    if (textChange && g_unreported && event->object() == g_unreported)
        return;
    if (type == QAccessible::TextInserted) {
        const auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        if (insert->textInserted().contains(QChar::ParagraphSeparator)) {
            QAccessibleTextInsertEvent plain(event->object(), insert->changePosition(),
                                             plainBreaks(insert->textInserted()));
            return passOn(&plain);
        }
    } else if (type == QAccessible::TextUpdated) {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        if (update->textInserted().contains(QChar::ParagraphSeparator)) {
            QAccessibleTextUpdateEvent plain(event->object(), update->changePosition(),
                                             update->textRemoved(), plainBreaks(update->textInserted()));
            return passOn(&plain);
        }
    }
    passOn(event);
}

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
    const QAccessible::UpdateHandler previous = QAccessible::installUpdateHandler(withPlainLineBreaks);
    if (previous != withPlainLineBreaks)
        g_nextHandler = previous;
}

void replaceTextUnreported(QPlainTextEdit *edit, const QString &text)
{
    g_unreported = edit;
    edit->setPlainText(text);
    g_unreported = nullptr;
}
