// Writes every picture of the game; the drawing itself lives in Pictures.cpp and Figures.cpp.
#pragma once

#include <SDL2/SDL_ttf.h>

#include <string>

/// Writes the eleven BMP files into `folder` (which must exist), lettering the title with
/// `font`, GNU Unifont at 16 px. False as soon as one cannot be written.
bool WritePictures(const std::string& folder, TTF_Font* font);
