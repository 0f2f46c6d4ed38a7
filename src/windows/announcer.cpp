#include "windows/announcer.h"

#include "windows/workarounds/announcement.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class AnnouncerAccessible : public QAccessibleWidget
{
public:
    explicit AnnouncerAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Notification)
    {
    }

    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? static_cast<QLabel *>(widget())->text()
                                         : QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface *announcerAccessible(const QString &className, QObject *object)
{
    if (className != QLatin1String("Announcer") || !object || !object->isWidgetType())
        return nullptr;
    return new AnnouncerAccessible(static_cast<QWidget *>(object));
}

bool isCyrillic(QChar c)
{
    return c.script() == QChar::Script_Cyrillic;
}

} // namespace

Announcer::Announcer(QWidget *parent)
    : QLabel(parent)
{
    QAccessible::installFactory(announcerAccessible);
    setObjectName(QStringLiteral("Announcer1"));
    setTextFormat(Qt::PlainText);
    hide();
}

void Announcer::announce(const QString &text)
{
    setText(text);
    sendAnnouncement(this, text);
}

void Announcer::announceLines(const QStringList &lines)
{
    announce(spokenText(lines));
}

QString spokenCaption(const QString &caption)
{
    QString text;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == u'&' && ++i == caption.size())
            break;
        text += caption.at(i);
    }
    while (text.endsWith(u'.') || text.endsWith(QChar(0x2026)))
        text.chop(1);
    return text.trimmed();
}

QString spokenText(const QStringList &lines)
{
    QStringList spoken;
    for (const QString &line : lines) {
        QString text = line.trimmed();
        if (text.isEmpty())
            continue;
        for (qsizetype i = 0; i + 1 < text.size(); ++i) {
            const bool startsWord = i == 0 || !text.at(i - 1).isLetter();
            if (text.at(i) == u'C' && startsWord && isCyrillic(text.at(i + 1)))
                text[i] = QChar(0x0421);
        }
        spoken << text;
    }
    return spoken.join(u'\n');
}
