/*
 * Defines the handle globals the loader fills and the tables it walks: each image row names a cell
 * array, and each sound row names a Sound that receives its handle and kind.
 */
#include "Resources.h"

namespace Framework::Rc {

Graphic back1[1], back2[1], title1[1], title2[1], title3[2], roof[1], rooftassel[2], stage[1],
    player[32], cushion[8], referee[1];
Sound hit16, hit30, fall00, amepato;

// A row's array must hold xNum * yNum cells, filled row by row: player is 8 * 4 = 32 and cushion 4
// * 2 = 8.
ImageEntry imageCatalogue[11] = {
    {back1, "back1", 1, 1, 256, 256},         {back2, "back2", 1, 1, 128, 64},
    {title1, "title1", 1, 1, 512, 128},       {title2, "title2", 1, 1, 256, 256},
    {title3, "title3", 1, 2, 256, 64},        {roof, "roof", 1, 1, 128, 128},
    {rooftassel, "rooftassel", 2, 1, 16, 64}, {stage, "stage", 1, 1, 128, 64},
    {player, "player", 8, 4, 16, 16},         {cushion, "cushion", 4, 2, 16, 16},
    {referee, "referee", 1, 1, 16, 16},
};

SoundEntry seCatalogue[3] = {{&hit16, "hit16.wav", kSoundEffect},
                             {&hit30, "hit30.wav", kSoundEffect},
                             {&fall00, "fall00.wav", kSoundEffect}};
SoundEntry bgmCatalogue[1] = {{&amepato, "amepato.mid", kMidiMusic}};

}  // namespace Framework::Rc
