// What each fuzzer does with one input, shared by the libFuzzer programs and by the test
// that replays every input that ever broke one. Any bytes are allowed: errors the readers
// raise are the expected outcome; a broken invariant (a picture that does not survive its
// own round trip) stops the process.
#pragma once

#include <cstddef>
#include <cstdint>

// The bitmap stream: with and without the file header; a picture read is expanded,
// converted, written and must read back the same.
void FuzzBitmapStream(const uint8_t* Data, size_t Size);
// PNG files; a picture read is written as PNG and must read back at its size.
void FuzzPng(const uint8_t* Data, size_t Size);
// TGA files.
void FuzzTga(const uint8_t* Data, size_t Size);
// Run-length data: the first three bytes choose width, height and bit count, the rest is
// expanded into a picture of exactly that size.
void FuzzRunLength(const uint8_t* Data, size_t Size);
// The bytes as CF_DIB data on the clipboard, taken by a surface and put back.
void FuzzClipboard(const uint8_t* Data, size_t Size);
// WAV files through poise-host's own reader; the samples read are written again and must
// read back the same.
void FuzzWav(const uint8_t* Data, size_t Size);

// The function for a target's name ("bitmap", "png", "tga", "runlength", "clipboard", "wav").
using TFuzzTarget = void (*)(const uint8_t*, size_t);
TFuzzTarget FuzzTargetByName(const char* Name);
