#include "platform/notefile.h"
#include "platform/safesave.h"
#include "expectedtexts.h"

#include <algorithm>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

using SafeSave::Status;

// The note before a save, as the learner may have it.
enum class NoteState { Plain, None, HardLink, Attribute, UnwritableFolder, SymbolicLink, OtherOwner };
Q_DECLARE_METATYPE(NoteState)

namespace {

// Shorter than the old one, so that a write over it cut short shows the
// old one's tail.
const QByteArray oldNote = "the old note,\r\nlonger, of three\r\nlines";
const QByteArray newNote = "the new note\r\nof two";
const char noteName[] = "Memorial.txt";
const char linkedName[] = "elsewhere/my note.txt";
const char secondName[] = "second name.txt";
const char attribute[] = "user.vergas-test";
const QByteArray attributeValue = "kept";

// The user without root whom the saves of a learner run as.
constexpr uid_t learner = 65534;

// Every call a save makes on files and folders; the memory and signal calls
// of the C library and Qt are not the save's.
const QStringList fileCalls = {
    "openat", "open", "creat", "newfstatat", "fstat", "lstat", "stat", "statx", "readlink", "readlinkat",
    "faccessat", "faccessat2", "access", "listxattr", "llistxattr", "flistxattr", "flock", "fchown",
    "fchownat", "fchmod", "fchmodat", "write", "pwrite64", "writev", "read", "pread64", "fsync", "fdatasync",
    "rename", "renameat", "renameat2", "close", "fallocate", "ftruncate", "unlink", "unlinkat", "getdents64",
    "mkdir", "mkdirat", "lseek", "link", "linkat",
};

const QStringList faultKinds = {"EIO", "ENOSPC", "EINTR", "EDQUOT", "KILL"};

QString stateName(NoteState state)
{
    switch (state) {
    case NoteState::Plain: return QStringLiteral("plain");
    case NoteState::None: return QStringLiteral("none yet");
    case NoteState::HardLink: return QStringLiteral("second hard link");
    case NoteState::Attribute: return QStringLiteral("extended attribute");
    case NoteState::UnwritableFolder: return QStringLiteral("unwritable folder");
    case NoteState::SymbolicLink: return QStringLiteral("symbolic link");
    case NoteState::OtherOwner: return QStringLiteral("another owner, saved by root");
    }
    return {};
}

QString stracePath()
{
    return QStandardPaths::findExecutable(QStringLiteral("strace"));
}

bool writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// What a save must keep of the note, whatever its text.
struct Metadata
{
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    nlink_t links = 0;
    QByteArray attribute;
    QString linkTarget;
    bool operator==(const Metadata &) const = default;
};

char *toString(const Metadata &m)
{
    return qstrdup(QStringLiteral("owner %1:%2, mode %3, %4 links, attribute \"%5\", link to \"%6\"")
                           .arg(m.owner).arg(m.group).arg(m.mode, 0, 8).arg(m.links)
                           .arg(QString::fromLatin1(m.attribute), m.linkTarget)
                           .toLocal8Bit().constData());
}

Metadata metadataOf(const QString &path)
{
    Metadata metadata;
    struct stat info {};
    const QByteArray name = QFile::encodeName(path);
    if (stat(name.constData(), &info) != 0)
        return metadata;
    metadata = {info.st_uid, info.st_gid, info.st_mode, info.st_nlink, {}, {}};
    char value[64];
    const ssize_t size = getxattr(name.constData(), attribute, value, sizeof value);
    if (size > 0)
        metadata.attribute = QByteArray(value, size);
    metadata.linkTarget = QFile::symLinkTarget(path);
    return metadata;
}

// What the forked saver hands back, in memory the two processes share: the
// saver makes no file call after its save, so that the save's calls are all
// that a fault can hit.
struct Shared
{
    int status = -1;
    int error = 0;
};

// A process forked from the test, running as user, that waits until told to
// go and then runs work. Ptrace may attach to it.
class Saver
{
public:
    Saver(uid_t user, std::function<void(Shared *)> work)
    {
        m_shared = static_cast<Shared *>(
                mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        *m_shared = Shared();
        int go[2];
        if (pipe(go) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(go[1]);
            if (user != geteuid()
                && (setgroups(0, nullptr) != 0 || setresgid(user, user, user) != 0
                    || setresuid(user, user, user) != 0))
                _exit(2);
            prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
            pollfd wait {go[0], POLLIN, 0};
            while (ppoll(&wait, 1, nullptr, nullptr) < 0) {
            }
            work(m_shared);
            _exit(0);
        }
        close(go[0]);
        m_go = go[1];
    }
    ~Saver()
    {
        if (m_go >= 0)
            close(m_go);
        if (m_pid > 0 && !m_reaped) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        munmap(m_shared, sizeof(Shared));
    }
    pid_t pid() const { return m_pid; }
    // Lets it run and waits for its end: its exit status.
    int run()
    {
        const char byte = 1;
        if (write(m_go, &byte, 1) != 1)
            return -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_reaped = true;
        return status;
    }
    Shared result() const { return *m_shared; }

private:
    Shared *m_shared = nullptr;
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_reaped = false;
};

// strace attached to the saver with the given options; false when it could
// not attach (no ptrace here), with its words in *why.
bool attach(QProcess *strace, pid_t pid, const QStringList &options, QString *why)
{
    strace->setProcessChannelMode(QProcess::SeparateChannels);
    strace->setReadChannel(QProcess::StandardError);
    strace->start(stracePath(), QStringList{"-p", QString::number(pid)} + options);
    // strace says the saver is attached once it has both seized it and
    // asked it to stop: the saver, still waiting for its go, then stops
    // before it runs on, and every call it makes after is seen.
    QByteArray said;
    while (!said.contains(" attached")) {
        if (!strace->waitForReadyRead(-1) && strace->state() == QProcess::NotRunning) {
            *why = QString::fromLocal8Bit(said + strace->readAllStandardError()).trimmed();
            return false;
        }
        said += strace->readAllStandardError();
    }
    return true;
}

} // namespace

class TestSafeSave : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void faults_data();
    void faults();
    void recovery_data();
    void recovery();
    void otherProgramsVersion();

private:
    // The note in a folder of its own, as the state names; the user who saves
    // it, or nullopt with *why where the state cannot be made here.
    std::optional<uid_t> prepare(NoteState state, QString *why);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QTemporaryDir> m_state;
    QString m_home;
    QString m_notes;
};

