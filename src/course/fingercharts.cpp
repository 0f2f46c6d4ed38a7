#include "course/fingercharts.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

namespace FingerCharts {

namespace {

struct StageRow {
    const char *headingLetters;  // null for the first stage, which has its own heading
    const char *keysAdded;
};

// The heading names the new letters in its own order, which is not always
// the keyboard order; the comma and full stop come with the last stage
// without being named.
constexpr StageRow stageRows[StageCount] = {
    {nullptr, "ASDFJKL"},
    {"R U", "RU"},
    {"X", "X"},
    {"I E", "EI"},
    {"H G", "GH"},
    {"C B M V", "CVBM"},
    {"Y T", "TY"},
    {"N", "N"},
    {"O W", "WO"},
    {"Q Z P", "QZP,."},
};

struct FingerRow {
    const char *name;
    const char *keys;
};

// Left little to right little; every second finger has dotted keys.
constexpr FingerRow fingerRows[] = {
    {"левый мизинец", "QAZ"},
    {"левый безымянный палец", "WSX"},
    {"левый средний палец", "EDC"},
    {"левый указательный палец", "RTFGVB"},
    {"правый указательный палец", "YUHJNM"},
    {"правый средний палец", "IK,"},
    {"правый безымянный палец", "OL."},
    {"правый мизинец", "P"},
};

// A space is a key that never gets a label.
constexpr const char *keyRows[] = {
    "            ",
    "QWERTYUIOP  ",
    "ASDFGHJKL  ",
    "ZXCVBNM,. ",
};
constexpr int rowIndent[] = {0, 13, 20, 33};  // typewriter stagger

constexpr int keyboardLeft = 12;
constexpr int keyboardTop = 24;
constexpr int keyPitch = 27;
constexpr int rowPitch = 29;
constexpr int keyWidth = 25;
constexpr int keyHeight = 26;
constexpr int keyRadius = 4;
constexpr int markPixelSize = 26;  // comma and full stop; the letters are 16

const StageRow &stageRow(int stage)
{
    Q_ASSERT(stage >= 1 && stage <= StageCount);
    return stageRows[stage - 1];
}

int fingerOf(QChar key)
{
    for (int finger = 0; finger < int(std::size(fingerRows)); ++finger) {
        if (QLatin1String(fingerRows[finger].keys).contains(key))
            return finger;
    }
    return -1;
}

// Neighbouring finger zones alternate between white and dotted keys.
bool isDotted(QChar key)
{
    return fingerOf(key) % 2 == 1;
}

QString spokenKey(QChar key)
{
    if (key == u',')
        return QStringLiteral("запятая");
    if (key == u'.')
        return QStringLiteral("точка");
    return key;
}

QString spokenKeys(const QString &keys)
{
    QStringList words;
    for (QChar key : keys)
        words << spokenKey(key);
    return words.join(QLatin1String(", "));
}

QFont chartFont(const QStringList &families, QFont::StyleHint hint, int pixelSize)
{
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(hint);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

// The chart is drawn in device pixels: every length is rounded once, so
// that all keys get the same size, the same outline and the same gaps at
// any ratio, and no edge falls between two pixels.
class Grid
{
public:
    explicit Grid(qreal ratio)
        : m_ratio(ratio)
    {
    }

    int px(qreal logical) const { return qRound(logical * m_ratio); }
    // Outlines and shadows: whole pixels, at least one.
    int line() const { return qMax(1, px(1)); }
    // The dot pattern's grain: the finest that scales evenly.
    int grain() const { return qMax(1, int(m_ratio + 0.01)); }
    QSize keySize() const { return {px(keyWidth), px(keyHeight)}; }

    QRect key(int row, int column) const
    {
        return QRect(QPoint(px(keyboardLeft + rowIndent[row]) + column * px(keyPitch),
                            px(keyboardTop) + row * px(rowPitch)),
                     keySize());
    }

private:
    qreal m_ratio;
};

// The dots keep off the outline, clear of its rounded corners.
void drawDots(QPainter &painter, const Grid &grid, const QRect &key)
{
    const int grain = grid.grain();
    const int margin = grid.px(2);
    for (int y = key.top() + margin, line = 0; y + grain <= key.bottom() + 1 - margin;
         y += 2 * grain, ++line) {
        for (int x = key.left() + margin + (line % 2) * 2 * grain;
             x + grain <= key.right() + 1 - margin; x += 4 * grain)
            painter.fillRect(QRect(x, y, grain, grain), Qt::black);
    }
}

// The comma and the full stop are small marks in any face: they are drawn
// larger than the letters to be made out at a glance.
bool isMark(QChar label)
{
    return label == u',' || label == u'.';
}

// Letters sit on the same baseline whatever their shape, so a comma hangs
// below it as it does in print. On dots the label gets a white window of
// its own to stay readable.
void drawLabel(QPainter &painter, const Grid &grid, const QRect &key, QChar label, bool onDots)
{
    const QFont letters = painter.font();
    if (isMark(label)) {
        QFont marks = letters;
        marks.setPixelSize(grid.px(markPixelSize));
        painter.setFont(marks);
    }
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect ink = metrics.tightBoundingRect(label);
    const int capHeight = QFontMetrics(letters).capHeight();
    const QPoint origin(key.left() + (key.width() - ink.width()) / 2 - ink.left(),
                        key.top() + (key.height() + capHeight) / 2 - grid.px(1));
    if (onDots) {
        const int window = grid.px(2);
        painter.fillRect(ink.translated(origin).adjusted(-window, -window, window, window),
                         Qt::white);
    }
    painter.setPen(Qt::black);
    painter.drawText(origin, label);
    painter.setFont(letters);
}

// Every key has the same shape: rasterising its rounded outline once and
// copying it is far cheaper than drawing forty-five of them. The outline is
// a filled shape less a filled inner one, so its width is exact.
QImage blankKey(const Grid &grid)
{
    const int line = grid.line();
    const QSize size = grid.keySize();
    const int radius = grid.px(keyRadius);
    QImage key(size + QSize(line, line), QImage::Format_RGB32);
    key.fill(Qt::white);
    QPainter painter(&key);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRect(QPoint(line, line), size), radius, radius);  // its side
    painter.drawRoundedRect(QRect(QPoint(0, 0), size), radius, radius);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(QPoint(0, 0), size).adjusted(line, line, -line, -line),
                            radius - line, radius - line);
    return key;
}

void drawKey(QPainter &painter, const Grid &grid, const QImage &blank, const QRect &key, QChar label)
{
    painter.drawImage(key.topLeft(), blank);
    if (label.isNull())
        return;
    const bool dotted = isDotted(label);
    if (dotted)
        drawDots(painter, grid, key);
    drawLabel(painter, grid, key, label, dotted);
}

} // namespace

