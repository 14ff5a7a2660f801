// The skeletal animation of an element: loading, the per-tick update, callbacks and drawing.
#include "source/SceneObjects/Spine/SpineAnimation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "compat/skeleton/AnimationState.h"
#include "compat/skeleton/Atlas.h"
#include "compat/skeleton/Skeleton.h"
#include "compat/skeleton/SkeletonData.h"
#include "platform/graphics/KGraphic.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyMaskMapper.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpineAtlasResource.h"
#include "source/core/services/VyTexture.h"
#include "source/script/VyScriptRecords.h"

namespace {

// The loaded picture of an attachment's page, or null.
KGraphic* pagePicture(const skeleton::AtlasRegion* region, void* rendererObject) {
    void* object = rendererObject;
    // The attachment's own object wins. The page's object is the fallback, and a region or page
    // that is missing leaves the result null.
    if (!object && region && region->page)
        object = region->page->rendererObject;
    // The runtime stores a plain void pointer, so whatever is set as a renderer object must really
    // be a VyTexture for this cast to hold.
    auto* texture = static_cast<VyTexture*>(object);
    return texture ? texture->picture : nullptr;
}

// The vertex array of the mesh being drawn: one for every skeleton (drawing is on the main
// thread only), so that a hundred skeletons do not each keep their own in the cache.
std::vector<float>& sharedTriangleVertices() {
    // The contents last only until the next mesh is built, so a caller must hand the vertices on
    // before another mesh is drawn. The vector keeps its capacity between meshes.
    static std::vector<float> vertices;
    return vertices;
}

}  // namespace

// --- SpineSkeleton ---

SpineSkeleton::SpineSkeleton(const char* atlasFile, const char* skeletonFile, const char* scene)
    : atlasPath(atlasFile ? atlasFile : ""),
      skeletonPath(skeletonFile ? skeletonFile : ""),
      sceneName(scene ? scene : "") {}

SpineSkeleton::~SpineSkeleton() {
    // The runtime skeleton was built on data that belongs to the resource, so it has to go before
    // the resource is released.
    skeleton.reset();
    if (resource) {
        if (VyResourceManager* manager = getResourceManager())
            manager->release(resource);
        resource = nullptr;
    }
}

void SpineSkeleton::update(float delta) {
    if (skeleton)
        skeleton->update(delta);
}

bool SpineSkeleton::load() {
    VyResourceManager* manager = getResourceManager();
    if (!manager)
        return false;
    // A resource kept from an earlier attempt is used again and not retained twice, which matches
    // the single release in the destructor.
    if (!resource) {
        // A path "hero/hero.atlas" gives the key "hero/hero". Without ".atlas" the search yields
        // npos, and substr then takes the whole path.
        const std::size_t end = atlasPath.find(".atlas");
        const std::string key = atlasPath.substr(0, end);
        resource = manager->getSpineAtlas(key.c_str());
        if (!resource)
            return false;
        manager->retain(resource);
    }
    skeleton::SkeletonData* data = resource->skeletonData();
    if (!data)
        return false;
    skeleton = std::make_unique<skeleton::Skeleton>(*data);
    atlas = resource->atlas();
    skeletonData = data;
    // Set last, once the skeleton and the borrowed pointers are in place, because other methods
    // take this flag as leave to use them.
    ready = true;
    return true;
}

// --- SpineAnimation ---

SpineAnimation::SpineAnimation(const char* atlasFile, const char* skeletonFile, const char* scene)
    : SpineSkeleton(atlasFile, skeletonFile, scene) {
    x = -500.0f;
    y = -500.0f;
}

SpineAnimation::~SpineAnimation() {
    // The listener captures this object, so it is taken off before the state is torn down. The
    // state then goes before the mixing data it was constructed with.
    if (animationState)
        animationState->listener = nullptr;
    animationState.reset();
    animationStateData.reset();
    deleteAfterAnimationClosures();
    // The atlas is still valid here, because the base destructor, which releases the resource
    // owning it, runs after this body.
    if (texturesAcquired)
        releaseTextures();
}

void SpineAnimation::deleteAfterAnimationClosures() {
    // A closure takes itself off its task's list of pending closures when it is deleted.
    afterAnimationClosures.deleteAll();
    // The flags are matched to the closures by index, so the two lists must be emptied together.
    afterAnimationDue.clear();
}

