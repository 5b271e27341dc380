/*
 * Plays player k's sound: hit16 for k equal to 0, hit30 otherwise.
 */
#include "PlayerSound.h"

#include "framework/SceneBase.h"
#include "framework/rc/Resources.h"

namespace Scene {

void PlayPlayerSound(int k) {
    Framework::PlaySe(k == 0 ? &Framework::Rc::hit16 : &Framework::Rc::hit30);
}

}  // namespace Scene
