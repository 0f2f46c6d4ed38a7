/*
 * Checks the sound cue player against real files, real sound servers and a machine with no sound
 * device. Helpers write good and damaged sound files into a temporary working directory, where the
 * player finds them by bare name, and data functions turn them into table rows. The server tests
 * first pass a shared check that private sound servers are running; some then freeze a server
 * process with SIGSTOP or record what the sink plays. Playback is judged twice: by how long the
 * blocking call holds its caller, and by how many seconds of loud sound the recording contains. A
 * server that was stopped has to be continued before its test returns, because later rows use the
 * same processes.
 */
#include "platform/soundcue.h"
#include "soundservers.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <alsa/asoundlib.h>
#include <linux/capability.h>
#include <sndfile.h>

#include <csignal>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

using SoundCue::Outcome;

namespace {

// The defaults describe half a second of mono 16-bit WAV at 44.1 kHz, so a row names only what
// differs. Designated initializers must follow the order of the members: a field moved here breaks
// the calls that name several.
struct Tone {
    double seconds = 0.5;
    int channels = 1;
    int rate = 44100;
    int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    bool leftOnly = false; // silence on every channel but the first
};

// An A of steady loudness, so that every part of it is heard on the sink.
bool writeTone(const QString &path, const Tone &tone)
{
    SF_INFO info{};
    info.samplerate = tone.rate;
    info.channels = tone.channels;
    info.format = tone.format;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    // Counts frames, not samples: 0.8 s at 22050 Hz is 17640 frames, which in stereo needs 35280
    // floats. Zero seconds gives an empty buffer and a file with a header but no sound, and that
    // still counts as written.
    const auto frames = sf_count_t(std::lround(tone.seconds * tone.rate));
    std::vector<float> samples(std::size_t(frames * tone.channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The vector starts out zeroed, so skipping a sample leaves silence there. In stereo the
        // odd indices are skipped.
        if (tone.leftOnly && i % std::size_t(tone.channels) != 0)
            continue;
        // The integer division gives all samples of one frame the same instant, so the channels
        // carry the same wave in step.
        const double t = double(i / std::size_t(tone.channels)) / tone.rate;
        samples[i] = float(0.5 * std::sin(2 * std::numbers::pi * 440 * t));
    }
    const bool written = sf_writef_float(file, samples.data(), frames) == frames;
    // The file is closed even after a short write, and a failure while closing also makes the
    // result false.
    return sf_close(file) == 0 && written;
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A wave file written byte by byte, for headers that no library writes:
// 16-bit samples of silence after a 16-byte format chunk.
QByteArray rawWave(quint16 tag, quint16 channels, quint32 rate, quint32 frames = 100)
{
    // Ten frames of 1000 channels make 20000 bytes of samples. With no channels the size and the
    // byte rate are both 0, and the file ends right after the data chunk's header.
    const quint32 data = frames * channels * 2;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk
    // and 8 for the data chunk's header make 36, plus the samples.
    out << quint32(36 + data);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << tag << channels << rate << quint32(rate * channels * 2)
        << quint16(channels * 2) << quint16(16);
    out.writeRawData("data", 4);
    out << data;
    return bytes + QByteArray(qsizetype(data), '\0');
}

// Root reads any file. Without the two capabilities that let it, on the
// calling thread alone, it is refused a file as a learner is, and it still
// reaches its own sound server.
class AsLearnerReadingFiles
{
public:
    AsLearnerReadingFiles()
    {
        // For any user but root nothing is changed, and holds() is true from the start. If root's
        // capabilities cannot be read, m_dropped stays false and holds() tells the caller to skip.
        if (geteuid() != 0 || syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        // Only the effective bits are cleared. The permitted ones stay, and that is what lets the
        // destructor raise the capabilities again. Both capabilities have numbers below 32, so
        // they sit in the first of the two words.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_dropped = syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~AsLearnerReadingFiles()
    {
        if (m_dropped)
            syscall(SYS_capset, &m_header, m_saved);
    }
    bool holds() const { return geteuid() != 0 || m_dropped; }

private:
    // Version 3 of the capability interface takes two data structs, hence the arrays of two. A pid
    // of 0 means the calling thread, so the object must be destroyed on the thread that made it.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_dropped = false;
};

QString cannotPlay(const QString &fileName, const QString &reason)
{
    return QStringLiteral("Не удается воспроизвести звуковой файл %1: %2").arg(fileName, reason);
}

// Files that no player can play, each with what the report says of it.
void addBadFiles()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("message");
    // The expected message is built around the same file name that is later passed to the player,
    // so a row gives only the reason.
    const auto row = [](const char *name, const QString &fileName, const QString &reason) {
        QTest::newRow(name) << fileName << cannotPlay(fileName, reason);
    };
    // Made afresh for each table (the unreadable one only root could write over).
    for (const char *made : {"dangling.wav", "loop.wav", "loop-b.wav", "pipe.wav", "locked.wav"})
        QFile::remove(QString::fromLatin1(made));

    row("missing", "missing.wav", QStringLiteral("такого файла нет"));
    QVERIFY(QFile::link(QStringLiteral("nowhere.wav"), QStringLiteral("dangling.wav")));
    row("link to nothing", "dangling.wav", QStringLiteral("это ссылка на файл, которого нет"));
    QVERIFY(QFile::link(QStringLiteral("loop-b.wav"), QStringLiteral("loop.wav")));
    QVERIFY(QFile::link(QStringLiteral("loop.wav"), QStringLiteral("loop-b.wav")));
    row("symbolic-link loop", "loop.wav", QStringLiteral("это ссылка, которая по кругу ведет сама к себе"));

    QVERIFY(writeBytes(QStringLiteral("empty.wav"), {}));
    row("empty", "empty.wav", QStringLiteral("файл пуст"));
    QVERIFY(QDir().mkpath(QStringLiteral("folder.wav")));
    row("folder", "folder.wav", QStringLiteral("это папка"));
    QVERIFY(mkfifo("pipe.wav", 0600) == 0);
    row("named pipe", "pipe.wav", QStringLiteral("это не обычный файл"));

    QByteArray noise(4096, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so the row cannot turn by chance into a
    // file with a valid header.
    QRandomGenerator generator(1);
    for (char &byte : noise)
        byte = char(generator.bounded(256));
    QVERIFY(writeBytes(QStringLiteral("noise.wav"), noise));
    row("random bytes", "noise.wav", QStringLiteral("это не файл WAV"));
    QVERIFY(writeTone(QStringLiteral("aiff.wav"), {.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16}));
    row("AIFF named .wav", "aiff.wav", QStringLiteral("это не файл WAV"));
    QVERIFY(writeTone(QStringLiteral("flac.wav"), {.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16}));
    row("FLAC named .wav", "flac.wav", QStringLiteral("это не файл WAV"));
    // The length is passed explicitly because the text contains zero bytes, at which a plain
    // string would end. The RIFF size of 12 covers WAVE and an empty data chunk.
    QVERIFY(writeBytes(QStringLiteral("nofmt.wav"), QByteArray("RIFF\x0c\0\0\0WAVEdata\0\0\0\0", 20)));
    row("no format chunk", "nofmt.wav", QStringLiteral("файл WAV поврежден: в нем нет описания звука"));

    QVERIFY(writeTone(QStringLiteral("silent.wav"), {.seconds = 0}));
    row("no frames", "silent.wav", QStringLiteral("звука в нем нет"));
    QVERIFY(writeTone(QStringLiteral("ch64.wav"), {.seconds = 0.1, .channels = 64}));
    row("64 channels", "ch64.wav", QStringLiteral("число каналов в нем 64, а проигрыватель берет от 1 до 8"));
    QVERIFY(writeBytes(QStringLiteral("ch1000.wav"), rawWave(1, 1000, 44100, 10)));
    row("1000-channel header", "ch1000.wav", QStringLiteral("число каналов в нем 1000, а проигрыватель берет от 1 до 8"));
    QVERIFY(writeBytes(QStringLiteral("ch0.wav"), rawWave(1, 0, 44100)));
    row("no channels", "ch0.wav", QStringLiteral("число каналов в нем 0, а проигрыватель берет от 1 до 8"));
    QVERIFY(writeTone(QStringLiteral("mhz.wav"), {.seconds = 0.01, .rate = 1'000'000}));
    row("1 MHz", "mhz.wav", QStringLiteral("частота дискретизации в нем 1000000 Гц, а проигрыватель берет от 8000 до 192000 Гц"));
    QVERIFY(writeBytes(QStringLiteral("tag.wav"), rawWave(0x1234, 1, 44100)));
    row("unknown encoding", "tag.wav", QStringLiteral("звук в нем записан способом, которого проигрыватель не знает (код 0x1234)"));

    QVERIFY(writeTone(QStringLiteral("locked.wav"), {}));
    // Made last and with no permissions at all. Root would still be able to read it, so the test
    // that expects the refusal holds an AsLearnerReadingFiles while it plays.
    QVERIFY(QFile::setPermissions(QStringLiteral("locked.wav"), {}));
    row("unreadable", "locked.wav", QStringLiteral("нет прав на его чтение"));
}

// How long one channel of interleaved samples is louder than a whisper, in
// seconds; the instants where a wave crosses zero count as heard.
double heardSeconds(const std::vector<float> &samples, int channels, int channel, int rate)
{
    const auto step = std::size_t(channels);
    // Ten milliseconds, as a distance in the interleaved array: 80 frames or 160 samples for
    // stereo at 8000 Hz. The 440 Hz tone crosses zero about every 1.1 ms, far below this, so a
    // crossing never splits a stretch but a real pause does.
    const auto bridged = std::size_t(rate / 100) * step;
    std::size_t heard = 0;
    std::size_t start = 0;
    std::size_t last = 0;
    bool sounding = false;
    for (std::size_t i = std::size_t(channel); i < samples.size(); i += step) {
        if (std::abs(samples[i]) <= 0.05f)
            continue;
        if (sounding && i - last > bridged) {
            // The stretch ends at its last loud sample, not here, so the gap that was just noticed
            // is left out.
            heard += last - start;
            sounding = false;
        }
        if (!sounding)
            start = i;
        sounding = true;
        last = i;
    }
    // A sound that lasts to the end of the data meets no gap that would close it, so its stretch
    // is added here.
    if (sounding)
        heard += last - start;
    return double(heard) / double(step) / rate;
}

// What libsndfile reads of the file, as a stereo sink should hear it: left
// and right, a mono sound on both.
QList<double> heardSecondsOfFile(const QString &path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    // An empty list marks a file that cannot be opened; the caller checks for two entries before
    // it indexes them.
    if (!file)
        return {};
    std::vector<float> samples(std::size_t(info.frames * info.channels));
    // Cuts the buffer to the frames really read, in case the header promised more than the file
    // holds.
    samples.resize(std::size_t(sf_readf_float(file, samples.data(), info.frames) * info.channels));
    sf_close(file);
    // The first and the last channel stand for left and right. For a mono file both are channel 0,
    // which gives the same length twice.
    return {heardSeconds(samples, info.channels, 0, info.samplerate),
            heardSeconds(samples, info.channels, info.channels - 1, info.samplerate)};
}

// Records what the null sink plays, from its monitor, in stereo.
class SinkRecorder
{
public:
    static constexpr int Rate = 8000;

    ~SinkRecorder() { stop(); }

    // False when parec is missing or records nothing.
    bool start()
    {
        const QString parec = QStandardPaths::findExecutable(QStringLiteral("parec"));
        if (parec.isEmpty() || !m_file.open())
            return false;
        m_process.setStandardOutputFile(m_file.fileName());
        m_process.start(parec, {QStringLiteral("--device=null.monitor"), QStringLiteral("--raw"),
                                QStringLiteral("--format=float32le"),
                                QStringLiteral("--channels=2"),
                                QStringLiteral("--rate=%1").arg(Rate),
                                QStringLiteral("--latency-msec=10")});
        // A started process may not be connected to the sink yet. Waiting for the first bytes
        // makes sure that the beginning of the cue is not missed.
        return m_process.waitForStarted() && QTest::qWaitFor([this] { return m_file.size() > 0; });
    }

    std::vector<float> stop()
    {
        // Also covers the destructor after an explicit stop(), a start() that failed early, and a
        // parec that ended by itself; in each case there is no recording to return.
        if (m_process.state() == QProcess::NotRunning)
            return {};
        m_process.terminate();
        m_process.waitForFinished();
        const QByteArray bytes = m_file.readAll();
        // The division drops a last float that was only partly written when parec was ended.
        std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

private:
    QTemporaryFile m_file;
    QProcess m_process;
};

bool defaultDeviceOpens()
{
    snd_pcm_t *pcm = nullptr;
    // Non-blocking mode keeps a busy device from holding up the open. On failure there is no
    // handle, so nothing is closed.
    if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return false;
    snd_pcm_close(pcm);
    return true;
}

} // namespace

class TestSoundCue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void noDeviceReturnsAtOnceAndQuietly_data();
    void noDeviceReturnsAtOnceAndQuietly();
    void badFileFails_data();
    void badFileFails();
    void playsToItsEnd_data();
    void playsToItsEnd();
    void returnsSoonAfterTheEnd_data();
    void returnsSoonAfterTheEnd();
    void stalledServerHoldsNoLongerThanTheBound_data();
    void stalledServerHoldsNoLongerThanTheBound();
    void badFileReportedWhileServerStalls_data();
    void badFileReportedWhileServerStalls();

private:
    bool requireServer();

    QTemporaryDir m_dir;
    QString m_sounds;
    QList<SoundServer> m_servers;
    bool m_deviceOpens = false;
};

void TestSoundCue::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Made absolute before the working directory changes below, so that the cues can still be
    // copied from it later.
    m_sounds = QFileInfo(QFINDTESTDATA("../sounds/fl.wav")).absolutePath();
    QVERIFY(QFile::exists(m_sounds + QStringLiteral("/fs.wav")));
    // The player looks a bare name up in the working directory.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    SoundCue::silenceLibraryMessages();
    m_servers = testSoundServers();
    // Asked after the messages are silenced, since the attempt itself can make ALSA write to
    // stderr. The answer decides whether the no-device test runs at all.
    m_deviceOpens = defaultDeviceOpens();
    if (!m_servers.isEmpty())
        QVERIFY2(m_deviceOpens, "the private sound server gives no ALSA device");
}

// Marks the current row as skipped, but cannot leave the test function for its caller. Each caller
// must return at once when this is false.
bool TestSoundCue::requireServer()
{
    if (!m_servers.isEmpty())
        return true;
    // QSKIP contains a plain return, which a function returning bool cannot use, so the function
    // behind the macro is called directly.
    QTest::qSkip("needs the private sound server: run under tests/e2e/session.py run --sound pulse",
                 __FILE__, __LINE__);
    return false;
}

// With no device at all a cue is skipped without a word, whatever its file.
void TestSoundCue::noDeviceReturnsAtOnceAndQuietly_data()
{
    addBadFiles();
}

void TestSoundCue::noDeviceReturnsAtOnceAndQuietly()
{
    QFETCH(QString, fileName);
    if (m_deviceOpens)
        QSKIP("this machine has a sound device");
    // ALSA writes to stderr while it looks for a device unless silenced.
    QTemporaryFile errors;
    QVERIFY(errors.open());
    // Flushing before each switch of the descriptor keeps buffered text on the side it was written
    // for.
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    dup2(errors.handle(), STDERR_FILENO);
    QElapsedTimer timer;
    timer.start();
    const SoundCue::Result result = SoundCue::play(fileName);
    const qint64 elapsed = timer.elapsed();
    std::fflush(stderr);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);

    QCOMPARE(result.outcome, Outcome::NoDevice);
    QCOMPARE(result.message, QString());
    QVERIFY2(elapsed < 500, qPrintable(QStringLiteral("took %1 ms").arg(elapsed)));
    QCOMPARE(errors.readAll(), QByteArray());
}

void TestSoundCue::badFileFails_data()
{
    addBadFiles();
}

void TestSoundCue::badFileFails()
{
    QFETCH(QString, fileName);
    QFETCH(QString, message);
    // Without a device even a bad file gives NoDevice and an empty message, so the reasons can be
    // compared only where a server runs.
    if (!requireServer())
        return;
    const AsLearnerReadingFiles learner;
    if (!learner.holds())
        QSKIP("root could not give up reading any file");

    const SoundCue::Result result = SoundCue::play(fileName);
    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(result.message, message);
}

void TestSoundCue::badFileReportedWhileServerStalls_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reason");
    QVERIFY(writeTone(QStringLiteral("stalled-ch64.wav"), {.seconds = 0.1, .channels = 64}));
    // The reasons here may be just the beginning of the message, since the test compares with
    // startsWith: the channel row leaves out the range that the player accepts.
    QTest::newRow("missing") << "stalled-missing.wav" << "такого файла нет";
    QTest::newRow("64 channels") << "stalled-ch64.wav" << "число каналов в нем 64";
}

// A server that does not answer cannot keep a bad file from being reported:
// the file is judged before the device is asked for.
void TestSoundCue::badFileReportedWhileServerStalls()
{
    QFETCH(QString, fileName);
    QFETCH(QString, reason);
    if (!requireServer())
        return;
    const pid_t server = m_servers.first().pid;
    // Set up before the stop, so a check that fails and returns early still wakes the server. The
    // second SIGCONT after a normal run does nothing to a process already running.
    const auto resume = qScopeGuard([server] { kill(server, SIGCONT); });
    QCOMPARE(kill(server, SIGSTOP), 0);
    QElapsedTimer timer;
    timer.start();
    const SoundCue::Result result = SoundCue::play(fileName);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(kill(server, SIGCONT), 0);

    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY2(result.message.startsWith(cannotPlay(fileName, reason)), qPrintable(result.message));
    QVERIFY2(elapsed <= 1300, qPrintable(QStringLiteral("held the caller for %1 ms").arg(elapsed)));
}

void TestSoundCue::playsToItsEnd_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<double>("seconds");

