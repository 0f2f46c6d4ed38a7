#include "windows/fontdialog.h"

#include "course/timeleft.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

#include <iterator>
#include <limits>

namespace {

// Style list rows: bit 0 is italic, bit 1 bold.
enum StyleBits { Italic = 1, Bold = 2 };

struct NamedColor {
    const char *name;
    QRgb rgb;
};

// The sixteen colours of the classic palette.
const NamedColor namedColors[] = {
    {"Чёрный", 0x000000},     {"Бордовый", 0x800000},   {"Зелёный", 0x008000},
    {"Оливковый", 0x808000},  {"Тёмно-синий", 0x000080}, {"Фиолетовый", 0x800080},
    {"Сине-зелёный", 0x008080}, {"Серый", 0x808080},    {"Серебристый", 0xc0c0c0},
    {"Красный", 0xff0000},    {"Салатовый", 0x00ff00},  {"Жёлтый", 0xffff00},
    {"Синий", 0x0000ff},      {"Фуксия", 0xff00ff},     {"Голубой", 0x00ffff},
    {"Белый", 0xffffff},
};
constexpr int namedColorCount = int(std::size(namedColors));

QIcon swatch(const QColor &color)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Russian names for the usual scripts; Qt's own (English) name for the rest.
QString scriptName(QFontDatabase::WritingSystem script)
{
    switch (script) {
    case QFontDatabase::Any: return QStringLiteral("Любой");
    case QFontDatabase::Latin: return QStringLiteral("Латиница");
    case QFontDatabase::Greek: return QStringLiteral("Греческий");
    case QFontDatabase::Cyrillic: return QStringLiteral("Кириллица");
    case QFontDatabase::Armenian: return QStringLiteral("Армянский");
    case QFontDatabase::Hebrew: return QStringLiteral("Иврит");
    case QFontDatabase::Arabic: return QStringLiteral("Арабский");
    case QFontDatabase::Georgian: return QStringLiteral("Грузинский");
    case QFontDatabase::Vietnamese: return QStringLiteral("Вьетнамский");
    case QFontDatabase::Thai: return QStringLiteral("Тайский");
    case QFontDatabase::SimplifiedChinese: return QStringLiteral("Китайский упрощённый");
    case QFontDatabase::TraditionalChinese: return QStringLiteral("Китайский традиционный");
    case QFontDatabase::Japanese: return QStringLiteral("Японский");
    case QFontDatabase::Korean: return QStringLiteral("Корейский");
    default: return QFontDatabase::writingSystemName(script);
    }
}

// The scripts a face covers. A face that is not installed is drawn by the
// one fontconfig puts in its place, so that one tells.
QList<QFontDatabase::WritingSystem> scriptsOf(const QString &family)
{
    QList<QFontDatabase::WritingSystem> scripts = QFontDatabase::writingSystems(family);
    if (scripts.isEmpty())
        scripts = QFontDatabase::writingSystems(QFontInfo(QFont(family)).family());
    return scripts;
}

// fontconfig lists a family once for each foundry that makes it, as
// "C059 [urw]" and "C059 [UKWN]"; the user knows it as "C059", and Qt finds
// the family by that name.
QString familyName(const QString &listed)
{
    static const QRegularExpression foundry(QStringLiteral(R"( \[[^\]]*\]$)"));
    return QString(listed).remove(foundry);
}

QStringList faceNames()
{
    QStringList names;
    QSet<QString> seen;
    for (const QString &family : QFontDatabase::families()) {
        const QString name = familyName(family);
        if (!QFontDatabase::isPrivateFamily(family) && !seen.contains(name)) {
            seen.insert(name);
            names << name;
        }
    }
    return names;
}

QStringList sizeNames()
{
    QStringList names;
    for (int size : QFontDatabase::standardSizes())
        names << QString::number(size);
    return names;
}

// The label's text as a name: no access-key mark, no colon.
QString nameOf(const QLabel *label)
{
    QString name = label->text().remove(u'&');
    if (name.endsWith(u':'))
        name.chop(1);
    return name;
}

QLabel *labelFor(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    label->setBuddy(buddy);
    // In a list one can type into, the focus is on its edit line, which the
    // label does not name for a screen reader: only the list around it.
    if (auto *list = qobject_cast<QComboBox *>(buddy); list && list->lineEdit())
        list->lineEdit()->setAccessibleName(nameOf(label));
    return label;
}

} // namespace

