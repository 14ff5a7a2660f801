// Construction, names, values by key, set-up after load and the scripts generated for
// elements whose names give them a role.
#include "source/SceneObjects/elements/ESceneElement.h"

#include "source/SceneObjects/Spine/SpineAnimation.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/system/KSystem.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneCamera.h"
#include "source/core/base/VyBuiltInNames.h"
#include "source/core/services/VyServices.h"
#include "source/SceneObjects/elements/EAnimateTexture.h"
#include "source/SceneObjects/elements/EWiggler.h"
#include "source/SceneObjects/elements/VyEditText.h"
#include "source/SceneObjects/elements/VyShader.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/core/services/VyParticleSystem.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/script/VyInventoryItemBase.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/core/base/VyTextChecks.h"

// Gives a scene element its whole state and ties it into its scene. The constructor copies a block
// of defaults and enters the element as a live object; init then splits the record name into an
// element name and a file name, and initNamed stores both with the scene. These two names drive
// the rest: setUpAfterLoad picks flags, an edit field or particles by them, and generateScripts
// turns them into script text, linked scenes and tasks. Scripts reach the values by key through
// getProperty, which marks the element and its ancestors as changed. Pools of the scene supply the
// crop ranges and hidden-object records, so the element does not delete those itself.
void (*ESceneElement::generatedScriptObserver)(const char* text, const char* sourceName) = nullptr;

namespace {
// Every plain member at its default, made at compile time: a new element copies it as one block.
constexpr ESceneElementFields ELEMENT_DEFAULTS{};
// A member with its own copy constructor, such as a std::string, stops the build here when added
// to ESceneElementFields. It belongs in ESceneElement itself, where the constructor and the
// destructor can look after it.
static_assert(std::is_trivially_copyable_v<ESceneElementFields>, "an element's plain state copies as one block");
}  // namespace

// The defaults are the values init would give: the pool makes a whole block of elements at
// once, and init then need not write most of the element's lines a second time.
ESceneElement::ESceneElement() : ESceneElementFields(ELEMENT_DEFAULTS) {
    // The serial that enter returns is kept in selfValue. copyFrom and initNamed pass the same
    // serial on, so the element stays one live object however often it is copied into or
    // initialised.
    selfValue.setElement(this, ELiveObjects::enter(this));
}

// Starts from the defaults and not from the source's block: copyFrom deletes this element's
// animated texture and frees its hit mask, so these must hold defined values first. What copyFrom
// leaves out, such as the closures and the edit field, keeps its default and is not shared by
// accident.
ESceneElement::ESceneElement(const ESceneElement& source) : ESceneElementFields(ELEMENT_DEFAULTS) {
    selfValue.setElement(this, ELiveObjects::enter(this));
    // Comes after the line above because copyFrom reads selfValue.serial to name this element
    // again.
    copyFrom(source);
}

ESceneElement::~ESceneElement() {
    // From here on every value and slot that kept this element reads as none.
    ELiveObjects::leave(this);
    // The skeleton goes separately because freeOwnedResources does not touch it: a caller of that
    // method alone still has the skeleton afterwards.
    deleteSkeleton();
    freeOwnedResources();
}

// Deletes what the element holds alone and sets each deleted pointer to null, so that a second
// call, for instance from the destructor, finds nothing left to delete. The crop ranges and the
// hidden-object record are left alone, since they come from the scene's pools.
void ESceneElement::freeOwnedResources() {
    // The hover sound this element drives stops with it, and no later element (one made at
    // the same address among them) drives it. A sound another element drives plays on.
    if (hoverSound && (hoverSound->hoverOwner == this || !hoverSound->hoverOwner)) {
        hoverSound->stop();
        hoverSound->hoverOwner = nullptr;
    }
    hoverSound = nullptr;
    deleteEffects();
    // A closure takes itself off its scene's closure list when deleted.
    delete framesDoneClosure;
    framesDoneClosure = nullptr;
    delete afterAnimateClosure;
    afterAnimateClosure = nullptr;
    delete fadeClosure;
    fadeClosure = nullptr;
    scriptEvents.deleteAll();
    freeHitMask();
    delete editField;
    editField = nullptr;
    delete shader;
    shader = nullptr;
    delete wiggler;
    wiggler = nullptr;
    delete animateTexture;
    animateTexture = nullptr;
}