    for (const QString &cue : {QStringLiteral("fl.wav"), QStringLiteral("fs.wav")}) {
        // QFile::copy does not overwrite, so a copy already there has to go first.
        QFile::remove(cue);
        QVERIFY(QFile::copy(m_sounds + QLatin1Char('/') + cue, cue));
        SF_INFO info{};
        SNDFILE *file = sf_open(QFile::encodeName(cue).constData(), SFM_READ, &info);
        QVERIFY2(file, sf_strerror(nullptr));
        sf_close(file);
        QVERIFY2(double(info.frames) / info.samplerate < 1.0, "a cue should be short");
        // The expected length comes from the file itself, so a cue can be replaced without
        // touching the test as long as it stays under a second.
        QTest::newRow(qPrintable(cue)) << cue << double(info.frames) / info.samplerate;
    }

    QVERIFY(writeTone(QStringLiteral("stereo.wav"),
                      {.seconds = 0.8, .channels = 2, .rate = 22050, .leftOnly = true}));
    QTest::newRow("stereo at 22050 Hz, left only") << "stereo.wav" << 0.8;

    QVERIFY(writeTone(QStringLiteral("widest.wav"), {.channels = 8, .rate = 192000}));
    QTest::newRow("eight channels at 192 kHz, the most the player takes") << "widest.wav" << 0.5;