void setPaneFont(QWidget *pane, const PaneFont &font)
{
    pane->setFont(font.font);
    QPalette palette = pane->palette();
    // Disabled text keeps the greyed look of the style.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, font.color);
        palette.setColor(group, QPalette::WindowText, font.color);
    }
    pane->setPalette(palette);
}

QString spokenFont(const QFont &font)
{
    const int points = qRound(font.pointSizeF());
    return QStringLiteral("Шрифт %1, %2").arg(font.family(), countedText(points, u"пункт", u"пункта", u"пунктов"));
}

FontDialog::FontDialog(QWidget *parent)
    : QDialog(parent)
    , m_face(new QComboBox)
    , m_style(new QComboBox)
    , m_size(new QComboBox)
    , m_strikeOut(new QCheckBox(QStringLiteral("&Зачёркнутый")))
    , m_underline(new QCheckBox(QStringLiteral("&Подчёркнутый")))
    , m_color(new QComboBox)
    , m_script(new QComboBox)
    , m_sample(new QLabel)
    , m_missingFace(new QLabel)
    , m_buttons(new QDialogButtonBox)
{
    setObjectName(QStringLiteral("FontDialog1"));
    setWindowTitle(QStringLiteral("Шрифт"));
    m_font.font = QFont(QStringLiteral("MS Sans Serif"), 8);
    m_font.color = palette().color(QPalette::Active, QPalette::WindowText);

    setUpInputs();
    layOut();
    connectInputs();
}

void FontDialog::setUpInputs()
{
    m_face->setObjectName(QStringLiteral("face"));
    m_face->setEditable(true);
    m_face->setInsertPolicy(QComboBox::NoInsert);

    m_style->setObjectName(QStringLiteral("style"));
    m_style->addItems({QStringLiteral("Обычный"), QStringLiteral("Курсив"),
                       QStringLiteral("Полужирный"), QStringLiteral("Полужирный курсив")});

    // Any size the user types is taken; the list only offers the usual ones.
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setEditable(true);
    m_size->setInsertPolicy(QComboBox::NoInsert);
    m_size->addItems(sizeNames());
    m_size->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), m_size));

    m_strikeOut->setObjectName(QStringLiteral("strikeOut"));
    m_underline->setObjectName(QStringLiteral("underline"));
    m_color->setObjectName(QStringLiteral("color"));
    for (const NamedColor &named : namedColors)
        m_color->addItem(swatch(named.rgb), QString::fromUtf8(named.name), QColor(named.rgb));
    m_script->setObjectName(QStringLiteral("script"));

    // Buttons of our own, not Qt's standard ones: those would be captioned
    // in English, and their icons load the icon theme, a sixth of the
    // program's start-up.
    m_ok = m_buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancel"));

    m_sample->setObjectName(QStringLiteral("sample"));
    m_sample->setAlignment(Qt::AlignCenter);
    // A large size must not blow the dialog up: the sample shows what fits.
    m_sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_sample->setMinimumSize(220, 64);

    m_missingFace->setObjectName(QStringLiteral("missingFace"));
    m_missingFace->setWordWrap(true);
    // The dialog keeps its size whether the note shows or not.
    QSizePolicy policy = m_missingFace->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    m_missingFace->setSizePolicy(policy);
    m_missingFace->hide();
}

