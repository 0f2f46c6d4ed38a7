// How long the program's own main window holds its event loop when the
// typing area takes a large text: opening it as a note, pasting it, resizing
// the window, the end-of-lesson count and one typed key, for the worst shapes
// of text at several sizes.
//
// The figure is the longest gap between the ticks of a 1 ms timer while the
// operation and everything it leaves queued (layout, painting) run: the time
// during which a click or a key would have waited. Run under an X server
// (bench.py starts Xvfb), so that painting and resizing go through it.
//
// usage: memobench [--sizes N,N,...] [--shapes NAME,...] [--wrap anywhere]
//                  [--direct] [--repeats N]
//        memobench --capacity    prints the typing area's capacity
//   --wrap anywhere   force QTextOption::WrapAnywhere, to compare the modes
//   --direct          put the text in with setPlainText even past the
//                     typing area's capacity, to measure sizes it refuses
// Prints one JSON object per shape, size and operation.

#include "windows/About.h"
#include "windows/Print2.h"
#include "windows/fontdialog.h"
#include "course/grading.h"
#include "platform/notefile.h"
#include "windows/print1.h"
#include "vergas_e.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kSettleMs = 150;

struct Shape {
    const char *name;
    const char *letters;  // drawn from at random
    int wordLength;       // 0: no spaces at all
    int lineLength;       // 0: one paragraph
    bool bigFont;         // a proportional face at 72 pt
};

const char16_t kLatin[] = u"abcdefghijklmnopqrstuvwxyz0123456789";
const char16_t kCyrillic[] = u"абвгдеёжзийклмнопрстуфхцчшщъыьэюя";

const Shape kShapes[] = {
    {"nospace", "latin", 0, 0, false},
    {"words", "latin", 9, 0, false},
    {"lines", "latin", 9, 60, false},
    {"shortlines", "latin", 1, 1, false},
    {"nospace-cyrillic", "cyrillic", 0, 0, false},
    {"words-cyrillic", "cyrillic", 9, 0, false},
    {"nospace-72pt", "latin", 0, 0, true},
    {"words-72pt", "latin", 9, 0, true},
    {"lines-72pt", "latin", 9, 60, true},
};