bool SpineAnimation::load() {
    if (!SpineSkeleton::load()) {
        ready = false;
        return false;
    }
    // One flag per slot of the data, all visible. setSlotVisible indexes this list without
    // checking its size, so it has to be filled before any slot is hidden.
    hiddenSlots.assign(skeletonData->slots.size(), false);
    // setSkin refuses to work until ready is set, which the base load has done by now. Data with
    // no animations or no skins keeps the skeleton's default skin.
    if (!skeletonData->animations.empty() && !skeletonData->skins.empty())
        setSkin(skeletonData->skins.front()->name().c_str());
    // The axis direction is chosen before the first world transform, so that transform is already
    // computed with y pointing down.
    skeleton->yDown = true;
    skeleton->updateWorldTransform();
    currentAnimation = skeletonData->animations.empty() ? nullptr : skeletonData->animations.front().get();
    animationStateData = std::make_unique<skeleton::AnimationStateData>(*skeletonData);
    animationState = std::make_unique<skeleton::AnimationState>(*animationStateData);
    installListener();
    return true;
}

void SpineAnimation::installListener() {
    if (!animationState)
        return;
    animationState->owner = this;
    animationState->listener = [this](skeleton::AnimationState&, int, skeleton::EventType type,
                                      const skeleton::Event* event,
                                      int loopCount) { onStateEvent(type, event, loopCount); };
}

void SpineAnimation::onStateEvent(skeleton::EventType type, const skeleton::Event* event, int loopCount) {
    // Events are dropped while a due closure runs, so an animation change made by that closure
    // cannot mark other closures due. They are also dropped once the object awaits deletion.
    if (!m_listenerOn || m_disposed)
        return;
    // This runs inside the runtime's own callback. Loop and event functions are called directly
    // from here, while end closures are merely flagged and left to advance.
    switch (type) {
    case skeleton::EventType::End:
        // One closure per end: the first still waiting becomes due; it runs at the next update.
        for (std::size_t i = 0; i < afterAnimationDue.size(); i++) {
            if (!afterAnimationDue[i]) {
                afterAnimationDue[i] = true;
                break;
            }
        }
        break;
    case skeleton::EventType::Complete:
        // setAnimation turns this flag on for looping animations and clears the function, so a
        // loop function must be set after the animation it belongs to.
        if (loopCallbackOn && loopFunction) {
            EValue count;
            count.setNumber(static_cast<float>(loopCount));
            loopFunction->callWithValue(&count);
        }
        break;
    case skeleton::EventType::Event: {
        if (!event || !event->data)
            break;
        // Looking up an unregistered name inserts a null entry in the map, which the test below
        // then skips.
        VyScriptFunction* function = eventFunctions[event->data->name];
        if (function) {
            EValue value;
            value.setNumber(event->floatValue);
            function->callWithValue(&value);
        }
        break;
    }
    default: break;
    }
}

void SpineAnimation::dispose() {
    // Script run by an update can end up here while advance is still on the stack. Deleting at
    // that point would pull the object from under it, so deletion waits for the outermost update.
    if (m_updating > 0) {
        m_disposed = true;
        return;
    }
    delete this;
}

void SpineAnimation::update(float delta) {
    ++m_updating;
    advance(delta);
    // The counter lets nested updates return first, and the last one out deletes. Nothing may
    // touch a member after this line.
    if (--m_updating == 0 && m_disposed)
        delete this;
}