void FontDialog::layOut()
{
    auto *effects = new QGroupBox(QStringLiteral("Видоизменение"));
    auto *effectsLayout = new QGridLayout(effects);
    effectsLayout->addWidget(m_strikeOut, 0, 0, 1, 2);
    effectsLayout->addWidget(m_underline, 1, 0, 1, 2);
    effectsLayout->addWidget(labelFor(QStringLiteral("&Цвет:"), m_color), 2, 0);
    effectsLayout->addWidget(m_color, 2, 1);

    auto *sample = new QGroupBox(QStringLiteral("Образец"));
    (new QVBoxLayout(sample))->addWidget(m_sample);

    auto *grid = new QGridLayout(this);
    grid->addWidget(labelFor(QStringLiteral("&Шрифт:"), m_face), 0, 0);
    grid->addWidget(labelFor(QStringLiteral("&Начертание:"), m_style), 0, 1);
    grid->addWidget(labelFor(QStringLiteral("&Размер:"), m_size), 0, 2);
    grid->addWidget(m_face, 1, 0);
    grid->addWidget(m_style, 1, 1);
    grid->addWidget(m_size, 1, 2);
    grid->addWidget(effects, 2, 0, 2, 1);
    grid->addWidget(sample, 2, 1, 1, 2);
    auto *scriptRow = new QHBoxLayout;
    scriptRow->addWidget(labelFor(QStringLiteral("Набор с&имволов:"), m_script));
    scriptRow->addWidget(m_script, 1);
    grid->addLayout(scriptRow, 3, 1, 1, 2);
    grid->addWidget(m_missingFace, 4, 0, 1, 3);
    grid->addWidget(m_buttons, 5, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);
}

