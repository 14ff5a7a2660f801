/*
 * Links every member of a group to one element of the scene, found by the group's own name;
 * running it again sets the same links once more.
 */
#include "source/SceneObjects/scenes/ESceneGroup.h"

#include <cstring>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/VyScene.h"

void ESceneGroup::applyNameRules() {
    if (!scene || !name)
        return;
    if (std::strncmp(name, "crop_", 5) == 0) {
        ESceneElement* crop = scene->findElement(name);
        if (!crop)
            return;
        for (ESceneElement* member : members)
            member->cropElement = crop;
    } else if (std::strncmp(name, "mask_", 5) == 0) {
        ESceneElement* mask = scene->findElement(name);
        // A mask element without a picture is refused, so the members keep the mask they had.
        if (!mask || !mask->picture)
            return;
        mask->maskSource = true;
        for (ESceneElement* member : members)
            member->maskElement = mask;
    }
}