void SpineAnimation::advance(float delta) {
    // 1. Closures made due by an animation's end, outside the runtime's callback.
    for (int i = 0; i < afterAnimationClosures.count();) {
        if (!afterAnimationDue[static_cast<std::size_t>(i)]) {
            i++;
            continue;
        }
        VyScriptClosure* closure = afterAnimationClosures[i];
        const int last = afterAnimationClosures.count() - 1;
        // The last flag fills the gap, mirroring the fast removal from the closure list. With
        // flags 1, 0, 1 and i = 0, the third flag moves to the front and the list becomes 1, 0.
        // The index stays put so that the moved entry is examined next.
        afterAnimationDue[static_cast<std::size_t>(i)] = afterAnimationDue[static_cast<std::size_t>(last)];
        afterAnimationDue.pop_back();
        // The closure leaves the list before it runs. If its script clears or replaces the
        // callbacks, deleteAll cannot delete the closure that is still executing.
        afterAnimationClosures.removeAtFast(i);
        m_listenerOn = false;
        if (closure)
            closure->run();
        m_listenerOn = true;
        delete closure;
        // The block unloaded or replaced this skeleton: nothing more of it runs.
        if (m_disposed)
            return;
    }
    // 2. The skeleton's clock.
    SpineSkeleton::update(delta);
    // Due closures and the skeleton's clock go on without textures. Posing, replay and the fade
    // wait until both conditions hold.
    if (!ready || !texturesAcquired)
        return;
    // 3.1 Calls made before loading.
    applyPending();
    // 3.2 The world transform with the element's scale and turn at the root.
    skeleton->flipX = flipX;
    skeleton->flipY = flipY;
    if (skeleton::Bone* root = skeleton->rootBone()) {
        // The element's scale and turn are lent to the root for one transform and then taken back.
        // Without the restore they would pile up: a root scale of 1 with an element scale of 3
        // would give 3, then 9 at the next update, unless an animation sets it.
        const float savedScaleX = root->scaleX, savedScaleY = root->scaleY, savedRotation = root->rotation;
        root->scaleX *= scaleX * baseScale;
        root->scaleY *= scaleY * baseScale;
        root->rotation += rotation;
        // This transforms the local pose left by the previous update, because the state is applied
        // further down. The carried elements below read these world values, so they must come
        // after it.
        skeleton->updateWorldTransform();
        root->scaleX = savedScaleX;
        root->scaleY = savedScaleY;
        root->rotation = savedRotation;
    }
    // 3.3 Carried elements follow the bone of their slot.
    for (int i = 0; i < attachedElements.count(); i++) {
        ESceneElement* element = attachedElements[i];
        skeleton::Slot* slot = attachedSlots[i];
        // A carried element may have ended by itself. Its entry is skipped and left in place, so
        // the two parallel lists stay aligned.
        if (!element || !slot)
            continue;
        const skeleton::Bone& bone = slot->bone();
        const skeleton::BoneData& data = bone.data();
        element->forcedX = bone.worldX + x + (bone.x - data.x);
        element->forcedY = bone.worldY + y + (bone.y - data.y);
        element->forcedAngleValue = bone.worldRotation + rotation + bone.rotation;
        element->forcedPosition = true;
        element->forcedAngle = true;
    }
    // 3.4 The state advances and poses the skeleton.
    animationState->update(delta);
    // Applying the state raises the listener's events, and a script called there may dispose this
    // object, hence the check that follows.
    animationState->apply(*skeleton);
    if (m_disposed)
        return;
    // 3.5 A fade-in over a third of a second.
    if (fadingIn) {
        // With updates of 0.1 second the progress goes 0.3, 0.6, 0.9 and then 1.2, which is cut to
        // 1 and ends the fade.
        fadeProgress += delta * 3.0f;
        if (fadeProgress >= 1.0f) {
            fadeProgress = 1.0f;
            fadingIn = false;
        }
    }
}

void SpineAnimation::applyBlendMode(KGraphic* picture) const {
    if (!picture)
        return;
    // The mode is set on the picture itself, which other attachments and skeletons may share, so
    // it is applied again before each region or mesh. A mode outside 0 to 2 leaves the picture's
    // setting as it was.
    if (blendMode == 0)
        picture->setAlphaMode(1);
    else if (blendMode == 1)
        picture->setAlphaMode(0);
    else if (blendMode == 2)
        picture->setAlphaMode(3);
}

void SpineAnimation::applyPending() {
    if (pending.empty())
        return;
    std::vector<PendingOperation> operations;
    // The list is emptied into a local one first, so a call that queued again would not change the
    // vector being walked, and no operation is replayed twice. Results are ignored: a name that is
    // not found is simply dropped.
    operations.swap(pending);
    for (const PendingOperation& operation : operations) {
        switch (operation.kind) {
        case PENDING_ANIMATION: setAnimation(operation.first.c_str(), operation.flag, operation.number); break;
        case PENDING_MIX: setMixByName(operation.first.c_str(), operation.second.c_str(), operation.number); break;
        case PENDING_MIX_ALL: mixAll(operation.number); break;
        case PENDING_SLOT: setSlotVisible(operation.first.c_str(), operation.flag); break;
        case PENDING_PARENT_SLOT: setParentSlotVisible(operation.first.c_str(), operation.flag); break;
        }
    }
}