void FontDialog::connectInputs()
{
    connect(m_face, &QComboBox::currentTextChanged, this, [this] {
        fillScripts(chosenFamily());
        checkInput();
    });
    connect(m_size, &QComboBox::currentTextChanged, this, &FontDialog::checkInput);
    connect(m_style, &QComboBox::currentIndexChanged, this, &FontDialog::updateSample);
    connect(m_strikeOut, &QCheckBox::toggled, this, &FontDialog::updateSample);
    connect(m_underline, &QCheckBox::toggled, this, &FontDialog::updateSample);
    // The dialog itself changes these two only under a signal blocker, so
    // any change that gets through is the user's.
    connect(m_color, &QComboBox::currentIndexChanged, this, [this] {
        m_colorTouched = true;
        updateSample();
    });
    connect(m_script, &QComboBox::currentIndexChanged, this, [this] {
        m_scriptTouched = true;
        m_wantedScript = chosenScript();
        updateSample();
    });
    for (QComboBox *list : {m_style, m_color, m_script})
        speakChoices(list);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// A screen reader follows the items of a list's open popup, but says
// nothing when the arrow keys change the closed list; so that change is
// said, and neither a choice in the popup nor the dialog's own settings.
void FontDialog::speakChoices(QComboBox *list)
{
    connect(list, &QComboBox::currentIndexChanged, this, [this, list] {
        if (isVisible() && !list->view()->isVisible())
            emit announcement(list->currentText());
    });
}

bool FontDialog::choose()
{
    // The installed faces are read on first use, not while the program starts.
    if (m_face->count() == 0)
        m_face->addItems(faceNames());
    showFont(m_font);
    if (exec() != QDialog::Accepted)
        return false;
    m_font = choice();
    return true;
}

void FontDialog::showFont(const PaneFont &font)
{
    const QString family = font.font.family();
    {
        const QSignalBlocker blocker(m_face);
        // A face that is not installed still shows under its own name.
        m_face->setCurrentIndex(m_face->findText(family));
        m_face->setEditText(family);
    }
    const int style = (font.font.italic() ? Italic : 0)
                      | (font.font.weight() > QFont::Normal ? Bold : 0);
    m_style->setCurrentIndex(style);
    m_size->setCurrentIndex(m_size->findText(QString::number(font.font.pointSize())));
    m_size->setEditText(QString::number(font.font.pointSize()));
    m_strikeOut->setChecked(font.font.strikeOut());
    m_underline->setChecked(font.font.underline());

    {
        const QSignalBlocker blocker(m_color);
        while (m_color->count() > namedColorCount)
            m_color->removeItem(namedColorCount);
        int row = m_color->findData(font.color);
        if (row < 0) {
            m_color->addItem(swatch(font.color), QStringLiteral("Другой"), font.color);
            row = namedColorCount;
        }
        m_color->setCurrentIndex(row);
    }

    m_wantedScript = font.script;
    fillScripts(family);
    // The script set last shows even where the face lacks it (the first
    // use's Any among them): OK keeps it unless the face changes.
    {
        const QSignalBlocker blocker(m_script);
        int row = m_script->findData(int(font.script));
        if (row < 0) {
            m_script->addItem(scriptName(font.script), int(font.script));
            row = m_script->count() - 1;
        }
        m_script->setCurrentIndex(row);
    }
    m_colorTouched = false;
    m_scriptTouched = false;
    checkInput();
}

// Lists the scripts of the face, keeping the one last set where the face
// has it and falling back to the face's first script otherwise. Going by the
// last set one, not the current row, lets a face be typed letter by letter.
void FontDialog::fillScripts(const QString &family)
{
    const QSignalBlocker blocker(m_script);
    QList<QFontDatabase::WritingSystem> scripts = scriptsOf(family);
    if (scripts.isEmpty())
        scripts << QFontDatabase::Any;
    m_script->clear();
    for (QFontDatabase::WritingSystem script : scripts)
        m_script->addItem(scriptName(script), int(script));
    m_script->setCurrentIndex(qMax(0, m_script->findData(int(m_wantedScript))));
    updateSample();
}

void FontDialog::updateSample()
{
    m_sample->setFont(chosenFont());
    QPalette palette = m_sample->palette();
    palette.setColor(QPalette::WindowText, chosenColor());
    m_sample->setPalette(palette);
    m_sample->setText(QFontDatabase::writingSystemSample(chosenScript()));
}

// A typed face that is not installed is refused, as a desktop's font dialog
// refuses it, rather than silently drawn in another. The face the dialog
// opened with is the one exception: its own font may name a face this
// system lacks, and OK untouched keeps it.
void FontDialog::checkInput()
{
    const QString family = chosenFamily();
    const bool installed = m_face->findText(family, Qt::MatchFixedString) >= 0;
    const bool known = installed || family == m_font.font.family();
    m_missingFace->setVisible(!family.isEmpty() && !installed);
    if (!installed && known) {
        m_missingFace->setText(QStringLiteral("Шрифт «%1» не установлен, вместо него показан «%2».")
                                   .arg(family, familyName(QFontInfo(QFont(family)).family())));
    } else if (!installed) {
        m_missingFace->setText(QStringLiteral("Шрифт «%1» не установлен. Выберите шрифт из списка.")
                                   .arg(family));
    }
    const bool valid = !family.isEmpty() && known && m_size->lineEdit()->hasAcceptableInput();
    m_ok->setEnabled(valid);
    if (valid)
        updateSample();
}

// A typed name counts as the installed family it names, whatever its case
// or foundry.
QString FontDialog::chosenFamily() const
{
    const QString typed = m_face->currentText().trimmed();
    const int row = m_face->findText(familyName(typed), Qt::MatchFixedString);
    return row >= 0 ? m_face->itemText(row) : typed;
}

QFont FontDialog::chosenFont() const
{
    QFont font = m_font.font;
    font.setFamily(chosenFamily());
    const int size = m_size->currentText().toInt();
    if (size > 0)
        font.setPointSize(size);
    const int style = m_style->currentIndex();
    font.setItalic(style & Italic);
    font.setWeight(style & Bold ? QFont::Bold : QFont::Normal);
    font.setStrikeOut(m_strikeOut->isChecked());
    font.setUnderline(m_underline->isChecked());
    return font;
}

QColor FontDialog::chosenColor() const
{
    return m_color->currentData().value<QColor>();
}

QFontDatabase::WritingSystem FontDialog::chosenScript() const
{
    return QFontDatabase::WritingSystem(m_script->currentData().toInt());
}

PaneFont FontDialog::choice() const
{
    PaneFont font = m_font;
    const bool faceChanged = chosenFamily() != m_font.font.family();
    font.font = chosenFont();
    if (m_colorTouched)
        font.color = chosenColor();
    if (faceChanged || m_scriptTouched)
        font.script = chosenScript();
    return font;
}
