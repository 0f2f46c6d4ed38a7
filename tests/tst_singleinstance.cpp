/*
 * Checks how FolderClaim shares one folder between a holder in this process and a later start
 * beside it. Each row of laterStart_data() names what the folder or its runtime folder holds
 * beforehand and which runtime folder each start finds. The laterStart() slot sets that up, claims
 * the folder, then calls the free function of the same name, which forks a child whose exit status
 * carries the state it got. holdFiles() looks at the files behind a hold and at a second claim
 * after the first has ended. Working folder and XDG_RUNTIME_DIR belong to the whole process, so
 * init() and cleanup() save and restore them around each row.
 */
#include "platform/singleinstance.h"
#include "expectedtexts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using State = FolderClaim::State;

// What a folder holds before the first start there, or its runtime folder.
enum class Before { Nothing, LockFileLink, LockFileOfOther, ReadOnlyFolder, PrivateFolderOpen };
// Where each start finds its runtime folder.
enum class Runtime { Own, Unset, TooLong, OtherSession };

Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(Before)
Q_DECLARE_METATYPE(Runtime)

namespace {

constexpr uid_t kOtherUser = 65534;

// Changes only the calling process: run in the forked child, it leaves the holder's environment as
// it was.
void useRuntime(Runtime runtime, const QTemporaryDir &own, const QTemporaryDir &other)
{
    // One name of 100 characters is still a valid file name, but the path outgrows the 108 bytes
    // Linux gives a socket address: an own path of 13 characters makes 13 + 1 + 100 = 114.
    const QByteArray longName = own.path().toLocal8Bit() + '/' + QByteArray(100, 'x');
    switch (runtime) {
    case Runtime::Own:
        ::setenv("XDG_RUNTIME_DIR", own.path().toLocal8Bit().constData(), 1);
        break;
    case Runtime::Unset:
        ::unsetenv("XDG_RUNTIME_DIR");
        break;
    case Runtime::TooLong:
        // Holder and later start may both come here; mkpath() also succeeds when the folder exists
        // already.
        QVERIFY(QDir().mkpath(QString::fromLocal8Bit(longName)));
        ::setenv("XDG_RUNTIME_DIR", longName.constData(), 1);
        break;
    case Runtime::OtherSession:
        ::setenv("XDG_RUNTIME_DIR", other.path().toLocal8Bit().constData(), 1);
        break;
    }
}

// A later start's claim, made in a process of its own while this one, the
// holder, runs its event loop to answer it.
State laterStart(Runtime runtime, const QTemporaryDir &own, const QTemporaryDir &other)
{
    const pid_t child = ::fork();
    if (child == 0) {
        useRuntime(runtime, own, other);
        // The child inherits the working folder, so it claims the same one. Leaving by _exit()
        // skips the claim's destructor and the exit handlers copied from the test.
        const FolderClaim claim;
        ::_exit(int(claim.state()));
    }
    int status = 0;
    // waitpid() must not block here: WNOHANG returns 0 while the child runs, and qWaitFor()
    // handles events between the polls, which lets the holder answer. A failed fork, 30 seconds
    // without an end or death by a signal gives State(-1), a value no exit status can yield.
    if (child < 0 || !QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 30000)
        || !WIFEXITED(status))
        return State(-1);
    return State(WEXITSTATUS(status));
}

QString lockFileName()
{
    // Has to match the name FolderClaim uses, since rows plant a file under it and holdFiles()
    // reads its mode.
    return QStringLiteral(".") + expectedText("note.file") + QStringLiteral(".vergas-lock");
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void laterStart_data();
    void laterStart();
    void holdFiles();

private:
    QString m_startFolder;
    QByteArray m_runtime;
    // Tells a variable set to nothing from one not set, so that cleanup() restores either exactly.
    bool m_runtimeSet = false;
};

void TestSingleInstance::init()
{
    m_startFolder = QDir::currentPath();
    m_runtimeSet = std::getenv("XDG_RUNTIME_DIR") != nullptr;
    m_runtime = qgetenv("XDG_RUNTIME_DIR");
}

