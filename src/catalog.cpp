/*
 * Turns a table of typing drills into numbered stages and exercises, and serves lookups and
 * display texts from the result. The first call to ExerciseCatalog() runs buildCatalog(), which
 * walks courseRows() in order and numbers by position from 1; later calls return the same list.
 * findExercise() takes such a pair of numbers back to an element of that list and hands out a
 * pointer into it. Captions and the status text are formed on request from the stored numbers, so
 * moving a row changes both what is shown and what a lookup finds.
 */
#include "catalog.h"

namespace {

struct ExerciseRow {
    const char *menuItem;
    // May be empty: a row written with {} still becomes an exercise and still takes a number.
    QStringList lines;
};

struct StageRow {
    const char *submenu;
    QList<ExerciseRow> exercises;
};

// The course material. Trailing spaces inside the strings are part of the
// drill lines and must stay.
const QList<StageRow> &courseRows()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Braces fill the structs by position, name first and list second. A comma lost between
    // two strings would join two drill lines into one and still compile.
    static const QList<StageRow> rows = {
        {"Lesson11", {
            {"Ex11", {
                "jfjf fjfj jfjf fjfj jffj fjjf jffj fjjf jffj fjjf",
                "ffjj jffj ffjj fjjf jjff fjfj jjff jfjf fjjf fjff ",
                "ddkk kkdd ddkd kdkd kkdk dkdk kddk ddkk kkdk dkdk",
                "kkdk dkdd kdkd kkdk ddkk kdkd kkdk dkdd kddk ddkk",
            }},
            {"Ex21", {}},
            {"Ex31", {
                "alas sada dada klas jada skal falk dals flas jalk",
                "flak jads salk fads lass kald asal lads jass kasl",
                "alla klas faka dals jaks dafs kafk laks jlla kaka",
                "saka dass kall jalk dask fask fads adds sall lads",
            }},
            {"Ex41", {}},
            {"N54", {
                "lads ask dad salad as salsa sad dad asks kafka",
                "lads as sad as dad lass adds ads as salad",
                "fad falls as lad falls ads fads lads dads salads as",
            }},
            {"N64", {}},
            {"N74", {}},
            {"N84", {}},
            {"N93", {}},
        }},
        {"Lesson21", {
            {"Ex12", {}},
            {"Ex22", {
                "rural lark rural lark rural lark rural lark",
                "lass lurks lass lurks lass lurks lass lurks",
                "radar fraud radar fraud radar fraud radar fraud",
                "salad sulks salad sulks salad sulks salad sulks",
                "salsa lulls salsa lulls salsa lulls salsa lulls",
                "salad kafka salad kafka salad kafka salad kafka",
            }},
            {"Ex32", {}},
            {"Ex42", {}},
            {"Ex51", {}},
            {"Ex61", {}},
            {"N75", {}},
        }},
        {"N31", {
            {"N13", {}},
            {"N21", {}},
            {"N32", {}},
            {"N41", {}},
            {"N55", {}},
        }},
        {"Lesson41", {
            {"Ex113", {}},
            {"Ex213", {}},
            {"Ex313", {}},
            {"Ex413", {}},
            {"Ex53", {}},
            {"Ex63", {}},
            {"Ex72", {}},
            {"Ex14", {}},
            {"Ex24", {}},
        }},
        {"Lesson51", {
            {"Ex15", {}},
            {"Ex25", {}},
            {"Ex35", {}},
        }},
        {"Lesson61", {
            {"Ex16", {}},
            {"Ex26", {}},
            {"Ex36", {}},
            {"Ex46", {}},
            {"Ex55", {}},
        }},
        {"Lesson71", {
            {"Ex17", {
                "jyyj fttf jyyj fttf jyyj fttf jyyj fttf jyyj",
                "jyft jyft jyft jyft jyft jyft jyft jyft",
                "yes time yacht yeast task",
                "tittle yesterday teacher year",
                "that church yard is extremely large",
                "hate all my gadgets",
                "these lads make clay jars",
                "termites are extremely harmful",
            }},
            {"Ex27", {}},
            {"Ex37", {}},
        }},
        {"Lesson81", {
            {"Ex18", {}},
            {"Ex28", {}},
            {"Ex38", {
                "this is a funny little tale",
                "A cleaning lady Smith has three daughters",
                "Usually they are all glad lasses",
                "but this time their gum is sad",
                "a thief has taken her engagement ring",
            }},
            {"Ex48", {}},
        }},
        {"Lesson91", {
            {"Ex19", {}},
            {"Ex29", {}},
            {"Ex39", {}},
            {"Ex49", {}},
            {"N51", {}},
        }},
        {"Lesson101", {
            {"Ex110", {}},
            {"Ex210", {
                // lines 1 to 4 and 6 to 7 to be written; line 5 is fixed:
                "palindrome, palfrey, pangolin, pyxie, papaw",
            }},
            {"Ex310", {}},
            {"Ex410", {}},
            {"N52", {}},
            {"N63", {
                "It is year robots have occupied the",
                "whole universe with their new weapon",
                "there are only 12 days left before they demand a ransom",
                "of 36554 dollars from the people who are still left",
                "the people number 987 was flying",
            }},
            {"N73", {}},
            {"N83", {}},
            {"N92", {
                "you probably want to ask questions",
                "it is often polite to quit a quarrel",
                "people who are rich appreciate quality",
                "India has a very large population",
                "Everybody knows what a quadrangle looks like Geese",
                "quack and frogs croak funny pets",
                "Quadragenarian people are over forty years old",
            }},
        }},
    };
    return rows;
}

