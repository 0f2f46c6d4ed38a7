/*
 * Drives the real font dialog as a user would and compares the PaneFont it holds afterwards. Most
 * tests go through runDialog, which queues the user's actions, lets choose() block in its modal
 * loop, and presses OK or Cancel from inside it. Widgets are found by object name, so those names
 * are part of what the tests depend on. One dialog object is often run several times, since a
 * confirmed choice must carry over to the next use and a cancelled one must leave no trace. Many
 * tests need the Liberation fonts installed, and familiesOnce the URW ones as well.
 */
#include "windows/fontdialog.h"

#include "expectedtexts.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

#include <algorithm>

namespace {

using Edit = std::function<void(FontDialog &)>;

// The name is the widget's object name and T its type; both must match. A renamed widget stops a
// debug build at the assertion rather than at a null pointer later on.
template<class T>
T *part(FontDialog &dialog, const char *name)
{
    T *widget = dialog.findChild<T *>(QLatin1String(name));
    Q_ASSERT(widget);
    return widget;
}

// Runs the modal dialog the way the main window does; once it is up, `edit`
// plays the user and then OK or Cancel is clicked. A dialog that would not
// close on OK (a disabled button) is rejected so the test fails, not hangs.
bool runDialog(FontDialog &dialog, const Edit &edit, bool ok = true)
{
    // Queued before choose() is called, since that call blocks; the zero timer fires once the
    // modal loop runs. The references stay valid for the same reason: this function has not
    // returned yet.
    QTimer::singleShot(0, &dialog, [&] {
        edit(dialog);
        // A click on a disabled button does nothing, so the dialog may still be open after this
        // line.
        dialog.findChild<QPushButton *>(ok ? QStringLiteral("ok") : QStringLiteral("cancel"))->click();
        if (dialog.isVisible())
            dialog.reject();
    });
    return dialog.choose();
}

// QVERIFY2 returns from this helper only. When a face is missing the test is marked as failed, yet
// the caller goes on with the face unchanged, and later comparisons may fail as a consequence. The
// same goes for the two helpers below.
void pickFace(FontDialog &dialog, const QString &family)
{
    auto *face = part<QComboBox>(dialog, "face");
    const int row = face->findText(family);
    QVERIFY2(row >= 0, qPrintable(family));
    face->setCurrentIndex(row);
}

void pickScript(FontDialog &dialog, QFontDatabase::WritingSystem script)
{
    auto *scripts = part<QComboBox>(dialog, "script");
    // The list keeps each script as an int in its item data, so the enum value is cast before the
    // search.
    const int row = scripts->findData(int(script));
    QVERIFY(row >= 0);
    scripts->setCurrentIndex(row);
}

void pickColor(FontDialog &dialog, const QColor &color)
{
    auto *colors = part<QComboBox>(dialog, "color");
    // Finds a colour by its item data, not by its shown name, so the test does not depend on the
    // wording of the list.
    const int row = colors->findData(color);
    QVERIFY(row >= 0);
    colors->setCurrentIndex(row);
}

// Compares just the properties that the dialog lets the user set. family() gives the name that was
// asked for, not the font that was found for it, so a face that is not installed can be compared
// too.
void compareFaces(const QFont &actual, const QFont &expected)
{
    QCOMPARE(actual.family(), expected.family());
    QCOMPARE(actual.pointSize(), expected.pointSize());
    QCOMPARE(actual.bold(), expected.bold());
    QCOMPARE(actual.italic(), expected.italic());
    QCOMPARE(actual.underline(), expected.underline());
    QCOMPARE(actual.strikeOut(), expected.strikeOut());
}

void compareFonts(const PaneFont &actual, const PaneFont &expected)
{
    compareFaces(actual.font, expected.font);
    QCOMPARE(actual.color, expected.color);
    QCOMPARE(actual.script, expected.script);
}

// What a pane wears of the font: face, size, style and the colour of its
// text, also where the pane draws with its window-text colour.
void comparePane(const QWidget &pane, const PaneFont &expected)
{
    compareFaces(pane.font(), expected.font);
    QCOMPARE(pane.palette().color(QPalette::Active, QPalette::Text), expected.color);
    QCOMPARE(pane.palette().color(QPalette::Active, QPalette::WindowText), expected.color);
}

// What a new dialog holds before anything is chosen. The colour is read from the application
// palette at the time of the call, so the palette must be the one the dialog was made under.
PaneFont startFont()
{
    return {QFont(QStringLiteral("MS Sans Serif"), 8),
            QApplication::palette().color(QPalette::WindowText), QFontDatabase::Any};
}

// Two installed faces and a script the first has, with the second having it
// or not as asked; empty when this machine's fonts give no such pair.
struct FacePair {
    QString first;
    QString second;
    QFontDatabase::WritingSystem script = QFontDatabase::Any;
};

// The installed families, each once, without the foundry that fontconfig
// adds to a family several foundries make.
QStringList installedFamilies()
{
    QStringList families;
    for (QString family : QFontDatabase::families()) {
        // Takes off a bracketed ending only: "C059 [urw]" becomes "C059", and the check below then
        // drops the repeat.
        family.remove(QRegularExpression(QStringLiteral(R"( \[[^\]]*\]$)")));
        if (!families.contains(family))
            families << family;
    }
    return families;
}

std::optional<FacePair> findFacePair(bool secondHasScript)
{
    const QStringList families = installedFamilies();
    for (const QString &first : families) {
        for (QFontDatabase::WritingSystem script : QFontDatabase::writingSystems(first)) {
            for (const QString &second : families) {
                // A second face that reports no scripts would count as lacking the wanted one, but
                // scriptFollowsNewFace takes the first entry of its script list, which must not be
                // empty.
                if (second != first
                    && QFontDatabase::writingSystems(second).contains(script) == secondHasScript
                    && !QFontDatabase::writingSystems(second).isEmpty())
                    return FacePair{first, second, script};
            }
        }
    }
    return std::nullopt;
}

} // namespace

