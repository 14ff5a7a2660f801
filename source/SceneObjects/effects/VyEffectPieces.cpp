// Sand, black-hole and explode effects (see VyEffectPieces.h).
#include "source/SceneObjects/effects/VyEffectPieces.h"

#include <algorithm>
#include <cmath>

#include "compat/win32/Win32.h"
#include "platform/game/KRandom.h"
#include "platform/graphics/KGraphic.h"
#include "source/SceneObjects/effects/VyEffectKinds.h"
#include "source/SceneObjects/effects/VyEffectValues.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VyRenderable.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/SceneObjects/scenes/VySceneManager.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VySpriteBatch.h"
#include "source/core/services/VyTexture.h"

using effectvalues::numberOf;

namespace {

// A value of the engine's generator in [0, 1).
float unitRandom() {
    return float(double(nextRandom()) * (1.0 / 4294967296.0));
}

// The texture the element's picture shows now, when it has a picture to draw with.
VyTexture* loadedTexture(const ESceneElement* element) {
    // The outer texture object can exist while its drawable picture does not, so both are tested.
    // Callers may use texture->picture without a further check once this gives a non-null result.
    VyTexture* texture = element && element->picture ? element->picture->currentTexture() : nullptr;
    return texture && texture->picture ? texture : nullptr;
}

// The sprite batch begun afresh with the texture in the normal blend mode; null without one.
KBatch* beginFreshBatch(VyTexture* texture) {
    VySpriteBatch* sprites = getSpriteBatch();
    if (!sprites)
        return nullptr;
    // Any batch already open is closed before the new one begins with this texture. A caller that
    // gets a batch back must close it with endSpriteBatch when its quads are in.
    sprites->endBatch();
    sprites->beginBatch(texture, 0);
    return sprites->batch();
}

void setColour(VyTexture* texture, const ESceneElement* element, float alpha) {
    // A colour value that is not a number counts as 1.0, so an unset channel leaves the picture's
    // own colour at full strength. The colour is set on the texture's picture, not on a quad, so
    // it has to be set before the quads it is meant for.
    const auto channel = [](const EValue& value) { return value.type == vtNumber ? value.payload.number : 1.0f; };
    texture->picture->setBlitColor(channel(element->rValue), channel(element->gValue), channel(element->bValue), alpha);
}

// The source rectangle (x1, y1, x2, y2) as the four corners batchQuad takes.
void rectCorners(float x1, float y1, float x2, float y2, float* out) {
    // Clockwise from the top left with y growing downwards. Element corners are read in the same
    // order, so indexes 0 and 2 span the top edge and 1 and 7 the left one.
    const float corners[8] = {x1, y1, x2, y1, x2, y2, x1, y2};
    std::copy(corners, corners + 8, out);
}

}  // namespace

// ---- Sand -------------------------------------------------------------------------------------

VyEffectSand::VyEffectSand(ESceneElement* target, int columnCount, int rowCount, float seconds)
    : VyEffect(target, EFFECT_SAND) {
    if (!loadedTexture(element)) {
        finished = true;
        return;
    }
    // The frame is taken once, here. The sand goes on showing this frame even if the element's
    // frameTime moves on.
    element->picture->frameRect(roundToInt(element->frameTime), &frame[0], &frame[1], &frame[2], &frame[3]);
    // Both counts are at least 1, which keeps the divisions below from dividing by zero, and the
    // limit bounds the size of the cell table.
    columns = std::clamp(columnCount, 1, SAND_GRID_LIMIT);
    rows = std::clamp(rowCount, 1, SAND_GRID_LIMIT);
    sourceCellWidth = (frame[2] - frame[0]) / float(columns);
    sourceCellHeight = (frame[3] - frame[1]) / float(rows);
    cells.assign(std::size_t(columns) * std::size_t(rows), Cell{});
    // At least a second; no number of seconds at all (NaN) is the least too.
    duration = ticksOf(seconds > 1.0f ? seconds : 1.0f);
    releasedRows = 1;
    drawsElement = true;
    // Run once now so that the corners, the cell size and the places of the released rows are
    // filled in before the first draw.
    VyEffectSand::step();
}

