// PNG pictures written by poise-host (the editor's picture, plots): 8-bit RGB through
// libpng, under a temporary name renamed into place once complete.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Row(Y, RGB) fills the 3 x Width bytes of row Y, top row first. Raises EHostError when the
// file cannot be written; never leaves a partial file at Path.
void WriteRgbPng(const std::string& Path, int Width, int Height, const std::function<void(int Y, uint8_t* RGB)>& Row);
