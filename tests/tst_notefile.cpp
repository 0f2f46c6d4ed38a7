/*
 * Checks the note file's load, save and start-up recovery against real files, links, pipes,
 * devices and small mounted disks. Every test row gets a fresh temporary folder as its working
 * directory, because the note is addressed by a relative name. The data slots describe a starting
 * state and the expected result; the test slots build that state, run one operation and compare
 * the result, and after a save the bytes on disk too. Tests of failing or interrupted saves also
 * compare the folder before and after, so a stray file counts as a failure. Saves that need
 * another user, or that must die midway, run in a forked child, which leaves the test process's
 * own rights and limits untouched.
 */
#include "platform/notefile.h"
#include "expectedtexts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <csignal>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

using NoteFile::LoadStatus;

// Each value names a state that prepare() builds under the note's name before the operation under
// test. A new value needs a case there, and an entry in needsMount() if that case mounts
// something.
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
    FullDiskLinked, // the note has a second hard link, so it is written over in place
};
// QTest keeps table cells as QVariant, so both enums must be registered before addColumn and
// QFETCH can carry them.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(LoadStatus)

namespace {

QString unsavable(const QString &character, int line, int column)
{
    return expectedText("messages.unencodable").arg(character).arg(line).arg(column);
}
// These texts are built during static initialisation, before the test's main creates an
// application object, so expectedText() has to work without one.
const QString cannotCreate = expectedText("messages.cannot_create").arg("Memorial.txt");
const QString cannotOpen = expectedText("messages.cannot_open").arg("Memorial.txt");
const QString tooLong = expectedText("messages.too_long");
const char secondLink[] = "Memorial-link.txt";

// "Привет, Ёжик №5 — «€»" and its Windows-1251 bytes.
const QString cyrillicText = QStringLiteral("Привет, Ёжик №5 — «€»");
const QByteArray cyrillicBytes = QByteArray::fromHex("cff0e8e2e5f22c20a8e6e8ea20b935209720ab88bb");

// Mounting a tmpfs needs a mount namespace of the test's own, which only a
// privileged process may enter; whatever is mounted there goes with it.
bool privateMounts()
{
    // The static makes the attempt happen once per process and remembers the outcome for later
    // rows. Marking the whole tree private matters as much as unshare: a new namespace inherits
    // shared propagation, and without the second call a tmpfs mounted here could appear in the
    // system's own namespace as well.
    static const bool entered = unshare(CLONE_NEWNS) == 0
            && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

// Must cover exactly the setups for which prepare() calls mountTmpfs(). One left out would mount
// over the folder without the private namespace having been entered.
bool needsMount(Setup setup)
{
    return setup == Setup::ReadOnlyFolder || setup == Setup::FullDisk
            || setup == Setup::FullDiskLinked;
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The marker keeps a file that cannot be opened from comparing equal to an empty one.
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
    // The loop stops at the first whole line that reaches the length, so the text can run over by
    // up to one line, and that is reserved too. For a length of 100 it appends twice, giving 124
    // characters, and truncate cuts them to 100: one full line and 38 letters.
    text.reserve(length + line.size());
    while (text.size() < length)
        text += line;
    text.truncate(length);
    return text;
}

// Gives the bytes a text should have on disk. Each break takes two bytes there but counts once in
// the text: 16,384 characters from lines() hold 264 breaks and become 16,648 bytes.
QByteArray fileBytes(const QString &asciiText)
{
    return asciiText.toLatin1().replace("\n", "\r\n");
}

// What the note file is now, to see that a failed command left it alone.
QByteArray noteState()
{
    // The link check comes first because the later checks follow a link and would describe its
    // target. Existence is tested before isFile(), which is false for a missing file too. A pipe
    // or device is named without being opened, since opening a pipe for reading would block.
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
    // The thread starts in the initialiser list, so the pipe must exist by the time this object is
    // made.
    explicit PipeReleaser(const QString &name)
        : m_thread([this, path = QFile::encodeName(name)] {
              // Forty waits of 50 ms make up the two seconds; the flag ends them early when the
              // load has already returned.
              for (int i = 0; i < 40 && !m_done; ++i)
                  QThread::msleep(50);
              // With O_NONBLOCK, opening a pipe that has no reader fails at once, so this thread
              // cannot get stuck itself. If a load is blocked in open, the writer's arrival
              // releases it, and the close that follows gives it end of file.
              const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK);
              if (fd >= 0)
                  ::close(fd);
          })
    {
    }
    // A std::thread must be joined before it is destroyed. Setting the flag first limits the wait
    // to about one 50 ms step.
    ~PipeReleaser()
    {
        m_done = true;
        m_thread.join();
    }

private:
    // Declared before the thread because members are initialised in order of declaration, and the
    // thread reads this flag as soon as it runs.
    std::atomic_bool m_done = false;
    std::thread m_thread;
};

// A save by a window that has just opened the note, or found it missing:
// the error reported, or an empty string.
QString saveNote(const QString &path, const QString &text)
{
    // The version is read right before the save, so it describes the file as it stands at that
    // moment.
    const NoteFile::SaveResult saved = NoteFile::save(path, text, NoteFile::version(path));
    return saved.error;
}

// The user without root whom the saves of a learner run as.
constexpr uid_t learner = 65534;

// Runs a save in a child process as the given user: the fork keeps the test
// process's rights as they were. Empty when the child could not be started
// as that user.
std::optional<QString> saveAs(uid_t user, const QString &path, const QString &text)
{
    // No switch of user is needed here, so the save runs in this process; an unprivileged test run
    // takes this path.
    if (user == geteuid())
        return saveNote(path, text);
    int channel[2];
    if (pipe(channel) != 0)
        return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        // The groups are dropped before the user, because once the user id is no longer root the
        // process may not change its groups. Exit code 2 reports that the switch failed, which the
        // parent turns into an empty result.
        if (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0
            || setresuid(user, user, user) != 0)
            _exit(2);
        const QByteArray result = saveNote(path, text).toUtf8();
        // _exit leaves out static destructors and exit handlers, which belong to the test process;
        // a plain exit would, for instance, remove the static temporary folder that
        // linkToZeroDevice() keeps. Code 3 marks a message that did not fit through the pipe
        // whole.
        _exit(write(channel[1], result.constData(), size_t(result.size())) == result.size() ? 0 : 3);
    }
    // The parent has to close its copy of the write end before reading, or the loop below would
    // never see the end of the data. After a failed fork this also makes the first read return 0
    // at once.
    close(channel[1]);
    QByteArray result;
    char buffer[512];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, got);
    close(channel[0]);
    int status = 0;
    // A failed fork is tested first, since waitpid with -1 would wait for any child. An empty
    // message from a child that exited with 0 means a successful save, so it must stay distinct
    // from nullopt.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return QString::fromUtf8(result);
}

