// Makes every picture, sound effect and tune of the game, deterministically: the same bytes on
// every run. Usage: resgen OUTPUT_FOLDER  (writes OUTPUT_FOLDER/image and OUTPUT_FOLDER/sound)
//
// Pictures.cpp and Figures.cpp draw the pictures, Sounds.cpp synthesises the sound effects,
// Tune.cpp composes the tune; Canvas, Wav and Midi write the files.
#include <SDL2/SDL_ttf.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "Pictures.h"
#include "Sounds.h"
#include "Tune.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    std::string out = argv[1];
    mkdir(out.c_str(), 0755);
    mkdir((out + "/image").c_str(), 0755);
    mkdir((out + "/sound").c_str(), 0755);
    if (TTF_Init() != 0) return 1;
    TTF_Font* font = TTF_OpenFont("/usr/share/fonts/opentype/unifont/unifont_jp.otf", 16);
    if (!font) font = TTF_OpenFont("/usr/share/fonts/opentype/unifont/unifont.otf", 16);
    if (!font) {
        std::fprintf(stderr, "GNU Unifont is missing (Debian package fonts-unifont)\n");
        return 1;
    }
    bool ok = WritePictures(out + "/image", font) && WriteSounds(out + "/sound") &&
              WriteTune(out + "/sound");
    TTF_CloseFont(font);
    TTF_Quit();
    if (!ok) std::fprintf(stderr, "could not write into %s\n", out.c_str());
    return ok ? 0 : 1;
}