    QVERIFY(writeTone(QStringLiteral("wavex.wav"),
                      {.format = SF_FORMAT_WAVEX | SF_FORMAT_FLOAT}));
    QTest::newRow("extensible wave, float") << "wavex.wav" << 0.5;

    // The header promises 1.2 s; the file holds the first 0.4 s. What is
    // there is played, without waiting for the rest.
    QVERIFY(writeTone(QStringLiteral("truncated.wav"), {.seconds = 1.2}));
    QFile truncated(QStringLiteral("truncated.wav"));
    // Keeps 44 bytes of header and 17640 two-byte samples, 35324 bytes in all, while the header
    // still speaks of 52920 samples.
    QVERIFY(truncated.resize(44 + qint64(0.4 * 44100) * 2));
    QTest::newRow("truncated") << "truncated.wav" << 0.4;

    QVERIFY(writeTone(QStringLiteral("long.wav"), {.seconds = 4}));
    QTest::newRow("four seconds") << "long.wav" << 4.0;
}

void TestSoundCue::playsToItsEnd()
{
    QFETCH(QString, fileName);
    QFETCH(double, seconds);
    if (!requireServer())
        return;
    // Records what the sink was given, to be sure that the tail was heard and
    // not thrown away at close, on the right channels.
    SinkRecorder recorder;
    if (!recorder.start())
        QSKIP("cannot record the sink with parec (pulseaudio-utils)");

    QElapsedTimer timer;
    timer.start();
    const SoundCue::Result result = SoundCue::play(fileName);
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;

    QCOMPARE(result.outcome, Outcome::Played);
    QCOMPARE(result.message, QString());
    // A half-second file may return after 0.45 to 0.8 s. An earlier return would mean the call did
    // not wait for the sound, a later one that it waited for something else.
    QVERIFY2(elapsed >= seconds - 0.05 && elapsed <= seconds + 0.3,
             qPrintable(QStringLiteral("returned after %1 s").arg(elapsed)));

    // Gives the end of the sound time to pass through the monitor and parec into the file before
    // the recording is stopped.
    QTest::qWait(300);
    const std::vector<float> heard = recorder.stop();
    // Measured from the file with the same method instead of taken from the row, because a cue may
    // have quiet parts and the channels may differ: stereo.wav should give about 0.8 s on the left
    // and 0 on the right.
    const QList<double> expected = heardSecondsOfFile(fileName);
    QCOMPARE(expected.size(), 2);
    for (int channel = 0; channel < 2; ++channel) {
        const double got = heardSeconds(heard, 2, channel, SinkRecorder::Rate);
        QVERIFY2(std::abs(got - expected[channel]) < 0.03,
                 qPrintable(QStringLiteral("heard %1 s of %2 s on channel %3")
                                .arg(got).arg(expected[channel]).arg(channel)));
    }
}