// The learner's group has the learner's number.
bool giveTo(const QString &name, uid_t owner)
{
    // Skipping chown for the process's own user lets the same code run without root, where giving
    // files away is refused.
    return owner == geteuid() || chown(QFile::encodeName(name).constData(), owner, owner) == 0;
}

// An inode number of 0 stands for a file that could not be examined, such as a missing one. stat
// follows links, so for a symbolic link this describes the target.
struct stat fileStatus(const QString &name)
{
    struct stat info {};
    if (stat(QFile::encodeName(name).constData(), &info) != 0)
        info.st_ino = 0;
    return info;
}

// Hidden and System bring in dot files, pipes and dangling links, so leftovers of any kind show
// up. Sorting by name lets two listings be compared directly.
QStringList folderEntries(const QString &folder = QStringLiteral("."))
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// QTest runs initTestCase() once, then init() and cleanup() around every data row. A slot ending
// in _data fills the table for the slot of the same name without that ending.
class TestNoteFile : public QObject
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
    void saveKeepsOwnerModeAndLinks_data();
    void saveKeepsOwnerModeAndLinks();
    void startClearsWhatAKilledSaveLeft();

private:
    bool prepare(Setup setup, const QByteArray &bytes);
    bool mountTmpfs(const char *options);

    // The directory the test was started in; cleanup() returns there so that the row's folder is
    // not in use when it is removed.
    QString m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Holds the state folder of the current row; the next init() replaces it, which deletes the
    // previous one.
    std::unique_ptr<QTemporaryDir> m_state;
    // Tells cleanup() whether a tmpfs lies over m_dir and has to be unmounted first.
    bool m_mounted = false;
};