class TestFontDialog : public QObject
{
    Q_OBJECT

private slots:
    void untouchedFirstUse();
    void choiceReachesBothPanes_data();
    void choiceReachesBothPanes();
    void cancelChangesNothing();
    void nextUseStartsFromLastChoice();
    void colorKeptUnlessChanged();
    void scriptFollowsNewFace_data();
    void scriptFollowsNewFace();
    void scriptOnSameFace_data();
    void scriptOnSameFace();
    void scriptKeptWhenFaceComesBack_data();
    void scriptKeptWhenFaceComesBack();
    void labelsNameTheirControls();
    void okNeedsFaceAndSize_data();
    void okNeedsFaceAndSize();
    void keysConfirmOrCancel_data();
    void keysConfirmOrCancel();
    void familiesOnce_data();
    void familiesOnce();
    void typedFace_data();
    void typedFace();
    void listsSayTheirValue_data();
    void listsSayTheirValue();
};

void TestFontDialog::untouchedFirstUse()
{
    FontDialog dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("FontDialog1"));
    compareFonts(dialog.selectedFont(), startFont());

    // OK without any change must give back the starting font, even though its face need not be in
    // the list of installed ones.
    QVERIFY(runDialog(dialog, [](FontDialog &) {}));
    compareFonts(dialog.selectedFont(), startFont());
}

void TestFontDialog::choiceReachesBothPanes_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("size");
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("strikeOut");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<QColor>("color");

    // An invalid colour, like an empty face, means that the row leaves that control alone.
    const QColor none;
    QTest::newRow("face and size") << "Liberation Serif" << "14" << 0 << false << false << none;
    // The style number is the row in the style list and reads as two bits: 1 is italic, 2 is bold,
    // 3 is both.
    QTest::newRow("bold italic") << "" << "8" << 3 << false << false << none;
    QTest::newRow("bold") << "" << "8" << 2 << false << false << none;
    QTest::newRow("strikeout and underline") << "" << "8" << 0 << true << true << none;
    QTest::newRow("colour") << "" << "8" << 0 << false << false << QColor(Qt::red);
    // The size field is editable, so a size may be typed that its list does not offer.
    QTest::newRow("size beyond the list") << "" << "500" << 1 << false << false << none;
    QTest::newRow("everything") << "Liberation Mono" << "20" << 2 << true << false
                                << QColor(Qt::darkBlue);
}

