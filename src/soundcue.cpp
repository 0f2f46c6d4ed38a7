#include "soundcue.h"

#include <QFile>
#include <QFileInfo>

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace SoundCue {
namespace {

using Clock = std::chrono::steady_clock;

// How much longer than the sound itself a cue may hold the caller.
constexpr auto Slack = std::chrono::seconds(1);
// Lets the player stop the sound itself at the limit before the caller leaves.
constexpr auto Grace = std::chrono::milliseconds(100);
constexpr unsigned BufferMicroseconds = 100000;
constexpr sf_count_t ChunkFrames = 2048;

// One cue, shared by the caller and the thread that plays it. Talking to the
// sound server can block without end when the server stalls, so the sound is
// played on a thread of its own and the caller waits for it only until the
// deadline. An abandoned player ends by itself once the server answers again.
class Cue
{
public:
    // Once the sound's length is known, the limit becomes that length and
    // the slack, counted from the call.
    void setLength(Clock::duration length)
    {
        const std::lock_guard lock(m_mutex);
        m_deadline = m_start + length + Slack;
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
                return {Outcome::Played, {}};
            }
        }
        return m_result;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    const Clock::time_point m_start = Clock::now();
    Clock::time_point m_deadline = m_start + Slack;
    bool m_finished = false;
    bool m_abandoned = false;
    Result m_result;
};

struct PcmCloser {
    void operator()(snd_pcm_t *pcm) const { snd_pcm_close(pcm); }
};
using Pcm = std::unique_ptr<snd_pcm_t, PcmCloser>;

struct SoundFileCloser {
    void operator()(SNDFILE *file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

Result failure(const QString &fileName, const QString &reason)
{
    return {Outcome::Failed, QStringLiteral("Cannot play file %1: %2").arg(fileName, reason)};
}

// libsndfile says "Format not recognised." for a folder and an empty file
// alike, so those are told apart first.
QString fileProblem(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return QStringLiteral("it does not exist");
    if (info.isDir())
        return QStringLiteral("it is a folder");
    if (!info.isFile())
        return QStringLiteral("it is not a plain file");
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return file.errorString();
    if (file.size() == 0)
        return QStringLiteral("it is empty");
    return {};
}

// Opens a wave file with at least one frame, or says why not.
QString openSound(const QString &fileName, SoundFile &file, SF_INFO &info)
{
    if (QString problem = fileProblem(fileName); !problem.isEmpty())
        return problem;
    info = {};
    file.reset(sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &info));
    if (!file)
        return QString::fromLocal8Bit(sf_strerror(nullptr));
    // libsndfile opens AIFF, FLAC and the like whatever the file is called.
    const int type = info.format & SF_FORMAT_TYPEMASK;
    if (type != SF_FORMAT_WAV && type != SF_FORMAT_WAVEX)
        return QStringLiteral("it is not a wave file");
    if (info.frames <= 0)
        return QStringLiteral("it holds no sound");
    return {};
}

// False once the cue has run out of time.
bool waitForRoom(snd_pcm_t *pcm, Cue &cue)
{
    const int left = cue.millisecondsLeft();
    if (left == 0)
        return false;
    const int ready = snd_pcm_wait(pcm, left);
    return ready >= 0 || snd_pcm_recover(pcm, ready, 1) >= 0;
}

bool writeAll(snd_pcm_t *pcm, const float *samples, snd_pcm_uframes_t frames, int channels,
              Cue &cue)
{
    while (frames > 0) {
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm, samples, frames);
        if (written >= 0) {
            samples += written * channels;
            frames -= snd_pcm_uframes_t(written);
        } else if (written == -EAGAIN) {
            if (!waitForRoom(pcm, cue))
                return false;
        } else if (snd_pcm_recover(pcm, int(written), 1) < 0) {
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
    while ((frames = sf_readf_float(file, samples.data(), ChunkFrames)) > 0) {
        if (cue.millisecondsLeft() == 0
            || !writeAll(pcm, samples.data(), snd_pcm_uframes_t(frames), channels, cue)) {
            snd_pcm_drop(pcm);
            return;
        }
    }
    // Closing alone would throw away what is still buffered. The drain is
    // left blocking: it waits for at most the short buffer, and a stalled
    // server holds it in either mode, which the caller's deadline covers.
    snd_pcm_nonblock(pcm, 0);
    snd_pcm_drain(pcm);
}

Result perform(Cue &cue, const QString &fileName)
{
    // Never opened blocking: a busy device would hold the thread until it is
    // free. Any failure but a busy device means there is none to play on.
    snd_pcm_t *opened = nullptr;
    const int error = snd_pcm_open(&opened, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (error == -EBUSY)
        return failure(fileName, QStringLiteral("the sound device is busy"));
    if (error < 0)
        return {Outcome::NoDevice, {}};
    const Pcm pcm(opened);

    SoundFile file;
    SF_INFO info;
    if (const QString problem = openSound(fileName, file, info); !problem.isEmpty())
        return failure(fileName, problem);
    if (const int set = snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_FLOAT,
                                           SND_PCM_ACCESS_RW_INTERLEAVED, unsigned(info.channels),
                                           unsigned(info.samplerate), 1, BufferMicroseconds);
        set < 0)
        return failure(fileName, QString::fromLocal8Bit(snd_strerror(set)));

    const std::chrono::duration<double> length(double(info.frames) / info.samplerate);
    cue.setLength(std::chrono::duration_cast<Clock::duration>(length));
    stream(pcm.get(), file.get(), info.channels, cue);
    return {Outcome::Played, {}};
}

void ignoreAlsaMessage(const char *, int, const char *, int, const char *, ...) {}

} // namespace

Result play(const QString &fileName)
{
    const auto cue = std::make_shared<Cue>();
    std::thread([cue, fileName] { cue->finish(perform(*cue, fileName)); }).detach();
    return cue->await();
}

void silenceLibraryMessages()
{
    snd_lib_error_set_handler(ignoreAlsaMessage);
}

} // namespace SoundCue
