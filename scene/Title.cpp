#include "Title.h"

namespace Scene {

Title::Title() {}

}  // namespace Scene