// Rows come loose from the top down. A released cell first hangs in its place in the element, then
// falls with growing speed and a random sideways drift.
void VyEffectSand::step() {
    VyEffect::step();
    if (finished || !element)
        return;
    element->transform.getCorners(corners);
    cellWidth = (corners[2] - corners[0]) / float(columns);
    // One more row every fifth tick, whatever the duration: 100 rows need 99 releases, about 495
    // ticks. An effect shorter than that ends with its lower rows still whole.
    if (tickCount % 5 == 0)
        releasedRows = std::min(releasedRows + 1, rows);
    cellHeight = (corners[7] - corners[1]) / float(rows);
    for (int i = 0; i < releasedRows; ++i) {
        for (int j = 0; j < columns; ++j) {
            Cell& cell = cells[std::size_t(i) * std::size_t(columns) + std::size_t(j)];
            // Speed 0 marks a cell that still hangs. Its place is worked out again from the
            // corners on each step, so it follows a moving element until an even chance sets it
            // loose, which frays the edge of the row.
            if (cell.speed == 0.0f) {
                cell.x = corners[0] + float(j) * cellWidth;
                cell.y = corners[1] + float(i) * cellHeight;
                if (win32::rand() & 1)
                    cell.speed = 1.0f;
            } else {
                // The speed grows by a thirtieth per tick, from 1 to about 2.67 after 30 ticks.
                // The fall is a random part of it, so cells of one row spread out.
                cell.speed *= 1.0333333f;
                cell.y += cell.speed * unitRandom();
                const float drift = unitRandom();
                cell.x += (win32::rand() & 1) ? -drift : drift;
            }
        }
    }
}

// Draws the unreleased rest as one quad and the loose cells one by one, from the places the last
// step left.
void VyEffectSand::draw(float alpha) {
    VyTexture* texture = loadedTexture(element);
    if (!texture)
        return;
    KBatch* batch = beginFreshBatch(texture);
    if (!batch)
        return;
    setColour(texture, element, alpha);
    float source[8], destination[8];
    if (releasedRows < rows) {
        // What has not come loose yet: the picture below the released rows, in its place.
        rectCorners(frame[0], frame[1] + sourceCellHeight * float(releasedRows), frame[2], frame[3], source);
        std::copy(corners, corners + 8, destination);
        // The top edge moves down by the released rows' share of the height, matching the source
        // cut above: with 20 rows, 5 released and a height of 200 it drops by 50.
        const float drop = (corners[7] - corners[1]) / float(rows) * float(releasedRows);
        destination[1] += drop;
        destination[3] += drop;
        texture->batchQuad(batch, source, destination);
    }
    // Only the 30 rows released last are drawn, so older sand vanishes: with 40 released, rows 39
    // to 10 are shown and rows 0 to 9 are not. This also bounds the number of quads.
    for (int i = releasedRows - 1; i >= std::max(0, releasedRows - 30); --i) {
        for (int j = columns - 1; j >= 0; --j) {
            const Cell& cell = cells[std::size_t(i) * std::size_t(columns) + std::size_t(j)];
            const float sx = frame[0] + float(j) * sourceCellWidth, sy = frame[1] + float(i) * sourceCellHeight;
            rectCorners(sx, sy, sx + sourceCellWidth, sy + sourceCellHeight, source);
            rectCorners(cell.x, cell.y, cell.x + cellWidth, cell.y + cellHeight, destination);
            texture->batchQuad(batch, source, destination);
        }
    }
    endSpriteBatch();
}

// ---- Black hole -------------------------------------------------------------------------------