// The result of a lesson follows its sound closely, under every server. A
// busy machine can only make a call later, and under load even the median
// drifts some 30 ms past the end, so the quickest of several calls is
// judged: a player holding on to a long buffer is over 40 ms late on
// every call, even on an idle machine.
void TestSoundCue::returnsSoonAfterTheEnd_data()
{
    QTest::addColumn<QString>("fileName");

    QVERIFY(writeTone(QStringLiteral("cue.wav"), {.seconds = 0.3}));
    QTest::newRow("mono at 44.1 kHz, as the program's cues") << "cue.wav";
    QVERIFY(writeTone(QStringLiteral("cue48.wav"), {.seconds = 0.3, .channels = 2, .rate = 48000}));
    QTest::newRow("stereo at 48 kHz") << "cue48.wav";
}

void TestSoundCue::returnsSoonAfterTheEnd()
{
    QFETCH(QString, fileName);
    if (!requireServer())
        return;
    constexpr double Seconds = 0.3;
    constexpr double BoundMs = 40;
    QList<double> past;
    for (int call = 0; call < 7; ++call) {
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(SoundCue::play(fileName).outcome, Outcome::Played);
        // What remains after the sound's own length: a call of 318 ms for the 300 ms cue gives 18.
        past << double(timer.nsecsElapsed()) / 1e6 - Seconds * 1000;
    }
    std::sort(past.begin(), past.end());
    QStringList sorted;
    for (double ms : past)
        sorted << QString::number(ms, 'f', 1);
    // After sorting, the first value is the smallest, so this lower limit holds for all seven
    // calls, while the upper limit below is asked of the quickest alone.
    QVERIFY2(past.first() > -5, qPrintable(QStringLiteral("returned before the end: %1 ms")
                                               .arg(sorted.join(QStringLiteral(", ")))));
    QVERIFY2(past.first() < BoundMs,
             qPrintable(QStringLiteral("past the end by %1 ms at the quickest: %2 ms")
                            .arg(sorted.first(), sorted.join(QStringLiteral(", ")))));
}

