// Cost of the end-of-lesson count, countLineCharacters() of the program's
// grading.cpp, in a plain text edit of the typing area's size and font.
// The reference is the count a plain Qt program would make of the same
// display lines: a fresh QTextLayout for each paragraph at the edit's width,
// stopping at the same line limit. Its count is also the check that the
// program counted the right lines.
//
// Two states of the edit: "fresh", the text set or the width changed just
// before, so that the edit holds layouts only for what it shows; "typed",
// typed in line by line at the end, as a learner leaves it.
//
// Prints one JSON object per case on standard output; --profile N runs only
// the program's count, fresh, at 65,535 characters, N times, for a profiler.

#include "course/grading.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr int kLinesCounted = 501;

// Lower-case words of 2 to 9 letters, in lines of about 60 characters (some
// wrap in the edit) or, when lineLength is 0, in one paragraph. Exactly
// total characters, line breaks included.
QString typedText(qint64 total, int lineLength)
{
    QRandomGenerator random(20240601);
    QString text;
    text.reserve(total);
    int column = 0;
    while (text.size() < total) {
        const int word = 2 + int(random.bounded(8));
        for (int i = 0; i < word && text.size() < total; ++i)
            text += QChar(u'a' + int(random.bounded(26)));
        column += word + 1;
        if (text.size() >= total)
            break;
        if (lineLength > 0 && column >= lineLength) {
            text += u'\n';
            column = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

// maxLines < 0: every line of the document.
qint64 referenceCount(QTextDocument *document, qreal viewWidth, int maxLines)
{
    const qreal lineWidth = viewWidth - 2 * document->documentMargin();
    qint64 count = 0;
    int lines = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QTextLayout layout(block.text(), block.charFormat().font());
        layout.setTextOption(document->defaultTextOption());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            if (maxLines >= 0 && lines == maxLines)
                break;
            line.setLineWidth(lineWidth);
            count += line.textLength();
            ++lines;
        }
        layout.endLayout();
        if (maxLines >= 0 && lines == maxLines)
            break;
    }
    return count;
}

using Job = std::function<qint64()>;

struct Timing {
    std::vector<double> ms;
    qint64 count = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

class Bench
{
public:
    Bench()
    {
        m_edit.setFont(QFont(QStringLiteral("Courier New"), 12));
        m_edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_edit.resize(652, 176);
        m_edit.show();
        settle();
    }

    void load(const QString &text)
    {
        m_edit.setPlainText(text);
        m_edit.moveCursor(QTextCursor::End);  // where the learner stopped typing
        settle();
    }

    // Typed line by line at the end, the edit showing each line as it comes.
    void type(const QString &text)
    {
        m_edit.clear();
        settle();
        for (const QString &line : text.split(u'\n')) {
            m_edit.moveCursor(QTextCursor::End);
            m_edit.insertPlainText(m_edit.document()->isEmpty() ? line : u'\n' + line);
            QApplication::processEvents();
        }
        settle();
    }

    // A width change drops every layout the edit holds; the edit then lays
    // out again only what it shows.
    void freshen()
    {
        m_edit.resize(651, 176);
        settle();
        m_edit.resize(652, 176);
        settle();
    }

    qreal viewWidth() const { return m_edit.viewport()->width(); }
    QTextDocument *document() const { return m_edit.document(); }

    // Calls the jobs in turn, repeats times each, the state freshened before
    // each call when fresh is set: a machine that changes speed midway then
    // slows them alike.
    std::vector<Timing> time(int repeats, bool fresh, const std::vector<Job> &jobs)
    {
        std::vector<Timing> timings(jobs.size());
        for (int i = 0; i < repeats; ++i) {
            for (size_t j = 0; j < jobs.size(); ++j) {
                if (fresh)
                    freshen();
                QElapsedTimer timer;
                timer.start();
                timings[j].count = jobs[j]();
                timings[j].ms.push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        return timings;
    }

private:
    static void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    QPlainTextEdit m_edit;
};

void report(const char *name, qint64 size, const char *shape, const char *state, const Timing &timing)
{
    const auto [low, high] = std::minmax_element(timing.ms.begin(), timing.ms.end());
    std::printf("{\"case\": \"%s\", \"chars\": %lld, \"shape\": \"%s\", \"state\": \"%s\", "
                "\"ms\": %.4f, \"min_ms\": %.4f, \"max_ms\": %.4f, \"runs\": %zu, \"count\": %lld}\n",
                name, (long long)size, shape, state, median(timing.ms), *low, *high, timing.ms.size(),
                (long long)timing.count);
    std::fflush(stdout);
}

struct Shape {
    const char *name;
    int lineLength;
};

// The program's count and the reference, in the state the edit is in.
void measure(Bench &bench, qint64 size, const Shape &shape, const char *state, int repeats)
{
    QTextDocument *document = bench.document();
    const qreal width = bench.viewWidth();
    const std::vector<Timing> timings = bench.time(repeats, qstrcmp(state, "fresh") == 0, {
        [&] { return countLineCharacters(document, width, kLinesCounted); },
        [&] { return referenceCount(document, width, kLinesCounted); },
    });
    report("program", size, shape.name, state, timings[0]);
    report("reference", size, shape.name, state, timings[1]);
}

// What the whole document costs, for scale: its plain text, and a layout
// of every line.
void measureWhole(Bench &bench, qint64 size, const Shape &shape, int repeats)
{
    QTextDocument *document = bench.document();
    const qreal width = bench.viewWidth();
    const std::vector<Timing> timings = bench.time(repeats, true, {
        [&] { return qint64(document->toPlainText().size()); },
        [&] { return referenceCount(document, width, -1); },
    });
    report("plaintext", size, shape.name, "fresh", timings[0]);
    report("fulllayout", size, shape.name, "fresh", timings[1]);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Bench bench;
    if (argc == 3 && qstrcmp(argv[1], "--profile") == 0) {
        bench.load(typedText(65535, 60));
        const std::vector<Timing> timings = bench.time(atoi(argv[2]), true, {[&] {
            return countLineCharacters(bench.document(), bench.viewWidth(), kLinesCounted);
        }});
        report("program", 65535, "lines", "fresh", timings[0]);
        return 0;
    }
    for (qint64 size : {qint64(65535), qint64(1000000)}) {
        const int repeats = size < 100000 ? 101 : 31;
        for (const Shape shape : {Shape{"lines", 60}, Shape{"paragraph", 0}}) {
            const QString text = typedText(size, shape.lineLength);
            bench.load(text);
            measure(bench, size, shape, "fresh", repeats);
            measureWhole(bench, size, shape, 5);
            // A paragraph is laid out whole whenever it shows, so typing
            // leaves it as fresh does.
            if (shape.lineLength > 0) {
                QElapsedTimer typing;
                typing.start();
                bench.type(text);
                std::fprintf(stderr, "typed %lld characters in %.1f s\n", (long long)size,
                             typing.nsecsElapsed() / 1e9);
                measure(bench, size, shape, "typed", repeats);
            }
        }
    }
    return 0;
}