QList<TStage> buildCatalog()
{
    QList<TStage> stages;
    int stageNumber = 0;
    for (const StageRow &row : courseRows()) {
        TStage stage;
        // Incremented before use, so the first row is stage 1. The digits in a submenu name play
        // no part: "Lesson21" is the second row and gets 2.
        stage.number = ++stageNumber;
        stage.submenu = QString::fromLatin1(row.submenu);
        int exerciseNumber = 0;
        for (const ExerciseRow &exerciseRow : row.exercises) {
            TExercise exercise;
            exercise.stage = stage.number;
            // The counter restarts for each stage. In the first stage "N54" is the fifth entry and
            // gets 5.
            exercise.number = ++exerciseNumber;
            exercise.menuItem = QString::fromLatin1(exerciseRow.menuItem);
            exercise.drillLines = exerciseRow.lines;
            stage.exercises.append(exercise);
        }
        stages.append(stage);
    }
    return stages;
}

} // namespace

QString TExercise::caption() const
{
    return QStringLiteral("Упр %1").arg(number);
}

QString TExercise::statusText() const
{
    // The stage fills "Step" and the exercise number fills "Lesson". For stage 2, exercise 3 the
    // first arg() replaces %1 with 2 and leaves %2 for the second.
    return QStringLiteral("Step %1         Lesson %2").arg(stage).arg(number);
}

QString TStage::caption() const
{
    return QStringLiteral("Этап %1").arg(number);
}

const QList<TStage> &ExerciseCatalog()
{
    static const QList<TStage> catalog = buildCatalog();
    return catalog;
}

const TExercise *findExercise(int stage, int number)
{
    const QList<TStage> &stages = ExerciseCatalog();
    // Numbers start at 1, so 0 has to be refused here: it would become index -1 below. The highest
    // valid stage equals the list size.
    if (stage < 1 || stage > stages.size())
        return nullptr;
    // Taken by const reference, so the address returned below belongs to the catalogue and not to
    // a local copy that dies with this call.
    const QList<TExercise> &exercises = stages[stage - 1].exercises;
    if (number < 1 || number > exercises.size())
        return nullptr;
    // The catalogue keeps ownership; callers must not delete the result. The pair 2, 2 reads index
    // 1 twice and gives "Ex22".
    return &exercises[number - 1];
}

QString startHint()
{
    // The button's label is written out inside the escaped quotes, so a new label on the button
    // has to be repeated here by hand.
    return QStringLiteral("Не забудьте надавить кнопку \"Начало урока\"");
}
