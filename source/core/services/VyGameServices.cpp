#include "source/core/services/VyGameServices.h"

namespace {

VyGameServices* processGame = nullptr;

}  // namespace

VyGameServices::VyGameServices() {
    if (!processGame)
        processGame = this;
}

VyGameServices::~VyGameServices() {
    if (processGame == this)
        processGame = nullptr;
}

VyGameServices* findGameServices() {
    return processGame;
}