// Exactly total characters, line breaks included: words of 2 to wordLength
// letters (one letter when wordLength is 1), in lines of about lineLength
// characters or one paragraph.
QString makeText(const Shape &shape, qsizetype total)
{
    QRandomGenerator random(20261231);
    const QStringView letters = qstrcmp(shape.letters, "cyrillic") == 0 ? QStringView(kCyrillic)
                                                                       : QStringView(kLatin);
    const auto letter = [&] { return letters[random.bounded(int(letters.size()))]; };
    QString text;
    text.reserve(total);
    if (shape.wordLength == 0) {
        while (text.size() < total)
            text += letter();
        return text;
    }
    int column = 0;
    while (text.size() < total) {
        const int word = shape.wordLength == 1 ? 1 : 2 + int(random.bounded(shape.wordLength - 1));
        for (int i = 0; i < word && text.size() < total; ++i)
            text += letter();
        column += word + 1;
        if (text.size() >= total)
            break;
        if (shape.lineLength > 0 && column >= shape.lineLength) {
            text += u'\n';
            column = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

// The longest stretch the event loop was held, from the moment the
// operation was started until kSettleMs after it returned.
class HoldMeter
{
public:
    HoldMeter()
    {
        m_clock.start();
        m_beat.setTimerType(Qt::PreciseTimer);
        m_beat.setInterval(1);
        QObject::connect(&m_beat, &QTimer::timeout, [this] { m_ticks.push_back(m_clock.nsecsElapsed()); });
        m_beat.start();
    }

    struct Hold {
        double heldMs;  // longest gap between ticks
        double callMs;  // the operation's own call
    };

    Hold measure(const std::function<void()> &operation)
    {
        QEventLoop loop;
        qint64 started = 0;
        qint64 returned = 0;
        QTimer::singleShot(20, &loop, [&] {
            m_ticks.clear();
            started = m_clock.nsecsElapsed();
            m_ticks.push_back(started);
            operation();
            returned = m_clock.nsecsElapsed();
            QTimer::singleShot(kSettleMs, &loop, &QEventLoop::quit);
        });
        loop.exec();
        qint64 longest = 0;
        for (size_t i = 1; i < m_ticks.size(); ++i)
            longest = std::max(longest, m_ticks[i] - m_ticks[i - 1]);
        return {longest / 1e6, (returned - started) / 1e6};
    }

private:
    QElapsedTimer m_clock;
    QTimer m_beat;
    std::vector<qint64> m_ticks;
};

struct Options {
    std::vector<qsizetype> sizes = {16384, 32767, 65535, 131072, 262144};
    QStringList shapes;
    bool wrapAnywhere = false;
    bool direct = false;
    int repeats = 3;
};

class Bench
{
public:
    explicit Bench(const Options &options)
        : m_options(options)
    {
        QDir::setCurrent(m_dir.path());
        createForms();
        Form1->move(0, 0);
        Form1->show();
        Form1->activateWindow();
        Form1->Memo1->setFocus();
        m_meter.measure([] {});
    }

    void run(const Shape &shape)
    {
        setPaneFont(Form1->Memo1, shape.bigFont ? PaneFont{QFont(QStringLiteral("Liberation Serif"), 72), Qt::black, QFontDatabase::Cyrillic}
                                                : PaneFont{QFont(QStringLiteral("Courier New"), 12), Qt::black, QFontDatabase::Cyrillic});
        if (m_options.wrapAnywhere)
            Form1->Memo1->setWordWrapMode(QTextOption::WrapAnywhere);
        for (qsizetype size : m_options.sizes) {
            if (!runSize(shape, size))
                break;
        }
    }

private:
    // False when something took so long that larger sizes are not worth it.
    bool runSize(const Shape &shape, qsizetype size)
    {
        const QString text = makeText(shape, size);
        double worst = 0;
        const auto report = [&](const char *operation, const std::vector<HoldMeter::Hold> &holds,
                                qsizetype held) {
            std::vector<double> ms;
            double call = 0;
            for (const auto &hold : holds) {
                ms.push_back(hold.heldMs);
                call = std::max(call, hold.callMs);
            }
            const double most = *std::max_element(ms.begin(), ms.end());
            std::sort(ms.begin(), ms.end());
            worst = std::max(worst, most);
            std::printf("{\"shape\": \"%s\", \"chars\": %lld, \"op\": \"%s\", \"held_ms\": %.1f, "
                        "\"median_ms\": %.1f, \"call_ms\": %.1f, \"runs\": %zu, \"holds\": %lld, "
                        "\"wrap\": \"%s\"}\n",
                        shape.name, (long long)size, operation, most, ms[ms.size() / 2], call,
                        ms.size(), (long long)held, m_options.wrapAnywhere ? "anywhere" : "program");
            std::fflush(stdout);
        };
        QPlainTextEdit *memo = Form1->Memo1;

        // A longer note is refused with an error report, which would wait
        // for its OK.
        const bool opens = m_options.direct || size <= NoteFile::capacity();
        std::vector<HoldMeter::Hold> holds;
        if (opens) {
            writeNote(text);
            for (int i = 0; i < m_options.repeats; ++i) {
                memo->clear();
                m_meter.measure([] {});
                holds.push_back(m_meter.measure([&] { open(text); }));
            }
            report("open", holds, memo->document()->characterCount() - 1);
        }

        holds.clear();
        QGuiApplication::clipboard()->setText(text);
        for (int i = 0; i < m_options.repeats; ++i) {
            memo->clear();
            m_meter.measure([] {});
            holds.push_back(m_meter.measure([&] { memo->paste(); }));
        }
        report("paste", holds, memo->document()->characterCount() - 1);

        holds.clear();
        for (int i = 0; i < 2 * m_options.repeats; ++i) {
            const int width = i % 2 == 0 ? 900 : 654;
            holds.push_back(m_meter.measure([&] { Form1->resize(width, Form1->height()); }));
        }
        report("resize", holds, memo->document()->characterCount() - 1);

        // The lesson's end as Timer2Timer does it, with the edit's layouts
        // dropped by a width change just before, as after a resize.
        holds.clear();
        for (int i = 0; i < m_options.repeats; ++i) {
            holds.push_back(m_meter.measure([&] {
                memo->resize(memo->width() + (i % 2 ? 1 : -1), memo->height());
                Form1->ListBox1->clear();
                Form1->ListBox1->addItems(lessonResultLines(
                    countLineCharacters(memo->document(), memo->viewport()->width(), 501)));
            }));
        }
        report("count", holds, memo->document()->characterCount() - 1);

        holds.clear();
        memo->moveCursor(QTextCursor::End);
        m_meter.measure([] {});
        for (int i = 0; i < 3 * m_options.repeats; ++i)
            holds.push_back(m_meter.measure([&] { typeKey(memo, i); }));
        report("key", holds, memo->document()->characterCount() - 1);
        return worst < 3000;
    }

    void writeNote(const QString &text)
    {
        QFile file(NoteFile::fileName());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(NoteFile::encode(text)) < 0)
            qFatal("cannot write the note");
    }

    void open(const QString &text)
    {
        if (m_options.direct)
            Form1->Memo1->setPlainText(text);
        else
            Form1->N6->trigger();
    }

    static void typeKey(QPlainTextEdit *memo, int i)
    {
        const QString letter(QChar(u'a' + i % 26));
        const int key = Qt::Key_A + i % 26;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, letter);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, letter);
        QApplication::sendEvent(memo, &press);
        QApplication::sendEvent(memo, &release);
    }

    Options m_options;
    QTemporaryDir m_dir;
    HoldMeter m_meter;
};

Options parse(const QStringList &args)
{
    Options options;
    for (int i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        const QString value = i + 1 < args.size() ? args[i + 1] : QString();
        if (arg == u"--sizes") {
            options.sizes.clear();
            for (const QString &size : value.split(u','))
                options.sizes.push_back(size.toLongLong());
            ++i;
        } else if (arg == u"--shapes") {
            options.shapes = value.split(u',');
            ++i;
        } else if (arg == u"--repeats") {
            options.repeats = value.toInt();
            ++i;
        } else if (arg == u"--wrap" && value == u"anywhere") {
            options.wrapAnywhere = true;
            ++i;
        } else if (arg == u"--direct") {
            options.direct = true;
        } else {
            qFatal("unknown argument %s", qPrintable(arg));
        }
    }
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
    if (app.arguments().contains(QStringLiteral("--capacity"))) {
        std::printf("%lld\n", (long long)NoteFile::capacity());
        return 0;
    }
    const Options options = parse(app.arguments());
    Bench bench(options);
    for (const Shape &shape : kShapes) {
        if (options.shapes.isEmpty() || options.shapes.contains(QLatin1String(shape.name)))
            bench.run(shape);
    }
    destroyForms();
    return 0;
}