VyEffectBlackHole::VyEffectBlackHole(ESceneElement* target, float x, float y, float seconds)
    : VyEffect(target, EFFECT_BLACK_HOLE), centreX(x), centreY(y) {
    // The negated comparison turns away NaN as well as zero and negative times, so the duration is
    // worked out from a positive number.
    if (!loadedTexture(element) || !(seconds > 0.0f)) {
        finished = true;
        return;
    }
    drawsElement = true;
    duration = ticksOf(seconds);
    float c[8];
    element->transform.getCorners(c);
    middleX = (c[0] + c[4]) / 2.0f;
    middleY = (c[1] + c[5]) / 2.0f;
    int farthest = 0;
    double reach = -1.0;
    for (int i = 0; i < 4; ++i) {
        const double d = std::hypot(double(c[i * 2] - x), double(c[i * 2 + 1] - y));
        if (d > reach) {
            reach = d;
            farthest = i;
        }
    }
    const double v = std::atan2(double(c[farthest * 2 + 1] - y), double(c[farthest * 2] - x));
    const double w = std::atan2(double(middleY - y), double(middleX - x));
    // The farthest corner's distance is divided by the cosine of its angle to the line towards the
    // middle, so the radius is never shorter than that distance while the cosine is positive. For
    // a square from (0, 0) to (100, 100) and a centre at (-100, 50), the reach is about 206.2 and
    // the radius 212.5.
    radius = float(reach / std::cos(v - w));
    // With the centre on the middle itself the middle has no direction, and the quotient can
    // come out negative or endless; a negative radius would push the grid outwards instead of
    // pulling it in. The farthest reach serves then, taking that corner to the centre by the end.
    if (!std::isfinite(radius) || !(radius > 0.0f))
        radius = float(reach);
    for (int r = 0; r <= 10; ++r)
        for (int k = 0; k <= 10; ++k) {
            // Each point is the first corner plus tenths of the top and left edges, so a rotated
            // element gets a rotated grid. Rows are 11 points apart in the array; r = 5, k = 5 is
            // the middle.
            grid[r * 11 + k][0] = c[0] + (c[2] - c[0]) * float(k) / 10.0f + (c[6] - c[0]) * float(r) / 10.0f;
            grid[r * 11 + k][1] = c[1] + (c[3] - c[1]) * float(k) / 10.0f + (c[7] - c[1]) * float(r) / 10.0f;
        }
}

// Pulls the grid points straight towards the centre. Each step starts from the places the last one
// left, so the grid is the effect's only record of progress, and it does not follow the element if
// that moves.
void VyEffectBlackHole::step() {
    VyEffect::step();
    if (finished)
        return;
    // A quarter turn shared over the duration: 1 degree per tick for 90 ticks.
    const double turn = (PI_DOUBLE / 2.0) / double(duration);
    for (auto& point : grid) {
        const double dx = point[0] - centreX, dy = point[1] - centreY;
        const double d = std::sqrt(dx * dx + dy * dy);
        // Points this close stay where they are, which also keeps d away from zero in the division
        // below.
        if (d < 10.0)
            continue;
        // The distance is read as radius * cos(a), and a grows by one turn per tick. With 90
        // ticks, a point at the full radius starts at 0 degrees and takes all 90, while one at
        // half the radius starts at 60 and arrives after 30. The clamp is needed because rounding
        // can lift the ratio just over 1, where acos gives NaN.
        const double a = std::acos(std::clamp(d / double(radius), -1.0, 1.0)) + turn;
        const double k = std::cos(a) * double(radius) / d;
        point[0] = float(centreX + dx * k);
        point[1] = float(centreY + dy * k);
    }
}

void VyEffectBlackHole::draw(float alpha) {
    if (!element || !element->picture || !element->picture->currentTexture()) {
        finished = true;
        return;
    }
    float rect[4];
    drawElementFrameRect(element, rect);
    const float w = (rect[2] - rect[0]) / 10.0f, h = (rect[3] - rect[1]) / 10.0f;
    for (int row = 0; row < 10; ++row) {
        for (int column = 0; column < 10; ++column) {
            float source[8];
            const float sx = rect[0] + float(column) * w, sy = rect[1] + float(row) * h;
            rectCorners(sx, sy, sx + w, sy + h, source);
            // Neighbouring cells share their grid points, so the picture stays joined up while it
            // is being distorted.
            const float* a = grid[row * 11 + column];
            const float* b = grid[row * 11 + column + 1];
            const float* c = grid[(row + 1) * 11 + column + 1];
            const float* d = grid[(row + 1) * 11 + column];
            const float destination[8] = {a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1]};
            element->picture->draw(element, alpha, source, destination);
        }
    }
    endSpriteBatch();
}

// ---- Explode ----------------------------------------------------------------------------------