void TestFontDialog::choiceReachesBothPanes()
{
    QFETCH(QString, face);
    QFETCH(QString, size);
    QFETCH(int, style);
    QFETCH(bool, strikeOut);
    QFETCH(bool, underline);
    QFETCH(QColor, color);

    QPlainTextEdit memo;
    QListWidget list;
    // Both panes begin with a font and a colour unlike the usual result, so a setPaneFont that did
    // nothing would show. The size is set in pixels on purpose to matter: such a font reports a
    // point size of -1 until a point size replaces it.
    QFont courier(QStringLiteral("Courier New"));
    courier.setPixelSize(16);
    setPaneFont(&memo, {courier, Qt::black});
    setPaneFont(&list, {courier, Qt::black});

    FontDialog dialog;
    QVERIFY(runDialog(dialog, [&](FontDialog &d) {
        if (!face.isEmpty())
            pickFace(d, face);
        // Size, style and the two boxes are set in each row, also where the value equals the
        // starting one.
        part<QComboBox>(d, "size")->setEditText(size);
        part<QComboBox>(d, "style")->setCurrentIndex(style);
        part<QCheckBox>(d, "strikeOut")->setChecked(strikeOut);
        part<QCheckBox>(d, "underline")->setChecked(underline);
        if (color.isValid())
            pickColor(d, color);
    }));
    const PaneFont chosen = dialog.selectedFont();
    setPaneFont(&memo, chosen);
    setPaneFont(&list, chosen);

    PaneFont expected = startFont();
    if (!face.isEmpty()) {
        expected.font.setFamily(face);
        // A new face brings its own first script when the one held before, here Any, is not among
        // its scripts. Rows without a face keep Any.
        expected.script = QFontDatabase::writingSystems(face).value(0, QFontDatabase::Any);
    }
    expected.font.setPointSize(size.toInt());
    // Style 3 gives 3 & 1 = 1 and 3 & 2 = 2, so both flags are set; style 2 sets bold alone.
    expected.font.setItalic(style & 1);
    expected.font.setBold(style & 2);
    expected.font.setStrikeOut(strikeOut);
    expected.font.setUnderline(underline);
    if (color.isValid())
        expected.color = color;
    compareFonts(chosen, expected);
    comparePane(memo, expected);
    comparePane(list, expected);
}

void TestFontDialog::cancelChangesNothing()
{
    FontDialog dialog;
    // A confirmed choice comes first, so that cancelling has to return to that choice and not
    // merely to the starting font.
    QVERIFY(runDialog(dialog, [](FontDialog &d) {
        pickFace(d, QStringLiteral("Liberation Sans"));
        part<QComboBox>(d, "size")->setEditText(QStringLiteral("12"));
    }));
    const PaneFont before = dialog.selectedFont();

    QVERIFY(!runDialog(dialog, [](FontDialog &d) {
        pickFace(d, QStringLiteral("Liberation Mono"));
        part<QComboBox>(d, "size")->setEditText(QStringLiteral("30"));
        part<QComboBox>(d, "style")->setCurrentIndex(3);
        part<QCheckBox>(d, "underline")->setChecked(true);
        pickColor(d, Qt::red);
        pickScript(d, QFontDatabase::Greek);
    }, false));
    // The cancelled run changed face, size, style, underline, colour and script, so a value that
    // leaked through from any of these shows here.
    compareFonts(dialog.selectedFont(), before);
}

void TestFontDialog::nextUseStartsFromLastChoice()
{
    FontDialog dialog;
    QVERIFY(runDialog(dialog, [](FontDialog &d) {
        pickFace(d, QStringLiteral("Liberation Serif"));
        part<QComboBox>(d, "size")->setEditText(QStringLiteral("14"));
        part<QComboBox>(d, "style")->setCurrentIndex(2);
        part<QCheckBox>(d, "strikeOut")->setChecked(true);
        pickColor(d, Qt::red);
        pickScript(d, QFontDatabase::Cyrillic);
    }));

    QString face, size;
    // These starting values differ from what is expected below, so the checks fail if the callback
    // never reads the controls.
    int style = -1;
    bool strikeOut = false;
    QColor color;
    QFontDatabase::WritingSystem script = QFontDatabase::Any;
    // The second run only reads what the controls show, and is cancelled so that it cannot change
    // the choice itself.
    QVERIFY(!runDialog(dialog, [&](FontDialog &d) {
        face = part<QComboBox>(d, "face")->currentText();
        size = part<QComboBox>(d, "size")->currentText();
        style = part<QComboBox>(d, "style")->currentIndex();
        strikeOut = part<QCheckBox>(d, "strikeOut")->isChecked();
        color = part<QComboBox>(d, "color")->currentData().value<QColor>();
        script = QFontDatabase::WritingSystem(part<QComboBox>(d, "script")->currentData().toInt());
    }, false));
    QCOMPARE(face, QStringLiteral("Liberation Serif"));
    QCOMPARE(size, QStringLiteral("14"));
    QCOMPARE(style, 2);
    QVERIFY(strikeOut);
    QCOMPARE(color, QColor(Qt::red));
    QCOMPARE(script, QFontDatabase::Cyrillic);
}

