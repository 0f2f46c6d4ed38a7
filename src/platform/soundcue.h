#pragma once

#include <QString>

// The end-of-lesson and end-of-test sounds, played through ALSA's "default"
// device.
namespace SoundCue {

enum class Outcome { Played, NoDevice, Failed };

struct Result {
    Outcome outcome = Outcome::NoDevice;
    QString message; // only for Failed
};

// Plays a wave file to its end and only then returns (holds the calling
// thread), or returns at once when there is no output device. A bare name is
// looked up in the current working directory. The file is checked whole
// before the device is opened; where a device exists, or a sound server is
// there but does not answer, a bad file is Failed with a message that says
// what is wrong with it, and with no device at all nothing is said. A sound
// server that stops answering holds the caller for no more than the sound's
// length and about a second; a good cue then ends silently as Played.
// Never shows anything itself.
Result play(const QString &fileName);

// Once at start-up, before the first cue: keep the ALSA library's own
// messages off stderr. Does not load the library.
void silenceLibraryMessages();

} // namespace SoundCue