void TestSoundCue::stalledServerHoldsNoLongerThanTheBound_data()
{
    QTest::addColumn<pid_t>("server");
    QTest::addColumn<int>("stopAfterMs");
    // What may be heard of the stalled cue: what the server played before
    // it stopped, and nothing once it answers again.
    QTest::addColumn<double>("heardAtMost");
    // Any one process of a server may be the one that stops.
    QList<SoundServer> servers = testSoundServers();
    // Keeps one row in the table, so that the test function runs and reports its skip.
    if (servers.isEmpty())
        servers.append({QStringLiteral("no server"), 0});
    for (const SoundServer &server : servers) {
        // A stop after 300 ms allows 0.4 s of sound, which leaves room for what the server plays
        // before the signal takes effect. A server stopped beforehand may let nothing through.
        QTest::addRow("%s stalled mid-cue", qPrintable(server.name)) << server.pid << 300 << 0.4;
        QTest::addRow("%s stalled before the cue", qPrintable(server.name))
            << server.pid << 0 << 0.0;
    }
}

void TestSoundCue::stalledServerHoldsNoLongerThanTheBound()
{
    QFETCH(pid_t, server);
    QFETCH(int, stopAfterMs);
    QFETCH(double, heardAtMost);
    // Has to come before any signal is sent: kill with a pid of 0 would stop the test's whole
    // process group.
    if (!requireServer())
        return;
    constexpr double Seconds = 2;
    constexpr double Next = 0.3;
    QVERIFY(writeTone(QStringLiteral("stall.wav"), {.seconds = Seconds}));
    QVERIFY(writeTone(QStringLiteral("next.wav"), {.seconds = Next}));
    SinkRecorder recorder;
    if (!recorder.start())
        QSKIP("cannot record the sink with parec (pulseaudio-utils)");

    const auto resume = qScopeGuard([server] { kill(server, SIGCONT); });
    std::thread stopper;
    if (stopAfterMs == 0) {
        QCOMPARE(kill(server, SIGSTOP), 0);
    } else {
        // play() blocks this thread until the cue is over, so the stop in the middle must come
        // from another one. Nothing between here and the join may return, because destroying a
        // joinable std::thread ends the program.
        stopper = std::thread([server, stopAfterMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(stopAfterMs));
            kill(server, SIGSTOP);
        });
    }
    QElapsedTimer timer;
    timer.start();
    const SoundCue::Result result = SoundCue::play(QStringLiteral("stall.wav"));
    const double elapsed = double(timer.nsecsElapsed()) / 1e9;
    // Joined before the SIGCONT below. Otherwise a late SIGSTOP could arrive after it and leave
    // the server frozen for the next cue.
    if (stopper.joinable())
        stopper.join();
    QCOMPARE(kill(server, SIGCONT), 0);

    // A server that stops answering is not reported as a failure: the outcome is the same as for a
    // cue heard in full.
    QCOMPARE(result.outcome, Outcome::Played);
    // The sound and a second, and a little for waking the caller.
    QVERIFY2(elapsed <= Seconds + 1.05,
             qPrintable(QStringLiteral("held the caller for %1 s").arg(elapsed)));

    // Nothing of the stalled cue is left in the way of the next one, nor
    // heard late.
    QTest::qWait(500);
    timer.restart();
    QCOMPARE(SoundCue::play(QStringLiteral("next.wav")).outcome, Outcome::Played);
    const double nextElapsed = double(timer.nsecsElapsed()) / 1e9;
    // A return well before 0.3 s would mean that the second cue was not played through.
    QVERIFY2(nextElapsed >= Next - 0.05,
             qPrintable(QStringLiteral("the next cue took %1 s").arg(nextElapsed)));
    QTest::qWait(300);
    // The recording covers both cues, so the second one's length is taken off. With 0.62 s heard
    // in all, 0.32 s belong to the stalled cue, within the 0.43 s allowed for a stop in the
    // middle.
    const double heard = heardSeconds(recorder.stop(), 2, 0, SinkRecorder::Rate) - Next;
    QVERIFY2(heard <= heardAtMost + 0.03,
             qPrintable(QStringLiteral("heard %1 s of the stalled cue").arg(heard)));
}

// Runs with a QCoreApplication, so no display is needed, and the waits still have an event loop.
QTEST_GUILESS_MAIN(TestSoundCue)
#include "tst_soundcue.moc"