// Takes over the source's state member by member; pointers are copied as pointers unless a line
// below says otherwise. A member added to the class is not carried over until it gets a line here,
// because the block copy of the defaults does not help with a source. The target may already be in
// use, which is why its own animated texture and hit mask are released on the way.
void ESceneElement::copyFrom(const ESceneElement& source) {
    scene = source.scene;
    sceneValue = source.sceneValue;
    name = source.name;
    file = source.file;
    nameValue = source.nameValue;
    parent = source.parent;
    parentValue = source.parentValue;
    parentYUp = source.parentYUp;
    changed = source.changed;
    picture = source.picture;
    previousPicture = source.previousPicture;
    inUntangleScene = source.inUntangleScene;
    hoverLevel = source.hoverLevel;
    imageElement = source.imageElement;
    // The copy shares the source's picture, font and sounds but has taken no reference on
    // them: it gives back only what it takes itself.
    resourcesAcquired = false;
    parallaxOn = source.parallaxOn;
    parallaxFactor = source.parallaxFactor;
    parallaxSmoothing = source.parallaxSmoothing;
    parallaxSmoothX = source.parallaxSmoothX;
    parallaxSmoothY = source.parallaxSmoothY;
    parallaxXEnabled = source.parallaxXEnabled;
    parallaxYEnabled = source.parallaxYEnabled;
    tileCountX = source.tileCountX;
    tileCountY = source.tileCountY;
    disableWigglerValue = source.disableWigglerValue;
    // The animated texture is duplicated for the copy; the sway motion and the particle
    // instances stay the source's own.
    if (animateTexture != source.animateTexture) {
        // Reached only when the two pointers differ. Copying an element onto itself therefore
        // skips the delete, which would otherwise destroy the texture about to be duplicated.
        delete animateTexture;
        // The duplicate gets this element as its owner: it reads the frame time and switches the
        // "active" value of its owner, so a shared one would pause the source in place of the
        // copy.
        animateTexture = source.animateTexture ? new EAnimateTexture(*source.animateTexture, this) : nullptr;
    }
    particleSystem = source.particleSystem;
    meshColumns = source.meshColumns;
    meshColumnSpeed = source.meshColumnSpeed;
    meshColumnAmplitude = source.meshColumnAmplitude;
    meshRows = source.meshRows;
    meshRowSpeed = source.meshRowSpeed;
    meshRowAmplitude = source.meshRowAmplitude;
    meshShadingMode = source.meshShadingMode;
    meshShadeColour = source.meshShadeColour;
    baseWidth = source.baseWidth;
    baseHeight = source.baseHeight;
    flipXValue = source.flipXValue;
    flipYValue = source.flipYValue;
    ignoreCameraValue = source.ignoreCameraValue;
    // The same polygon storage; the mask loads again with the copy's own resources.
    hotspots = source.hotspots;
    // Only the pointer is copied, not the points. A write to the points through one element shows
    // in the other, including the closing point that setUpAfterLoad adds.
    hotspotCount = source.hotspotCount;
    freeHitMask();
    std::memcpy(placementFlags, source.placementFlags, sizeof(placementFlags));
    isAnimating = source.isAnimating;
    animateIsEffect = source.animateIsEffect;
    isParticleElement = source.isParticleElement;
    forcedPosition = source.forcedPosition;
    forcedZ = source.forcedZ;
    forcedRgba = source.forcedRgba;
    forcedRgb = source.forcedRgb;
    forcedAngle = source.forcedAngle;
    fadeIn = source.fadeIn;
    fadeNonBlocking = source.fadeNonBlocking;
    visible = source.visible;
    isLookable = source.isLookable;
    isPickable = source.isPickable;
    isTakeable = source.isTakeable;
    isMovable = source.isMovable;
    isRotatable = source.isRotatable;
    isClickable = source.isClickable;
    isSlidable = source.isSlidable;
    isHud = source.isHud;
    isHoHud = source.isHoHud;
    isJournal = source.isJournal;
    isEditFieldName = source.isEditFieldName;
    savedState = source.savedState;
    afterAnimate = source.afterAnimate;
    afterAnimateNonBlocking = source.afterAnimateNonBlocking;
    portalBack = source.portalBack;
    isGotoable = source.isGotoable;
    movingType = source.movingType;
    pointerIndex = source.pointerIndex;
    noSerializeValue = source.noSerializeValue;
    xValue = source.xValue;
    yValue = source.yValue;
    zValue = source.zValue;
    offsetZValue = source.offsetZValue;
    hoTextXValue = source.hoTextXValue;
    hoTextYValue = source.hoTextYValue;
    sxValue = source.sxValue;
    syValue = source.syValue;
    angleValue = source.angleValue;
    aValue = source.aValue;
    alphaValue = source.alphaValue;
    runValue = source.runValue;
    rValue = source.rValue;
    gValue = source.gValue;
    bValue = source.bValue;
    frameTime = source.frameTime;
    trackLength = source.trackLength;
    frameFrom = source.frameFrom;
    frameTo = source.frameTo;
    frameSpeed = source.frameSpeed;
    currentFrameValue = source.currentFrameValue;
    // Pending closures stay with the source.
    forcedX = source.forcedX;
    forcedY = source.forcedY;
    forcedZValue = source.forcedZValue;
    forcedRed = source.forcedRed;
    forcedGreen = source.forcedGreen;
    forcedBlue = source.forcedBlue;
    forcedAlpha = source.forcedAlpha;
    forcedAngleValue = source.forcedAngleValue;
    forcedScaleXOn = source.forcedScaleXOn;
    forcedScaleYOn = source.forcedScaleYOn;
    forcedScaleX = source.forcedScaleX;
    forcedScaleY = source.forcedScaleY;
    transform = source.transform;
    cropX = source.cropX;
    cropY = source.cropY;
    centroidX = source.centroidX;
    centroidY = source.centroidY;
    firstTickX = source.firstTickX;
    firstTickY = source.firstTickY;
    firstTickAngle = source.firstTickAngle;
    cxValue = source.cxValue;
    cyValue = source.cyValue;
    depth = source.depth;
    fadeTotal = source.fadeTotal;
    fadeCurrent = source.fadeCurrent;
    fadeStarted = source.fadeStarted;
    customAlpha = source.customAlpha;
    blendFactor = source.blendFactor;
    forcedBounder = source.forcedBounder;
    video = source.video;
    // Both elements now point at one sound. freeOwnedResources tells them apart by hoverOwner, so
    // deleting the copy leaves the sound playing while the source drives it.
    hoverSound = source.hoverSound;
    hoverVolume = source.hoverVolume;
    hoverTargetLevel = source.hoverTargetLevel;
    hoverSoundLevel = source.hoverSoundLevel;
    textKeyValue = source.textKeyValue;
    fontId = source.fontId;
    textColorRValue = source.textColorRValue;
    textColorGValue = source.textColorGValue;
    textColorBValue = source.textColorBValue;
    highlightValue = source.highlightValue;
    textAlongQuad = source.textAlongQuad;
    textNotDrawn = source.textNotDrawn;
    textCentredBlock = source.textCentredBlock;
    textAlignment = source.textAlignment;
    textOutline = source.textOutline;
    textFlag6 = source.textFlag6;
    outlineThickness = source.outlineThickness;
    characterSpacing = source.characterSpacing;
    fontRetained = false;
    textHoverForceValue = source.textHoverForceValue;
    vspaceValue = source.vspaceValue;
    textValue = source.textValue;
    charsCountValue = source.charsCountValue;
    charsSpeedValue = source.charsSpeedValue;
    charsTrailingValue = source.charsTrailingValue;
    textOffsetXValue = source.textOffsetXValue;
    textOffsetYValue = source.textOffsetYValue;
    scaledText = source.scaledText;
    tooltipKey = source.tooltipKey;
    tooltipText = source.tooltipText;
    tooltipActiveValue = source.tooltipActiveValue;
    activeValue = source.activeValue;
    proActiveValue = source.proActiveValue;
    noHintValue = source.noHintValue;
    portalScene = source.portalScene;
    hoScene = source.hoScene;
    zoomScene = source.zoomScene;
    inventoryValue = source.inventoryValue;
    indexValue = source.indexValue;
    indexJValue = source.indexJValue;
    customDraw = source.customDraw;
    cropElement = source.cropElement;
    // A copy of a masked element draws through the same mask; the copy is no mask itself.
    maskElement = source.maskElement;
    maskSource = false;
    // This is still the source's record. generateScripts replaces it with one of the copy's own
    // when it runs on the copy and the name is that of a hidden-object item.
    hoInfo = source.hoInfo;
    // The element's own "$" value keeps naming this element.
    selfValue.setElement(this, selfValue.serial);
    // The values are the source's now: a later init gives them their defaults again.
    initialised = true;
}

