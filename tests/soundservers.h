#pragma once

#include <QList>
#include <QString>

#include <sys/types.h>

// The private sound server that `tests/e2e/session.py run --sound ...` runs
// behind ALSA's "default": each process of it whose stop stalls the sound, the
// one that stalls every stream first. Empty outside it, so that a run on
// a desktop neither sounds nor stalls the desktop's own server.
struct SoundServer {
    QString name;
    pid_t pid = 0;
};

inline QList<SoundServer> testSoundServers()
{
    QList<SoundServer> servers;
    const QString listed = qEnvironmentVariable("VERGAS_TEST_SOUND_SERVERS");
    for (const QString &entry : listed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.lastIndexOf(QLatin1Char(':'));
        const pid_t pid = pid_t(entry.mid(colon + 1).toInt());
        if (colon > 0 && pid > 0)
            servers.append({entry.left(colon), pid});
    }
    return servers;
}
