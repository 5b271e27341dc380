#include "Enet.h"

#include <enet/enet.h>

namespace Net {

bool InitEnet() {
    // Never undone: ENet keeps nothing that needs releasing before the process ends.
    static const bool ok = enet_initialize() == 0;
    return ok;
}

}  // namespace Net