// The record name split into the element's name and file (see init). The strings are the
// caller's, reused between calls so that names of usual length need no allocation.
ESceneRecordNameParts ESceneElement::recordNameParts(std::string_view record) {
    // The result holds up to two pieces for each of the two names, all of them views into the
    // record, so no string is built here. They are good only as long as the record's characters
    // are, and a piece that isn't needed stays empty.
    ESceneRecordNameParts parts;
    // Only the first colon separates. Without one, the whole record serves for both: "key.png|2"
    // gives the name "key|2" and the file "key.png". With one, each side is read on its own:
    // "a.png:b.png" gives the name "a" and the file "b.png".
    const size_t colon = record.find(':');
    const std::string_view namePart = colon != std::string_view::npos ? record.substr(0, colon) : record;
    const std::string_view filePart = colon != std::string_view::npos ? record.substr(colon + 1) : record;
    // Name: "key.png|2" -> "key|2"; "key.png" -> "key".
    const size_t dot = namePart.find('.');
    if (dot == std::string_view::npos) {
        parts.name[0] = namePart;
    } else {
        parts.name[0] = namePart.substr(0, dot);
        // The search starts at the dot, so only a bar behind the extension is moved. In
        // "key|2.png" the bar stands before the dot and is already in the first piece, "key|2";
        // both spellings thus end in the same name.
        const size_t bar = namePart.find('|', dot);
        if (bar != std::string_view::npos)
            parts.name[1] = namePart.substr(bar);
    }
    // File: "a|2.png" -> "a.png"; "key.png|2" -> "key.png".
    const size_t bar = filePart.find('|');
    if (bar == std::string_view::npos) {
        parts.file[0] = filePart;
    } else {
        parts.file[0] = filePart.substr(0, bar);
        // This finds the first dot from the start. In "key.png|2" it lies before the bar, so the
        // extension is already in the first piece and nothing is added; in "key|2.png" it lies
        // behind the bar and ".png" is joined to "key".
        const size_t fileDot = filePart.find('.');
        if (fileDot != std::string_view::npos && fileDot > bar)
            parts.file[1] = filePart.substr(fileDot);
    }
    return parts;
}

// Joins the pieces into the caller's strings, replacing what they held. A null record counts as an
// empty one and leaves both empty. The pieces still point into recordName while the strings are
// written, so recordName must not be the buffer of either string.
void ESceneElement::splitRecordName(const char* recordName, std::string* elementName, std::string* fileName) {
    const ESceneRecordNameParts parts = recordNameParts(recordName ? recordName : "");
    elementName->assign(parts.name[0]);
    elementName->append(parts.name[1]);
    fileName->assign(parts.file[0]);
    fileName->append(parts.file[1]);
}

// The two strings are kept per thread: they hold on to their memory from one element to the next,
// and elements initialised on different threads do not write over each other. Their text is valid
// only until the next call on the thread, so the names are interned before initNamed stores them.
void ESceneElement::init(VyScene* owner, const char* recordName) {
    thread_local std::string elementName;
    thread_local std::string fileName;
    splitRecordName(recordName, &elementName, &fileName);
    const char* texts[2] = {elementName.c_str(), fileName.c_str()};
    EInternedString interned[2];
    internStrings(texts, 2, interned);
    initNamed(owner, interned[0], interned[1]);
}

// The values and settings init resets, taken from the defaults a new element copies.
void ESceneElement::setDefaultValues() {
    const ESceneElementFields& defaults = ELEMENT_DEFAULTS;
    // The members are named by pointers into ESceneElementFields, so a value can stand in this
    // list only if it is declared there. The x and y, name, scene and parent values are missing
    // because initNamed writes them itself, and the two hidden-object text positions because
    // hoTextValue works them out at each read. A new script value that init must reset needs an
    // entry here.
    for (EValue ESceneElementFields::*value : {&ESceneElement::zValue,
                                               &ESceneElement::offsetZValue,
                                               &ESceneElement::angleValue,
                                               &ESceneElement::highlightValue,
                                               &ESceneElement::charsSpeedValue,
                                               &ESceneElement::textOffsetXValue,
                                               &ESceneElement::textOffsetYValue,
                                               &ESceneElement::textHoverForceValue,
                                               &ESceneElement::proActiveValue,
                                               &ESceneElement::noHintValue,
                                               &ESceneElement::indexValue,
                                               &ESceneElement::indexJValue,
                                               &ESceneElement::currentFrameValue,
                                               &ESceneElement::flipXValue,
                                               &ESceneElement::flipYValue,
                                               &ESceneElement::ignoreCameraValue,
                                               &ESceneElement::disableWigglerValue,
                                               &ESceneElement::noSerializeValue,
                                               &ESceneElement::textValue,
                                               &ESceneElement::runValue,
                                               &ESceneElement::sxValue,
                                               &ESceneElement::syValue,
                                               &ESceneElement::aValue,
                                               &ESceneElement::alphaValue,
                                               &ESceneElement::rValue,
                                               &ESceneElement::gValue,
                                               &ESceneElement::bValue,
                                               &ESceneElement::textColorRValue,
                                               &ESceneElement::textColorGValue,
                                               &ESceneElement::textColorBValue,
                                               &ESceneElement::tooltipActiveValue,
                                               &ESceneElement::activeValue,
                                               &ESceneElement::charsCountValue,
                                               &ESceneElement::vspaceValue,
                                               &ESceneElement::charsTrailingValue,
                                               &ESceneElement::textKeyValue,
                                               &ESceneElement::inventoryValue,
                                               &ESceneElement::cxValue,
                                               &ESceneElement::cyValue})
        this->*value = defaults.*value;
    frameSpeed = defaults.frameSpeed;
    frameFrom = defaults.frameFrom;
    frameTo = defaults.frameTo;
    frameTime = defaults.frameTime;
    customAlpha = defaults.customAlpha;
    blendFactor = defaults.blendFactor;
    tooltipText = defaults.tooltipText;
    std::copy(std::begin(defaults.placementFlags), std::end(defaults.placementFlags), placementFlags);
    pointerIndex = defaults.pointerIndex;
}

