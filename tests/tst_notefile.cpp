#include "notefile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using NoteFile::LoadStatus;

enum class Setup {
    File,
    NoFile,
    Folder,
    Pipe,
    DevZeroLink,
    ProcMemLink, // a regular file whose every read fails
    SparseFile,  // the bytes, then a 64 GiB hole
    ReadOnlyFolder,
    FullDisk,
};
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(LoadStatus)

namespace {

const QString unencodable = QStringLiteral("Text contains characters that cannot be saved in Windows-1251");
const QString cannotCreate = QStringLiteral("Cannot create file Memorial.txt");
const QString cannotOpen = QStringLiteral("Cannot open file Memorial.txt");
const QString tooLong = QStringLiteral("Text exceeds memo capacity");

// "Привет, Ёжик №5 — «€»" and its Windows-1251 bytes.
const QString cyrillicText = QStringLiteral("Привет, Ёжик №5 — «€»");
const QByteArray cyrillicBytes = QByteArray::fromHex("cff0e8e2e5f22c20a8e6e8ea20b935209720ab88bb");

// Mounting a tmpfs needs a mount namespace of the test's own, which only a
// privileged process may enter; whatever is mounted there goes with it.
bool privateMounts()
{
    static const bool entered = unshare(CLONE_NEWNS) == 0
            && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

bool needsMount(Setup setup)
{
    return setup == Setup::ReadOnlyFolder || setup == Setup::FullDisk;
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

// A typed text of the given length, in lines of 62 characters and a break.
QString lines(qsizetype length)
{
    const QString line = QString(61, QLatin1Char('x')) + QLatin1Char('\n');
    QString text;
    text.reserve(length + line.size());
    while (text.size() < length)
        text += line;
    text.truncate(length);
    return text;
}

QByteArray fileBytes(const QString &asciiText)
{
    return asciiText.toLatin1().replace("\n", "\r\n");
}

// What the note file is now, to see that a failed command left it alone.
QByteArray noteState()
{
    const QFileInfo info(NoteFile::fileName());
    if (info.isSymLink())
        return "link to " + QFile::encodeName(info.symLinkTarget());
    if (info.isDir())
        return "folder";
    if (!info.exists())
        return "none";
    if (!info.isFile())
        return "special file";
    return "file: " + readFile(info.fileName());
}

// Should opening the pipe block, a writer turning up after two seconds lets
// it go on, so that the fault shows as a slow load rather than a hung test.
class PipeReleaser
{
public:
    explicit PipeReleaser(const QString &name)
        : m_thread([this, path = QFile::encodeName(name)] {
              for (int i = 0; i < 40 && !m_done; ++i)
                  QThread::msleep(50);
              const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    ~PipeReleaser()
    {
        m_done = true;
        m_thread.join();
    }

private:
    std::atomic_bool m_done = false;
    std::thread m_thread;
};

} // namespace

class tst_NoteFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void save_data();
    void save();
    void load_data();
    void load();
    void roundTrip_data();
    void roundTrip();
    void saveFailure_data();
    void saveFailure();

private:
    bool prepare(Setup setup, const QByteArray &bytes);
    bool mountTmpfs(const char *options);

    QString m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    bool m_mounted = false;
};

void tst_NoteFile::initTestCase()
{
    m_home = QDir::currentPath();
}

// Every case works in a folder of its own, as the program does in its
// working directory.
void tst_NoteFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void tst_NoteFile::cleanup()
{
    QDir::setCurrent(m_home);
    if (m_mounted)
        umount2(QFile::encodeName(m_dir->path()).constData(), MNT_DETACH);
    m_mounted = false;
    m_dir.reset();
}

bool tst_NoteFile::mountTmpfs(const char *options)
{
    const QByteArray dir = QFile::encodeName(m_dir->path());
    if (mount("tmpfs", dir.constData(), "tmpfs", 0, options) != 0)
        return false;
    m_mounted = true;
    // The working directory still is the folder beneath the mount.
    return QDir::setCurrent(m_dir->path());
}

bool tst_NoteFile::prepare(Setup setup, const QByteArray &bytes)
{
    const QString name = NoteFile::fileName();
    switch (setup) {
    case Setup::File:
        return writeFile(name, bytes);
    case Setup::NoFile:
        return true;
    case Setup::Folder:
        return QDir().mkdir(name);
    case Setup::Pipe:
        return mkfifo(QFile::encodeName(name).constData(), 0600) == 0;
    case Setup::DevZeroLink:
        return QFile::link(QStringLiteral("/dev/zero"), name);
    case Setup::ProcMemLink:
        return QFile::link(QStringLiteral("/proc/self/mem"), name);
    case Setup::SparseFile:
        return writeFile(name, bytes) && QFile(name).resize(qint64(64) << 30);
    case Setup::ReadOnlyFolder:
        return mountTmpfs("size=1m") && writeFile(name, bytes)
                && mount(nullptr, QFile::encodeName(m_dir->path()).constData(), nullptr,
                         MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    case Setup::FullDisk:
        return mountTmpfs("size=64k") && writeFile(name, bytes);
    }
    return false;
}

void tst_NoteFile::save_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two lines") << QStringLiteral("abc\nde") << QByteArray("abc\r\nde");
    QTest::newRow("Enter after the last line") << QStringLiteral("abc\nde\n") << QByteArray("abc\r\nde\r\n");
    QTest::newRow("empty lines") << QStringLiteral("\n\nx\n") << QByteArray("\r\n\r\nx\r\n");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("Cyrillic") << cyrillicText << cyrillicBytes;
}

// Saving replaces a longer old note whole.
void tst_NoteFile::save()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFile(NoteFile::fileName(), "an older and longer note\r\nof two lines"));

    QCOMPARE(NoteFile::save(NoteFile::fileName(), text), QString());
    QCOMPARE(readFile(NoteFile::fileName()), bytes);
}

void tst_NoteFile::load_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<LoadStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString fourLines = QStringLiteral("ab\ncd\n\nef");
    const QByteArray tenMiB = fileBytes(lines(10 << 20));
    const qsizetype capacity = NoteFile::capacity();