void TestNoteFile::initTestCase()
{
    m_home = QDir::currentPath();
}

// Every case works in a folder of its own, as the program does in its
// working directory.
void TestNoteFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // Where a save in a folder it cannot write keeps its journal: any user's.
    m_state = std::make_unique<QTemporaryDir>();
    QVERIFY(m_state->isValid());
    // QTemporaryDir creates its folder for the owner alone, but a save may run in a child as
    // another user, who must be able to create files here.
    QCOMPARE(chmod(QFile::encodeName(m_state->path()).constData(), 0777), 0);
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
}

// The order matters: leave the folder, detach the mount, then delete. A folder that still serves
// as a mount point cannot be removed, and MNT_DETACH lets the unmount succeed even if something
// still uses it.
void TestNoteFile::cleanup()
{
    QDir::setCurrent(m_home);
    if (m_mounted)
        umount2(QFile::encodeName(m_dir->path()).constData(), MNT_DETACH);
    m_mounted = false;
    m_dir.reset();
}

bool TestNoteFile::mountTmpfs(const char *options)
{
    const QByteArray dir = QFile::encodeName(m_dir->path());
    if (mount("tmpfs", dir.constData(), "tmpfs", 0, options) != 0)
        return false;
    // Recorded as soon as the mount succeeds, so cleanup() undoes it even if the change of
    // directory below fails.
    m_mounted = true;
    // The working directory still is the folder beneath the mount.
    return QDir::setCurrent(m_dir->path());
}

// A save that wrongly followed the link would replace the device it points
// to; as root that is the machine's own /dev/zero, so root gets a node of its
// own in a folder of the test's. Anyone else cannot replace /dev/zero anyway.
static bool linkToZeroDevice(const QString &name)
{
    // One folder and node serve the whole process and go when it exits. Later rows find the node
    // present and only make a new link.
    static const QTemporaryDir devices;
    const QString node = devices.filePath(QStringLiteral("zero"));
    if (QFile::exists(node) || mknod(QFile::encodeName(node).constData(), S_IFCHR | 0666, makedev(1, 5)) == 0)
        return QFile::link(node, name);
    // Reached when the node could not be made. Root then gets false, and the row fails at its
    // setup instead of touching the real device.
    return geteuid() != 0 && QFile::link(QStringLiteral("/dev/zero"), name);
}

// Builds the state in the current directory and returns false if any step fails. The bytes matter
// only to the setups that write a regular file; the others ignore them.
bool TestNoteFile::prepare(Setup setup, const QByteArray &bytes)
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
        return linkToZeroDevice(name);
    case Setup::ProcMemLink:
        // The file opens normally, but a read from its start asks for address 0 of the process,
        // which is not mapped, and so fails.
        return QFile::link(QStringLiteral("/proc/self/mem"), name);
    case Setup::SparseFile:
        // The cast comes before the shift because 64 << 30 does not fit in an int. The hole takes
        // up no disk space.
        return writeFile(name, bytes) && QFile(name).resize(qint64(64) << 30);
    case Setup::ReadOnlyFolder:
        // The note has to be written while the mount still accepts writes; only then is it
        // remounted read-only.
        return mountTmpfs("size=1m") && writeFile(name, bytes)
                && mount(nullptr, QFile::encodeName(m_dir->path()).constData(), nullptr,
                         MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    // Eight KiB hold the short old note but not a note at capacity, which takes more than 16 KiB
    // of bytes, so the save runs out of space partway.
    case Setup::FullDisk:
        return mountTmpfs("size=8k") && writeFile(name, bytes);
    case Setup::FullDiskLinked:
        return mountTmpfs("size=8k") && writeFile(name, bytes)
                && link(QFile::encodeName(name).constData(), secondLink) == 0;
    }
    return false;
}