// Expects strings that are already interned, since it stores them as they are and other code uses
// them as keys. The owner may be null; the methods here that need a scene check for it. The parent
// is read but not set, so an element that is initialised again keeps the parent it had.
void ESceneElement::initNamed(VyScene* owner, EInternedString elementName, EInternedString fileName) {
    // An element fresh from its constructor holds the defaults already (the usual case: the
    // scene's pool hands out each element once); one initialised or copied before gets them
    // again.
    if (initialised)
        setDefaultValues();
    initialised = true;

    scene = owner;
    sceneValue.setPointer(vtScene, owner);
    // Asked once and remembered: if the scene's answer changes later, the element doesn't notice
    // until it is initialised again.
    inUntangleScene = owner && owner->isUntangleScene();
    selfValue.setElement(this, selfValue.serial);

    name = elementName;
    file = fileName;
    nameValue.setText(name);

    // Holds the parent as of now. A parent set later still reaches scripts, because the "parent"
    // entry of the key table writes this value afresh at each lookup.
    parentValue.setPointer(vtElement, parent);
    // The screen's centre as it is now, not as it was when the pool made the element.
    xValue.setNumber(screenHalfWidth);
    yValue.setNumber(screenHalfHeight);

    // "door_picked" starts hidden; "door_picked_2" does not.
    const std::string_view shownName = name ? name : "";
    // The test is on the name after splitting, where the extension is gone but a bar suffix is
    // not: "key_picked.png" becomes "key_picked" and starts hidden, while "key_picked.png|2"
    // becomes "key_picked|2" and starts visible.
    visible = !shownName.ends_with("_picked");

    changed = true;
}

// The mark travels upwards only: the element and its ancestors get it, its children do not. A set
// flag on an element can therefore mean a change in itself or in something below it. Code that
// writes a value directly has to call this, as getProperty does for its callers.
void ESceneElement::markChanged() {
    // Parent chains are short; a chain that loops (bad data) ends after a bounded walk.
    int hops = 0;
    for (ESceneElement* element = this; element && hops < ELEMENT_ANCESTOR_LIMIT; element = element->parent, hops++)
        element->changed = true;
}

// Looks up a value that is not built in. Without add, the name is only searched for among the
// interned strings: one never interned cannot be the name of a property, and asking does not fill
// the table. This matters to callers such as the rope effect, which asks for up to 99 control
// names at each step. With add, the name is interned and the property made if needed, and
// generateScripts uses the result without a check.
ENamedValue* ESceneElement::findCustomProperty(const char* propertyName, bool add) {
    EInternedString interned = add ? internString(propertyName) : findInternedString(propertyName);
    if (!interned)
        return nullptr;
    return customProperties.findOrAdd(interned, add);
}

// Made at the first request, as two neighbouring values that start at 0 and 1 and are read by
// scripts as "x1" and "x2". A mere read of either key already makes them. Without a scene there is
// no pool to take them from, so the result is null and the keys count as unknown.
EValue* ESceneElement::cropXRange() {
    if (!cropX && scene) {
        cropX = scene->valuePool.produce(2);
        cropX[0].setNumber(0.0f);
        cropX[1].setNumber(1.0f);
    }
    return cropX;
}

// The same for "y1" and "y2". The two ranges are made independently, so one can exist while the
// other is still null.
EValue* ESceneElement::cropYRange() {
    if (!cropY && scene) {
        cropY = scene->valuePool.produce(2);
        cropY[0].setNumber(0.0f);
        cropY[1].setNumber(1.0f);
    }
    return cropY;
}