    QTest::newRow("CR LF") << Setup::File << QByteArray("ab\r\ncd\r\n\r\nef") << LoadStatus::Loaded << fourLines << QString();
    QTest::newRow("LF") << Setup::File << QByteArray("ab\ncd\n\nef") << LoadStatus::Loaded << fourLines << QString();
    QTest::newRow("CR") << Setup::File << QByteArray("ab\rcd\r\ref") << LoadStatus::Loaded << fourLines << QString();
    QTest::newRow("mixed") << Setup::File << QByteArray("ab\rcd\r\n\nef") << LoadStatus::Loaded << fourLines << QString();
    QTest::newRow("break at the end") << Setup::File << QByteArray("ab\r\n") << LoadStatus::Loaded << QStringLiteral("ab\n") << QString();
    QTest::newRow("empty file") << Setup::File << QByteArray() << LoadStatus::Loaded << QString() << QString();
    QTest::newRow("Cyrillic") << Setup::File << cyrillicBytes << LoadStatus::Loaded << cyrillicText << QString();
    QTest::newRow("NUL ends the text") << Setup::File << QByteArray("ab\r\ncd\0ef", 9) << LoadStatus::Loaded << QStringLiteral("ab\ncd") << QString();
    QTest::newRow("NUL first") << Setup::File << QByteArray("\0ab", 3) << LoadStatus::Loaded << QString() << QString();
    QTest::newRow("NUL before 10 MiB") << Setup::File << QByteArray("ab\0", 3) + tenMiB << LoadStatus::Loaded << QStringLiteral("ab") << QString();
    QTest::newRow("at capacity") << Setup::File << fileBytes(lines(capacity)) << LoadStatus::Loaded << lines(capacity) << QString();
    QTest::newRow("one above capacity") << Setup::File << fileBytes(lines(capacity + 1)) << LoadStatus::Failed << QString() << tooLong;
    QTest::newRow("10 MiB") << Setup::File << tenMiB << LoadStatus::Failed << QString() << tooLong;
    QTest::newRow("64 GiB, mostly a hole") << Setup::SparseFile << fileBytes(lines(3 << 20)) << LoadStatus::Failed << QString() << tooLong;
    QTest::newRow("no file") << Setup::NoFile << QByteArray() << LoadStatus::NoFile << QString() << QString();
    QTest::newRow("folder") << Setup::Folder << QByteArray() << LoadStatus::NoFile << QString() << QString();
    QTest::newRow("named pipe") << Setup::Pipe << QByteArray() << LoadStatus::Failed << QString() << cannotOpen;
    QTest::newRow("link to /dev/zero") << Setup::DevZeroLink << QByteArray() << LoadStatus::Failed << QString() << cannotOpen;
    QTest::newRow("read fails") << Setup::ProcMemLink << QByteArray() << LoadStatus::Failed << QString() << cannotOpen;
}

