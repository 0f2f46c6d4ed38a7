#include "windows/workarounds/accessibleevents.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QHash>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSet>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>

namespace {

QAccessible::UpdateHandler g_nextHandler = nullptr;
const QObject *g_unreported = nullptr;  // the edit whose text the program is replacing
QSet<const QObject *> g_quietValues;    // bars whose value changes stay off the bus
QSet<const QObject *> g_focusAfterOutcome;  // widgets whose gaining the focus waits for the turn's end
QList<QPointer<QObject>> g_heldFocus;     // focus events held to the end of this turn

// The characters on either side of each edit's caret before its last
// change (all a key removes), and how it names a removed text to the
// screen reader.
struct RemovalNaming {
    QString beforeCaret;
    QString atCaret;
    int caretBefore = 0;
    std::function<QString(const QString &)> name;
    std::function<void(const QString &)> sayInstead;
};
QHash<const QObject *, RemovalNaming> g_namedRemovals;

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

// The focus events held in this turn go out after what it announced, those
// of a widget that still has the focus: one the turn moved on (a menu
// opened after the bar was put in keyboard mode) would tell the screen
// reader the focus is back where it is not.
void sendHeldFocus()
{
    const QList<QPointer<QObject>> held = std::exchange(g_heldFocus, {});
    for (const QPointer<QObject> &object : held) {
        auto *widget = qobject_cast<QWidget *>(object.data());
        if (!widget || !widget->hasFocus())
            continue;
        QAccessibleEvent focus(object.data(), QAccessible::Focus);
        passOn(&focus);
    }
}

bool isTextChange(QAccessible::Event type)
{
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved
        || type == QAccessible::TextUpdated;
}

bool isTextOrCaretChange(QAccessible::Event type)
{
    return type == QAccessible::TextCaretMoved || isTextChange(type);
}

// Held, and so is what the command then does to the widget's text and
// caret: Orca 43 takes a caret move or a text change of a focused widget
// for the focus itself, silently, and then says nothing of the focus event.
// The focus that follows has the text and the caret read anew.
bool heldFocus(QAccessibleEvent *event)
{
    if (g_heldFocus.contains(event->object()) && isTextOrCaretChange(event->type()))
        return true;
    if (event->type() != QAccessible::Focus || !g_focusAfterOutcome.contains(event->object()))
        return false;
    if (g_heldFocus.isEmpty())
        QTimer::singleShot(0, qApp, sendHeldFocus);
    g_heldFocus << event->object();
    return true;
}

// Qt 6.4 and 6.8 (QWidgetTextControl) report the text a removal took as
// many spaces, no longer knowing it: Orca said "space" for every Backspace.
// One character, as a key removes it, goes out as the edit names it; a
// selection or a whole text cleared by a command are left as they are.
bool passedOnWithRemovedText(QAccessibleEvent *event)
{
    const auto naming = g_namedRemovals.constFind(event->object());
    if (naming == g_namedRemovals.cend() || event->type() != QAccessible::TextRemoved)
        return false;
    const auto *removal = static_cast<QAccessibleTextRemoveEvent *>(event);
    const int position = removal->changePosition();
    const QString removed = position == naming->caretBefore       ? naming->atCaret
                          : position == naming->caretBefore - 1 ? naming->beforeCaret
                                                                : QString();
    if (removal->textRemoved() != u" " || removed.size() != 1)
        return false;
    const QString named = naming->name(removed);
    // Orca 43 and 48 say, at Delete, the character the caret is now on,
    // whatever the event says was removed: a removal that leaves the caret
    // where it was is said in place of reported.
    if (naming->caretBefore == position) {
        naming->sayInstead(named);
        return true;
    }
    QAccessibleTextRemoveEvent mended(event->object(), position, named);
    passOn(&mended);
    return true;
}

bool isUnreportedReplacement(const QAccessibleEvent *event)
{
    return isTextChange(event->type()) && g_unreported && event->object() == g_unreported;
}

bool isQuietValueChange(const QAccessibleEvent *event)
{
    return event->type() == QAccessible::ValueChanged && g_quietValues.contains(event->object());
}

void rewrite(QAccessibleEvent *event)
{
    if (isUnreportedReplacement(event) || isQuietValueChange(event) || heldFocus(event))
        return;
    if (!passedOnWithRemovedText(event) && !passedOnWithPlainBreaks(event))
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

void sendFocusAfterOutcome(QWidget *widget)
{
    installAccessibleEventRewrites();
    g_focusAfterOutcome.insert(widget);
    QObject::connect(widget, &QObject::destroyed, [widget] { g_focusAfterOutcome.remove(widget); });
}

void nameRemovedText(QPlainTextEdit *edit, std::function<QString(const QString &)> name,
                     std::function<void(const QString &)> sayInstead)
{
    installAccessibleEventRewrites();
    g_namedRemovals.insert(edit, {{}, {}, 0, std::move(name), std::move(sayInstead)});
    // Both come after the change's own event, so they hold what was before
    // it; two characters, not the text, as they run at every key.
    const auto remember = [edit] {
        RemovalNaming &naming = g_namedRemovals[edit];
        const int caret = edit->textCursor().position();
        const auto character = [edit](int position) {
            const QChar c = edit->document()->characterAt(position);
            return c.isNull() ? QString() : plainBreaks(QString(c));
        };
        naming.caretBefore = caret;
        naming.beforeCaret = character(caret - 1);
        naming.atCaret = caret < edit->document()->characterCount() - 1 ? character(caret) : QString();
    };
    remember();
    QObject::connect(edit, &QPlainTextEdit::textChanged, remember);
    QObject::connect(edit, &QPlainTextEdit::cursorPositionChanged, remember);
    QObject::connect(edit, &QObject::destroyed, [edit] { g_namedRemovals.remove(edit); });
}