void TestNoteFile::save_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("two lines") << QStringLiteral("abc\nde") << QByteArray("abc\r\nde");
    QTest::newRow("Enter after the last line") << QStringLiteral("abc\nde\n") << QByteArray("abc\r\nde\r\n");
    QTest::newRow("empty lines") << QStringLiteral("\n\nx\n") << QByteArray("\r\n\r\nx\r\n");
    // An empty text must leave an empty file, not the old note.
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("Cyrillic") << cyrillicText << cyrillicBytes;
    // As some keyboards and programs type them: a base letter and a mark.
    QTest::newRow("decomposed Й") << QStringLiteral("И\u0306") << QByteArray("\xc9");
    // Six pairs of letter and mark must become six single bytes, because the code page has the
    // composed letters but not the marks alone.
    QTest::newRow("decomposed й ё Ё ї ў Ў") << QStringLiteral("и\u0306е\u0308Е\u0308\u0456\u0308у\u0306У\u0306")
                                           << QByteArray("\xe9\xb8\xa8\xbf\xa2\xa1");
    QTest::newRow("decomposed Ѓ ќ, in lines") << QStringLiteral("Г\u0301\nк\u0301")
                                              << QByteArray("\x81\r\n\x9d");
}

// Saving replaces a longer old note whole.
void TestNoteFile::save()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFile(NoteFile::fileName(), "an older and longer note\r\nof two lines"));

    QCOMPARE(saveNote(NoteFile::fileName(), text), QString());
    QCOMPARE(readFile(NoteFile::fileName()), bytes);
}

void TestNoteFile::load_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<LoadStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    const QString fourLines = QStringLiteral("ab\ncd\n\nef");
    const QByteArray tenMiB = fileBytes(lines(10 << 20));
    // The figure the README promises, not whatever the code says.
    const qsizetype capacity = 16'384;

    QTest::newRow("CR LF") << Setup::File << QByteArray("ab\r\ncd\r\n\r\nef") << LoadStatus::Loaded << fourLines << QString();
    QTest::newRow("LF") << Setup::File << QByteArray("ab\ncd\n\nef") << LoadStatus::Loaded << fourLines << QString();
    QTest::newRow("CR") << Setup::File << QByteArray("ab\rcd\r\ref") << LoadStatus::Loaded << fourLines << QString();
    // A lone CR, a CR LF and a lone LF count as one break each, so this gives the same four lines
    // as the rows above.
    QTest::newRow("mixed") << Setup::File << QByteArray("ab\rcd\r\n\nef") << LoadStatus::Loaded << fourLines << QString();
    QTest::newRow("break at the end") << Setup::File << QByteArray("ab\r\n") << LoadStatus::Loaded << QStringLiteral("ab\n") << QString();
    QTest::newRow("empty file") << Setup::File << QByteArray() << LoadStatus::Loaded << QString() << QString();
    QTest::newRow("Cyrillic") << Setup::File << cyrillicBytes << LoadStatus::Loaded << cyrillicText << QString();
    // The explicit length is needed: a QByteArray built from a plain literal would itself stop at
    // the NUL and never put the bytes after it in the file.
    QTest::newRow("NUL ends the text") << Setup::File << QByteArray("ab\r\ncd\0ef", 9) << LoadStatus::Loaded << QStringLiteral("ab\ncd") << QString();
    QTest::newRow("NUL first") << Setup::File << QByteArray("\0ab", 3) << LoadStatus::Loaded << QString() << QString();
    // The limit applies to the text before the NUL, so two characters load although more than 10
    // MiB follow.
    QTest::newRow("NUL before 10 MiB") << Setup::File << QByteArray("ab\0", 3) + tenMiB << LoadStatus::Loaded << QStringLiteral("ab") << QString();
    QTest::newRow("at capacity") << Setup::File << fileBytes(lines(capacity)) << LoadStatus::Loaded << lines(capacity) << QString();
    // The limit counts characters after breaks are joined: the row above loads from 16,648 bytes,
    // and a single character more is refused here.
    QTest::newRow("one above capacity") << Setup::File << fileBytes(lines(capacity + 1)) << LoadStatus::Failed << QString() << tooLong;
    QTest::newRow("10 MiB") << Setup::File << tenMiB << LoadStatus::Failed << QString() << tooLong;
    // The first 3 Mi characters are already too long. The time limit in load() makes sure the
    // answer comes without reading through the hole.
    QTest::newRow("64 GiB, mostly a hole") << Setup::SparseFile << fileBytes(lines(3 << 20)) << LoadStatus::Failed << QString() << tooLong;
    QTest::newRow("no file") << Setup::NoFile << QByteArray() << LoadStatus::NoFile << QString() << QString();
    // A folder of that name loads as if there were no note; only saving over it is an error.
    QTest::newRow("folder") << Setup::Folder << QByteArray() << LoadStatus::NoFile << QString() << QString();
    QTest::newRow("named pipe") << Setup::Pipe << QByteArray() << LoadStatus::Failed << QString() << cannotOpen;
    QTest::newRow("link to /dev/zero") << Setup::DevZeroLink << QByteArray() << LoadStatus::Failed << QString() << cannotOpen;
    QTest::newRow("read fails") << Setup::ProcMemLink << QByteArray() << LoadStatus::Failed << QString() << cannotOpen;
}

