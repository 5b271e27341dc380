#include "LoadResource.h"

#include <cstdio>
#include <string>

#include "Title.h"
#include "framework/Application.h"
#include "framework/Text.h"
#include "framework/rc/RcLoader.h"
#include "platform/Platform.h"

namespace Scene {

using Framework::Rc::RcLoader;

namespace {
// A file the game cannot start without: the box names it, and the program ends after this
// frame with a code a launcher sees as failure.
void ReportMissing(const char* file) {
    char text[516];
    std::snprintf(text, sizeof text, Framework::Text(Framework::TextId::MissingFile), file);
    Platform::ShowError("Error", text);
    Framework::Application& app = Framework::Application::GetInstance();
    app.running = false;
    app.exitCode = 1;
}
}  // namespace

LoadResource::LoadResource() {
    RcLoader& loader = RcLoader::GetInstance();
    loader.imageTable = Framework::Rc::imageCatalogue;
    loader.imageCount = 11;
    loader.seTable = Framework::Rc::seCatalogue;
    loader.seCount = 3;
    loader.bgmTable = Framework::Rc::bgmCatalogue;
    loader.bgmCount = 1;
}

Framework::SceneBase* LoadResource::Update() {
    RcLoader& loader = RcLoader::GetInstance();
    // Without its font every menu would be blank: as fatal as a missing picture, and checked
    // before anything is loaded.
    const std::string font = Platform::MissingFont();
    if (frameCount == 0 && !font.empty()) {
        ReportMissing(font.c_str());
        return this;
    }
    Framework::SceneBase* result = this;
    // One row of each table per frame; a table that ends or fails ends this frame's loading.
    if (!imagesDone && loader.LoadNextImage() < 0) {
        imagesDone = true;
    } else if (!sesDone && loader.LoadNextSe() < 0) {
        sesDone = true;
    } else if (!bgmDone && loader.LoadNextBgm() < 0) {
        bgmDone = true;
    } else if (progress >= 100) {
        result = new Title();
    }
    if (loader.hasError) ReportMissing(loader.errorFileName);
    int32_t total = loader.imageCount + loader.seCount + loader.bgmCount;
    int32_t real =
        total < 1 ? 100 : (loader.nextImage + loader.nextSe + loader.nextBgm) * 100 / total;
    progress += 4;
    if (progress > real) progress = real;
    return result;
}

void LoadResource::Draw() {
    Platform::SetBlendMode(Platform::Blend::Opaque, 0);
    Platform::DrawText(10, 10, Platform::MakeColor(255, 255, 255), "Now Loading... %3d%%",
                       progress);
    Platform::DrawBox(10, 30, 210, 32, Platform::MakeColor(255, 0, 0), true);
    Platform::DrawBox(10, 30, 10 + 2 * progress, 32, Platform::MakeColor(0, 255, 0), true);
}

}  // namespace Scene
