/*
 * Words the remaining time in Russian: the clock's state picks the sentence, the seconds are split
 * into minutes and a remainder, and each number then gets the noun form it needs.
 */
#include "course/timeleft.h"

#include <QStringList>

// Russian nouns after a number take one of three forms: 1, 21 минута;
// 2, 3, 4, 22 минуты; 5 to 20, 25 минут.
QString countedText(int number, const char16_t *one, const char16_t *few, const char16_t *many)
{
    // Numbers ending in 11 to 14 keep the many form despite their last digit: 111 stays many, 121
    // takes one.
    const int lastTwo = number % 100;
    const int last = number % 10;
    const char16_t *form = many;
    if (last == 1 && lastTwo != 11)
        form = one;
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        form = few;
    return QStringLiteral("%1 %2").arg(number).arg(QString::fromUtf16(form));
}

QString durationText(int seconds)
{
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    QStringList parts;
    if (minutes > 0)
        parts << countedText(minutes, u"минута", u"минуты", u"минут");
    // Zero seconds are left out after whole minutes, so 120 gives "2 минуты", but 0 still gives "0
    // секунд", never an empty text.
    if (rest > 0 || minutes == 0)
        parts << countedText(rest, u"секунда", u"секунды", u"секунд");
    return parts.join(u' ');
}

QString timeLeftText(RunningClock clock, int secondsLeft)
{
    switch (clock) {
    case RunningClock::Lesson:
        return QStringLiteral("До конца урока %1").arg(durationText(secondsLeft));
    case RunningClock::PausedLesson:
        return QStringLiteral("Урок на паузе, до конца %1").arg(durationText(secondsLeft));
    case RunningClock::Test:
        return QStringLiteral("До конца замера %1").arg(durationText(secondsLeft));
    // With no clock running, secondsLeft is ignored.
    case RunningClock::None:
        break;
    }
    return QStringLiteral("Ни урок, ни замер не идут");
}