void TestSafeSave::init()
{
    m_home = QDir::currentPath();
    m_dir = std::make_unique<QTemporaryDir>();
    m_state = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid() && m_state->isValid());
    // The learner reaches both through the test's own folders.
    QCOMPARE(chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
    QCOMPARE(chmod(QFile::encodeName(m_state->path()).constData(), 0777), 0);
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
    m_notes = m_dir->filePath(QStringLiteral("notes"));
}

void TestSafeSave::cleanup()
{
    QDir::setCurrent(m_home);
    // A folder the learner could not write, made writable to be removed.
    chmod(QFile::encodeName(m_notes).constData(), 0755);
    m_dir.reset();
    m_state.reset();
}

std::optional<uid_t> TestSafeSave::prepare(NoteState state, QString *why)
{
    const bool root = geteuid() == 0;
    if (state == NoteState::OtherOwner && !root) {
        *why = QStringLiteral("a note of another owner needs a test run as root");
        return std::nullopt;
    }
    // As root a folder's mode binds nobody: the learner saves there.
    const uid_t user = state == NoteState::UnwritableFolder && root ? learner : geteuid();
    const uid_t owner = state == NoteState::OtherOwner ? learner : user;
    if (!QDir().mkpath(m_notes + QStringLiteral("/elsewhere"))
        || chown(QFile::encodeName(m_notes).constData(), user, user) != 0
        || chown(QFile::encodeName(m_notes + "/elsewhere").constData(), user, user) != 0
        || !QDir::setCurrent(m_notes)) {
        *why = QStringLiteral("cannot make the note's folder");
        return std::nullopt;
    }
    if (state == NoteState::None)
        return user;
    const QString file = state == NoteState::SymbolicLink ? QString::fromLatin1(linkedName)
                                                          : QString::fromLatin1(noteName);
    const QByteArray path = QFile::encodeName(file);
    if (!writeFile(file, oldNote) || chown(path.constData(), owner, owner) != 0
        || chmod(path.constData(), 0640) != 0) {
        *why = QStringLiteral("cannot write the old note");
        return std::nullopt;
    }
    switch (state) {
    case NoteState::HardLink:
        if (link(noteName, secondName) != 0)
            *why = QStringLiteral("no hard links here");
        break;
    case NoteState::Attribute:
        if (setxattr(noteName, attribute, attributeValue.constData(), size_t(attributeValue.size()), 0) != 0)
            *why = QStringLiteral("this file system (%1) keeps no user.* extended attribute: %2")
                           .arg(QString::fromLatin1(QStorageInfo(m_notes).fileSystemType()), qt_error_string(errno));
        break;
    case NoteState::UnwritableFolder:
        if (chmod(".", 0555) != 0)
            *why = QStringLiteral("cannot make the folder read-only");
        break;
    case NoteState::SymbolicLink:
        if (!QFile::link(QString::fromLatin1(linkedName), QString::fromLatin1(noteName)))
            *why = QStringLiteral("no symbolic links here");
        break;
    default:
        break;
    }
    if (!why->isEmpty())
        return std::nullopt;
    return user;
}