void TestNoteFile::load()
{
    QFETCH(Setup, setup);
    QFETCH(QByteArray, bytes);
    QFETCH(LoadStatus, status);
    QFETCH(QString, text);
    QFETCH(QString, error);
    QVERIFY(prepare(setup, bytes));
    // Made only for the pipe and only after prepare() has created it. Being a local, it is also
    // stopped and joined when a failed comparison returns early.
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
    // The limit lies well below the two seconds after which the releaser steps in, so a load that
    // blocked on the pipe fails here even if its result is right.
    QVERIFY2(elapsed < 1000, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
}

void TestNoteFile::roundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray everyByte;
    // NUL is left out because it would end the text. CR and LF are left out because a lone one is
    // saved as CR LF and would not keep its bytes. That leaves 253 values.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\n' && byte != '\r')
            everyByte += char(byte);
    }
    QByteArray garbage;
    auto *random = QRandomGenerator::global();
    // 200 lines of 80 characters and a break make 16,200 characters, just under the limit of
    // 16,384 that load_data() expects.
    for (int line = 0; line < 200; ++line) {
        for (int i = 0; i < 80; ++i)
            garbage += char(everyByte.at(random->bounded(everyByte.size())));
        garbage += "\r\n";
    }

    // This includes byte 0x98, which the code page leaves undefined. It must survive although
    // saveFailure_data() expects the character U+0098 to be refused, so loading has to turn the
    // byte into some other character.
    QTest::newRow("every byte value") << everyByte;
    QTest::newRow("binary garbage in lines") << garbage;
    QTest::newRow("Cyrillic") << cyrillicBytes;
    QTest::newRow("full note") << fileBytes(lines(NoteFile::capacity()));
}

// A note opened and saved unchanged keeps its bytes.
void TestNoteFile::roundTrip()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(writeFile(NoteFile::fileName(), bytes));

    const NoteFile::LoadResult loaded = NoteFile::load(NoteFile::fileName());
    QCOMPARE(loaded.status, LoadStatus::Loaded);
    QCOMPARE(saveNote(NoteFile::fileName(), loaded.text), QString());
    QCOMPARE(readFile(NoteFile::fileName()), bytes);
}

