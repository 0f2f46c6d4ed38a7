#include "windows/workarounds/accessibleevents.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSet>

namespace {

QAccessible::UpdateHandler g_nextHandler = nullptr;
const QObject *g_unreported = nullptr;  // the edit whose text the program is replacing
QSet<const QObject *> g_quietValues;    // bars whose value changes stay off the bus

void rewrite(QAccessibleEvent *event);

// What Qt's bridge would do with the event had no handler been installed.
void passOn(QAccessibleEvent *event)
{
    if (g_nextHandler) {
        g_nextHandler(event);
        return;
    }
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(rewrite);
}

QString plainBreaks(QString text)
{
    return text.replace(QChar::ParagraphSeparator, u'\n');
}

// True where the event was sent on, rewritten with "\n" for each U+2029.
bool passedOnWithPlainBreaks(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::TextInserted) {
        const auto *insert = static_cast<QAccessibleTextInsertEvent *>(event);
        if (!insert->textInserted().contains(QChar::ParagraphSeparator))
            return false;
        QAccessibleTextInsertEvent plain(event->object(), insert->changePosition(),
                                         plainBreaks(insert->textInserted()));
        passOn(&plain);
        return true;
    }
    if (event->type() == QAccessible::TextUpdated) {
        const auto *update = static_cast<QAccessibleTextUpdateEvent *>(event);
        if (!update->textInserted().contains(QChar::ParagraphSeparator))
            return false;
        QAccessibleTextUpdateEvent plain(event->object(), update->changePosition(), update->textRemoved(),
                                         plainBreaks(update->textInserted()));
        passOn(&plain);
        return true;
    }
    return false;
}

bool isUnreportedReplacement(const QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    const bool textChange = type == QAccessible::TextInserted || type == QAccessible::TextRemoved
        || type == QAccessible::TextUpdated;
    return textChange && g_unreported && event->object() == g_unreported;
}

bool isQuietValueChange(const QAccessibleEvent *event)
{
    return event->type() == QAccessible::ValueChanged && g_quietValues.contains(event->object());
}

void rewrite(QAccessibleEvent *event)
{
    if (isUnreportedReplacement(event) || isQuietValueChange(event))
        return;
    if (!passedOnWithPlainBreaks(event))
        passOn(event);
}

} // namespace

// Once: a handler installed later chains to this one, which must not then
// chain back to it.
void installAccessibleEventRewrites()
{
    static const bool installed = [] {
        g_nextHandler = QAccessible::installUpdateHandler(rewrite);
        return true;
    }();
    Q_UNUSED(installed);
}

void replaceTextUnreported(QPlainTextEdit *edit, const QString &text)
{
    installAccessibleEventRewrites();
    g_unreported = edit;
    edit->setPlainText(text);
    g_unreported = nullptr;
}

void keepValueChangesUnreported(QProgressBar *bar)
{
    installAccessibleEventRewrites();
    g_quietValues.insert(bar);
    QObject::connect(bar, &QObject::destroyed, [bar] { g_quietValues.remove(bar); });
}