// The save as a window makes it, in the saver; the save's outcome handed back.
void saveNote(const SafeSave::Version &seen, Shared *out)
{
    const SafeSave::Result result = SafeSave::save(noteName, newNote, seen);
    out->status = int(result.status);
    out->error = result.error;
}

// What the program's next start does before anything reads the note.
void startAgain(Shared *out)
{
    SafeSave::clearKilledSaves(noteName);
    out->status = int(SafeSave::recover(noteName).outcome);
}

// How often the save calls each file call on this note: the rows' numbers.
std::optional<QMap<QString, int>> countCalls(pid_t pid, const std::function<int()> &run, QString *why)
{
    QTemporaryDir logs;
    const QString log = logs.filePath(QStringLiteral("calls"));
    QStringList calls;
    for (const QString &call : fileCalls)
        calls << '?' + call; // a name this machine lacks is no error
    QProcess strace;
    if (!attach(&strace, pid, {"-o", log, "-e", "trace=" + calls.join(',')}, why))
        return std::nullopt;
    run();
    strace.waitForFinished(-1);
    QMap<QString, int> counts;
    static const QRegularExpression callName(QStringLiteral("^([a-z0-9_]+)\\("));
    for (const QByteArray &line : readFile(log).split('\n')) {
        const QRegularExpressionMatch match = callName.match(QString::fromLatin1(line));
        if (match.hasMatch())
            ++counts[match.captured(1)];
    }
    return counts;
}

// One row per call the save makes, at each of its occurrences, and fault:
// the call failing with each error, or the saver killed as it makes it.
void TestSafeSave::faults_data()
{
    QTest::addColumn<NoteState>("state");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("skip");

    if (stracePath().isEmpty()) {
        QTest::newRow("no strace") << NoteState::Plain << QString() << 0 << QString()
                                   << QStringLiteral("strace is not installed (package strace)");
        return;
    }
    for (NoteState state : {NoteState::Plain, NoteState::None, NoteState::HardLink, NoteState::Attribute,
                            NoteState::UnwritableFolder, NoteState::SymbolicLink, NoteState::OtherOwner}) {
        init();
        QString why;
        std::optional<QMap<QString, int>> counts;
        // Two counts, each call's smaller kept: a loaded machine can make a
        // save retry an interrupted call, and a row for a call that a save
        // does not always make would test nothing.
        for (int round = 0; round < 2 && (round == 0 || counts); ++round) {
            if (round > 0)
                init();
            std::optional<QMap<QString, int>> count;
            if (const std::optional<uid_t> user = prepare(state, &why)) {
                const SafeSave::Version seen = SafeSave::versionOf(noteName);
                Saver saver(*user, [seen](Shared *out) { saveNote(seen, out); });
                count = countCalls(saver.pid(), [&saver] { return saver.run(); }, &why);
            }
            cleanup();
            if (!count || !counts) {
                counts = count;
                continue;
            }
            for (auto call = counts->begin(); call != counts->end(); ++call)
                call.value() = std::min(call.value(), count->value(call.key(), 0));
        }
        const QString name = stateName(state);
        if (!counts) {
            QTest::newRow(qPrintable(name)) << state << QString() << 0 << QString() << why;
            continue;
        }
        for (auto call = counts->cbegin(); call != counts->cend(); ++call) {
            for (int occurrence = 1; occurrence <= call.value(); ++occurrence) {
                for (const QString &fault : faultKinds) {
                    QTest::addRow("%s: %s #%d %s", qPrintable(name), qPrintable(call.key()), occurrence,
                                  qPrintable(fault))
                            << state << call.key() << occurrence << fault << QString();
                }
            }
        }
    }
}

