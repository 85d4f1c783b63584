// Keeps the sound libraries off the terminal and says in one plain line what a user needs to know.
//
// Opening an audio device on a machine without a sound card makes ALSA write a dozen lines of its
// configuration errors to standard error, and SDL tries again on every retry (the capture side
// retries until a microphone is plugged in). Those lines are meaningless to a user. So ALSA's error
// output goes to a handler of ours that drops it, and a missing device is said once per process in
// our own words instead. Used by the sound player and the capture source; any thread.
#pragma once

enum class NyAudioSide { Output, Capture };

// Starts SDL's audio subsystem with ALSA's error output routed to our handler and without SDL's
// signal handlers. False, without trying, when SDL has no audio driver, or none of the name that
// SDL_AUDIODRIVER asks for; false too when no driver starts. The caller says NySayNoAudioDevice.
bool NyStartAudioSubsystem();

// Routes ALSA's error output to our handler (idempotent); NyStartAudioSubsystem does it first.
void NyQuietSoundLibrary();

// The line said for a missing device: "sounds are off: no audio output device" or
// "listening waits for a microphone".
const char *NyNoAudioDeviceLine(NyAudioSide side);

// Writes that line to standard error, the first time only for each side.
void NySayNoAudioDevice(NyAudioSide side);