VyEffectExplode::VyEffectExplode(ESceneElement* target, const VyExplodeSettings& given, float seconds)
    : VyEffect(target, EFFECT_EXPLODE), settings(given) {
    drawsElement = true;
    // An endless or NaN time becomes 0 before it is turned into ticks.
    duration = ticksOf(std::isfinite(seconds) ? seconds : 0.0f);
    if (!element || !element->picture) {
        finished = true;
        return;
    }
    // At most EXPLODE_PARTS_LIMIT pieces a side (an endless number would never end the loop).
    const float parts = std::min(settings.parts, EXPLODE_PARTS_LIMIT);
    // NaN gets through std::min unchanged and is caught here along with zero and negative counts;
    // no pieces are made then.
    if (!(parts > 0.0f))
        return;
    // The size comes from the fractional count: a width of 100 in 2.5 parts gives cells of 40, and
    // the loops below make two whole columns covering 80.
    cellWidth = numberOf(element->transform.width) / parts;
    cellHeight = numberOf(element->transform.height) / parts;
    float rect[4];
    element->picture->frameRect(0, &rect[0], &rect[1], &rect[2], &rect[3]);
    const float sourceWidth = (rect[2] - rect[0]) / parts, sourceHeight = (rect[3] - rect[1]) / parts;
    float c[8];
    element->transform.getCorners(c);
    // The point the pieces fly away from: the element's own position moved by the given offset.
    const float ex = numberOf(element->transform.absX) + settings.offsetX;
    const float ey = numberOf(element->transform.absY) + settings.offsetY;
    const VyExplodeSettings& s = settings;
    // Columns and rows 0 to parts - 1: whole pieces only, so that a fractional number of parts
    // cuts nothing beyond the frame.
    for (int i = 0; float(i) + 1.0f <= parts; ++i) {
        for (int j = 0; float(j) + 1.0f <= parts; ++j) {
            Piece piece;
            // The middle of the cell, not its corner: with the left edge at 100 and cells of 40,
            // column 1 is at 160.
            const float x = c[0] + (float(i) + 0.5f) * cellWidth, y = c[1] + (float(j) + 0.5f) * cellHeight;
            const float dx = x - ex, dy = y - ey;
            piece.rotationSpeed = s.rotationMin + unitRandom() * (s.rotationMax - s.rotationMin);
            // Away from the explosion point, turned by a random angle of up to angleOffset degrees
            // either way: 30 gives anything from -30 to 30.
            const double direction = std::atan2(double(dy), double(dx)) +
                                     double(s.angleOffset * (unitRandom() * 2.0f - 1.0f)) * PI_DOUBLE / 180.0;
            const float speed = s.speedMin + unitRandom() * (s.speedMax - s.speedMin);
            const float length = std::sqrt(dx * dx + dy * dy);
            // The quotient is practically 1 except for a piece lying right on the explosion point.
            // There it is 0, so that piece gets no speed of its own and nothing is divided by
            // zero.
            const float along = speed * length / (length + 0.00000001f);
            piece.velocityX = float(std::cos(direction)) * along;
            piece.velocityY = float(std::sin(direction)) * along;
            piece.airFriction = s.airFrictionMin + unitRandom() * (s.airFrictionMax - s.airFrictionMin);
            // Measured in ticks. Each piece gets a random share of the duration, so they disappear
            // at different times.
            piece.life = float(duration) * unitRandom();
            piece.endScaleX = s.scaleXMin + unitRandom() * (s.scaleXMax - s.scaleXMin);
            piece.endScaleY = s.scaleYMin + unitRandom() * (s.scaleYMax - s.scaleYMin);
            piece.place.reset();
            piece.place.absX.setNumber(x);
            piece.place.absY.setNumber(y);
            piece.place.width.setNumber(cellWidth);
            piece.place.height.setNumber(cellHeight);
            // Kept relative to the frame's corner. The draw adds the origin of the frame showing
            // at that moment, so the pieces can go on animating.
            piece.source[0] = float(i) * sourceWidth;
            piece.source[1] = float(j) * sourceHeight;
            piece.source[2] = float(i + 1) * sourceWidth;
            piece.source[3] = float(j + 1) * sourceHeight;
            pieces.push_back(piece);
        }
    }
}