// Whatever call fails, or wherever the save is killed, the note is old or
// new once the next start has run, keeps its owner, mode, links and
// attributes, nothing of the save is left, an error is reported as one,
// and an interrupted call is made again.
void TestSafeSave::faults()
{
    QFETCH(NoteState, state);
    QFETCH(QString, call);
    QFETCH(int, occurrence);
    QFETCH(QString, fault);
    QFETCH(QString, skip);
    if (!skip.isEmpty())
        QSKIP(qPrintable(skip));
    QString why;
    const std::optional<uid_t> user = prepare(state, &why);
    QVERIFY2(user, qPrintable(why));
    const Metadata before = metadataOf(noteName);
    const QStringList folder = entries(m_notes);
    const QStringList elsewhere = entries(m_notes + QStringLiteral("/elsewhere"));
    const SafeSave::Version seen = SafeSave::versionOf(noteName);

    Saver saver(*user, [seen](Shared *out) { saveNote(seen, out); });
    QProcess strace;
    const QString injected = fault == "KILL" ? QStringLiteral("signal=KILL") : "error=" + fault;
    QTemporaryDir traceDir;
    const QString trace = traceDir.filePath(QStringLiteral("trace"));
    QVERIFY2(attach(&strace, saver.pid(),
                    {"-o", trace, "-e", "trace=" + call, "-e",
                     QStringLiteral("inject=%1:%2:when=%3").arg(call, injected).arg(occurrence)},
                    &why),
             qPrintable(why));
    const int status = saver.run();
    QVERIFY(strace.waitForFinished(-1));
    // A save that made the call fewer times than the count behind the row
    // (the count, on a loaded machine, took a retried call): nothing was
    // injected, so the row shows nothing.
    int made = 0;
    for (const QByteArray &line : readFile(trace).split('\n'))
        made += line.startsWith(call.toLatin1() + '(') ? 1 : 0;
    if (made < occurrence)
        QSKIP(qPrintable(QStringLiteral("this save made %1 %2 calls").arg(made).arg(call)));
    const Status saved = Status(saver.result().status);
    if (fault == "KILL") {
        QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the saver was not killed");
    } else {
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the saver did not end by itself");
        if (fault == "EINTR")
            QCOMPARE(saved, Status::Saved);
        else
            QVERIFY2(saved != Status::Saved, "an error taken for success");
    }

    Saver start(*user, startAgain);
    start.run();
    QVERIFY(SafeSave::Recovery(start.result().status) != SafeSave::Recovery::Failed);
    const bool exists = QFile::exists(noteName);
    const QByteArray now = readFile(noteName);
    if (fault != "KILL" && saved == Status::Saved)
        QCOMPARE(now, newNote);
    else if (state != NoteState::None || exists)
        QVERIFY2(now == oldNote || now == newNote, now.constData());
    if (state == NoteState::None) {
        QStringList made = folder;
        if (exists)
            made.insert(0, noteName);
        QCOMPARE(entries(m_notes), made);
        if (exists)
            QCOMPARE(metadataOf(noteName).owner, *user);
    } else {
        QCOMPARE(metadataOf(noteName), before);
        QCOMPARE(entries(m_notes), folder);
        QCOMPARE(entries(m_notes + QStringLiteral("/elsewhere")), elsewhere);
    }
    if (state == NoteState::HardLink)
        QCOMPARE(readFile(secondName), now);
    QCOMPARE(entries(m_state->filePath(QStringLiteral("vergas"))), QStringList());
}

void TestSafeSave::recovery_data()
{
    QTest::addColumn<NoteState>("state");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QByteArray>("note");
    QTest::addColumn<QString>("line");

    const QString finished = expectedText("messages.save_finished").arg(noteName);
    const QString rolledBack = expectedText("messages.save_rolled_back").arg(noteName);
    // The journal's first write is its header, the second the new text; the
    // first truncate empties the journal, the second cuts the note.
    for (NoteState state : {NoteState::HardLink, NoteState::UnwritableFolder}) {
        const QString name = stateName(state);
        QTest::addRow("%s: killed in the journal", qPrintable(name))
                << state << "write" << 2 << oldNote << rolledBack;
        QTest::addRow("%s: killed with the note half written", qPrintable(name))
                << state << "ftruncate" << 2 << newNote << finished;
    }
}

