// The suite's own entry point: every test runs headless and from the repository, however the
// suite is started (CTest, or the whole suite as one process from any folder).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Present straight into memory (not through a GL emulation of a window) and play into no
    // sound card, whatever the shell has set. A test that needs another driver sets it itself
    // and puts this one back.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    // The game speaks the desktop's language when nothing else says which: the suite, and every
    // game it starts, stands for a machine with no locale set (Japanese), whatever the shell's.
    // A test of the locale sets its own.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) unsetenv(name);
    // Tests read Resource/ from the repository, as the game does from its current folder.
    if (chdir(GAME_SOURCE_DIR) != 0) {
        std::perror(GAME_SOURCE_DIR);
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