QString heading(int stage)
{
    const StageRow &row = stageRow(stage);
    if (!row.headingLetters)
        return QStringLiteral("Исходное положение рук");
    return QStringLiteral("Новые буквы ") + QLatin1String(row.headingLetters);
}

QString taughtKeys(int stage)
{
    QString added;
    for (int earlier = 1; earlier <= stage; ++earlier)
        added += QLatin1String(stageRow(earlier).keysAdded);
    QString keys;
    for (const char *row : keyRows) {
        for (QChar key : QLatin1String(row)) {
            if (key != u' ' && added.contains(key))
                keys += key;
        }
    }
    return keys;
}

QRect keyRect(QChar key)
{
    if (key == u' ')
        return {};
    for (int row = 0; row < int(std::size(keyRows)); ++row) {
        const auto column = int(QLatin1String(keyRows[row]).indexOf(key));
        if (column >= 0)
            return Grid(1).key(row, column);
    }
    return {};
}

QString description(int stage)
{
    const QString taught = taughtKeys(stage);
    QString text = QStringLiteral("Изучены клавиши: %1.").arg(spokenKeys(taught));
    if (stage > 1) {
        text += QStringLiteral(" Новые клавиши: %1.")
                    .arg(spokenKeys(QLatin1String(stageRow(stage).keysAdded)));
    }
    QStringList fingers;
    for (const FingerRow &finger : fingerRows) {
        QString keys;
        for (QChar key : taught) {
            if (QLatin1String(finger.keys).contains(key))
                keys += key;
        }
        if (!keys.isEmpty())
            fingers << QStringLiteral("%1: %2").arg(QString::fromUtf8(finger.name), spokenKeys(keys));
    }
    QString byFinger = fingers.join(QLatin1String("; "));
    byFinger[0] = byFinger[0].toUpper();
    return text + u' ' + byFinger + u'.';
}

QImage render(int stage, qreal devicePixelRatio)
{
    const Grid grid(devicePixelRatio);
    QImage image(QSize(Width, Height) * devicePixelRatio, QImage::Format_RGB32);
    image.fill(Qt::white);

    QPainter painter(&image);
    painter.setFont(chartFont({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                               QStringLiteral("DejaVu Sans")},
                              QFont::SansSerif, grid.px(15)));
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, image.width(), grid.px(keyboardTop - 2)), Qt::AlignCenter,
                     heading(stage));

    painter.setFont(chartFont({QStringLiteral("Liberation Serif"),
                               QStringLiteral("Times New Roman"), QStringLiteral("DejaVu Serif")},
                              QFont::Serif, grid.px(16)));
    const QString taught = taughtKeys(stage);
    const QImage blank = blankKey(grid);
    for (int row = 0; row < int(std::size(keyRows)); ++row) {
        const QLatin1String keys(keyRows[row]);
        for (int column = 0; column < keys.size(); ++column) {
            const QChar key = keys[column];
            const bool labelled = key != u' ' && taught.contains(key);
            drawKey(painter, grid, blank, grid.key(row, column), labelled ? key : QChar());
        }
    }
    painter.end();

    // Whatever the font engine does at fractional sizes, the chart stays
    // strictly black and white.
    QImage mono = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    mono.setDevicePixelRatio(devicePixelRatio);
    return mono;
}

} // namespace FingerCharts
