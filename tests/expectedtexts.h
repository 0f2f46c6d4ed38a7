#pragma once

// The texts the program must show, and the figures of its course and its
// windows, read from tests/expected-texts.json, the one file that the unit
// tests, the end-to-end flows and the packaging check share, so that a text
// or a figure is corrected in one place for every layer.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QStringList>

namespace ExpectedTexts {

inline const QJsonObject &file()
{
    static const QJsonObject texts = [] {
        QFile source(QStringLiteral(VERGAS_EXPECTED_TEXTS));
        if (!source.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", VERGAS_EXPECTED_TEXTS);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(source.readAll(), &error);
        if (!document.isObject())
            qFatal("%s: %s", VERGAS_EXPECTED_TEXTS, qPrintable(error.errorString()));
        return document.object();
    }();
    return texts;
}

// The entry at a dotted path such as "about_box.title" or "verdicts.3.lines";
// a path the file lacks stops the test run, since a test would then check nothing.
inline QJsonValue entry(const QString &path)
{
    QJsonValue node = file();
    for (const QString &key : path.split(u'.')) {
        bool isIndex = false;
        const int index = key.toInt(&isIndex);
        node = isIndex ? node.toArray().at(index) : node.toObject().value(key);
        if (node.isUndefined())
            qFatal("%s has no entry %s", VERGAS_EXPECTED_TEXTS, qPrintable(path));
    }
    return node;
}

} // namespace ExpectedTexts

inline QString expectedText(const QString &path)
{
    const QJsonValue value = ExpectedTexts::entry(path);
    if (!value.isString())
        qFatal("%s: %s is not a text", VERGAS_EXPECTED_TEXTS, qPrintable(path));
    return value.toString();
}

inline QStringList expectedLines(const QString &path)
{
    const QJsonValue value = ExpectedTexts::entry(path);
    if (!value.isArray())
        qFatal("%s: %s is not a list of lines", VERGAS_EXPECTED_TEXTS, qPrintable(path));
    QStringList lines;
    for (const QJsonValue &line : value.toArray()) {
        if (!line.isString())
            qFatal("%s: %s holds a line that is not a text", VERGAS_EXPECTED_TEXTS, qPrintable(path));
        lines << line.toString();
    }
    return lines;
}

// A whole number; in a place of the main window, "w-2" or "h-238" counts from
// the width or the height of its client area.
inline int expectedNumber(const QString &path, QSize client = {})
{
    const QJsonValue value = ExpectedTexts::entry(path);
    if (value.isDouble())
        return value.toInt();
    const QString text = value.toString();
    if (text.isEmpty() || (text[0] != u'w' && text[0] != u'h'))
        qFatal("%s: %s is not a figure", VERGAS_EXPECTED_TEXTS, qPrintable(path));
    return (text[0] == u'w' ? client.width() : client.height()) + text.mid(1).toInt();
}

inline QList<int> expectedNumbers(const QString &path)
{
    QList<int> numbers;
    for (int i = 0; i < ExpectedTexts::entry(path).toArray().size(); ++i)
        numbers << expectedNumber(QStringLiteral("%1.%2").arg(path).arg(i));
    return numbers;
}

inline QSize expectedSize(const QString &path)
{
    return {expectedNumber(path + QStringLiteral(".0")), expectedNumber(path + QStringLiteral(".1"))};
}

inline QPoint expectedPoint(const QString &path)
{
    return {expectedNumber(path + QStringLiteral(".0")), expectedNumber(path + QStringLiteral(".1"))};
}

// A place (left, top, width, height); in the main window, for that client area.
inline QRect expectedRect(const QString &path, QSize client = {})
{
    const auto at = [&](int i) { return expectedNumber(QStringLiteral("%1.%2").arg(path).arg(i), client); };
    return {at(0), at(1), at(2), at(3)};
}
