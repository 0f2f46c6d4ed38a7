#pragma once

#include <QString>

// The time left of a lesson or a speed test, as a screen reader says it.

enum class RunningClock { None, Lesson, PausedLesson, Test };

// "4 минуты 50 секунд": whole minutes, the seconds beyond them, or both,
// each with its noun in the form the number asks for.
QString durationText(int seconds);

// "12 пунктов": the number with its noun in the form the number asks for.
QString countedText(int number, const char16_t *one, const char16_t *few, const char16_t *many);

// "До конца урока 29 минут", "Урок на паузе, до конца 18 минут",
// "До конца замера 48 секунд", or that neither runs.
QString timeLeftText(RunningClock clock, int secondsLeft);