void TestNoteFile::saveFailure_data()
{
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("Chinese character") << Setup::File << QStringLiteral("записка 中")
                                       << unsavable(QStringLiteral("«中» (U+4E2D)"), 1, 9);
    // Only the first character that cannot be saved is reported. The emoji takes two UTF-16 units,
    // but the message shows it whole and gives the column where it starts.
    QTest::newRow("emoji, then another") << Setup::File << QStringLiteral("ab\nвторая\nтри \U0001F600 中")
                                         << unsavable(QStringLiteral("«\U0001F600» (U+1F600)"), 3, 5);
    QTest::newRow("emoji alone") << Setup::File << QStringLiteral("\U0001F600")
                                         << unsavable(QStringLiteral("«\U0001F600» (U+1F600)"), 1, 1);
    // Unlike the pairs in save_data(), this letter and accent have no single byte, so the mark is
    // reported on its own, in the fourth column.
    QTest::newRow("combining accent") << Setup::File << QStringLiteral("\n\nпри\u0301мер")
                                      << unsavable(QStringLiteral("U+0301"), 3, 4);
    // The composed pair counts as one column, which puts the next character in column 2 rather
    // than 3.
    QTest::newRow("decomposed letter, then a Chinese one") << Setup::File << QStringLiteral("И\u0306中")
                                                           << unsavable(QStringLiteral("«中» (U+4E2D)"), 1, 2);
    QTest::newRow("control character of the undefined byte") << Setup::File << QStringLiteral("ab\u0098")
                                                             << unsavable(QStringLiteral("U+0098"), 1, 3);
    QTest::newRow("byte-order mark") << Setup::File << QStringLiteral("a\uFEFFb")
                                     << unsavable(QStringLiteral("U+FEFF"), 1, 2);
    QTest::newRow("ideographic space") << Setup::File << QStringLiteral("a\u3000b")
                                       << unsavable(QStringLiteral("U+3000"), 1, 2);
    QTest::newRow("folder of that name") << Setup::Folder << QStringLiteral("note") << cannotCreate;
    QTest::newRow("named pipe of that name") << Setup::Pipe << QStringLiteral("note") << cannotCreate;
    QTest::newRow("link to a device") << Setup::DevZeroLink << QStringLiteral("note") << cannotCreate;
    QTest::newRow("read-only folder") << Setup::ReadOnlyFolder << QStringLiteral("note") << cannotCreate;
    QTest::newRow("above capacity") << Setup::File << lines(NoteFile::capacity() + 1) << tooLong;
    QTest::newRow("disk full") << Setup::FullDisk << lines(NoteFile::capacity()) << QStringLiteral("Stream write error");
    QTest::newRow("disk full, written in place") << Setup::FullDiskLinked << lines(NoteFile::capacity())
                                                 << QStringLiteral("Stream write error");
}

// A save that fails leaves the old note, and nothing else, behind.
void TestNoteFile::saveFailure()
{
    QFETCH(Setup, setup);
    QFETCH(QString, text);
    QFETCH(QString, error);
    // Has to come before prepare(), since it is this check that enters the private namespace.
    if (needsMount(setup) && !privateMounts())
        QSKIP("mounting a tmpfs needs a privileged test process (CAP_SYS_ADMIN)");
    QVERIFY(prepare(setup, "the old note\r\nstays"));
    const QByteArray before = noteState();

    QCOMPARE(saveNote(NoteFile::fileName(), text), error);
    QCOMPARE(noteState(), before);
    QStringList left = QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot);
    // Only the setup with a second hard link has this name; for the others removeOne changes
    // nothing.
    left.removeOne(QLatin1String(secondLink));
    QCOMPARE(left, QStringList{NoteFile::fileName()});
}

void TestNoteFile::saveKeepsOwnerModeAndLinks_data()
{
    QTest::addColumn<uid_t>("saver");
    QTest::addColumn<uid_t>("folderOwner");
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<uid_t>("noteOwner"); // none: no note before the save
    QTest::addColumn<int>("noteMode");
    QTest::addColumn<QString>("link");    // "hard", "symbolic" or none
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("replaced");   // the old note stayed whole until the new one was

    const uid_t root = 0;
    // This value is never a real user id, so it can mark the absence of a note.
    const uid_t none = uid_t(-1);
    QTest::newRow("learner: own note, own folder")
            << learner << learner << 0755 << learner << 0664 << "" << "" << true;
    // Nothing can be created beside the note, so it is written in place and keeps its inode.
    QTest::newRow("learner: folder not writable, note writable")
            << learner << root << 0755 << learner << 0644 << "" << "" << false;
    QTest::newRow("learner: own folder read-only, note writable")
            << learner << learner << 0555 << learner << 0600 << "" << "" << false;
    // Replacing the file would leave the second name on the old text, so both names must go on
    // sharing one inode.
    QTest::newRow("learner: a second hard link")
            << learner << learner << 0755 << learner << 0644 << "hard" << "" << false;
    // The learner could create a new file but not give it to root, so only writing in place keeps
    // the owner.
    QTest::newRow("learner: a note of root's that all may write")
            << learner << learner << 0755 << root << 0666 << "" << "" << false;
    // The folder would allow the note to be replaced, yet its mode forbids writing, and the save
    // must respect that.
    QTest::newRow("learner: own note made read-only")
            << learner << learner << 0755 << learner << 0444 << "" << cannotCreate << false;
    QTest::newRow("learner: no note, folder not writable")
            << learner << root << 0755 << none << 0 << "" << cannotCreate << false;
    // The target is replaced in its own folder while the link stays as it is, hence true.
    QTest::newRow("learner: a link to a note in another folder")
            << learner << learner << 0755 << learner << 0640 << "symbolic" << "" << true;
    // The new file must be given back to the learner, because root would otherwise end up owning
    // it.
    QTest::newRow("root: the learner's note")
            << root << learner << 0755 << learner << 0640 << "" << "" << true;
    QTest::newRow("root: a note readable by all, writable by none")
            << root << root << 0755 << root << 0444 << "" << "" << true;
    QTest::newRow("root: the learner's note with a second hard link")
            << root << learner << 0755 << learner << 0600 << "hard" << "" << false;
}