void tst_NoteFile::load()
{
    QFETCH(Setup, setup);
    QFETCH(QByteArray, bytes);
    QFETCH(LoadStatus, status);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QVERIFY(prepare(setup, bytes));
    std::optional<PipeReleaser> releaser;
    if (setup == Setup::Pipe)
        releaser.emplace(NoteFile::fileName());

    QElapsedTimer timer;
    timer.start();
    const NoteFile::LoadResult result = NoteFile::load(NoteFile::fileName());
    const qint64 elapsed = timer.elapsed();

    QCOMPARE(result.status, status);
    QCOMPARE(result.error, error);
    QCOMPARE(result.text, text);
    QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
}

void tst_NoteFile::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray everyByte;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\n' && byte != '\r')
            everyByte += char(byte);
    }
    QByteArray garbage;
    auto *random = QRandomGenerator::global();
    for (int line = 0; line < 200; ++line) {
        for (int i = 0; i < 80; ++i)
            garbage += char(everyByte.at(random->bounded(everyByte.size())));
        garbage += "\r\n";
    }

    QTest::newRow("every byte value") << everyByte;
    QTest::newRow("binary garbage in lines") << garbage;
    QTest::newRow("Cyrillic") << cyrillicBytes;
    QTest::newRow("full note") << fileBytes(lines(NoteFile::capacity()));
}

// A note opened and saved unchanged keeps its bytes.
void tst_NoteFile::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFile(NoteFile::fileName(), bytes));

    const NoteFile::LoadResult loaded = NoteFile::load(NoteFile::fileName());
    QCOMPARE(loaded.status, LoadStatus::Loaded);
    QCOMPARE(NoteFile::save(NoteFile::fileName(), loaded.text), QString());
    QCOMPARE(readFile(NoteFile::fileName()), bytes);
}

void tst_NoteFile::saveFailure_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("Chinese character") << Setup::File << QStringLiteral("записка 中") << unencodable;
    QTest::newRow("emoji") << Setup::File << QStringLiteral("note \U0001F600") << unencodable;
    QTest::newRow("folder of that name") << Setup::Folder << QStringLiteral("note") << cannotCreate;
    QTest::newRow("named pipe of that name") << Setup::Pipe << QStringLiteral("note") << cannotCreate;
    QTest::newRow("link to a device") << Setup::DevZeroLink << QStringLiteral("note") << cannotCreate;
    QTest::newRow("read-only folder") << Setup::ReadOnlyFolder << QStringLiteral("note") << cannotCreate;
    QTest::newRow("above capacity") << Setup::File << lines(NoteFile::capacity() + 1) << QStringLiteral("Text exceeds memo capacity");
    QTest::newRow("disk full") << Setup::FullDisk << lines(200'000) << QStringLiteral("Stream write error");
}

// A save that fails leaves the old note, and nothing else, behind.
void tst_NoteFile::saveFailure()
{
    QFETCH(Setup, setup);
    QFETCH(QString, text);
    QFETCH(QString, error);
    if (needsMount(setup) && !privateMounts())
        QSKIP("mounting a tmpfs needs a privileged test process (CAP_SYS_ADMIN)");
    QVERIFY(prepare(setup, "the old note\r\nstays"));
    const QByteArray before = noteState();

    QCOMPARE(NoteFile::save(NoteFile::fileName(), text), error);
    QCOMPARE(noteState(), before);
    const QStringList left = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                              | QDir::NoDotAndDotDot);
    QCOMPARE(left, QStringList{NoteFile::fileName()});
}

QTEST_GUILESS_MAIN(tst_NoteFile)
#include "tst_notefile.moc"