bool SpineAnimation::setMixByName(const char* from, const char* to, float duration) {
    if (!ready) {
        pending.push_back({PENDING_MIX, from ? from : "", to ? to : "", false, duration});
        return true;
    }
    const skeleton::Animation* first = skeletonData->findAnimation(from ? from : "");
    const skeleton::Animation* second = skeletonData->findAnimation(to ? to : "");
    if (first && second)
        setMix(first, second, duration);
    // The result is true even when a name is unknown. In that case no mix is set.
    return true;
}

bool SpineAnimation::setMix(const skeleton::Animation* from, const skeleton::Animation* to, float duration) {
    if (!ready || !animationStateData)
        return false;
    if (from && to)
        animationStateData->setMix(from, to, duration);
    return true;
}

bool SpineAnimation::setAnimation(const char* name, bool loop, float mix) {
    if (!ready) {
        pending.push_back({PENDING_ANIMATION, name ? name : "", "", loop, mix});
        return true;
    }
    const skeleton::Animation* animation = skeletonData->findAnimation(name ? name : "");
    // An unknown name returns before anything is touched, so the animation now playing and its
    // loop function carry on.
    if (!animation)
        return false;
    loopFunction = nullptr;
    loopCallbackOn = loop;
    // Both resets come before the new animation starts, so bones and slots that it does not key do
    // not keep values from the old one.
    skeleton->setBonesToSetupPose();
    skeleton->setSlotsToSetupPose();
    if (mix != -1.0f)
        setMix(animation, animation, mix);
    animationState->setAnimation(0, animation, loop);
    currentAnimation = animation;
    return true;
}

bool SpineAnimation::mixAll(float duration) {
    if (!ready) {
        pending.push_back({PENDING_MIX_ALL, "", "", false, duration});
        return true;
    }
    for (const auto& from : skeletonData->animations) {
        for (const auto& to : skeletonData->animations) {
            // An animation's mix with itself is left alone. Three animations therefore give six
            // ordered pairs, each direction being set separately.
            if (from != to)
                setMix(from.get(), to.get(), duration);
        }
    }
    return true;
}

bool SpineAnimation::setSkin(const char* name) {
    if (!ready || !name)
        return false;
    // The name is checked first, so an unknown skin leaves both the current skin and the pose
    // unchanged.
    if (!skeletonData->findSkin(name))
        return false;
    skeleton->setSkin(name);
    skeleton->setBonesToSetupPose();
    skeleton->setSlotsToSetupPose();
    return true;
}

bool SpineAnimation::setSlotVisible(const char* slotName, bool visible) {
    if (!skeletonData) {
        pending.push_back({PENDING_SLOT, slotName ? slotName : "", "", visible, 0.0f});
        return true;
    }
    const int index = skeletonData->findSlotIndex(slotName ? slotName : "");
    if (index < 0)
        return false;
    // The flag is stored inverted and is read when drawing. The slot's attachment and colour stay
    // untouched, so showing the slot again needs no restoring.
    hiddenSlots[static_cast<std::size_t>(index)] = !visible;
    return true;
}

bool SpineAnimation::setParentSlotVisible(const char* name, bool hide) {
    if (!skeleton) {
        pending.push_back({PENDING_PARENT_SLOT, name ? name : "", "", hide, 0.0f});
        return true;
    }
    const std::string wanted = name ? name : "";
    // The one name serves twice, as a slot's name here and as a bone's name in the walk below.
    // With no such slot nothing changes, and the result is still true.
    if (!skeleton->findSlot(wanted))
        return true;
    if (!setSlotVisible(wanted.c_str(), !hide))
        return true;
    for (skeleton::Slot& slot : skeleton->slots()) {
        // The walk starts at the parent of the slot's bone. With name "arm", a slot on bone "hand"
        // under bone "arm" is affected, while a slot "glove" on bone "arm" itself is not, unless a
        // bone higher up has that name too.
        for (const skeleton::Bone* ancestor = slot.bone().parent(); ancestor; ancestor = ancestor->parent()) {
            if (ancestor->data().name == wanted) {
                setSlotVisible(slot.data().name.c_str(), !hide);
                break;
            }
        }
    }
    return true;
}

void SpineAnimation::setAllSlotsVisible(bool visible) {
    if (!skeletonData)
        return;
    for (const skeleton::SlotData& slot : skeletonData->slots)
        setSlotVisible(slot.name.c_str(), visible);
}