namespace {

using PropertyGetter = EValue* (*)(ESceneElement*);

// One built-in key and the way to its value. The key is an index into builtInNames, looked up at
// each comparison, so the table holds no string addresses of its own.
struct PropertyKey {
    EBuiltInName key;
    // Runs at each lookup and may have side effects, such as making a crop range. A null result
    // reaches the caller of getProperty just as an unknown key does.
    PropertyGetter get;
};

// The expression becomes the body of a function that captures nothing and knows the element as e.
// One with a comma in it needs its own parentheses, as the "parent" and "ignore_camera" entries
// have, or the preprocessor would take it for a further argument.
#define VY_ELEMENT_KEY(bn, expression)                               \
    {                                                                \
        bn, [](ESceneElement* e) -> EValue* { return (expression); } \
    }

// The list position of a hidden-object element's name, refreshed at every read; without
// hidden-object info the keys are unknown.
EValue* hoTextValue(ESceneElement* e, bool y) {
    if (!e->hoInfo)
        return nullptr;
    // A record without an object still answers, with 0; only a missing record makes the key
    // unknown.
    const VySceneHOItem* object = e->hoInfo->object;
    EValue* value = y ? &e->hoTextYValue : &e->hoTextXValue;
    // Writes over whatever the value held, so a number that a script stores under these keys lasts
    // only until the next lookup.
    value->setNumber(object ? (y ? object->y : object->x) : 0.0f);
    return value;
}

// The built-in keys.
const PropertyKey PROPERTY_KEYS[] = {
    VY_ELEMENT_KEY(BN_x, &e->xValue),
    VY_ELEMENT_KEY(BN_y, &e->yValue),
    VY_ELEMENT_KEY(BN_angle, &e->angleValue),
    VY_ELEMENT_KEY(BN_abs_angle, &e->transform.angle),
    VY_ELEMENT_KEY(BN_alpha, &e->alphaValue),
    VY_ELEMENT_KEY(BN_sx, &e->sxValue),
    VY_ELEMENT_KEY(BN_sy, &e->syValue),
    VY_ELEMENT_KEY(BN_z, &e->zValue),
    VY_ELEMENT_KEY(BN_offset_z, &e->offsetZValue),
    VY_ELEMENT_KEY(BN_active, &e->activeValue),
    VY_ELEMENT_KEY(BN_no_hint, &e->noHintValue),
    VY_ELEMENT_KEY(BN_cx, &e->cxValue),
    VY_ELEMENT_KEY(BN_cy, &e->cyValue),
    VY_ELEMENT_KEY(BN_index, &e->indexValue),
    VY_ELEMENT_KEY(BN_index_j, &e->indexJValue),
    VY_ELEMENT_KEY(BN_tooltip_active, &e->tooltipActiveValue),
    VY_ELEMENT_KEY(BN_pro_active, &e->proActiveValue),
    VY_ELEMENT_KEY(BN_text_key, &e->textKeyValue),
    VY_ELEMENT_KEY(BN_text, &e->textValue),
    VY_ELEMENT_KEY(BN_chars_count, &e->charsCountValue),
    VY_ELEMENT_KEY(BN_chars_speed, &e->charsSpeedValue),
    VY_ELEMENT_KEY(BN_chars_trailing, &e->charsTrailingValue),
    VY_ELEMENT_KEY(BN_text_offset_x, &e->textOffsetXValue),
    VY_ELEMENT_KEY(BN_text_offset_y, &e->textOffsetYValue),
    VY_ELEMENT_KEY(BN_text_hover_force, &e->textHoverForceValue),
    VY_ELEMENT_KEY(BN_inventory, &e->inventoryValue),
    VY_ELEMENT_KEY(BN_scene, &e->sceneValue),
    VY_ELEMENT_KEY(BN_name, &e->nameValue),
    VY_ELEMENT_KEY(BN_abs_x, &e->transform.absX),
    VY_ELEMENT_KEY(BN_abs_y, &e->transform.absY),
    VY_ELEMENT_KEY(BN_w, &e->transform.width),
    VY_ELEMENT_KEY(BN_h, &e->transform.height),
    VY_ELEMENT_KEY(BN_current_frame, &e->currentFrameValue),
    VY_ELEMENT_KEY(BN_flip_x, &e->flipXValue),
    VY_ELEMENT_KEY(BN_flip_y, &e->flipYValue),
    VY_ELEMENT_KEY(BN_vspace, &e->vspaceValue),
    VY_ELEMENT_KEY(BN_text_color_r, &e->textColorRValue),
    VY_ELEMENT_KEY(BN_text_color_g, &e->textColorGValue),
    VY_ELEMENT_KEY(BN_text_color_b, &e->textColorBValue),
    VY_ELEMENT_KEY(BN_disable_wiggler, &e->disableWigglerValue),
    VY_ELEMENT_KEY(BN_x1, e->cropXRange()),
    VY_ELEMENT_KEY(BN_x2, e->cropXRange() ? e->cropXRange() + 1 : nullptr),
    VY_ELEMENT_KEY(BN_y1, e->cropYRange()),
    VY_ELEMENT_KEY(BN_y2, e->cropYRange() ? e->cropYRange() + 1 : nullptr),
    VY_ELEMENT_KEY(BN_no_serialize, &e->noSerializeValue),
    VY_ELEMENT_KEY(BN_r, &e->rValue),
    VY_ELEMENT_KEY(BN_g, &e->gValue),
    VY_ELEMENT_KEY(BN_b, &e->bValue),
    VY_ELEMENT_KEY(BN_a, &e->aValue),
    VY_ELEMENT_KEY(BN_parent, (e->parentValue.setPointer(vtElement, e->parent), &e->parentValue)),
    // Every lookup tells the camera that camera-free elements exist, so its next update moves
    // them under "CAMERA_IGNORE".
    VY_ELEMENT_KEY(BN_ignore_camera, (e->requestCameraIgnore(), &e->ignoreCameraValue)),
    VY_ELEMENT_KEY(BN_highlight, &e->highlightValue),
    VY_ELEMENT_KEY(BN_ho_text_x, hoTextValue(e, false)),
    VY_ELEMENT_KEY(BN_ho_text_y, hoTextValue(e, true)),
};

#undef VY_ELEMENT_KEY

}  // namespace

// Finds a built-in value by its interned key and returns its address, through which the caller may
// read or write.
EValue* ESceneElement::getProperty(EInternedString key) {
    // Marked before the search, since a write through the returned pointer can't be noticed later.
    // The price is that plain reads and unknown keys mark the element and its ancestors too.
    markChanged();
    if (!key)
        return nullptr;
    for (const PropertyKey& entry : PROPERTY_KEYS) {
        // Compares interned strings, not their letters, so a key with the right text that was
        // never interned does not match.
        if (builtInNames[entry.key] == key)
            return entry.get(this);
    }
    // Custom properties are not searched here; they are found through findCustomProperty.
    return nullptr;
}

// Only raises the camera's flag and moves nothing itself. If the scene or its camera is still
// missing, the request is dropped and not remembered; the next lookup of the key makes it again.
void ESceneElement::requestCameraIgnore() {
    if (scene && scene->camera)
        scene->camera->ignoreRequested = true;
}

// --- Set-up after load ---

