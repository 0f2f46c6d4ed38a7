// How long a sound cue holds its caller past the sound's end: SoundCue::play()
// of the program's soundcue.cpp against whatever server ALSA's "default"
// reaches (bench.py runs it under each private sound server of tests/e2e/session.py).
//
//     cuebench RUNS FILE...
//
// Plays the files in turn, RUNS times over, and prints one JSON object per
// file: its length and the milliseconds each call took beyond it.

#include "platform/soundcue.h"

#include <QString>

#include <sndfile.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double lengthSeconds(const char *path)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(path, SFM_READ, &info);
    if (!file)
        return -1;
    sf_close(file);
    return double(info.frames) / info.samplerate;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s RUNS FILE...\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const int files = argc - 2;
    std::vector<double> lengths;
    for (int i = 0; i < files; ++i) {
        lengths.push_back(lengthSeconds(argv[2 + i]));
        if (lengths.back() <= 0) {
            std::fprintf(stderr, "%s: not a sound\n", argv[2 + i]);
            return 1;
        }
    }
    SoundCue::silenceLibraryMessages();
    std::vector<std::vector<double>> past(static_cast<std::size_t>(files));
    for (int run = 0; run < runs; ++run) {
        for (int i = 0; i < files; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const SoundCue::Result result = SoundCue::play(QString::fromLocal8Bit(argv[2 + i]));
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            if (result.outcome != SoundCue::Outcome::Played) {
                std::fprintf(stderr, "%s: not played: %s\n", argv[2 + i],
                             qPrintable(result.message));
                return 1;
            }
            past[std::size_t(i)].push_back(took.count() - lengths[std::size_t(i)] * 1000);
        }
    }
    for (int i = 0; i < files; ++i) {
        std::printf("{\"file\": \"%s\", \"seconds\": %.4f, \"past_ms\": [", argv[2 + i],
                    lengths[std::size_t(i)]);
        for (std::size_t run = 0; run < past[std::size_t(i)].size(); ++run)
            std::printf("%s%.1f", run ? ", " : "", past[std::size_t(i)][run]);
        std::printf("]}\n");
    }
    return 0;
}
