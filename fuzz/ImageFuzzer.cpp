// Pictures as anyone may put them in Resource/image: as a .bmp and as an inverted .img, cut
// into the grid of one of the catalogue's rows. Loading fails cleanly or succeeds; never more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/rc/RcLoader.h"
#include "platform/Platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Platform::DisplayConfig config;
    config.hardware = false;
    return Platform::Open(config) == 0 ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const Framework::Rc::ImageEntry& row = Framework::Rc::imageCatalogue[data[0] % 11];
    const int n = row.xNum * row.yNum;
    std::vector<Framework::Rc::Graphic> cells{size_t(n)};
    std::vector<int> handles(size_t(n), 0);
    Platform::LoadImageCells(data + 1, size - 1, row.xNum, row.yNum, row.width, row.height,
                             handles.data());
    std::string img(reinterpret_cast<const char*>(data) + 1, size - 1);
    Framework::Rc::RcLoader::LoadImgBytes(img, cells.data(), row.xNum, row.yNum, row.width,
                                          row.height);
    Platform::FreeImages();
    return 0;
}