void ESceneElement::setUpAfterLoad() {
    animateFramesProperty = nullptr;
    animateFramesLookedUp = false;
    if (!textAlongQuad)
        orderHitPolygons();
    // Close every polygon: the first point once more after the last.
    int pointsTotal = 0;
    // The sums run over the points of all polygons together. The result is the mean of the corners
    // and not the centre of the area, so a polygon with many points pulls it more strongly than
    // one with few.
    float sumX = 0.0f;
    float sumY = 0.0f;
    for (int i = 0; i < hotspotCount; i++) {
        ESceneElementHotspot& polygon = hotspots[i];
        if (!polygon.points || polygon.count < 1)
            continue;
        // Counts the real corners only. For a square with corners at 0 and 10 the x values add up
        // to 20, and 20 / 4 gives 5; with the closing point at 0 counted as a fifth corner it
        // would be 4.
        for (int j = 0; j < polygon.count; j++) {
            sumX += polygon.points[2 * j];
            sumY += polygon.points[2 * j + 1];
        }
        pointsTotal += polygon.count;
        // Needs room for one point more than count says: a triangle fills six floats, and this
        // writes the seventh and eighth. The count stays as it is, so running the set-up again
        // writes the same closing point over itself. The polygons are ordered before this step, as
        // ordering them afterwards could change which point is the first.
        polygon.points[2 * polygon.count] = polygon.points[0];
        polygon.points[2 * polygon.count + 1] = polygon.points[1];
    }
    // With no points at all the centroid keeps its earlier value, and there is no division by
    // zero.
    if (pointsTotal > 0) {
        centroidX = sumX / static_cast<float>(pointsTotal);
        centroidY = sumY / static_cast<float>(pointsTotal);
    }
    const char* elementName = name ? name : "";
    // The name tests here only set flags and never clear them, so a flag that came with a copy or
    // an earlier set-up stays even if the name no longer fits.
    if (std::strncmp(elementName, "_hud_", 5) == 0)
        isHud = true;
    if (std::strncmp(elementName, "_ho_hud_", 8) == 0)
        isHoHud = true;
    if (file && std::strcmp(file, "journal") == 0)
        isJournal = true;
    // The check for an existing field keeps a second set-up from replacing it, which would lose
    // the first one and the text in it.
    if (std::strncmp(elementName, "KUIEdit_", 8) == 0 && !editField) {
        isEditFieldName = true;
        // An e-mail field takes any address character and up to 255 of them; the others
        // letters and digits, up to 12.
        const bool email = std::strncmp(elementName + 8, "email", 5) == 0;
        // The name is tested by its beginning only, after the eight characters of "KUIEdit_", so
        // "KUIEdit_email_2" is an e-mail field too.
        editField = email ? new VyEditEmail() : new VyEditText();
        editField->element = this;
        editField->updateFromElement();
        if (!email)
            editField->maximumCharacters = 12;
        editField->lettersAndDigitsOnly = true;
    }
    // A ".particles" file makes a particle element with one instance, started at its first tick.
    const size_t fileLength = file ? std::strlen(file) : 0;
    // The length is tested first because the comparison starts ten characters before the end: for
    // "smoke.particles", with 15 characters, at the sixth. A missing file has length 0 and stops
    // here, and so does a name that is nothing but the extension.
    if (fileLength > 10 && std::strcmp(file + fileLength - 10, ".particles") == 0) {
        if (VyResourceManager* manager = getResourceManager()) {
            std::string path = std::string(particleFolder(manager)) + file;
            // When no description can be had, the element is not turned into a particle element
            // and the rest of the set-up goes on.
            if (VyParticleSystem* description = manager->getParticleSystem(path.c_str())) {
                particleSystem = description;
                isParticleElement = true;
                // An element set up a second time keeps the instance it has. Without pools it is a
                // particle element with no instance yet.
                if (!particleInstance) {
                    if (VyParticlePools* pools = VyParticlePools::of(this))
                        particleInstance = pools->takeInstance();
                }
            }
        }
    }
    if (wiggler)
        wiggler->setUp();
}

// --- Generated scripts ---

namespace {

// The file is the word or starts with the word and "_".
bool fileIsOrStarts(const char* text, const char* word) {
    if (!text)
        return false;
    // For the word "ho" this accepts "ho" and "ho_2" but not "hotel". The character after the word
    // is read only once the whole word has matched, so the read never goes past the end of the
    // text.
    size_t length = std::strlen(word);
    return std::strncmp(text, word, length) == 0 && (text[length] == '\0' || text[length] == '_');
}

// "%s_%s" of two names, cut to at most limit characters.
std::string joinKey(const char* first, const char* second, int limit) {
    // The limit must not be above ELEMENT_KEY_LENGTH, or snprintf would be told of more room than
    // the buffer has. The extra 1 is for the closing zero: with a limit of 6, "hall" and "door"
    // give "hall_d". The cut is silent, so two long names that differ only at the end can share a
    // key. A null name counts as empty but keeps the "_".
    char key[ELEMENT_KEY_LENGTH + 1];
    std::snprintf(key, static_cast<size_t>(limit) + 1, "%s_%s", first ? first : "", second ? second : "");
    return key;
}

// An unnamed or missing scene gives an empty text, and keys joined from it begin with "_".
const char* sceneName(const VyScene* scene) {
    return scene && scene->fullName ? scene->fullName : "";
}

// Ends with "_" and two digits.
bool hasIndexSuffix(const std::string& text) {
    // "coin_01" fits and "coin_1" does not. The length is checked first so that the three
    // positions exist. The casts are needed because isdigit is undefined for negative values,
    // which a plain char can hold for letters outside ASCII.
    size_t n = text.size();
    return n >= 3 && text[n - 3] == '_' && std::isdigit(static_cast<unsigned char>(text[n - 2])) &&
           std::isdigit(static_cast<unsigned char>(text[n - 1]));
}

}  // namespace

// Shows the text to the observer, if one is set, and then parses it into the top-level block of
// the scene's script context. The observer is called even when there is no context to parse it.
// The text usually lies in the buffer of generateScripts, which the next rule writes over, so an
// observer that needs it later has to copy it.
void ESceneElement::emitScript(const char* text, const char* sourceName) {
    if (generatedScriptObserver)
        generatedScriptObserver(text, sourceName);
    if (scene && scene->scriptContext)
        scene->scriptContext->parseText(text, &scene->scriptContext->topLevelBlock, sourceName, false);
}

// Stores the task in a variable of the target scene's own script context, not of this element's
// scene, so that scripts of the scene that is opened can reach the task that leads to it. A
// missing scene, context or task leaves everything as it was.
void ESceneElement::setTaskVariable(VyScene* target, const char* variableName, VyScriptTask* task) {
    if (!target || !target->scriptContext || !task)
        return;
    VyScriptVariable* variable = target->scriptContext->findOrCreateVariable(variableName);
    if (variable && variable->value)
        variable->value->setPointer(vtTask, task);
}