// Moves the pieces that are left; the draw is what removes them. Every delay is in ticks and
// strict, so a delay of 0 acts from tick 1.
void VyEffectExplode::step() {
    VyEffect::step();
    if (finished)
        return;
    const float t = float(tickCount);
    const VyExplodeSettings& s = settings;
    for (Piece& piece : pieces) {
        VyTransform& p = piece.place;
        if (t > s.delayGravity) {
            piece.velocityX += s.gravityX;
            piece.velocityY += s.gravityY;
        }
        if (t > s.delayAirFriction) {
            // Friction is a divisor, so values above 1 slow the piece. It comes after gravity and
            // damps this tick's pull too: gravity 0.5 with friction 1.05 settles at a speed of 10,
            // where the other order would give 10.5.
            piece.velocityX /= piece.airFriction;
            piece.velocityY /= piece.airFriction;
        }
        if (t > s.delayRotate)
            p.angle.setNumber(p.angle.payload.number + piece.rotationSpeed);
        // Each axis waits for its own delay, but gravity and friction go on changing the velocity
        // meanwhile, so a piece may set off at a speed other than its first.
        if (t > s.delayVelocityX)
            p.absX.setNumber(p.absX.payload.number + piece.velocityX);
        if (t > s.delayVelocityY)
            p.absY.setNumber(p.absY.payload.number + piece.velocityY);
        // Worked out from the original cell size, not the last step's, so nothing accumulates. The
        // delay does not shift the curve: with a duration of 100, an end scale of 0 and a delay of
        // 50, the width goes from full to 0.49 at tick 51.
        if (t > s.delayScaleX)
            p.width.setNumber((t / float(duration) * (piece.endScaleX - 1.0f) + 1.0f) * cellWidth);
        if (t > s.delayScaleY)
            p.height.setNumber((t / float(duration) * (piece.endScaleY - 1.0f) + 1.0f) * cellHeight);
    }
}

// The alpha passed in is not used; each piece carries its own. Pieces whose life is over are also
// taken out here.
void VyEffectExplode::draw(float) {
    if (!element || !element->picture)
        return;
    VyTexture* texture = loadedTexture(element);
    if (!texture)
        return;
    KBatch* batch = beginFreshBatch(texture);
    if (!batch)
        return;
    // The frame's origin, chosen as the element's own drawing chooses its frame.
    float rect[4] = {};
    const ENamedValue* frames = element->findCustomProperty("animate_frames", false);
    if (!frames) {
        element->picture->frameRect(roundToInt(element->frameTime), &rect[0], &rect[1], &rect[2], &rect[3]);
    } else if (frames->value.type == vtNumber && frames->value.payload.number < 0.0f) {
        element->picture->frameRect(0, &rect[0], &rect[1], &rect[2], &rect[3]);
    } else if (frames->value.type == vtNumber && frames->value.payload.number > 0.0f) {
        // A positive "animate_frames" runs on the scene manager's tick counter, or shows frame 0
        // without one. With a value of zero or one that is not a number, no branch applies and the
        // origin stays (0, 0).
        const VySceneManager* content = element->scene ? element->scene->content : nullptr;
        element->picture->frameRect(content ? content->tickCounter : 0, &rect[0], &rect[1], &rect[2], &rect[3]);
    }
    const float t = float(tickCount);
    for (std::size_t i = 0; i < pieces.size();) {
        Piece& piece = pieces[i];
        // The last fifth of the life is the fade: a piece with a life of 100 starts at tick 80 and
        // has alpha 0.5 at tick 90.
        const float fadeStart = 0.8f * piece.life;
        if (t > fadeStart) {
            const float span = piece.life - fadeStart;
            // A piece without life left to fade over is gone.
            piece.alpha = span > 0.0f ? std::clamp(1.0f - (t - fadeStart) / span, 0.0f, 1.0f) : 0.0f;
        }
        // Set again for every piece, since the alpha differs from one to the next.
        setColour(texture, element, piece.alpha);
        float corners[8], source[8];
        piece.place.getCorners(corners);
        rectCorners(rect[0] + piece.source[0], rect[1] + piece.source[1], rect[0] + piece.source[2],
                    rect[1] + piece.source[3], source);
        texture->batchQuad(batch, source, corners);
        if (piece.life <= t) {
            // The last piece fills the gap, which avoids moving all the others but changes their
            // order. The index stays put so that the piece moved in is drawn in this pass as well.
            pieces[i] = pieces.back();
            pieces.pop_back();
            continue;
        }
        ++i;
    }
    endSpriteBatch();
}
