/*
 * Works out the learner's place in a drill from the typed text alone and words it in Russian for
 * speech. Line breaks give the line and space-separated words give the next word, while spelling,
 * removals and word prompts share one naming helper, so a character sounds alike in each. No state
 * is kept between calls.
 */
#include "course/drillreading.h"

namespace {

// The English letters' names as Russian speakers write them.
constexpr const char16_t *kLetterNames[] = {
    u"эй", u"би", u"си", u"ди", u"и", u"эф", u"джи", u"эйч", u"ай", u"джей", u"кей", u"эл", u"эм",
    u"эн", u"оу", u"пи", u"кью", u"ар", u"эс", u"ти", u"ю", u"ви", u"дабл-ю", u"экс", u"уай", u"зед",
};

QString nameOf(QChar c)
{
    switch (c.unicode()) {
    case u' ': return QStringLiteral("пробел");
    case u',': return QStringLiteral("запятая");
    case u'.': return QStringLiteral("точка");
    default: break;
    }
    const char16_t lower = c.toLower().unicode();
    // Keeps the index inside the 26-entry table; digits and other signs are returned as
    // themselves.
    if (lower < u'a' || lower > u'z')
        return QString(c);
    const QString name = QString::fromUtf16(kLetterNames[lower - u'a']);
    return c.isUpper() ? QStringLiteral("заглавная %1").arg(name) : name;
}

} // namespace

int currentDrillLine(const QString &typed, qsizetype lineCount)
{
    return lineCount > 0 ? int(typed.count(u'\n') % lineCount) : 0;
}

QString typedOnLine(const QString &typed)
{
    // Without a break lastIndexOf gives -1, so the whole text is returned.
    return typed.sliced(typed.lastIndexOf(u'\n') + 1);
}

QString spokenDrillLine(int number, const QString &line)
{
    return QStringLiteral("Строка %1: %2").arg(number).arg(line.trimmed());
}

QString spelledOut(const QString &line)
{
    QStringList names;
    const QString shown = line.trimmed();
    for (const QChar c : shown)
        names << nameOf(c);
    return names.join(QStringLiteral(", "));
}

QString spokenRemoval(const QString &removed)
{
    if (removed == u"\n")
        return QStringLiteral("перевод строки");
    // Needs a non-empty string.
    return nameOf(removed.at(0));
}

QString nextWordToType(const QString &line, const QString &typedOnLine)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    const QStringList typed = typedOnLine.split(u' ', Qt::SkipEmptyParts);
    qsizetype typedWords = typed.size();
    // Only length is compared: for "ffjj jffj", typing "ffjj jf" still prompts word 2, while "ffjj
    // jfff" counts as finished.
    const bool lastTypedWhole = typedWords > 0 && typedWords == words.size() && typed.last().size() >= words.last().size();
    if (typedWords > 0 && !typedOnLine.endsWith(u' ') && !lastTypedWhole)
        --typedWords;
    if (typedWords >= words.size())
        return QStringLiteral("Конец строки, нажмите Enter");
    const QString &word = words.at(typedWords);
    return QStringLiteral("Слово %1: %2, %3").arg(typedWords + 1).arg(word, spelledOut(word));
}