void TestFontDialog::colorKeptUnlessChanged()
{
    // A window-text colour outside the dialog's named ones.
    const QPalette appPalette = QApplication::palette();
    QPalette odd = appPalette;
    odd.setColor(QPalette::WindowText, QColor(0x12, 0x34, 0x56));
    // The dialog takes its starting colour while it is being constructed, so the odd palette is
    // needed for that one line. It is put back at once, before anything can fail and leave it
    // behind for the other tests.
    QApplication::setPalette(odd);
    FontDialog dialog;
    QApplication::setPalette(appPalette);

    QVERIFY(runDialog(dialog, [](FontDialog &d) {
        part<QComboBox>(d, "size")->setEditText(QStringLiteral("10"));
    }));
    // The dialog must hand back the exact colour, not the nearest one that its list can name.
    QCOMPARE(dialog.selectedFont().color, QColor(0x12, 0x34, 0x56));

    QVERIFY(runDialog(dialog, [](FontDialog &d) { pickColor(d, Qt::green); }));
    QCOMPARE(dialog.selectedFont().color, QColor(Qt::green));

    QVERIFY(runDialog(dialog, [](FontDialog &d) {
        pickFace(d, QStringLiteral("Liberation Sans"));
    }));
    // Green was confirmed in the run before; picking a face must not bring back the palette's
    // colour.
    QCOMPARE(dialog.selectedFont().color, QColor(Qt::green));
}

void TestFontDialog::scriptFollowsNewFace_data()
{
    QTest::addColumn<bool>("newFaceHasScript");
    QTest::newRow("new face has the script") << true;
    QTest::newRow("new face lacks the script") << false;
}

void TestFontDialog::scriptFollowsNewFace()
{
    QFETCH(bool, newFaceHasScript);
    // The pair is searched for at run time because the installed fonts differ between machines.
    // Where none fits, the row is skipped rather than failed.
    const std::optional<FacePair> pair = findFacePair(newFaceHasScript);
    if (!pair)
        QSKIP("no two installed faces differ that way");

    FontDialog dialog;
    QVERIFY(runDialog(dialog, [&](FontDialog &d) {
        pickFace(d, pair->first);
        pickScript(d, pair->script);
    }));
    // Makes sure that the script really was taken with the first face; otherwise the second run
    // would start from something else and prove nothing.
    QCOMPARE(dialog.selectedFont().script, pair->script);

    QVERIFY(runDialog(dialog, [&](FontDialog &d) { pickFace(d, pair->second); }));
    // A script that the new face also has stays selected. One that it lacks gives way to the first
    // script of the new face.
    const QFontDatabase::WritingSystem expected =
        newFaceHasScript ? pair->script : QFontDatabase::writingSystems(pair->second).first();
    QCOMPARE(dialog.selectedFont().script, expected);
}

void TestFontDialog::scriptOnSameFace_data()
{
    QTest::addColumn<bool>("pickAnother");
    QTest::newRow("script untouched") << false;
    QTest::newRow("another script picked") << true;
}

void TestFontDialog::scriptOnSameFace()
{
    QFETCH(bool, pickAnother);
    const QString face = QStringLiteral("Liberation Sans");
    FontDialog dialog;
    QVERIFY(runDialog(dialog, [&](FontDialog &d) {
        pickFace(d, face);
        pickScript(d, QFontDatabase::Greek);
    }));

    // The face is not touched in this run. Changing the size alone must leave Greek in place, and
    // a script picked by hand must win over it.
    QVERIFY(runDialog(dialog, [&](FontDialog &d) {
        part<QComboBox>(d, "size")->setEditText(QStringLiteral("16"));
        if (pickAnother)
            pickScript(d, QFontDatabase::Cyrillic);
    }));
    QCOMPARE(dialog.selectedFont().font.family(), face);
    QCOMPARE(dialog.selectedFont().script,
             pickAnother ? QFontDatabase::Cyrillic : QFontDatabase::Greek);
}

