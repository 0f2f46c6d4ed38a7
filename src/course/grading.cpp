#include "course/grading.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <array>
#include <cmath>

namespace {

struct Band {
    qint64 lowerLimit;
    QStringList lines;
};

const QList<Band> &bands()
{
    // "C" in the first and third texts of the result is the Latin letter, as
    // the program has always shown it.
    static const QList<Band> table = {
        {0, {"Cовсем плохо. Надо повторить это упражнение еще раз"}},
        {30, {"Плохо, но не совсем. ", "Желательно повторить это упражнение еще раз"}},
        {40, {"Слабенькая троечка. Можно, конечно,",
              "перейти к следующему упражнению, но лучше",
              "будет, если Вы еще немного потренируетесь"}},
        {50, {"Туда-сюда сойдет на три с плюсом.",
              "Хотите, выполняйте следующее упражнение,",
              "а при желании можно еще поработать с этим"}},
        {60, {"Нормально. Можно делать следующее упражнение"}},
        {70, {"Вы делаете явные успехи. Это отрадно.",
              "Переход к следующему упражнению вполне оправдан."}},
        {80, {"Отлично. Следующее упражнение ждет Вас."}},
        {90, {"Можно сказать, что это скорость уже не ученика, ",
              "а профессионала, но СЛА-А-АБЕНЬКОГО.",
              "Работайте, и скорость ваша возрастет ",
              "до истинно профессиональной."}},
        {110, {"Успехи столь хороши, что просто нет одобрительных",
               "слов, наиболее подходящих к случаю.",
               "          УМНИЦА И МОЛОДЕЦ!!!"}},
        {130, {"Скорость обычных профессионалов уже ОЧЕНЬ близка.",
               "Еще маленькое усилие, и можно начинать зарабатывать",
               "деньги набором текстов на компьютере!"}},
        {160, {"Средний массовый профессионал так и печатает.",
               "Но четырьмя пальцами. Так что предела Вашему",
               "совершенству нет."}},
        {190, {"               БЛЕСТЯЩЕ ! ! !",
               "С этим старым ВЕРГАСОМ Вам больше нечего делать.",
               "Смело выходите в мир и начинайте писать",
               "какой-нибудь бестселлер, чтобы приобретенное",
               "мастерство нашло применение и пропало не даром."}},
        {240, {"               ШУТИТЕ! ! !",
               "Так не бывает. Займитесь серьезным делом..."}},
    };
    return table;
}

// Tells, without shaping, that a paragraph in a fixed-pitch font is one
// line: every character has the font's one advance and together they fit.
// Shaping is most of the cost of counting after a resize has dropped the
// edit's layouts, and drill lines are far shorter than the typing area.
class OneLineTest
{
public:
    OneLineTest(const QFont &font, qreal lineWidth)
        : m_metrics(font)
        , m_usable(QFontInfo(font).fixedPitch() && font.letterSpacing() == 0 && font.wordSpacing() == 0)
        , m_advance(m_metrics.horizontalAdvance(QLatin1Char('M')))
        // A pixel to spare, so that no rounding in the layout can matter.
        , m_maxCharacters(m_advance > 0 ? qsizetype((lineWidth - 1) / m_advance) : 0)
    {
    }

    bool fits(const QString &text)
    {
        if (!m_usable || text.size() > m_maxCharacters)
            return false;
        for (const QChar ch : text) {
            if (!plain(ch))
                return false;
        }
        return true;
    }

private:
    enum class Known : quint8 { Unknown, Plain, Other };

    // Printable characters up to the Cyrillic block that the font (or its
    // fallback) draws at the common advance; the answer is kept per character.
    bool plain(QChar ch)
    {
        const char16_t code = ch.unicode();
        if (code >= m_known.size())
            return false;
        Known &known = m_known[code];
        if (known == Known::Unknown) {
            const bool printable = ch.isPrint() && ch.category() != QChar::Mark_NonSpacing
                                   && ch.category() != QChar::Mark_Enclosing;
            known = printable && m_metrics.inFont(ch)
                            && qAbs(m_metrics.horizontalAdvance(ch) - m_advance) < 1e-3
                        ? Known::Plain
                        : Known::Other;
        }
        return known == Known::Plain;
    }

    QFontMetricsF m_metrics;
    bool m_usable;
    qreal m_advance;
    qsizetype m_maxCharacters;
    std::array<Known, 0x500> m_known{};
};

// Lays out a block the way the plain text edit does, but only as far as
// needed: a single huge paragraph must not cost a full layout.
qint64 countBlockLines(const QTextBlock &block, qreal lineWidth, int &linesLeft, OneLineTest &oneLine)
{
    if (oneLine.fits(block.text())) {
        if (linesLeft > 0)
            --linesLeft;
        return block.length() - 1;
    }
    QTextLayout layout(block.text(), block.charFormat().font());
    layout.setTextOption(block.document()->defaultTextOption());
    layout.setCacheEnabled(false);
    qint64 count = 0;
    layout.beginLayout();
    while (linesLeft != 0) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        count += line.textLength();
        if (linesLeft > 0)
            --linesLeft;
    }
    layout.endLayout();
    return count;
}

// Reuses the edit's own layout of a block when it has one; it is dropped
// whenever the width changes, so any lines it holds are current.
qint64 countLaidOutLines(const QTextLayout &layout, int &linesLeft)
{
    qint64 count = 0;
    for (int i = 0; i < layout.lineCount() && linesLeft != 0; ++i) {
        count += layout.lineAt(i).textLength();
        if (linesLeft > 0)
            --linesLeft;
    }
    return count;
}

} // namespace

qint64 countLineCharacters(QTextDocument *document, qreal viewWidth, int maxLines)
{
    // Every character is on some line, so without a limit there is no need
    // to lay anything out.
    if (maxLines < 0)
        return document->characterCount() - document->blockCount();
    const qreal lineWidth = (viewWidth > 0 ? viewWidth : qreal(INT_MAX)) - 2 * document->documentMargin();

    OneLineTest oneLine(document->defaultFont(), lineWidth);
    qint64 count = 0;
    int linesLeft = maxLines;
    for (QTextBlock block = document->begin(); block.isValid() && linesLeft != 0; block = block.next()) {
        if (block.length() == 1) {  // an empty paragraph is one empty line
            if (linesLeft > 0)
                --linesLeft;
            continue;
        }
        const QTextLayout *own = block.layout();
        if (own && own->lineCount() > 0)
            count += countLaidOutLines(*own, linesLeft);
        else
            count += countBlockLines(block, lineWidth, linesLeft, oneLine);
    }
    return count;
}

qint64 averageSpeed(qint64 count, int divisor)
{
    return qint64(std::nearbyint(double(count) / double(divisor)));
}

QStringList verdictLines(qint64 average)
{
    const QList<Band> &table = bands();
    auto band = table.crbegin();
    while (band->lowerLimit > average)
        ++band;
    return band->lines;
}

QStringList lessonResultLines(qint64 count)
{
    const qint64 average = averageSpeed(count, 30);
    QStringList lines = {
        QStringLiteral("    ЗАНЯТИЕ ЗАВЕРШЕНО"),
        QString(),
        QStringLiteral("Cредняя скорость печати  "),
        QStringLiteral("во время занятия составила %1 знаков в минуту").arg(average),
        QString(),
    };
    return lines + verdictLines(average);
}

QStringList testResultLines(qint64 count, int minutes)
{
    return {QString(), QString(),
            QStringLiteral("Cкорость печати %1 знаков в минуту").arg(averageSpeed(count, minutes))};
}
