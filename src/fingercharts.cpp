#include "fingercharts.h"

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

const StageRow &stageRow(int stage)
{
    Q_ASSERT(stage >= 1 && stage <= StageCount);
    return stageRows[stage - 1];
}

QRect keyRect(int row, int column)
{
    return QRect(keyboardLeft + rowIndent[row] + column * keyPitch,
                 keyboardTop + row * rowPitch, keyWidth, keyHeight);
}

int fingerOf(QChar key)
{
    for (int finger = 0; finger < int(std::size(fingerRows)); ++finger) {
        if (QLatin1String(fingerRows[finger].keys).contains(key))
            return finger;
    }
    return -1;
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

// The dots keep two pixels off the outline, clear of its rounded corners.
void drawDots(QPainter &painter, const QRect &key)
{
    for (int y = key.top() + 2, line = 0; y < key.bottom() - 1; y += 2, ++line) {
        for (int x = key.left() + 2 + (line % 2) * 2; x < key.right() - 1; x += 4)
            painter.fillRect(QRect(x, y, 1, 1), Qt::black);
    }
}

// Letters sit on the same baseline whatever their shape, so a comma hangs
// below it as it does in print. On dots the letter gets a white window of
// its own to stay readable.
void drawLabel(QPainter &painter, const QRect &key, QChar label, bool onDots)
{
    const QFontMetrics metrics = painter.fontMetrics();
    const QRect ink = metrics.tightBoundingRect(label);
    const QPoint origin(key.left() + (keyWidth - ink.width()) / 2 - ink.left(),
                        key.top() + (keyHeight + metrics.capHeight()) / 2 - 1);
    if (onDots)
        painter.fillRect(ink.translated(origin).adjusted(-2, -2, 2, 2), Qt::white);
    painter.setPen(Qt::black);
    painter.drawText(origin, label);
}

// Every key has the same shape: rasterising its rounded outline once and
// copying it is far cheaper than drawing forty-five of them.
QImage blankKey(qreal devicePixelRatio)
{
    QImage key(QSize(keyWidth + 1, keyHeight + 1) * devicePixelRatio, QImage::Format_RGB32);
    key.setDevicePixelRatio(devicePixelRatio);
    key.fill(Qt::white);
    QPainter painter(&key);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRect(1, 1, keyWidth, keyHeight), keyRadius, keyRadius);  // its side
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRect(0, 0, keyWidth - 1, keyHeight - 1), keyRadius, keyRadius);
    return key;
}

void drawKey(QPainter &painter, const QImage &blank, const QRect &key, QChar label)
{
    painter.drawImage(key.topLeft(), blank);
    if (label.isNull())
        return;
    const bool dotted = isDotted(label);
    if (dotted)
        drawDots(painter, key);
    drawLabel(painter, key, label, dotted);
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

bool isDotted(QChar key)
{
    return fingerOf(key) % 2 == 1;
}

QRect keyRect(QChar key)
{
    if (key == u' ')
        return {};
    for (int row = 0; row < int(std::size(keyRows)); ++row) {
        const int column = QLatin1String(keyRows[row]).indexOf(key);
        if (column >= 0)
            return keyRect(row, column);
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
    QImage image(QSize(Width, Height) * devicePixelRatio, QImage::Format_RGB32);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);

    QPainter painter(&image);
    painter.setFont(chartFont({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                               QStringLiteral("DejaVu Sans")},
                              QFont::SansSerif, 15));
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, Width, keyboardTop - 2), Qt::AlignCenter, heading(stage));

    painter.setFont(chartFont({QStringLiteral("Liberation Serif"),
                               QStringLiteral("Times New Roman"), QStringLiteral("DejaVu Serif")},
                              QFont::Serif, 16));
    const QString taught = taughtKeys(stage);
    const QImage blank = blankKey(devicePixelRatio);
    for (int row = 0; row < int(std::size(keyRows)); ++row) {
        const QLatin1String keys(keyRows[row]);
        for (int column = 0; column < keys.size(); ++column) {
            const QChar key = keys[column];
            const bool labelled = key != u' ' && taught.contains(key);
            drawKey(painter, blank, keyRect(row, column), labelled ? key : QChar());
        }
    }
    painter.end();

    // Whatever the font engine does at fractional ratios, the chart stays
    // strictly black and white.
    QImage mono = image.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    mono.setDevicePixelRatio(devicePixelRatio);
    return mono;
}

} // namespace FingerCharts