void TestFontDialog::scriptKeptWhenFaceComesBack_data()
{
    QTest::addColumn<bool>("scriptPickedAndCancelled");
    QTest::newRow("first use") << false;
    QTest::newRow("after a script picked and cancelled") << true;
}

// A face picked and then typed back is no change of face: the script stays
// the one set before (on first use "any"), even though the list now offers
// the face's own scripts, which lack it. A script picked in a cancelled use
// counts for nothing.
void TestFontDialog::scriptKeptWhenFaceComesBack()
{
    QFETCH(bool, scriptPickedAndCancelled);
    FontDialog dialog;
    // Latin is picked and then cancelled, so the script held by the dialog must still be Any.
    if (scriptPickedAndCancelled)
        QVERIFY(!runDialog(dialog, [](FontDialog &d) { pickScript(d, QFontDatabase::Latin); }, false));
    QFontDatabase::WritingSystem offered = QFontDatabase::Any;
    QVERIFY(runDialog(dialog, [&](FontDialog &d) {
        pickFace(d, QStringLiteral("Liberation Serif"));
        // Typed rather than picked, because this face is not installed and so is not in the list.
        part<QComboBox>(d, "face")->setEditText(QStringLiteral("MS Sans Serif"));
        offered = QFontDatabase::WritingSystem(part<QComboBox>(d, "script")->currentData().toInt());
    }));
    // Shows that the script list really did change under the user. Without this the last
    // comparison could pass simply because nothing had happened.
    QVERIFY(offered != QFontDatabase::Any);
    compareFonts(dialog.selectedFont(), startFont());
}

// A screen reader names each list by the label standing for it.
void TestFontDialog::labelsNameTheirControls()
{
    FontDialog dialog;
    for (QComboBox *box : dialog.findChildren<QComboBox *>()) {
        QAccessibleInterface *access = QAccessible::queryAccessibleInterface(box);
        QVERIFY(access);
        // Each entry pairs the interface of a related object with the kind of relation;
        // first.first is thus the label itself.
        const auto labels = access->relations(QAccessible::Label);
        QVERIFY2(!labels.isEmpty(), qPrintable(box->objectName()));
        QVERIFY(!labels.first().first->text(QAccessible::Name).isEmpty());
        // The name has to come from the label alone; one set on the list as well could drift away
        // from the visible text.
        QVERIFY(box->accessibleName().isEmpty());
    }
}

// OK needs a face and a whole size from 1 up (which faces it takes is
// typedFace's matter).
void TestFontDialog::okNeedsFaceAndSize_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("size");
    QTest::addColumn<bool>("okEnabled");
    QTest::newRow("size 1") << "Liberation Sans" << "1" << true;
    QTest::newRow("no face") << "" << "12" << false;
    // Spaces alone count as no face, just like an empty field.
    QTest::newRow("blank face") << "   " << "12" << false;
    QTest::newRow("size 0") << "Liberation Sans" << "0" << false;
    QTest::newRow("no size") << "Liberation Sans" << "" << false;
}

void TestFontDialog::okNeedsFaceAndSize()
{
    QFETCH(QString, face);
    QFETCH(QString, size);
    QFETCH(bool, okEnabled);
    FontDialog dialog;
    // Starts as the opposite of what is expected, so the test fails if the callback does not get
    // as far as reading the button.
    bool enabled = !okEnabled;
    // The result is left aside: where OK is disabled, runDialog rejects the dialog, and only the
    // state of the button matters here.
    runDialog(dialog, [&](FontDialog &d) {
        part<QComboBox>(d, "face")->setEditText(face);
        part<QComboBox>(d, "size")->setEditText(size);
        enabled = part<QPushButton>(d, "ok")->isEnabled();
    });
    QCOMPARE(enabled, okEnabled);
}

void TestFontDialog::keysConfirmOrCancel_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Enter takes the choice") << int(Qt::Key_Return) << true;
    QTest::newRow("Escape leaves it") << int(Qt::Key_Escape) << false;
}