// A save writes the note as an in-place write would leave it, owner, mode
// and links unchanged, and keeps the old note whole where the folder allows.
void TestNoteFile::saveKeepsOwnerModeAndLinks()
{
    QFETCH(uid_t, saver);
    QFETCH(uid_t, folderOwner);
    QFETCH(int, folderMode);
    QFETCH(uid_t, noteOwner);
    QFETCH(int, noteMode);
    QFETCH(QString, link);
    QFETCH(QString, error);
    QFETCH(bool, replaced);
    // Without root the test's own user is the learner, and the rows that
    // need another owner cannot be set up.
    if (geteuid() != 0) {
        // Rows with the learner in every role, or with no note, still run without root; the ids
        // are then swapped for the test's own user below.
        if (saver != learner || folderOwner != learner || (noteOwner != learner && noteOwner != uid_t(-1)))
            QSKIP("needs root: a note or folder of another user, or a save by root");
        saver = folderOwner = geteuid();
        if (noteOwner == learner)
            noteOwner = geteuid();
    }
    // The learner reaches the folders through the test's own one.
    QVERIFY(QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                         | QFileDevice::ExeOther));
    const QString noteName = link == "symbolic" ? QStringLiteral("elsewhere/my note.txt")
                                                : NoteFile::fileName();
    for (const QString &folder : {QStringLiteral("notes"), QStringLiteral("notes/elsewhere")}) {
        // The outer folder comes first because the second is made inside it.
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(giveTo(folder, folderOwner));
    }
    QVERIFY(QDir::setCurrent(QStringLiteral("notes")));
    const QByteArray old = "the old note\r\nof two lines";
    if (noteOwner != uid_t(-1)) {
        // The mode is set last: without root, a note already at 0444 could not be opened for
        // writing.
        QVERIFY(writeFile(noteName, old));
        QVERIFY(giveTo(noteName, noteOwner));
        QCOMPARE(chmod(QFile::encodeName(noteName).constData(), mode_t(noteMode)), 0);
    }
    // The leading colons are needed because the local variable link hides the function.
    if (link == "hard")
        QVERIFY(::link(QFile::encodeName(noteName).constData(), "second name.txt") == 0);
    if (link == "symbolic")
        QVERIFY(QFile::link(noteName, NoteFile::fileName()));
    // Done after all files are in place, since a folder at 0555 refuses new entries to anyone but
    // root.
    for (const QString &folder : {QStringLiteral("."), QStringLiteral("elsewhere")})
        QCOMPARE(chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)), 0);
    const struct stat before = fileStatus(noteName);
    const QStringList entries = folderEntries();

    const std::optional<QString> result = saveAs(saver, NoteFile::fileName(), QStringLiteral("new\nnote"));
    QVERIFY2(result, "could not save as the learner");
    QCOMPARE(*result, error);

    const struct stat after = fileStatus(noteName);
    const QByteArray expected = error.isEmpty() ? QByteArray("new\r\nnote") : old;
    if (noteOwner == uid_t(-1)) {
        // fileStatus() gives 0 when there is no file, so this checks that the failed save created
        // none.
        QCOMPARE(after.st_ino, ino_t(0));
    } else {
        QCOMPARE(readFile(noteName), expected);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        // Compared as octal text so that a failure prints the modes in readable form.
        QCOMPARE(QString::number(after.st_mode, 8), QString::number(before.st_mode, 8));
        QCOMPARE(after.st_nlink, before.st_nlink);
        // A new inode shows that a finished file took the note's place; the same inode shows that
        // it was written in place.
        QCOMPARE(after.st_ino != before.st_ino, replaced);
    }
    if (link == "hard")
        QCOMPARE(readFile(QStringLiteral("second name.txt")), expected);
    if (link == "symbolic")
        QCOMPARE(QFileInfo(NoteFile::fileName()).symLinkTarget(), QFileInfo(noteName).absoluteFilePath());
    QCOMPARE(folderEntries(), entries);
    QCOMPARE(folderEntries(QStringLiteral("elsewhere")), link == "symbolic" ? QStringList{"my note.txt"} : QStringList());
    // The journal must be gone after the save. A folder that was never created lists as empty too,
    // so both cases pass.
    QCOMPARE(folderEntries(m_state->filePath(QStringLiteral("vergas"))), QStringList());
}

