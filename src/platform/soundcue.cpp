#include "platform/soundcue.h"

#include <QFile>
#include <QtEndian>

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SoundCue {
namespace {

using Clock = std::chrono::steady_clock;

// The sound libraries, and the codecs libsndfile pulls in, are loaded at the
// first cue instead of being linked: they would add nine shared objects to
// every start, and the sounds are needed only when a lesson or test ends.
// Only their headers are used at build time.
#define VERGAS_ALSA_SYMBOLS(X)                                                                     \
    X(snd_pcm_open) X(snd_pcm_nonblock) X(snd_pcm_set_params) X(snd_pcm_writei) X(snd_pcm_wait)   \
    X(snd_pcm_recover) X(snd_pcm_drop) X(snd_pcm_drain) X(snd_pcm_close)                          \
    X(snd_lib_error_set_handler)
#define VERGAS_SNDFILE_SYMBOLS(X) X(sf_open_fd) X(sf_readf_float) X(sf_seek) X(sf_close)
#define VERGAS_DECLARE_SYMBOL(name) decltype(&::name) name = nullptr;
#define VERGAS_RESOLVE_SYMBOL(name)                                                                \
    if (!(api.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name))))                 \
        return false;

struct Alsa {
    VERGAS_ALSA_SYMBOLS(VERGAS_DECLARE_SYMBOL)
};
struct SndFile {
    VERGAS_SNDFILE_SYMBOLS(VERGAS_DECLARE_SYMBOL)
};

bool resolve(void *handle, Alsa &api)
{
    VERGAS_ALSA_SYMBOLS(VERGAS_RESOLVE_SYMBOL)
    return true;
}

bool resolve(void *handle, SndFile &api)
{
    VERGAS_SNDFILE_SYMBOLS(VERGAS_RESOLVE_SYMBOL)
    return true;
}

// Loaded once and never unloaded (an abandoned player may still use it);
// null when the library or one of its functions is missing.
template<typename Api>
const Api *load(const char *soname)
{
    void *handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    static Api api;
    return handle && resolve(handle, api) ? &api : nullptr;
}

std::atomic<bool> alsaQuiet = false;

void ignoreAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

// Without ALSA there is no device.
const Alsa *alsa()
{
    static const Alsa *const loaded = [] {
        const Alsa *api = load<Alsa>("libasound.so.2");
        if (api && alsaQuiet)
            api->snd_lib_error_set_handler(ignoreAlsaMessage);
        return api;
    }();
    return loaded;
}

// Without libsndfile no file can be read.
const SndFile *sndfile()
{
    static const SndFile *const loaded = load<SndFile>("libsndfile.so.1");
    return loaded;
}

// How much longer than the sound itself a cue may hold the caller.
constexpr auto Slack = std::chrono::seconds(1);
// The end of the slack, in which the player stops the sound itself before
// the caller leaves.
constexpr auto Grace = std::chrono::milliseconds(100);
// A short buffer: PipeWire's pulse server sizes its graph's period after
// the stream's buffer and confirms the drain a period or two after the last
// sample, which at 100 ms held the caller 40 to 65 ms past the sound's end.
// The player thread does nothing but refill it, every 5 ms.
constexpr unsigned BufferMicroseconds = 20000;
constexpr sf_count_t ChunkFrames = 2048;

// One cue, shared by the caller and the thread that plays it. Talking to the
// sound server can block without end when the server stalls, so the sound is
// played on a thread of its own and the caller waits for it only until the
// deadline. An abandoned player ends by itself once the server answers again.
class Cue
{
public:
    // ifStalled is the result when the server does not answer in time.
    explicit Cue(const Result &ifStalled) : m_ifStalled(ifStalled) {}

    // Once the sound's length is known, the caller's limit becomes that
    // length and the slack, counted from the call; the player's comes a
    // grace earlier.
    void setLength(Clock::duration length)
    {
        const std::lock_guard lock(m_mutex);
        m_deadline = m_start + length + Slack - Grace;
        m_changed.notify_all();
    }

    // Time the player may still wait for the device; 0 once it must stop.
    int millisecondsLeft()
    {
        const std::lock_guard lock(m_mutex);
        if (m_abandoned)
            return 0;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_deadline - Clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }

    void finish(const Result &result)
    {
        const std::lock_guard lock(m_mutex);
        m_result = result;
        m_finished = true;
        m_changed.notify_all();
    }