// From the keyboard alone: typed into the size field, then Enter or Escape.
void TestFontDialog::keysConfirmOrCancel()
{
    QFETCH(int, key);
    QFETCH(bool, accepted);
    FontDialog dialog;
    bool closed = false;
    // This does not go through runDialog, which would click a button; here the key alone has to
    // close the dialog.
    QTimer::singleShot(0, &dialog, [&] {
        QLineEdit *size = part<QComboBox>(dialog, "size")->lineEdit();
        size->setFocus();
        // With the old size selected the typing replaces it. Otherwise the new digits would be
        // added to the 8 already there.
        size->selectAll();
        QTest::keyClicks(size, QStringLiteral("20"));
        QTest::keyClick(size, Qt::Key(key));
        // Recorded before the fallback below, which closes the dialog in any case. Without it an
        // Escape that did nothing would look the same as one that worked.
        closed = !dialog.isVisible();
        if (!closed)
            dialog.reject();
    });
    QCOMPARE(dialog.choose(), accepted);
    QVERIFY(closed);
    // Escape must leave the starting size of 8, although 20 was in the field.
    QCOMPARE(dialog.selectedFont().font.pointSize(), accepted ? 20 : 8);
}

// fontconfig lists a family installed from more than one foundry once per
// foundry ("Nimbus Sans [urw]", "Nimbus Sans [URW ]"); the list names each
// once, as the user knows it. Debian's fonts-urw-base35 brings such families:
// its OpenType files name two foundries for Nimbus Sans, and until 20200910-9
// (Debian 13 and before) its Type 1 copies, which a rule of its own now keeps
// from fontconfig, add a third name to C059, D050000L and Nimbus Sans.
void TestFontDialog::familiesOnce_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("foundries");  // at least, as fontconfig lists them

    QTest::newRow("Nimbus Sans, more than one foundry") << "Nimbus Sans" << 2;
    QTest::newRow("C059") << "C059" << 1;
    QTest::newRow("D050000L") << "D050000L" << 1;
    QTest::newRow("one foundry") << "Liberation Sans" << 1;
}

void TestFontDialog::familiesOnce()
{
    QFETCH(QString, family);
    QFETCH(int, foundries);
    const QStringList installed = QFontDatabase::families();
    const auto variants = std::count_if(installed.begin(), installed.end(), [&](const QString &name) {
        // The space and bracket belong to the comparison: a plain prefix test would also count a
        // longer name, such as "Nimbus Sans Narrow", as a variant of "Nimbus Sans".
        return name == family || name.startsWith(family + QStringLiteral(" ["));
    });
    // Checks the machine, not the dialog. With too few variants installed there would be no
    // repeats to remove, and the test would pass without showing anything.
    QVERIFY2(variants >= foundries,
             qPrintable(QStringLiteral("%1 is listed from %2 foundries, not %3 (fonts-urw-base35, fonts-liberation)")
                            .arg(family).arg(variants).arg(foundries)));

    FontDialog dialog;
    QStringList listed;
    QVERIFY(runDialog(dialog, [&](FontDialog &d) {
        auto *face = part<QComboBox>(d, "face");
        for (int row = 0; row < face->count(); ++row)
            listed << face->itemText(row);
        pickFace(d, family);
    }));
    QCOMPARE(listed.count(family), 1);
    for (const QString &name : listed)
        QVERIFY2(!name.contains(u'['), qPrintable(name));
    // A set drops repeats, so equal sizes mean that no name is listed twice, whichever family this
    // row is about.
    QCOMPARE(QSet<QString>(listed.begin(), listed.end()).size(), listed.size());
    QCOMPARE(dialog.selectedFont().font.family(), family);
    // The shortened name must still be one that the font database knows, or the chosen face could
    // not be looked up by it.
    QVERIFY(QFontDatabase::writingSystems(family).contains(QFontDatabase::Latin));
}

// A typed face is taken when it is installed, under its listed name; one that
// is not is refused with a note that says so. The dialog's own first face
// ("MS Sans Serif", not installed here) is taken as it stands, with a note.
void TestFontDialog::typedFace_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("family");  // the panes' face when accepted
    QTest::addColumn<bool>("noted");

    QTest::newRow("installed") << "Liberation Serif" << true << "Liberation Serif" << false;
    QTest::newRow("other case") << "liberation serif" << true << "Liberation Serif" << false;
    // The spaces around are dropped before the name is looked up, and the panes get the name as
    // listed.
    QTest::newRow("spaces around") << "  Liberation Mono " << true << "Liberation Mono" << false;
    QTest::newRow("with a foundry") << "C059 [urw]" << true << "C059" << false;
    QTest::newRow("not installed") << "Arial" << false << "" << true;
    QTest::newRow("misspelt") << "Liberaton Sans" << false << "" << true;
    QTest::newRow("the dialog's own face") << "MS Sans Serif" << true << "MS Sans Serif" << true;
}