// Goes through all the rules in order; they do not exclude one another, so an element whose name
// fits one and whose file fits another gets both. A rule that links a scene emits its script first
// and sets the target scene on the task afterwards. Needs the scene and the names from initNamed.
// Running it twice repeats the effects, such as counting an inventory item again.
void ESceneElement::generateScripts() {
    if (!scene)
        return;
    VySceneManager* content = scene->content;
    VyScriptContext* context = scene->scriptContext;
    const char* elementName = name ? name : "";
    const char* fileName = file ? file : "";
    // A location here is a scene that has no parent scene and is no zoom zone. Several rules below
    // hold for such scenes only.
    const bool location = !scene->parentScene && !scene->isZoomZone;
    const bool gameplay = scene->isGameplay || scene->isCutscene;
    std::string text;
    // Shared by all rules, each of which writes it anew. A script too long for it would be cut by
    // snprintf and not written past the end.
    char buffer[4 * ELEMENT_KEY_LENGTH + 256];
    // Finds the task by the element's name and makes it if it does not exist yet, so the result is
    // null only when the scene has no script context.
    auto findTask = [&]() -> VyScriptTask* { return context ? context->findOrCreateTask(name) : nullptr; };
    auto findScene = [&](const std::string& key) -> VyScene* {
        return content ? content->findScene(key.c_str()) : nullptr;
    };

    // 1. Tooltip elements of locations.
    if (location && startsWith(elementName, "iz_")) {
        const VyScene* keyScene = scene->parentScene ? scene->parentScene : scene;
        // In a scene named "hall" the element "iz_clock" gets the key "hall_iz_clock".
        tooltipKey = internString(joinKey(sceneName(keyScene), elementName, ELEMENT_KEY_LENGTH).c_str());
        std::snprintf(buffer, sizeof(buffer), "action %s $%s { include task_iz }", elementName, elementName);
        emitScript(buffer, "inline task_iz");
    }
    // 2. Inventory elements.
    if (std::strcmp(fileName, "inventory") == 0) {
        std::string itemName(elementName, strnlen(elementName, ELEMENT_INVENTORY_NAME_LENGTH));
        // Numbered pieces belong to one item: "coin_01" and "coin_02" both lose their last three
        // characters and lead to the item "coin".
        bool pieces = hasIndexSuffix(itemName);
        if (pieces)
            itemName.resize(itemName.size() - 3);
        VyInventoryItemBase* item = scene->findInventoryItem(findInternedString(itemName.c_str()));
        // An unknown item skips the counting only; the script is emitted all the same.
        if (item) {
            inventoryValue.setPointer(vtInventoryItem, item);
            if (!(content && content->lazyLoad)) {
                EValue* total = item->getValue(builtInNames[BN_total_count]);
                EValue* maximum = item->getValue(builtInNames[BN_max_count]);
                // Each element of the item raises its total by one, and the maximum is set to the
                // same number. If the total holds no number at first, "coin_01" to "coin_03" make
                // it 1, 2 and 3. With lazyLoad set, the counts are not touched here.
                float count = 1.0f;
                if (total && total->type == vtNumber)
                    count = static_cast<float>(roundToInt(total->payload.number) + 1);
                if (total)
                    total->setNumber(count);
                if (maximum)
                    maximum->setNumber(count);
                if (pieces)
                    item->hasPieces = true;
            }
        }
        // Uses the full element name with its digits, so each piece has a task of its own although
        // they share one item.
        std::snprintf(buffer, sizeof(buffer), "task %s $%s { include task_inventory }", elementName, elementName);
        emitScript(buffer, "inline task_inventory");
    }
    // 3. Portals.
    if (((location && gameplay) || scene->isZoomZone) && startsWith(elementName, "portal_")) {
        // What follows the seven characters of "portal_" is the full name of the target:
        // "portal_hall" leads to the scene "hall". This scene's name is not put in front, unlike
        // in the rules for sub-scenes. If there is no such scene, no script is emitted either.
        portalScene = findScene(elementName + 7);
        if (portalScene) {
            findCustomProperty("portal_scene", true)->value.setPointer(vtScene, portalScene);
            static const struct {
                const char* file;
                int pointer;
            } POINTERS[] = {{"up", 2}, {"down", 7}, {"left", 6}, {"right", 3}, {"pick", 4}, {"back", 7}};
            // The file name chooses the pointer and must match whole. With any other file the
            // property "pointer_index" is not made here.
            for (const auto& entry : POINTERS) {
                if (std::strcmp(fileName, entry.file) == 0)
                    findCustomProperty("pointer_index", true)->value.setNumber(static_cast<float>(entry.pointer));
            }
            if (std::strcmp(fileName, "back") == 0)
                portalBack = true;
            std::snprintf(buffer, sizeof(buffer), "action %s $%s { include task_portal }", elementName, elementName);
            emitScript(buffer, "inline task_portal");
            if (VyScriptTask* task = findTask())
                task->targetScene = portalScene;
        }
    }
    // 4 to 7. Hidden-object, dialogue and the other sub-scenes of locations.
    static const struct {
        const char* word;
        // The variable in the target scene that receives the task, or null when the target gets
        // none.
        const char* variable;
        const char* setting;
        const char* include;
        // The name handed to the parser along with the text; "iho" and "kho" use the same one as
        // "ho".
        const char* source;
        // Only for "ho" is the element's hoScene written, and then also when the scene was not
        // found, which leaves it null.
        bool setsHoScene;
    } SUB_SCENES[] = {
        {"ho", "#ho_task", "ho_scene", "task_ho", "inline task_ho", true},
        {"dia", "#dia_task", "dia_scene", "task_dia", "inline task_dia", false},
        {"iho", nullptr, "iho_scene", "task_iho", "inline task_ho", false},
        {"kho", nullptr, "kho_scene", "task_kho", "inline task_ho", false},
    };
    if (location) {
        for (const auto& rule : SUB_SCENES) {
            if (!fileIsOrStarts(fileName, rule.word))
                continue;
            // In the scene "hall", the element "ho_desk" leads to "hall_ho_desk". This key is cut
            // at ELEMENT_SHORT_KEY_LENGTH, and the cut form is used both for the search and in the
            // script, so the two agree.
            std::string key = joinKey(sceneName(scene), elementName, ELEMENT_SHORT_KEY_LENGTH);
            VyScene* target = findScene(key);
            if (rule.setsHoScene)
                hoScene = target;
            std::snprintf(buffer, sizeof(buffer), "task %s $%s { \n init { \n set #@.%s c'%s \n } \n include %s \n }",
                          elementName, elementName, rule.setting, key.c_str(), rule.include);
            // Emitted whether or not the target exists, since the script names it by its key; only
            // the links to the task below need the scene itself.
            emitScript(buffer, rule.source);
            if (target) {
                VyScriptTask* task = findTask();
                if (rule.variable)
                    setTaskVariable(target, rule.variable, task);
                if (task)
                    task->targetScene = target;
            }
        }
    }
    // 8. Zoom zones.
    if (startsWith(elementName, "zz_")) {
        // Tries this scene's name first and then its parent's: in "hall_ho_desk", a child of
        // "hall", the element "zz_box" looks for "hall_ho_desk_zz_box" and then for "hall_zz_box".
        VyScene* zoom = findScene(joinKey(sceneName(scene), elementName, ELEMENT_KEY_LENGTH));
        if (!zoom && scene->parentScene)
            zoom = findScene(joinKey(sceneName(scene->parentScene), elementName, ELEMENT_KEY_LENGTH));
        // The search by the parent's name can come back to where it started: in the scene
        // "hall_zz_box" itself, an element "zz_box" finds that same scene. Without the second test
        // the zone would lead into itself.
        if (zoom && zoom != scene) {
            zoomScene = zoom;
            // A zone opened from a hidden-object scene becomes its child. The rules read this link
            // for the zone's own elements: the scene no longer counts as a location, and their
            // fallback keys start with the name of this scene.
            if (scene->isHiddenObject)
                zoom->parentScene = scene;
            findCustomProperty("zz_scene", true)->value.setPointer(vtScene, zoom);
            std::snprintf(buffer, sizeof(buffer), "task %s $%s { include task_zz }", elementName, elementName);
            emitScript(buffer, "inline task_zz");
            VyScriptTask* task = findTask();
            setTaskVariable(zoom, "#zz_task", task);
            if (task)
                task->targetScene = zoom;
        }
    }
    // 9. Hidden-object zoom zones.
    if (fileIsOrStarts(fileName, "mho")) {
        // Chosen by the file and not by the name, and searched under this scene's name only,
        // without the parent as a second try.
        VyScene* zoom = findScene(joinKey(sceneName(scene), elementName, ELEMENT_KEY_LENGTH));
        if (zoom && zoom != scene) {
            zoomScene = zoom;
            hoScene = zoom;
            findCustomProperty("zz_scene", true)->value.setPointer(vtScene, zoom);
            std::snprintf(buffer, sizeof(buffer),
                          "task %s $%s { \n init { \n set #@.ho_scene c'%s \n } \n include task_mho \n }", elementName,
                          elementName, sceneName(zoom));
            emitScript(buffer, "inline task_mho");
            VyScriptTask* task = findTask();
            // The scene is both a zoom zone and a hidden-object scene, so its scripts find the
            // same task under both variables.
            setTaskVariable(zoom, "#zz_task", task);
            setTaskVariable(zoom, "#ho_task", task);
            if (task)
                task->targetScene = zoom;
        }
    }
    // 10. Dialogues.
    if (startsWith(elementName, "dialog_")) {
        std::snprintf(buffer, sizeof(buffer), "task %s $%s { include task_dialog }", elementName, elementName);
        emitScript(buffer, "inline task_dialog");
    }
    // 11. Minigame entries of locations.
    if (location && startsWith(elementName, "mg_")) {
        // No script is generated for a minigame entry; the rule only links what is already there.
        VyScene* game = findScene(joinKey(sceneName(scene), elementName, ELEMENT_GAME_KEY_LENGTH));
        if (game) {
            findCustomProperty("goto_scene", true)->value.setPointer(vtScene, game);
            // Searches without making a task, unlike findTask: with no generated script, there is
            // a task to link only if one exists under this name already.
            VyScriptTask* task = context ? context->tasks.find(name) : nullptr;
            if (task)
                task->targetScene = game;
        }
    }
    // 12. Hidden-object items need a localized name.
    if (scene->isHiddenObject && startsWith(elementName, "ho_")) {
        // An item "ho_key|2" in a child scene of "hall" is looked up as "hall_ho_key": the bar and
        // what follows are dropped below, so copies of an item share one text. Without a parent
        // scene the key is the element's name alone.
        std::string key = scene->parentScene ? joinKey(sceneName(scene->parentScene), elementName, ELEMENT_KEY_LENGTH)
                                             : std::string(elementName);
        size_t bar = key.find('|');
        if (bar != std::string::npos)
            key.erase(bar);
        // The result is used for the log only. A missing text, or no localization at all, is
        // reported and the element is set up as usual.
        VyLocalization* localization = getLocalization();
        if (!localization || !localization->getLocalizedText(key.c_str(), 1))
            logMessage("Missing localization for %s", key.c_str());
    }
    // 13. Hidden-object items, their found-animation twins and their drop places get a
    // hidden-object record.
    if (scene->isHiddenObject && (startsWith(elementName, "ho_") || startsWith(elementName, "picked_ho_") ||
                                  startsWith(elementName, "target_"))) {
        // The record comes from the scene's pool and is reset for this element. From here on the
        // keys "ho_text_x" and "ho_text_y" are known for it.
        hoInfo = scene->hoInfoPool.produce();
        hoInfo->reset(this);
    }
    // 14.
    parallaxOn = parallaxFactor != 0.0f;
}

// Walks from the element up through its parents, the element itself included. A null on either
// side gives false. The walk has the same bound as markChanged, so a looping chain ends, and an
// ancestor further away than the limit is not found.
bool isSelfOrAncestor(const ESceneElement* candidate, const ESceneElement* element) {
    int hops = 0;
    for (const ESceneElement* e = element; e && hops < ELEMENT_ANCESTOR_LIMIT; e = e->parent, hops++) {
        if (e == candidate)
            return true;
    }
    return false;
}
