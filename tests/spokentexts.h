#pragma once

// What the program must say to a screen reader, built from the "spoken"
// entry of tests/expected-texts.json as a learner would hear it.

#include "expectedtexts.h"

#include <QJsonObject>

inline QString spoken(const QString &path)
{
    return expectedText(QStringLiteral("spoken.") + path);
}

// The drill line as F2 and the line breaks say it, numbered from 1.
inline QString spokenLine(int number, const QString &line)
{
    return spoken(QStringLiteral("line")).arg(number).arg(line.trimmed());
}

// The text spelled as F3 spells a drill line.
inline QString spelled(const QString &text)
{
    const QJsonObject letters = ExpectedTexts::entry(QStringLiteral("spoken.spelling.letters")).toObject();
    QStringList names;
    for (const QChar c : text.trimmed()) {
        if (c == u' ')
            names << spoken(QStringLiteral("spelling.space"));
        else if (c == u',')
            names << spoken(QStringLiteral("spelling.comma"));
        else if (c == u'.')
            names << spoken(QStringLiteral("spelling.full_stop"));
        else if (const QString name = letters.value(QString(c.toLower())).toString(); !name.isEmpty())
            names << (c.isUpper() ? spoken(QStringLiteral("spelling.capital")).arg(name) : name);
        else
            names << QString(c);
    }
    return names.join(spoken(QStringLiteral("spelling.separator")));
}

// "%1 минута", "%1 минуты", "%1 минут" as Russian counts; forms is the
// path of the three below "spoken".
inline QString counted(int number, const QString &forms)
{
    const QStringList form = expectedLines(QStringLiteral("spoken.") + forms);
    const int last = number % 10, lastTwo = number % 100;
    const int index = last == 1 && lastTwo != 11                           ? 0
                      : last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14) ? 1
                                                                           : 2;
    return form.at(index).arg(number);
}

inline QString spokenDuration(int seconds)
{
    QStringList parts;
    if (seconds >= 60)
        parts << counted(seconds / 60, QStringLiteral("time.minutes"));
    if (seconds % 60 || seconds < 60)
        parts << counted(seconds % 60, QStringLiteral("time.seconds"));
    return parts.join(u' ');
}