bool SpineAnimation::rotateSlot(const char* slotName, float angle) {
    if (!skeleton)
        return false;
    skeleton::Slot* slot = skeleton->findSlot(slotName ? slotName : "");
    if (!slot)
        return false;
    // This skeleton's own setup rotation: the shared data is never written, so the turn
    // neither accumulates over calls nor reaches other instances.
    skeleton::Bone& bone = slot->bone();
    // A setup rotation of 30 and an angle of 15 give 45, however often the call is repeated. The
    // current rotation is set as well, so the turn does not wait for a return to the setup pose.
    bone.setOwnSetupRotation(bone.data().rotation + angle);
    bone.rotation = bone.setupRotation();
    return true;
}

bool SpineAnimation::setSpeed(float factor) {
    // This call is not queued: before loading it returns false and the factor is lost.
    if (!ready || !animationState)
        return false;
    animationState->timeScale = factor;
    return true;
}

void SpineAnimation::seek(float seconds) {
    if (!animationState)
        return;
    for (int track = 0; track < animationState->trackCount(); track++) {
        // Tracks can be empty, hence the null test. Only the time is written, so the pose follows
        // when the state is next applied.
        if (skeleton::TrackEntry* entry = animationState->getCurrent(track))
            entry->time = seconds;
    }
}

bool SpineAnimation::addAfterAnimation(VyScriptClosure* closure) {
    // The earlier closures go even when the call then returns false. A closure that is accepted
    // belongs to this object, which deletes it after running it or when the callbacks are cleared.
    deleteAfterAnimationClosures();
    if (!ready)
        return false;
    afterAnimationClosures.append(closure);
    afterAnimationDue.push_back(false);
    return true;
}

bool SpineAnimation::setLoopFunction(VyScriptFunction* function) {
    if (!ready)
        return false;
    loopFunction = function;
    return true;
}

bool SpineAnimation::setEventFunction(const char* eventName, VyScriptFunction* function) {
    if (!ready)
        return false;
    eventFunctions[eventName ? eventName : ""] = function;
    return true;
}

void SpineAnimation::clearCallbacks() {
    deleteAfterAnimationClosures();
    loopFunction = nullptr;
}

void SpineAnimation::acquireTextures() {
    // Without an atlas the flag stays false, which keeps both posing and drawing switched off.
    if (!atlas)
        return;
    if (VyResourceManager* manager = getResourceManager()) {
        for (const auto& page : atlas->pages()) {
            // The void pointer goes back to VyTexture first and to its base VyResource second. A
            // direct cast to the base would be wrong if the base did not lie at the start of the
            // object.
            if (page && page->rendererObject)
                manager->retain(static_cast<VyResource*>(static_cast<VyTexture*>(page->rendererObject)));
        }
    }
    // This is a flag and not a count, so acquiring and releasing must alternate for the retains to
    // balance.
    texturesAcquired = true;
}

void SpineAnimation::releaseTextures() {
    if (!atlas)
        return;
    // Nothing here tests whether the textures are held, so callers must check the flag first, as
    // the destructor does.
    texturesAcquired = false;
    if (VyResourceManager* manager = getResourceManager()) {
        for (const auto& page : atlas->pages()) {
            if (page && page->rendererObject)
                manager->release(static_cast<VyResource*>(static_cast<VyTexture*>(page->rendererObject)));
        }
    }
}

void SpineAnimation::attachElement(ESceneElement* element, const char* slotName) {
    if (!skeleton || !skeletonData || !element)
        return;
    detachElement(element);
    const std::string wanted = slotName ? slotName : "";
    for (skeleton::Slot* slot : skeleton->drawOrder()) {
        if (slot && slot->data().name == wanted) {
            // Element and slot are appended as a pair, once for every slot that matches. The
            // stored slot pointer is valid for as long as this skeleton lives.
            attachedElements.append(element);
            attachedSlots.append(slot);
        }
    }
}

void SpineAnimation::detachElement(ESceneElement* element) {
    int kept = 0;
    for (int i = 0; i < attachedElements.count(); i++) {
        if (attachedElements[i] == element)
            continue;
        // Kept pairs slide down over removed ones in their old order. Detaching A from A, B, A
        // moves B to the front, and both lists are cut to one entry.
        attachedElements[kept] = attachedElements[i];
        attachedSlots[kept] = attachedSlots[i];
        kept++;
    }
    attachedElements.truncate(kept);
    attachedSlots.truncate(kept);
}

