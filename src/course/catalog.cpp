/*
 * Holds the text of a typing course and turns it into numbered stages and exercises that can be
 * found by number or by their status text. Data flows one way: courseRows() owns the raw rows,
 * buildCatalog() copies them into TStage and TExercise objects numbered by position, and
 * ExerciseCatalog() keeps that result for the rest of the run. Both finders return pointers into
 * this one shared list, or nullptr when nothing fits. exerciseOfStatus() compares against what
 * statusText() produces, so those two stay in step only while they share that method.
 */
#include "course/catalog.h"

namespace {

// One exercise as it is typed in the table. The rows are bare brace lists without field names, so
// values land by position and the order of these two fields must match the order used in every
// row.
struct ExerciseRow {
    // Points at a string literal, which lives as long as the program, so the row has nothing to
    // free. buildCatalog() decodes it as Latin-1, which fits the plain ASCII names used here; a
    // Cyrillic name would come out as one wrong character per byte.
    const char *menuItem;
    // Drill lines in the order they are written. The number of lines is free: "Ex11" has four and
    // "Ex48" has ten, and nothing in the build step expects a fixed count.
    QStringList lines;
};

// One stage of the course. It carries no number on purpose of the table's layout: the number comes
// from where the row stands, so a row cannot disagree with its own position.
struct StageRow {
    // A plain label that is copied and not parsed. The third stage is called "N31" while its
    // neighbours start with "Lesson", and it still becomes stage 3.
    const char *submenu;
    // The order in this list decides the exercise numbers. Putting a new entry in the middle moves
    // every later exercise of the same stage up by one, so a number pair kept elsewhere would then
    // point at a different drill; an entry added at the end disturbs none.
    QList<ExerciseRow> exercises;
};

// The course material. Trailing spaces inside the strings are part of the
// drill lines and must stay.
const QList<StageRow> &courseRows()
{
    // Filled once, on the first call, and then read only. Neighbouring string literals merge in
    // C++, so a missing comma between two lines yields one long drill line without a compile
    // error. A double quote inside a line needs a backslash. Nothing later trims the strings: the
    // second line of "Ex11" reaches the catalogue with the space after "fjff" intact, as do the
    // first and third lines of "Ex12".
    static const QList<StageRow> rows = {
        {"Lesson11", {
            {"Ex11", {
                "jfjf fjfj jfjf fjfj jffj fjjf jffj fjjf jffj fjjf",
                "ffjj jffj ffjj fjjf jjff fjfj jjff jfjf fjjf fjff ",
                "ddkk kkdd ddkd kdkd kkdk dkdk kddk ddkk kkdk dkdk",
                "kkdk dkdd kdkd kkdk ddkk kdkd kkdk dkdd kddk ddkk",
            }},
            {"Ex21", {
                "llss ssll lsls slsl llss slls lssl ssll lsls slsl",
                "slls lssl llss slsl ssll lsls slls llss lssl slsl",
                "aajj jjaa ajaj jaja aajj jaaj ajja jjaa ajaj jaja",
                "jaaj ajja aajj jaja jjaa ajaj jaaj aajj ajja jaja",
            }},
            {"Ex31", {
                "alas sada dada klas jada skal falk dals flas jalk",
                "flak jads salk fads lass kald asal lads jass kasl",
                "alla klas faka dals jaks dafs kafk laks jlla kaka",
                "saka dass kall jalk dask fask fads adds sall lads",
            }},
            {"Ex41", {
                "falls salad flask skald ladas jalka dasks fjalk kalas sadja",
                "flask asdfj lkjas kalas dalfa sajak jfdsa lasak klads dasal",
                "salsa fadja klask jadsa lakdf askla fladj dalsk sjalf kadal",
                "dafka slajk adlak fasla kjasl alfad jlaks sadfa lakas",
                "asdfj klads falaj salak djask flasa kadas lajfa skald",
                "jalsa kafla dalas askjf lasda fajks sdlaj kalda",
            }},
            {"N54", {
                "lads ask dad salad as salsa sad dad asks kafka",
                "lads as sad as dad lass adds ads as salad",
                "fad falls as lad falls ads fads lads dads salads as",
            }},
            {"N64", {
                "a lad asks dad as all lads ask a lass",
                "a sad lass asks a lad as dad falls",
                "dad adds salsa as all lads ask dad",
                "alas a flask falls as a lass asks",
                "all lads add alfalfa salads as dads ask",
            }},
            {"N74", {
                "a lass adds a salad as a lad asks",
                "dad asks a sad lad as all lads fall",
                "lads add salsa as a fad as dads ask",
                "alas all flasks fall as lads ask dad",
            }},
            {"N84", {
                "a flask falls as dad asks a sad lass",
                "sad lads add alfalfa as dad asks",
                "a lass asks all dads as a lad falls",
                "dad adds a flask as all sad lads ask",
            }},
            {"N93", {
                "all sad lads ask dad as a flask falls",
                "a lass adds salsa as a lad adds salad",
                "dads ask all lads as a sad fad falls",
                "alas dad falls as all lads ask a lass",
            }},
        }},
        {"Lesson21", {
            {"Ex12", {
                "juuj frrf juuj frrf jujf fruf juuj frrf juju frfr ",
                "ujju rffr ujju rffr juuj frrf ujju rffr juju frfr",
                "jujj frff juuj frrf ujuj rfrf juuj frrf jjuu ffrr ",
                "juuj frrf jujuj frfrf juuj frrf jufrj frjuf jufr frju",
                "jurf frju jurf frju ujrf rfju jurf frju jurf frju",
                "ujuj rfrf juju frfr uujj rrff juju frfr jjuu ffrr",
                "juuj frrf jurf fruj juuj frrf jurf fruj juuj frrf",
            }},
            {"Ex22", {
                "rural lark rural lark rural lark rural lark",
                "lass lurks lass lurks lass lurks lass lurks",
                "radar fraud radar fraud radar fraud radar fraud",
                "salad sulks salad sulks salad sulks salad sulks",
                "salsa lulls salsa lulls salsa lulls salsa lulls",
                "salad kafka salad kafka salad kafka salad kafka",
            }},
            {"Ex32", {
                "a rural lark sulks as dusk falls",
                "dull skulls dull skulls dull skulls dull skulls",
                "a lass lurks as usual far afar",
                "full jars full jars full jars full jars full jars",
                "dad adds sulfur as a lad asks as usual",
            }},
            {"Ex42", {
                "a usual rural fraud lurks far afar",
                "dark dusk falls as a lark sulks",
                "all jars as usual fall as dad asks",
                "a sad lass adds salsa as a lad lurks",
                "dull rural lads surf as dusk falls",
                "a skull falls as a lass asks dad",
                "dad lulls a sad lad as usual",
            }},
            {"Ex51", {
                "furs as usual far afar as dad asks",
                "a rural kraal far as a lark sulks",
                "all dark jars fall as a lad lurks",
                "dull lads lurk as a lass lulls dad",
                "a full jar as usual as all lads ask",
                "sad lads surf as dusk falls far afar",
            }},
            {"Ex61", {
                "a rural aura as dusk falls far afar",
                "all rusk jars as usual as dad asks",
                "a dull lad lurks as a lass surfs",
                "dad adds fur as a sad lad asks",
                "full sulfur flasks fall as larks sulk",
                "a dual radar as usual as all lads ask",
            }},
            {"N75", {
                "a lass asks dad far as a lark sulks",
                "all skuas lurk as usual as dusk falls",
                "a fraud adds dull jars as dad asks",
                "dad surfs far as lads lull a lass",
                "a rural lad sulks as all jars fall",
                "lads as usual ask dad as dusk falls",
            }},
        }},
        {"N31", {
            {"N13", {
                "ajax sax ajax sax ajax sax ajax sax ajax sax",
                "flax lax flax lax flax lax flax lax flax lax",
                "flux fax flux fax flux fax flux fax flux fax",
                "sax flax sax flax sax flax sax flax sax flax",
                "lax flux lax flux lax flux lax flux lax flux",
                "a sad lad as lax as dad adds flax",
            }},
            {"N21", {
                "a lax lad adds flax as dad asks",
                "a sax falls as a lass asks dad far",
                "flax jars fall as usual as lads ask dad",
                "dad as lax as a lad adds a fax",
                "a rural flax flask as dusk falls",
            }},
            {"N32", {
                "a lass adds flax as a lad asks dad",
                "dad as usual adds flax as lads ask",
                "flux flax flux flax flux flax flux flax",
                "sax fax sax fax sax fax sax fax sax fax",
                "ax fax lax sax ax fax lax sax ax fax lax sax",
                "ajx dax fax jax kax lax rax sax uax",
                "fux jux dux kux lux rux ux dx fx jx",
                "aax ddx ffx jjx kkx llx ssx uux rrx",
                "a lax lad as usual as a sax falls",
            }},
            {"N41", {
                "a flax flask falls as a lad asks dad",
                "all lads ask dad as flux falls far",
                "a lass as lax as a sad lad adds a fax",
                "dad adds a sax as usual as a lark sulks",
                "a rural lad adds flax as dusk falls",
                "lads lurk as a lax lass asks dad",
            }},
            {"N55", {
                "a sad lax lad asks dad as a fax falls",
                "dark flax jars as usual as lads ask",
                "a sax as dull as a lass lurks far",
                "dad adds flux as a rural lad asks",
                "a lax lass sulks as all flax falls",
                "a lass as usual adds flax as dad asks",
                "lads surf far afar as dusk falls",
            }},
        }},
        {"Lesson41", {
            {"Ex113", {
                "kiik deed kiik deed kiki dede ikki edde kiik deed",
                "kiek deik kiek deik ikdk edkd kiik deed kied dike",
                "idea lake idea lake idea lake idea lake idea lake",
                "fire slide fire slide fire slide fire slide fire",
            }},
            {"Ex213", {
                "a red lake a red lake a red lake a red lake",
                "idle kids ride idle kids ride idle kids ride",
                "dear sire dear sire dear sire dear sire dear sire",
                "fixed skis fixed skis fixed skis fixed skis",
                "a safe ride a safe ride a safe ride a safe ride",
                "free air free air free air free air free air",
                "relax aside relax aside relax aside relax aside",
                "kids like salads kids like salads kids like salads",
            }},
            {"Ex313", {
                "a kid rides a red sled as a lad skis",
                "all kids like fries as dad said as usual",
                "a red fire lures a deer far aside as kids read",
                "ideal sea air is free as a lark rises",
                "dad laid a desk aside as kids read",
                "a leader fixed a desk as kids slide far",
                "six sad kids dislike salad as usual",
            }},
            {"Ex413", {
                "a rude duke fled as a red fire rises",
                "a skier slid far aside as idle kids jeered",
                "dad is sure a fake deal is a risk",
                "six idle ladies read a dull issue",
                "a jar is filled as a lid is fixed",
                "a sea lies far as idle kids sail a skiff",
                "a real leader is fair as kids realise",
            }},
            {"Ex53", {
                "a rider said a lease is a fixed deal as kids read a file",
                "all idle kids like fried salads as dad dislikes red salsa",
                "a skier slides aside as all idle kids sail far as usual",
                "six ladies read a real file aside as a leader relaxes far",
                "dad said a fair leader is sure a fixed fee is a real risk",
            }},
            {"Ex63", {
                "six ideal desks as a leader relaxes",
                "a lake lies far as kids ride a sled aside",
                "dad fixes a leaked keel as kids sail",
                "a fair lass sues a fake dealer as usual",
            }},
            {"Ex72", {
                "a jail is a safe lair as idle kids fear",
                "fixed fees as a rule are a real risk",
                "a deer fled as a red fire rises far",
                "dad realised a desk is jade as kids jeered",
                "a skiff sails far as sea air feels ideal",
            }},
            {"Ex14", {
                "Dear Sir a fixed fee is a real deal",
                "Sue asks Fred if Alfie likes salad",
                "Ada said Leila reads as Julie slides",
                "Kids like Lake Erie as Fred said",
            }},
            {"Ex24", {
                "Fred asks Sue if a red skiff is safe",
                "Uriel is a real leader as Ada said",
                "Julia rides a red sled far aside",
                "Dad said Alfie is a fair rider as Ed is",
            }},
        }},
        {"Lesson51", {
            {"Ex15", {
                "jhhj fggf jhhj fggf jhjh fgfg hjjh gffg jhhj fggf",
                "jhj fgf jhhj fggf hjhj gfgf jhj fgf jhhj fggf",
                "asdf ghjkl asdf ghjkl asdf ghjkl asdf ghjkl",
                "lkjh gfdsa lkjh gfdsa lkjh gfdsa lkjh gfdsa",
                "asdfg hjkl asdfg hjkl lkjhg fdsa lkjhg fdsa",
                "she had a glass as he had a jug",
                "a huge shark hid as a gull flashed",
            }},
            {"Ex25", {
                "She has a huge red dish as he has a large jug",
                "He is glad she is here as a judge",
                "His aged dad hikes all high hills",
                "A girl hugs her dear dad as he sighs",
                "Gulls glide as a large shark hides",
                "He said she fixed his fridge as a skilled fixer",
                "All fresh eggs are here as he said",
                "Her shed is dark as a ledge is high",
            }},
            {"Ex35", {
                "He fished as she shared her salad",
                "A high ridge guards a large lake",
                "She rushed as he hid a huge egg",
                "Girls like fresh figs as he said",
                "Her dad sells sugar as he did",
                "He heard her gurgle as she giggled",
            }},
        }},
        {"Lesson61", {
            {"Ex16", {
                "make music make music make music make music",
                "a brave diver dives as a cable breaks",
                "silver cave silver cave silver cave silver cave",
                "he came via a calm river as mice hid",
            }},
            {"Ex26", {
                "jmmj fvvf jmmj fvvf jmjm fvfv mjjm vffv jmmj fvvf",
                "jmj fvf jmmj fvvf mjmj vfvf jmj fvf jmmj fvvf",
                "jmvf fvmj jmvf fvmj mjfv vfjm jmvf fvmj jmmj fvvf",
                "jjmm ffvv mmjj vvff jmmj fvvf jjmm ffvv mjmj vfvf",
            }},
            {"Ex36", {
                "cable camel crab cream cider cube club",
                "brave black bread bridge bike bag bee",
                "cable camel crab cream cider cube club",
                "brave black bread bridge bike bag bee",
                "mice music milk mild mask male mug",
                "vase visa vale valve value vice dive five",
                "silver river liver fever diver giver",
            }},
            {"Ex46", {
                "He baked a huge cake as Mike came back",
                "She gave me a black cable as I asked",
                "Brave divers dive as a calm sea shimmers",
                "Mice hide as black bears rush back",
                "His camel is calm as he rides",
                "Claire cleared her desk as her chief asked",
                "Bill made a blue vase as Mabel asked",
            }},
            {"Ex55", {
                "Mabel is a brave girl as a rule",
                "He served fresh rice as Mike asked",
                "A big black cab is here as I asked",
                "Bees hum as mice hide as birds glide",
                "She had a vivid dream as a child",
                "His bike is black as his bag is blue",
            }},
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
            {"Ex27", {
                "They sat at the table till late",
                "The cat sat by the fire as the day faded",
                "My sister bakes tasty cakes each Friday",
                "Yesterday they visited the city",
                "It is a very heavy bag that Ruth carries",
                "The teacher asked us this yesterday",
                "Stay there till Thursday",
            }},
            {"Ex37", {
                "They stayed at the seaside till Saturday",
                "The sky is clear at dusk after a misty day",
                "tree tea tray tyre taste tribe tidy",
                "yacht yard yeast yell yet yes yearly",
                "My little sister is busy this Thursday",
                "city style study sixty thirty taxi",
                "Every day Ruth reads the latest letters",
            }},
        }},
        {"Lesson81", {
            {"Ex18", {
                "jnnj fbbf jnnj fbbf jnjn fbfb njjn bffb jnnj fbbf",
                "jnj fbf jnnj fbbf njnj bfbf jnj fbf jnnj fbbf",
                "jnbf fbnj jnbf fbnj njbf bfnj jnbf fbnj jnnj fbbf",
                "Berlin Madrid Vienna Athens Helsinki Dublin",
                "Kent Leeds Bath Cambridge Sheffield Cardiff",
                "Kansas Texas Nevada Utah Alaska Denver Miami",
            }},
            {"Ex28", {
                "Anna and her friends ran in the rain",
                "Ten men sang at the dinner last Friday",
                "Nine children danced in the garden",
                "The king sent his men far in the night",
                "Can Ben find the big brass bell",
                "Then the sun shines again and the birds sing",
                "Linda likes ginger tea and cream buns",
                "The taxi ran late and Nick missed the train",
                "Many thanks and kind regards",
            }},
            {"Ex38", {
                "this is a funny little tale",
                "A cleaning lady Smith has three daughters",
                "Usually they are all glad lasses",
                "but this time their gum is sad",
                "a thief has taken her engagement ring",
            }},
            {"Ex48", {
                "Mrs Smith has searched the kitchen and the garden",
                "Her daughters Alice and Nancy are in tears",
                "Kate the third sister has called the sheriff",
                "The sheriff came at dinner time and asked",
                "if any man had visited the family that day",
                "Nancy said a hairdresser came at nine",
                "The sheriff searched the hairdresser and",
                "he had the ring hidden in a little tin",
                "Mrs Smith thanked the sheriff many times",
                "and the girls are glad lasses again",
            }},
        }},
        {"Lesson91", {
            {"Ex19", {
                "lool swws lool swws lolo swsw olls wssw lool swws",
                "lol sws lool swws olol wsws lol sws lool swws",
                "losw swol losw swol olsw wslo losw swol lool swws",
                "lloo ssww ooll wwss lool swws lloo ssww olol swsw",
                "lool swws lolol swsws lwol swos olol swsw lool swws",
                "lowl swos lowl swos owlo wsow lowl swos lolo swsw",
            }},
            {"Ex29", {
                "owl wolf snow window pillow power",
                "wood word world work worm would wool",
                "Who owns the yellow boat on the pond",
                "Slow down now as the road is wet",
                "open people paper pepper apple poppy",
                "Polly would love a piece of apple pie",
            }},
            {"Ex39", {
                "One windy morning an old fisherman",
                "went down to the shore with his boat",
                "The waves were high and the sky was grey",
                "but he rowed out to sea all the same",
                "After an hour he pulled up his net",
                "and found a shining silver box inside it",
                "He opened it slowly with shaking hands",
                "Inside lay a map of a small island",
                "with a cross drawn over the old well",
            }},
            {"Ex49", {
                "Please open the window for some fresh air",
                "Tom works at the post office near the bridge",
                "We went to the park on Sunday with our dog",
                "How long will you stay in Moscow",
                "The old woman sold apples by the road",
                "Peter wrote a long letter to his brother",
                "Would you like some more soup and bread",
                "Follow the path down to the river",
            }},
            {"N51", {
                "Our town has a very old church on the hill",
                "Two owls sat on a branch of the oak tree",
                "I hope you will come to my party",
                "Snow fell all night and the roads were white",
                "The shop opens early in the morning",
                "Paul and Rose played chess after supper",
                "Always look both ways before you cross",
            }},
        }},
        {"Lesson101", {
            {"Ex110", {
                "aqqa azza oppo aqqa azza oppo aqqa azza oppo aqqa",
                "aqa aza opo aqqa azza oppo qaqa zaza popo",
                "aqza zaqa opop aqza zaqa opop aqza zaqa oppo aqqa",
                "quiz zoo quiz zoo quiz zoo quiz zoo quiz zoo",
                "pizza quest pizza quest pizza quest pizza quest",
                "zero quip zero quip zero quip zero quip zero quip",
            }},
            {"Ex210", {
                "quagga zephyr quokka zither quinoa azimuth",
                "quixotic zealot quagmire zigzag quarto",
                "bezique quetzal zwieback quince zircon",
                "quahog zeugma quodlibet zinnia quidnunc",
                "palindrome, palfrey, pangolin, pyxie, papaw",
                "quillwort, zymurgy, quaff, zloty, quern",
                "Zoe saw a quokka, a quagga and a zebu",
            }},
            {"Ex310", {
                "The zoo keeper quietly asked the lazy",
                "quartet to play a quick waltz at the plaza",
                "quince, quinoa, quahog, quoin, quire",
                "zander, zebu, zinnia, zircon, zither",
                "piquant, plaza, prize, puzzle, pique",
                "Quiet puzzles amaze the quick zebra.",
            }},
            {"Ex410", {
                "You probably want to ask me some questions",
                "It is polite to quit a quarrel quickly",
                "Rich people appreciate quality, not quantity",
                "India has a large population, and so does China",
                "Quiz shows often puzzle the quiet old queen",
                "The zebra grazes quietly in the zoo",
                "Pizza with extra cheese is quite popular",
                "Zoe quickly packed her bag, then she left",
            }},
            {"N52", {
                "Everybody knows what a quadrangle looks like",
                "Geese quack and frogs croak in the pond",
                "A quadragenarian is over forty years old",
                "Frogs and geese make funny pets",
            }},
            {"N63", {
                "It is year robots have occupied the",
                "whole universe with their new weapon",
                "there are only 12 days left before they demand a ransom",
                "of 36554 dollars from the people who are still left",
                "the people number 987 was flying",
            }},
            {"N73", {
                "In 1492, Columbus sailed across the ocean",
                "The old car cost 12500 dollars, not 15000",
                "Our town has 48250 people, 310 shops and 27 schools",
                "She was born in 1985, and her son in 2013",
            }},
            {"N83", {
                "The quiz is over. Zack won the prize.",
                "Pack my box with five dozen liquor jugs",
                "The lazy dog sleeps by the warm fire",
                "Jazz musicians play quite late at night",
                "A dozen quails hid in the tall grass",
                "Quick zebras jump over the frozen lake",
            }},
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
    // Handing out a reference is sound because the list is static. With a local list the reference
    // would dangle as soon as the function returned.
    return rows;
}

// Flattens nothing and sorts nothing: the two levels of the table become two levels of objects in
// the same order. It runs while the static in ExerciseCatalog() is being initialised, so it must
// not call ExerciseCatalog(), findExercise() or exerciseOfStatus(); entering that initialisation
// again from within it is undefined behaviour.
QList<TStage> buildCatalog()
{
    QList<TStage> stages;
    // Starts at 0 because it is raised before it is used. After the loop it equals the number of
    // stages, ten for the present table.
    int stageNumber = 0;
    // Binds to the rows in place, so the nested lists are not copied just to be read.
    for (const StageRow &row : courseRows()) {
        // A new object on each turn matters: its exercise list has to start empty. Declared
        // outside the loop, the object would carry the exercises of the earlier stages into the
        // later ones.
        TStage stage;
        // Has to come before the inner loop, which copies this number into each exercise of the
        // stage.
        stage.number = ++stageNumber;
        stage.submenu = QString::fromLatin1(row.submenu);
        // Declared inside the outer loop so that numbering restarts. The last exercise of the
        // first stage, "N93", gets 9, and "Ex12", the first of the second stage, gets 1 again.
        int exerciseNumber = 0;
        for (const ExerciseRow &exerciseRow : row.exercises) {
            TExercise exercise;
            // Each exercise stores its stage as well as its own number, because the number alone
            // repeats from stage to stage. With both at hand, statusText() and spokenName() need
            // no way back to the parent stage.
            exercise.stage = stage.number;
            // This value is always one more than the exercise's index in the stage's list.
            // findExercise() relies on that when it subtracts 1 instead of searching. For example
            // "Ex53" is the fifth entry of the fourth stage: it gets number 5 and sits at index 4.
            exercise.number = ++exerciseNumber;
            exercise.menuItem = QString::fromLatin1(exerciseRow.menuItem);
            // The whole list is taken over in one assignment, so line order, punctuation and
            // spaces arrive just as they stand in the table.
            exercise.drillLines = exerciseRow.lines;
            // The list stores a copy, so the fields must be set before this point; a change made
            // to the local object afterwards would be lost.
            stage.exercises.append(exercise);
        }
        // Comes after the inner loop for the same reason: appended earlier, the stored stage would
        // have no exercises.
        stages.append(stage);
    }
    return stages;
}

} // namespace

// Gives the short form without the stage, so the text is not unique: exercise 3 reads "Упр 3" in
// whichever stage it belongs to. Use statusText() or spokenName() where the stage has to be clear.
QString TExercise::caption() const
{
    return QStringLiteral("Упр %1").arg(number);
}

// This text is a key as well as a label, since exerciseOfStatus() finds an exercise by it. It must
// therefore keep both numbers: dropping either would make several exercises share one text, and
// the search would stop at the first of them.
QString TExercise::statusText() const
{
    // Each arg() replaces the lowest numbered marker that is left, so the order of the calls
    // matters. For stage 4, exercise 7 the first call puts 4 after "Step", the second puts 7 after
    // "Lesson". The run of spaces between the two parts belongs to the text and counts in
    // comparisons.
    return QStringLiteral("Step %1         Lesson %2").arg(stage).arg(number);
}

// Names both stage and exercise in full words, without the abbreviation used by caption() and
// without the padding of statusText(). It is not a key: exerciseOfStatus() does not recognise this
// form.
QString TExercise::spokenName() const
{
    // Stage 2, exercise 3 gives "Этап 2, упражнение 3". The words are fixed and only the numbers
    // change, so no grammatical endings have to be adapted.
    return QStringLiteral("Этап %1, упражнение %2").arg(stage).arg(number);
}

// Built from the number and not from the submenu label, so "N31" is shown as "Этап 3". Moving a
// stage in the table changes this caption without further edits.
QString TStage::caption() const
{
    return QStringLiteral("Этап %1").arg(number);
}

// The single access point to the finished course, used by both finders. The reference is to a
// const list, so callers read the shared data and cannot add or renumber entries through it.
const QList<TStage> &ExerciseCatalog()
{
    // Initialised by the first caller only; if several threads arrive together, C++ makes the
    // others wait until the list is complete. Because the object is const and is not rebuilt, the
    // addresses of its elements stay fixed, and pointers from the finders remain usable until
    // static objects are destroyed at program exit.
    static const QList<TStage> catalog = buildCatalog();
    return catalog;
}

// Finds an exercise by its two numbers, both counted from 1, without a search: position and number
// agree by construction. A pair outside the course gives nullptr, so the result has to be tested
// before use when the numbers come from outside the catalogue.
const TExercise *findExercise(int stage, int number)
{
    // Held by const reference so that indexing uses the const operator, which does not detach or
    // copy the list. A copy by value would also leave the returned pointer tied to a list whose
    // lifetime ends here.
    const QList<TStage> &stages = ExerciseCatalog();
    // The stage has to pass this test before its exercise list is touched. Zero and negative
    // values fail the first half, 11 fails the second with ten stages, and an empty catalogue
    // would refuse every stage.
    if (stage < 1 || stage > stages.size())
        return nullptr;
    // Stage 5 is read at index 4, which is "Lesson51".
    const QList<TExercise> &exercises = stages[stage - 1].exercises;
    // The upper limit belongs to the chosen stage, since stages differ in length. Number 4 is
    // valid in stage 8, which has four exercises, but is refused in stage 5, which has three.
    if (number < 1 || number > exercises.size())
        return nullptr;
    // The address of the element in the catalogue. The caller borrows it and must not delete it.
    // Asking twice for the same pair gives the same address, so pointers can be compared to tell
    // whether two lookups met the same exercise.
    return &exercises[number - 1];
}

// The reverse of statusText(): it forms the text of one exercise after another and returns the
// first equal one. Nothing is parsed, so the format can be changed in statusText() alone, though
// strings stored in the previous format would then stop matching. Passing the status text of a
// catalogue exercise returns that very exercise.
const TExercise *exerciseOfStatus(const QString &statusText)
{
    // A linear search that builds a string per exercise, 59 in all when nothing matches. That is
    // small for an occasional lookup, but a caller that already has the numbers gets there
    // directly with findExercise().
    for (const TStage &stage : ExerciseCatalog()) {
        // The reference is essential here: the function returns the address of this variable.
        // Written as a copy, it would be a local object and the returned pointer would dangle.
        for (const TExercise &exercise : stage.exercises) {
            // The whole string must be equal, including letter case and the number of spaces; a
            // shortened or trimmed text does not match. At most one exercise can fit, because a
            // pair of stage and number occurs once in the catalogue.
            if (exercise.statusText() == statusText)
                return &exercise;
        }
    }
    // Reached for empty text, for other messages and for numbers the course does not have.
    // "Lesson21" has seven exercises, so a text in the right format with stage 2 and number 8 ends
    // here too.
    return nullptr;
}

QString startHint()
{
    // The inner quotes are escaped because they are part of the message, setting off the button's
    // label. That label is a fixed copy: if the button gets another caption, this sentence has to
    // be changed with it.
    return QStringLiteral("Не забудьте надавить кнопку \"Начало урока\"");
}

// Stands apart from startHint() because it sends the user to a different button. It needs neither
// the catalogue nor a chosen exercise, so it can be called before the course has been built.
QString testStartHint()
{
    // The label keeps its capitals so that it can be recognised on the screen; it too is repeated
    // by hand and has to follow the button's caption.
    return QStringLiteral("Для начала нажмите кнопку \"Замер ПУСК\"");
}