// A start that finds a save cut short says in one line what it did.
void TestSafeSave::recovery()
{
    QFETCH(NoteState, state);
    QFETCH(QString, call);
    QFETCH(int, occurrence);
    QFETCH(QByteArray, note);
    QFETCH(QString, line);
    if (stracePath().isEmpty())
        QSKIP("strace is not installed (package strace)");
    QString why;
    const std::optional<uid_t> user = prepare(state, &why);
    if (!user)
        QSKIP(qPrintable(why));
    const SafeSave::Version seen = SafeSave::versionOf(noteName);
    Saver saver(*user, [seen](Shared *out) { saveNote(seen, out); });
    QProcess strace;
    if (!attach(&strace, saver.pid(),
                {"-o", "/dev/null", "-e", "trace=" + call, "-e",
                 QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(occurrence)},
                &why))
        QSKIP(qPrintable("strace cannot attach here: " + why));
    saver.run();
    strace.waitForFinished(-1);

    QString said;
    int pipeEnds[2];
    QCOMPARE(pipe(pipeEnds), 0);
    Saver start(*user, [&pipeEnds](Shared *) {
        const QByteArray text = NoteFile::recoverAtStart(noteName).toUtf8();
        [[maybe_unused]] const ssize_t written = write(pipeEnds[1], text.constData(), size_t(text.size()));
    });
    start.run();
    close(pipeEnds[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, got);
    close(pipeEnds[0]);
    QCOMPARE(QString::fromUtf8(text), line);
    QCOMPARE(readFile(noteName), note);
}

// An editor's save between the window's last look and its save is kept as
// a copy beside the note, under the first free number, and said; where the
// copy cannot be made the note is left as the editor saved it.
void TestSafeSave::otherProgramsVersion()
{
    QString why;
    QVERIFY2(prepare(NoteState::Plain, &why), qPrintable(why));
    const SafeSave::Version seen = SafeSave::versionOf(noteName);
    const QByteArray editors = "the editor's note";
    QVERIFY(writeFile(QStringLiteral("Memorial.txt.editor"), editors));
    QCOMPARE(chmod("Memorial.txt.editor", 0604), 0);
    QCOMPARE(rename("Memorial.txt.editor", noteName), 0);
    QVERIFY(writeFile(QStringLiteral("Memorial.backup-1.txt"), "the learner's own file"));

    const NoteFile::SaveResult saved = NoteFile::save(noteName, QStringLiteral("new"), seen);
    QCOMPARE(saved.error, QString());
    QCOMPARE(saved.notice, expectedText("messages.other_version_kept").arg(noteName, "Memorial.backup-2.txt"));
    QCOMPARE(readFile(noteName), QByteArray("new"));
    QCOMPARE(readFile(QStringLiteral("Memorial.backup-2.txt")), editors);
    QCOMPARE(readFile(QStringLiteral("Memorial.backup-1.txt")), QByteArray("the learner's own file"));
    QCOMPARE(metadataOf(QStringLiteral("Memorial.backup-2.txt")).mode & 0777, mode_t(0604));

    // The window's own save is no other program's.
    const NoteFile::SaveResult again = NoteFile::save(noteName, QStringLiteral("newer"), saved.version);
    QCOMPARE(again.error, QString());
    QCOMPARE(again.notice, QString());
    QCOMPARE(entries(m_notes), (QStringList{"Memorial.backup-1.txt", "Memorial.backup-2.txt", noteName, "elsewhere"}));

    // An editor that writes in place; then no copy can be made.
    QVERIFY(writeFile(noteName, editors));
    const QStringList folder = entries(m_notes);
    if (geteuid() != 0) {
        QCOMPARE(chmod(".", 0555), 0);
        const NoteFile::SaveResult refused = NoteFile::save(noteName, QStringLiteral("newest"), again.version);
        QVERIFY(refused.error.startsWith(expectedText("messages.backup_failed").section("%2", 0, 0).arg(noteName)));
        QCOMPARE(readFile(noteName), editors);
        QCOMPARE(entries(m_notes), folder);
    }
}

QTEST_GUILESS_MAIN(TestSafeSave)
#include "tst_safesave.moc"
