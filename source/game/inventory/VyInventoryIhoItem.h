// An item of the interactive hidden-object scene: put together from pieces found in the scene
// ("iho_" elements), shown in that scene's own bar, taken onto the pointer from there and,
// once used, shrunk away. The scene makes it from the object's silhouette element ("sil_").
#pragma once

#include "source/core/base/ENamedArray.h"
#include "source/game/inventory/VyInventoryItem.h"

class VyInventoryIhoItem : public VyInventoryItem {
public:
    // One piece: the element that shows it (a "picked" twin when the scene has one) and the
    // scene element it was found as.
    struct Piece {
        ESceneElement* picture = nullptr;
        ESceneElement* element = nullptr;
        EInternedString name = nullptr;
        // Collected: the piece has joined the item (set as its flight delivers it, and by a
        // load for every piece saved as picked). It counts into "count" once, and a flight
        // that brings the item back to its slot draws the collected pieces.
        bool collected = false;
        // Picked: drawn on the item, in the bar and on a flight (set as its flight starts).
        bool picked = false;
    };

    // Named by the text after the first underscore of the element's name.
    VyInventoryIhoItem(VyInventory* owner, VyScene* ownerScene, ESceneElement* silhouette);
    ~VyInventoryIhoItem() override;

    void loadImages() override;
    // The bar's update does nothing: the scene drives the item with its slot position.
    void update() override {}
    void draw(float upscale) override;
    void picked(std::int32_t, std::int32_t) override {}
    void unpick() override { shrinkAway(); }
    void useUp() override { shrinkAway(); }
    bool serializeBinary(VySaveStream* stream) override;
    bool serializeXml(VySaveArchive* archive) override;

    // A piece element ("iho_..."): its picture is the scene's "picked<suffix>" element when it
    // has a picture, else the element's own; an element without a picture adds no piece.
    // Either way the item's piece total grows.
    void addPiece(ESceneElement* pieceElement);
    // A piece delivered by a pick-up flight; all pieces collected: the item is picked.
    void collectPiece(ESceneElement* pieceElement);
    // One tick from the scene: the slot position and whether input reaches the item.
    void update(float slotX, float slotY, bool input);
    // Starts shrinking away; the pointer lets go of the item.
    void shrinkAway();
    // Copies the placement into the element's values.
    void applyToElement(ESceneElement* target) const;
    bool isShrinking() const { return shrinkTimer >= 0.0f; }
    // Draws into the quad (corners top-left, top-right, bottom-right, bottom-left) at the alpha
    // every piece that is picked, or with returned (the item flying back to its slot), every
    // piece that is collected.
    void drawPiecesInQuad(const float quad[8], bool returned, float alpha) const;
    int pieceCount() const { return pieces.count(); }

    VyScene* ihoScene = nullptr;
    ESceneElement* sourceElement = nullptr;
    // Placement (not visible to scripts).
    EValue placeX, placeY, placeWidth, placeHeight, placeScaleX, placeScaleY, placePivotX, placePivotY, placeAngle;
    bool taken = false;
    float shrinkTime = 20.0f;
    float shrinkTimer = -1.0f;
    bool shown = false;
    float largestHoverScale = 1.0f;
    // The scene tick at which the item left, once used.
    std::int32_t leftAtTick = -1;
    ENamedArray<Piece*> pieces{10};

private:
    void drawElementInQuad(ESceneElement* element, const float quad[8], float alpha = 1.0f) const;
};