bool SpineAnimation::lacksSlot(const char* slotName) const {
    // False also covers a skeleton that is not loaded, so it does not prove that the slot exists.
    return skeleton && skeletonData && skeletonData->findSlotIndex(slotName ? slotName : "") < 0;
}

bool SpineAnimation::isSlotHidden(int slotIndex) const {
    // An index out of range counts as visible, which also covers the empty list before loading.
    return slotIndex >= 0 && static_cast<std::size_t>(slotIndex) < hiddenSlots.size() &&
           hiddenSlots[static_cast<std::size_t>(slotIndex)];
}

void SpineAnimation::draw(float drawAlpha) {
    if (!ready || !texturesAcquired) {
        // Each attempt to draw too early restarts the fade, so the skeleton begins from
        // transparent once it can be drawn. The progress then grows in advance, not here.
        fadingIn = true;
        fadeProgress = 0.0f;
        return;
    }
    if (fadingIn)
        drawAlpha *= fadeProgress;
    // Forgetting the picture at the start of a drawing makes its size be read afresh, so a size
    // from an earlier drawing is not used.
    m_sizedPicture = nullptr;
    // The skeleton's slots lie in their data's order: a slot's place there is its index.
    const skeleton::Slot* firstSlot = skeleton->slots().data();
    for (skeleton::Slot* slot : skeleton->drawOrder()) {
        if (!slot || !slot->attachment())
            continue;
        // Subtracting pointers works because the slots lie in one contiguous array: the fourth
        // slot gives 3, wherever it stands in the draw order.
        if (isSlotHidden(static_cast<int>(slot - firstSlot)))
            continue;
        switch (slot->attachment()->type()) {
        case skeleton::AttachmentType::Region: drawRegion(*slot, drawAlpha); break;
        case skeleton::AttachmentType::Mesh:
            // World vertices take as many floats as the mesh has, and the buffer holds 1000. A
            // mesh of 998 floats is drawn, and one of 1000 or more is skipped whole.
            if (static_cast<const skeleton::MeshAttachment*>(slot->attachment())->vertices.size() <
                VERTEX_BUFFER_FLOATS)
                drawMesh(*slot, drawAlpha);
            break;
        case skeleton::AttachmentType::SkinnedMesh:
            // A skinned mesh keeps bone weights among its vertices, so their number says nothing
            // about the output size. The uvs have two floats per vertex, just as the world
            // positions do.
            if (static_cast<const skeleton::SkinnedMeshAttachment*>(slot->attachment())->uvs.size() <
                VERTEX_BUFFER_FLOATS)
                drawMesh(*slot, drawAlpha);
            break;
        default: break;
        }
    }
}

void SpineAnimation::pictureSize(KGraphic* picture, float* width, float* height) {
    // Attachments mostly share one page: its size is asked once per drawing.
    if (picture != m_sizedPicture) {
        m_sizedPicture = picture;
        m_sizedWidth = picture->getWidth();
        m_sizedHeight = picture->getHeight();
    }
    *width = m_sizedWidth;
    *height = m_sizedHeight;
}

void SpineAnimation::drawRegion(skeleton::Slot& slot, float drawAlpha) {
    const auto* region = static_cast<const skeleton::RegionAttachment*>(slot.attachment());
    KGraphic* picture = pagePicture(region->region, region->rendererObject);
    if (!picture)
        return;
    float corners[8];
    region->computeWorldVertices(skeleton->x, skeleton->y, slot.bone(), corners);
    applyBlendMode(picture);
    float width, height;
    pictureSize(picture, &width, &height);
    float source[8], destination[8];
    for (int i = 0; i < 8; i += 2) {
        // Texture coordinates are fractions of the page and the picture wants pixels: 0.25 on a
        // page 512 wide gives 128. Source and destination keep the same corner order, or the image
        // would be twisted.
        source[i] = region->uvs[i] * width;
        source[i + 1] = region->uvs[i + 1] * height;
        destination[i] = corners[i] + x;
        destination[i + 1] = corners[i + 1] + y;
    }
    const skeleton::Color& own = skeleton->color;
    const skeleton::Color& tint = region->color;
    // The factors multiply channel by channel. With slot alpha, element alpha and drawAlpha at 0.5
    // and the rest at 1, the result is 0.125.
    picture->setBlitColor(own.r * slot.color.r * tint.r * red, own.g * slot.color.g * tint.g * green,
                          own.b * slot.color.b * tint.b * blue, own.a * slot.color.a * tint.a * alpha * drawAlpha);
    if (maskMapper)
        maskMapper->drawRegion(picture, source, destination);
    else
        picture->blitArbitraryQuad(source[0], source[1], source[2], source[3], source[4], source[5], source[6],
                                   source[7], destination[0], destination[1], destination[2], destination[3],
                                   destination[4], destination[5], destination[6], destination[7]);
}

