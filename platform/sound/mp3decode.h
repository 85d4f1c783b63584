// MP3 files decoded by a quiet decoder of our own. The sound library hands an MP3 to libmpg123 with its
// default settings, under which the decoder writes what it makes of a damaged file (a tag of a wrong
// length, a lost frame header, each resync) to standard error, from the audio thread while the file
// plays; no setting of the sound library reaches it. So the player decodes an MP3 with a libmpg123 handle
// of its own, told to be quiet, into a WAV in memory that the sound library plays like any other.
//
// A word's sound of a few seconds decodes in a millisecond or two; at most kMaxMp3Seconds of a file are
// decoded, which bounds the memory (about 10 MB at 44.1 kHz stereo) and the time the caller waits
// (bench/README.md). libmpg123 is opened at the first MP3 (platform/lazylibrary.h). Any thread.
#pragma once

#include <string>

inline constexpr int kMaxMp3Seconds = 60;

// The file's audio as the bytes of a 16-bit PCM WAV file: all of it, or its first kMaxMp3Seconds.
// False, with wav untouched, when the file is no regular file, holds no audio the decoder can read, or
// libmpg123 cannot be loaded. A damaged file gives what could be decoded of it. Nothing is written to
// standard error.
bool DecodeMp3ToWav(const std::string &file, std::string &wav);