    Result await()
    {
        std::unique_lock lock(m_mutex);
        while (!m_finished) {
            // The deadline can move while waiting: test the current one.
            if (m_changed.wait_until(lock, m_deadline + Grace) == std::cv_status::timeout
                && Clock::now() >= m_deadline + Grace) {
                m_abandoned = true;
                return m_ifStalled;
            }
        }
        return m_result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const Clock::time_point m_start = Clock::now();
    Clock::time_point m_deadline = m_start + Slack - Grace;
    bool m_finished = false;
    bool m_abandoned = false;
    Result m_result;
    const Result m_ifStalled;
};

struct PcmCloser {
    void operator()(snd_pcm_t *pcm) const { alsa()->snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct SoundFileCloser {
    void operator()(SNDFILE *file) const { sndfile()->sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// What the player takes: the channels and rates that sound servers and
// cards take, and the encodings libsndfile decodes in a wave file (PCM,
// Microsoft ADPCM, IEEE float, A-law, mu-law, IMA ADPCM, GSM 6.10).
constexpr int MaxChannels = 8;
constexpr quint32 MinRate = 8000;
constexpr quint32 MaxRate = 192000;
constexpr std::array<quint16, 7> Encodings = {0x0001, 0x0002, 0x0003, 0x0006, 0x0007, 0x0011, 0x0031};
constexpr quint16 ExtensibleTag = 0xFFFE;

struct Sound {
    QString fileName;
    SoundFile file;
    SF_INFO info{};
};

Result failure(const QString &fileName, const QString &reason)
{
    return {Outcome::Failed,
            QStringLiteral("Не удается воспроизвести звуковой файл %1: %2").arg(fileName, reason)};
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString pathProblem(const QByteArray &path)
{
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        const int error = errno;
        struct stat link {};
        if (error == ENOENT && ::lstat(path.constData(), &link) == 0)
            return QStringLiteral("это ссылка на файл, которого нет");
        if (error == ENOENT)
            return QStringLiteral("такого файла нет");
        if (error == ELOOP)
            return QStringLiteral("это ссылка, которая по кругу ведет сама к себе");
        return systemReason(error);
    }
    if (S_ISDIR(info.st_mode))
        return QStringLiteral("это папка");
    if (!S_ISREG(info.st_mode))
        return QStringLiteral("это не обычный файл");
    if (info.st_size == 0)
        return QStringLiteral("файл пуст");
    return {};
}

QString formatProblem(const uchar *fmt, quint32 size)
{
    quint16 tag = qFromLittleEndian<quint16>(fmt);
    const quint16 channels = qFromLittleEndian<quint16>(fmt + 2);
    const quint32 rate = qFromLittleEndian<quint32>(fmt + 4);
    // An extensible header names its encoding in the first two bytes of its GUID.
    if (tag == ExtensibleTag && size >= 26)
        tag = qFromLittleEndian<quint16>(fmt + 24);
    if (std::find(Encodings.begin(), Encodings.end(), tag) == Encodings.end())
        return QStringLiteral("звук в нем записан способом, которого проигрыватель не знает (код %1)")
                .arg(QStringLiteral("0x") + QString::number(tag, 16).toUpper().rightJustified(4, QLatin1Char('0')));
    if (channels < 1 || channels > MaxChannels)
        return QStringLiteral("число каналов в нем %1, а проигрыватель берет от 1 до %2")
                .arg(channels).arg(MaxChannels);
    if (rate < MinRate || rate > MaxRate)
        return QStringLiteral("частота дискретизации в нем %1 Гц, а проигрыватель берет от %2 до %3 Гц")
                .arg(rate).arg(MinRate).arg(MaxRate);
    return {};
}

// Reads the wave header itself rather than through libsndfile's checks,
// which cannot say what the report names: libsndfile opens a file of 64
// channels or of a megahertz that no device plays, and refuses a header of
// no channels or of an unknown encoding only as "malformed" or
// "unsupported", without the count or the encoding's code.
QString headerProblem(int fd)
{
    char riff[12];
    if (::pread(fd, riff, sizeof riff, 0) != qint64(sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return QStringLiteral("это не файл WAV");
    off_t at = sizeof riff;
    uchar head[8];
    // The format chunk comes first or after a few others.
    for (int chunk = 0; chunk < 64 && ::pread(fd, head, sizeof head, at) == qint64(sizeof head);
         ++chunk) {
        const quint32 size = qFromLittleEndian<quint32>(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            uchar fmt[26] = {};
            const auto wanted = qint64(std::min<quint32>(size, sizeof fmt));
            if (size < 16 || ::pread(fd, fmt, size_t(wanted), at + 8) != wanted)
                return QStringLiteral("файл WAV поврежден: описание звука в нем неполно");
            return formatProblem(fmt, size);
        }
        at += off_t(sizeof head) + size + (size & 1);
    }
    return QStringLiteral("файл WAV поврежден: в нем нет описания звука");
}

// Opens a wave file that the player takes, with at least one frame, or
// says what is wrong with it.
QString openSound(Sound &sound)
{
    const QByteArray path = QFile::encodeName(sound.fileName);
    if (QString problem = pathProblem(path); !problem.isEmpty())
        return problem;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? QStringLiteral("нет прав на его чтение") : systemReason(errno);
    if (QString problem = headerProblem(fd); !problem.isEmpty()) {
        ::close(fd);
        return problem;
    }
    const SndFile *sf = sndfile();
    if (!sf) {
        ::close(fd);
        return QStringLiteral("не загружается библиотека чтения звука libsndfile.so.1");
    }
    sound.file.reset(sf->sf_open_fd(fd, SFM_READ, &sound.info, SF_TRUE));
    if (!sound.file)
        return QStringLiteral("файл WAV поврежден: звук в нем не читается");
    std::vector<float> first(std::size_t(std::max(sound.info.channels, 1)));
    if (sound.info.frames <= 0 || sf->sf_readf_float(sound.file.get(), first.data(), 1) != 1
        || sf->sf_seek(sound.file.get(), 0, SEEK_SET) != 0)
        return QStringLiteral("звука в нем нет");
    return {};
}

// False once the cue has run out of time.
bool waitForRoom(snd_pcm_t *pcm, Cue &cue)
{
    const int left = cue.millisecondsLeft();
    if (left == 0)
        return false;
    const int ready = alsa()->snd_pcm_wait(pcm, left);
    return ready >= 0 || alsa()->snd_pcm_recover(pcm, ready, 1) >= 0;
}

bool writeAll(snd_pcm_t *pcm, const float *samples, snd_pcm_uframes_t frames, int channels,
              Cue &cue)
{
    while (frames > 0) {
        const snd_pcm_sframes_t written = alsa()->snd_pcm_writei(pcm, samples, frames);
        if (written >= 0) {
            samples += written * channels;
            frames -= snd_pcm_uframes_t(written);
        } else if (written == -EAGAIN) {
            if (!waitForRoom(pcm, cue))
                return false;
        } else if (alsa()->snd_pcm_recover(pcm, int(written), 1) < 0) {
            return false;
        }
    }
    return true;
}

// Once playing has begun nothing more is reported: a failure only ends the
// sound early. A cue whose caller has given up plays nothing more, even when
// the server answers again.
void stream(snd_pcm_t *pcm, SNDFILE *file, int channels, Cue &cue)
{
    std::vector<float> samples(std::size_t(ChunkFrames) * std::size_t(channels));
    sf_count_t frames;
    while ((frames = sndfile()->sf_readf_float(file, samples.data(), ChunkFrames)) > 0) {
        if (cue.millisecondsLeft() == 0
            || !writeAll(pcm, samples.data(), snd_pcm_uframes_t(frames), channels, cue)) {
            alsa()->snd_pcm_drop(pcm);
            return;
        }
    }
    // Closing alone would throw away what is still buffered. The drain is
    // left blocking: it waits for at most the short buffer, and a stalled
    // server holds it in either mode, which the caller's deadline covers.
    alsa()->snd_pcm_nonblock(pcm, 0);
    alsa()->snd_pcm_drain(pcm);
}

// The file has been looked at already: verdict is Failed with what to
// report of a bad one, once a device turns out to exist.
Result perform(Cue &cue, Sound &sound, const Result &verdict)
{
    // Never opened blocking: a busy device would hold the thread until it is
    // free. Any failure but a busy device means there is none to play on,
    // and then nothing is said, of the file either; nor without ALSA.
    const Alsa *api = alsa();
    if (!api)
        return {Outcome::NoDevice, {}};
    snd_pcm_t *opened = nullptr;
    const int error = api->snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error < 0 && error != -EBUSY)
        return {Outcome::NoDevice, {}};
    const Pcm pcm(opened);
    if (verdict.outcome == Outcome::Failed)
        return verdict;
    if (error == -EBUSY)
        return failure(sound.fileName, QStringLiteral("звуковое устройство занято"));
    const SF_INFO &info = sound.info;
    if (api->snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED,
                           unsigned(info.channels), unsigned(info.samplerate), 1, BufferMicroseconds)
        < 0)
        return failure(sound.fileName,
                       QStringLiteral("звуковое устройство не принимает такой звук (каналов: %1, частота %2 Гц)")
                               .arg(info.channels).arg(info.samplerate));
    stream(pcm.get(), sound.file.get(), info.channels, cue);
    return {Outcome::Played, {}};
}

} // namespace

Result play(const QString &fileName)
{
    // The file is looked at before the device is opened, so that a sound
    // server slow to answer cannot keep a bad file from being reported.
    auto sound = std::make_unique<Sound>();
    sound->fileName = fileName;
    const QString problem = openSound(*sound);
    const Result verdict = problem.isEmpty() ? Result{Outcome::Played, {}} : failure(fileName, problem);
    const auto cue = std::make_shared<Cue>(verdict);
    if (problem.isEmpty()) {
        const std::chrono::duration<double> length(double(sound->info.frames) / sound->info.samplerate);
        cue->setLength(std::chrono::duration_cast<Clock::duration>(length));
    }
    std::thread([cue, verdict, sound = std::move(sound)] {
        cue->finish(perform(*cue, *sound, verdict));
    }).detach();
    return cue->await();
}

void silenceLibraryMessages()
{
    alsaQuiet = true;
}

} // namespace SoundCue