void TestFontDialog::typedFace()
{
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, family);
    QFETCH(bool, noted);
    // The last row and the starting font count on this face being absent. Were it installed, no
    // note would be due and that row would fail for a reason outside the dialog.
    QVERIFY(!QFontDatabase::families().contains(QStringLiteral("MS Sans Serif")));

    FontDialog dialog;
    bool okEnabled = false;
    QString note;
    const bool confirmed = runDialog(dialog, [&](FontDialog &d) {
        part<QComboBox>(d, "face")->setEditText(typed);
        okEnabled = part<QPushButton>(d, "ok")->isEnabled();
        // Searched for directly instead of through part(), whose assertion would stop the test if
        // the label did not exist; a missing or hidden label simply means no note.
        auto *missing = d.findChild<QLabel *>(QStringLiteral("missingFace"));
        if (missing && !missing->isHidden())
            note = missing->text();
    });

    QCOMPARE(confirmed, accepted);
    QCOMPARE(okEnabled, accepted);
    // A note and a refusal are separate matters: the dialog's own face is accepted and still gets
    // a note.
    QCOMPARE(!note.isEmpty(), noted);
    if (noted)
        QVERIFY2(note.contains(typed.trimmed()), qPrintable(note));
    if (accepted)
        QCOMPARE(dialog.selectedFont().font.family(), family);
    else
        compareFonts(dialog.selectedFont(), startFont());
}

void TestFontDialog::listsSayTheirValue_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("how");  // "arrow", "popup" or "opened" (nothing changed by the user)
    QTest::addColumn<bool>("said");
    QTest::newRow("style by an arrow") << "style" << "arrow" << true;
    QTest::newRow("colour by an arrow") << "color" << "arrow" << true;
    QTest::newRow("script by an arrow") << "script" << "arrow" << true;
    QTest::newRow("style chosen in its popup") << "style" << "popup" << false;
    QTest::newRow("the dialog opened") << "style" << "opened" << false;
}

// The arrow keys change a closed list in silence to a screen reader: the
// dialog says the new value. The popup's items are the screen reader's own
// to follow, and what the dialog shows as it opens is no change.
void TestFontDialog::listsSayTheirValue()
{
    QFETCH(QString, list);
    QFETCH(QString, how);
    QFETCH(bool, said);
    FontDialog dialog;
    QStringList heard;
    // Connected before the dialog runs, so that anything announced while it opens is caught as
    // well.
    connect(&dialog, &FontDialog::announcement, this, [&heard](const QString &text) { heard << text; });
    QString chosen;
    runDialog(dialog, [&](FontDialog &d) {
        // The temporary byte array lives until the end of this statement, which is long enough for
        // the search by name.
        auto *combo = part<QComboBox>(d, list.toLatin1().constData());
        QCOMPARE(heard, QStringList());  // nothing as the dialog opens
        if (list == "script")
            pickFace(d, QStringLiteral("Liberation Sans"));  // a face with more than one script
        if (how == "arrow") {
            combo->setFocus();
            // Down normally, but Up when the last row is current, where Down would change nothing
            // and there would be nothing to say.
            QTest::keyClick(combo, combo->currentIndex() + 1 < combo->count() ? Qt::Key_Down : Qt::Key_Up);
        } else if (how == "popup") {
            combo->showPopup();
            // The row is changed while the popup is open, which is what should keep the dialog
            // silent; the value itself does change.
            combo->setCurrentIndex(combo->currentIndex() + 1);
            combo->hidePopup();
        }
        chosen = combo->currentText();
    });
    // The whole list is compared, so the new value must be said exactly once. In the script row
    // this also means that picking the face beforehand, which refills the script list, is not
    // announced.
    QCOMPARE(heard, said ? QStringList{chosen} : QStringList());
    if (list == "style" && said)
        QCOMPARE(heard.first(), expectedLines("font_dialog.styles").at(1));
}

QTEST_MAIN(TestFontDialog)
#include "tst_fontdialog.moc"