void SpineAnimation::drawMesh(skeleton::Slot& slot, float drawAlpha) {
    const skeleton::Attachment* attachment = slot.attachment();
    const std::vector<float>* uvs = nullptr;
    const std::vector<unsigned short>* triangles = nullptr;
    const skeleton::Color* tint = nullptr;
    KGraphic* picture = nullptr;
    // Allocated at the first mesh and then kept, so a skeleton made of regions alone does not
    // carry the buffer.
    if (!vertexBuffer)
        vertexBuffer = std::make_unique<float[]>(VERTEX_BUFFER_FLOATS);
    if (attachment->type() == skeleton::AttachmentType::Mesh) {
        const auto* mesh = static_cast<const skeleton::MeshAttachment*>(attachment);
        picture = pagePicture(mesh->region, mesh->rendererObject);
        if (!picture)
            return;
        mesh->computeWorldVertices(slot, vertexBuffer.get());
        uvs = &mesh->uvs;
        triangles = &mesh->triangles;
        tint = &mesh->color;
    } else {
        // Any type other than Mesh is taken for a skinned mesh here, so draw must pass no other
        // kinds.
        const auto* mesh = static_cast<const skeleton::SkinnedMeshAttachment*>(attachment);
        picture = pagePicture(mesh->region, mesh->rendererObject);
        if (!picture)
            return;
        mesh->computeWorldVertices(slot, vertexBuffer.get());
        uvs = &mesh->uvs;
        triangles = &mesh->triangles;
        tint = &mesh->color;
    }
    const skeleton::Color& own = skeleton->color;
    picture->setBlitColor(own.r * slot.color.r * tint->r * red, own.g * slot.color.g * tint->g * green,
                          own.b * slot.color.b * tint->b * blue, own.a * slot.color.a * tint->a * alpha * drawAlpha);
    applyBlendMode(picture);
    float width, height;
    pictureSize(picture, &width, &height);
    std::vector<float>& triangleVertices = sharedTriangleVertices();
    // Each index becomes a vertex of its own with x, y, u and v, so a quad of two triangles has 6
    // indices and needs 24 floats. The array is sized before its data pointer is taken, since
    // resizing can move it.
    triangleVertices.resize(triangles->size() * 4);
    // Locals, so that the stores into the array do not make the compiler read them again.
    const float offsetX = x, offsetY = y;
    const float* world = vertexBuffer.get();
    const float* uv = uvs->data();
    // The number of vertices that can be read: 240 uv floats give 120, and the buffer itself never
    // allows more than 500.
    const std::size_t limit = std::min<std::size_t>(uvs->size() / 2, VERTEX_BUFFER_FLOATS / 2);
    float* out = triangleVertices.data();
    for (const unsigned short index : *triangles) {
        if (index >= limit)
            continue;
        // Positions and uvs are stored in pairs, so index 7 reads elements 14 and 15 of both
        // arrays.
        out[0] = world[index * 2] + offsetX;
        out[1] = world[index * 2 + 1] + offsetY;
        out[2] = uv[index * 2] * width;
        out[3] = uv[index * 2 + 1] * height;
        out += 4;
    }
    // The count comes from what was actually written: 24 floats make 6 vertices and 2 triangles.
    // With fewer than 3 vertices nothing is drawn.
    const int vertexCount = static_cast<int>((out - triangleVertices.data()) / 4);
    const int triangleCount = vertexCount / 3;
    if (triangleCount <= 0)
        return;
    if (maskMapper)
        maskMapper->drawMesh(picture, triangleVertices.data(), vertexCount, triangleCount);
    else
        picture->drawTriangles(triangleVertices.data(), vertexCount, triangleCount);
}