void TestSingleInstance::cleanup()
{
    // The test's temporary folders are gone by now, so the process would otherwise stay in a
    // deleted one.
    QDir::setCurrent(m_startFolder);
    if (m_runtimeSet)
        ::setenv("XDG_RUNTIME_DIR", m_runtime.constData(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

// The holder's folder and runtime folder as they may be, and what a later
// start beside it ends with: its window raised, whatever was made in the
// folder beforehand to take or block the hold; or, from another session's
// runtime folder, or beside a holder that could not listen in a runtime
// folder of its own, told that the holder cannot be asked.
void TestSingleInstance::laterStart_data()
{
    QTest::addColumn<Before>("before");
    QTest::addColumn<Runtime>("holderRuntime");
    QTest::addColumn<Runtime>("laterRuntime");
    QTest::addColumn<State>("expected");

    QTest::newRow("fresh folder") << Before::Nothing << Runtime::Own << Runtime::Own << State::Raised;
    QTest::newRow("no runtime folder named: one in /tmp")
            << Before::Nothing << Runtime::Unset << Runtime::Unset << State::Raised;
    QTest::newRow("lock file name a symbolic link")
            << Before::LockFileLink << Runtime::Own << Runtime::Own << State::Raised;
    QTest::newRow("lock file another user's, held locked")
            << Before::LockFileOfOther << Runtime::Own << Runtime::Own << State::Raised;
    QTest::newRow("read-only folder") << Before::ReadOnlyFolder << Runtime::Own << Runtime::Own << State::Raised;
    QTest::newRow("later start of another session")
            << Before::Nothing << Runtime::Own << Runtime::OtherSession << State::Elsewhere;
    QTest::newRow("runtime folder too long for a socket")
            << Before::Nothing << Runtime::TooLong << Runtime::TooLong << State::Elsewhere;
    QTest::newRow("private folder open to others")
            << Before::PrivateFolderOpen << Runtime::Own << Runtime::Own << State::Elsewhere;
}

void TestSingleInstance::laterStart()
{
    QFETCH(Before, before);
    QFETCH(Runtime, holderRuntime);
    QFETCH(Runtime, laterRuntime);
    QFETCH(State, expected);

    QTemporaryDir folder, own, other, elsewhere;
    QVERIFY(folder.isValid() && own.isValid() && other.isValid() && elsewhere.isValid());
    const QByteArray lockFile = (folder.path() + '/' + lockFileName()).toLocal8Bit();
    // Never created by the test: the planted link dangles, and opening it with O_CREAT would make
    // this file.
    const QString target = elsewhere.filePath(QStringLiteral("target"));
    switch (before) {
    case Before::Nothing:
        break;
    case Before::LockFileLink:
        QVERIFY(QFile::link(target, QString::fromLocal8Bit(lockFile)));
        break;
    case Before::LockFileOfOther:
        if (::geteuid() != 0)
            QSKIP("only root can make a file another user's");
        // A failed open() passes -1 to close(), which then fails too, so one comparison covers
        // both calls.
        QCOMPARE(::close(::open(lockFile.constData(), O_CREAT | O_WRONLY, 0666)), 0);
        QCOMPARE(::chown(lockFile.constData(), kOtherUser, kOtherUser), 0);
        break;
    case Before::ReadOnlyFolder:
        if (::geteuid() == 0)
            QSKIP("root writes into a read-only folder");
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        break;
    case Before::PrivateFolderOpen:
        QCOMPARE(::mkdir((own.path() + QStringLiteral("/vergas")).toLocal8Bit().constData(), 0755), 0);
        // mkdir() is subject to the umask: under 077, 0755 would become 0700 and the folder would
        // not be open to others. chmod() sets the exact mode.
        QCOMPARE(::chmod((own.path() + QStringLiteral("/vergas")).toLocal8Bit().constData(), 0755), 0);
        break;
    }

    QVERIFY(QDir::setCurrent(folder.path()));
    useRuntime(holderRuntime, own, other);
    // Another user holding what it made.
    const int othersLock = before == Before::LockFileOfOther ? ::open(lockFile.constData(), O_RDONLY) : -1;
    // A flock belongs to the open file, not to the process, so this one conflicts with a flock
    // taken through another open of the file, even in this same process.
    if (othersLock >= 0)
        QCOMPARE(::flock(othersLock, LOCK_EX | LOCK_NB), 0);
    {
        FolderClaim holder;
        QCOMPARE(holder.state(), State::Holds);
        QWidget window;
        window.show();
        holder.raiseOnLaterStarts(&window);
        // The leading :: picks the free function; without it the name would mean this slot.
        QCOMPARE(::laterStart(laterRuntime, own, other), expected);
    }
    if (othersLock >= 0)
        ::close(othersLock);
    QVERIFY(!QFile::exists(target));
    // Gives back the write permission the read-only row took, which removing anything inside the
    // folder needs.
    QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// The hold's files are the user's alone; a holder that ends takes its socket
// with it, and the next start holds the folder.
void TestSingleInstance::holdFiles()
{
    QTemporaryDir folder, runtime;
    QVERIFY(folder.isValid() && runtime.isValid());
    QVERIFY(QDir::setCurrent(folder.path()));
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    const QString own = runtime.filePath(QStringLiteral("vergas"));
    QStringList sockets;
    {
        const FolderClaim holder;
        QCOMPARE(holder.state(), State::Holds);
        // lstat() does not follow links, and the mode includes the file type, so each comparison
        // checks type and permissions together. A missing file gives 0, which matches neither.
        const auto modeOf = [](const QString &path) {
            struct stat status {};
            return ::lstat(path.toLocal8Bit().constData(), &status) == 0 ? status.st_mode : mode_t(0);
        };
        QCOMPARE(modeOf(folder.filePath(lockFileName())), mode_t(S_IFREG | 0600));
        QCOMPARE(modeOf(own), mode_t(S_IFDIR | 0700));
        // Sockets are listed only under QDir::System. The list outlives the block so the name can
        // be looked up once the holder has ended.
        sockets = QDir(own).entryList({QStringLiteral("*.socket")}, QDir::System);
        QCOMPARE(sockets.size(), 1);
    }
    QVERIFY(!QFile::exists(own + '/' + sockets.first()));
    const FolderClaim next;
    QCOMPARE(next.state(), State::Holds);
}

// QWidget needs the QApplication this macro creates.
QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