// A save killed midway leaves its half-written file beside the intact note;
// the next start removes it and no file but it.
void TestNoteFile::startClearsWhatAKilledSaveLeft()
{
    const QByteArray old = "the old note";
    QVERIFY(writeFile(NoteFile::fileName(), old));
    // Files that look like a save's leftovers but are not, or not any more.
    const QStringList lookAlikes = {
        QStringLiteral("Memorial.txt.Ab12Cd"),
        QStringLiteral("Memorial.txt~"),
        QStringLiteral(".Memorial.txt.vergas-save-Ab12C"),
        QStringLiteral(".Memorial.txt.vergas-save-Ab12Cde"),
        QStringLiteral(".Memorial.txt.vergas-save-Ab_2Cd"),
        QStringLiteral(".Other.txt.vergas-save-Ab12Cd"),
        QStringLiteral(".Memorial.txt.vergas-save-Linked"),
        QStringLiteral(".Memorial.txt.vergas-save-HeldOn"),
    };
    // Each file holds its own name, so the last loop can tell that it was neither removed nor
    // changed. Most names miss the pattern: a wrong prefix, five or seven characters at the end
    // instead of six, an underscore, another note's name. The last two fit it and are spared for
    // their second link and their lock.
    for (const QString &name : lookAlikes)
        QVERIFY(writeFile(name, name.toUtf8()));
    // A folder and a symbolic link whose names fit the pattern must stay too; only a regular file
    // may be cleared.
    QVERIFY(QDir().mkdir(QStringLiteral(".Memorial.txt.vergas-save-Folder")));
    QVERIFY(QFile::link(QStringLiteral("Memorial.txt~"), QStringLiteral(".Memorial.txt.vergas-save-SymLnk")));
    QCOMPARE(::link(".Memorial.txt.vergas-save-Linked", "kept elsewhere"), 0);
    // Another window's save still under way holds its file.
    const int held = ::open(".Memorial.txt.vergas-save-HeldOn", O_RDONLY);
    QVERIFY(held >= 0);
    const auto release = qScopeGuard([held] { ::close(held); });
    // flock belongs to the open file description, so recovery, which opens the file anew, meets
    // this lock even within the same process. The child's death below does not release it either,
    // because the parent still holds the descriptor.
    QCOMPARE(flock(held, LOCK_EX), 0);
    const QStringList before = folderEntries();

    // Killed once it has written 4 KiB, by the file-size limit's signal.
    const pid_t child = fork();
    if (child == 0) {
        // A note at capacity is far longer than 4,096 bytes, so the write is sure to reach the
        // limit, and the default action of SIGXFSZ ends the process without any cleanup.
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        saveNote(NoteFile::fileName(), lines(NoteFile::capacity()));
        _exit(0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // A save that returned, with or without an error, would reach _exit(0) and fail here, so the
    // rest runs only after a real kill.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
    QCOMPARE(readFile(NoteFile::fileName()), old);
    // Proves that the killed save left exactly one file; otherwise the recovery below could pass
    // with nothing to clear.
    QCOMPARE(folderEntries().size(), before.size() + 1);

    QCOMPARE(NoteFile::recoverAtStart(NoteFile::fileName()), QString());
    QCOMPARE(readFile(NoteFile::fileName()), old);
    QCOMPARE(folderEntries(), before);
    for (const QString &name : lookAlikes)
        QCOMPARE(readFile(name), name.toUtf8());
}

// The guiless main creates only a core application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestNoteFile)
#include "tst_notefile.moc"
