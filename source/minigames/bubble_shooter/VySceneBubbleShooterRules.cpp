// The bubble shooter's rules: the bullet's flight and bounces, sticking, groups, falling, bombs,
// cannonballs, bursts, new rows and the loss.
#include <algorithm>
#include <cmath>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/script/VyScriptContext.h"
#include "source/script/VyScriptRecords.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/core/base/EValueNumbers.h"

namespace {

// Angles are measured from straight down (+y) towards +x, because atan2 gets dx first: down is 0,
// right 90, up 180 and left 270. For (-1, 0) atan2 gives -90, which becomes 270. bounceOff relies
// on this when it turns an angle back into x = sine, y = cosine.
float degrees360(float dx, float dy) {
    float angle = std::atan2(dx, dy) * RADIANS_TO_DEGREES;
    if (angle < 0.0f)
        angle += 360.0f;
    return angle;
}

}  // namespace

using Figure = VySceneBubbleShooter::Figure;
using Field = VySceneBubbleShooter::Field;

// ---- Grid helpers ------------------------------------------------------------------------------

Field* VySceneBubbleShooter::fieldAt(int row, int column) const {
    // Null outside the grid is part of the contract: neighbours asks for places beyond the edges
    // and skips the nulls.
    if (row < 0 || column < 0 || row >= rows || column >= columns)
        return nullptr;
    // Fields lie row by row, so with 10 columns row 2, column 3 is index 23. The count check
    // covers a field list shorter than rows * columns.
    const int index = row * columns + column;
    return index < fields.count() ? fields[index] : nullptr;
}

int VySceneBubbleShooter::neighbours(const Field* field, Field* out[6]) const {
    const int r = field->row, c = field->column;
    // Tells whether this row stands half a bubble to the right, so that its diagonal neighbours
    // are in columns c and c + 1 instead of c - 1 and c. A new row raises each row number by one
    // and flips shift, so a row keeps its answer: row 1 with shift set and row 2 with shift clear
    // both lean right.
    const bool right = (shift && (r & 1)) || (!shift && !(r & 1));
    const int other = right ? c + 1 : c - 1;
    const int places[6][2] = {{r, c - 1}, {r, c + 1}, {r - 1, c}, {r + 1, c}, {r - 1, other}, {r + 1, other}};
    int count = 0;
    for (const auto& place : places)
        if (Field* neighbour = fieldAt(place[0], place[1]))
            out[count++] = neighbour;
    return count;
}

// Looks only at bubbles that sit on fields, so bursting and falling ones and the bullet do not
// count.
bool VySceneBubbleShooter::isKindOnField(int kind) const {
    for (int i = 0; i < fields.count(); i++)
        if (fields[i]->bubble && fields[i]->bubble->kindIndex == kind)
            return true;
    return false;
}

bool VySceneBubbleShooter::isRowEmpty(int row) const {
    for (int c = 0; c < columns; c++)
        if (Field* field = fieldAt(row, c); field && field->bubble)
            return false;
    return true;
}

// Takes over the bubble: it ends up in the grid or, without a field, is deleted, so the caller
// must not touch it after passing a null field. The field must be free, since a bubble already on
// it would lose its link here.
void VySceneBubbleShooter::placeInField(Figure* bubble, Field* field) {
    if (!field) {
        delete bubble;
        return;
    }
    grid.append(bubble);
    field->bubble = bubble;
    bubble->field = field;
    bubble->setX(field->x);
    bubble->setY(field->y);
}

// Unlinks the bubble without deleting it; the caller must hand it to another list, such as
// bursting or falling. Because this shortens the grid, callers first gather the bubbles they want
// and remove them in a second loop.
void VySceneBubbleShooter::removeFromGrid(Figure* bubble) {
    grid.remove(bubble);
    if (bubble->field && bubble->field->bubble == bubble)
        bubble->field->bubble = nullptr;
    bubble->field = nullptr;
}

Field* VySceneBubbleShooter::nearestFreeField(float px, float py) const {
    Field* best = nullptr;
    // The screen width is the search limit: a field that far away or farther is not found, and
    // null comes back when nothing is nearer. On a tie the earlier field wins, which is the higher
    // row, then the lower column.
    float bestDistance = screenWidth;
    for (int i = 0; i < fields.count(); i++) {
        Field* field = fields[i];
        if (field->bubble || field->disabled)
            continue;
        const float d = distanceBetween(px, py, field->x, field->y);
        if (d < bestDistance) {
            bestDistance = d;
            best = field;
        }
    }
    return best;
}

bool VySceneBubbleShooter::newRowDue() const {
    const float after = number(newBubblesAfterSetting);
    // A setting of 0 turns new rows by shots off. With 5, a row is due from the fifth shot until
    // pushNewRow clears the count.
    return after != 0.0f && shots >= after;
}

// Hands the bullet over to the bursting list, which deletes it later. The raised pending count
// holds new rows back until stepBursting has shrunk the bubble away.
void VySceneBubbleShooter::burstBullet() {
    pending++;
    bursting.append(bullet);
    bullet = nullptr;
}

// ---- The bullet --------------------------------------------------------------------------------

void VySceneBubbleShooter::stepBullet() {
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!bullet || !tableEdges(&left, &top, &right, &bottom))
        return;
    fireCooldown = 10;
    // A bullet that never lands is ended here: with mark 1000 it bursts once the tick count
    // reaches 1501.
    if (bullet->mark + 500 < int(tickCount)) {
        burstBullet();
        reload();
        return;
    }
    // The position at the start of the tick; a bullet found too far past an edge is put back to
    // one of these coordinates.
    const float startX = bullet->x, startY = bullet->y;
    float cx = bullet->x, cy = bullet->y;
    // Held to what a table can use (NaN the default): a level flight between the side walls is
    // ended only by the count of the sub-steps.
    const float speed = heldSetting(number(bulletSpeedSetting), 20.0f, 0.0f, float(BULLET_SPEED_LIMIT),
                                    "bubble shooter", "#_bullet_speed", reportedBulletSpeed);
    // The bullet advances by one direction vector per sub-step and is tested after each, so a high
    // speed does not carry it through a bubble unseen. A speed of 2.5 gives two sub-steps, one
    // below 1 gives none.
    for (int step = 1; float(step) <= speed; step++) {
        cx += directionX;
        cy += directionY;
        bullet->setX(cx);
        bullet->setY(cy);
        const float boxLeft = cx - half, boxTop = cy - half, boxRight = cx + half, boxBottom = cy + half;
        if (cannonball) {
            sweepCannonball(cx, cy);
        } else if (tryStick(cx, cy)) {
            // tryStick has already put the bubble in the grid and perhaps moved it on to bursting,
            // so the bullet pointer must be dropped without deleting. The bubble is still alive
            // here, as bursting bubbles are deleted only in stepBursting.
            Figure* stuck = bullet;
            bullet = nullptr;
            explodeBomb(stuck);
            reload();
            if (newRowDue())
                pushNewRow();
            return;
        }
        if (boxTop <= top) {
            // Too deep in the ceiling: the box is set two units below the edge, x goes back to the
            // start of the tick and the tick ends. With top 100 and half 16, a box top at 97 puts
            // the centre at 118.
            if (boxTop < top - 2.0f && !cannonball) {
                cy = top + 2.0f + half;
                directionY = -directionY;
                bullet->setX(startX);
                bullet->setY(cy);
                fireEvent("onBulletWallHit", bullet);
                return;
            }
            if (number(stickyCeilingSetting) != 0.0f || cannonball) {
                Field* field = nearestFreeField(cx, cy);
                if (!field) {
                    burstBullet();
                } else if (cannonball) {
                    // The cannonball only borrows the field's position for its burst; it never
                    // occupies the field. The bubbles its sweep left without support fall now.
                    bullet->setX(field->x);
                    bullet->setY(field->y);
                    burstBullet();
                    dropUnconnected();
                } else {
                    Figure* stuck = bullet;
                    bullet = nullptr;
                    placeInField(stuck, field);
                    explodeBomb(stuck);
                    // A bomb has usually caught itself in its own blast and is already bursting.
                    // Matching it again would put it in the bursting list twice, so groups are
                    // looked for only while it still holds the field.
                    if (field->bubble == stuck)
                        popMatches(stuck);
                }
                if (newRowDue())
                    pushNewRow();
                reload();
                return;
            }
            // Without a sticky ceiling the bullet turns back and goes on with its remaining
            // sub-steps.
            directionY = -directionY;
            fireEvent("onBulletWallHit", bullet);
        }
        // A bullet leaving at the bottom is deleted outright, with no burst and no count in
        // pending, so a due row can come at once.
        if (boxBottom >= bottom) {
            delete bullet;
            bullet = nullptr;
            if (newRowDue())
                pushNewRow();
            reload();
            return;
        }
        if (boxRight >= right || boxLeft <= left) {
            // A cannonball does not bounce: its flight ends at the side wall, on the nearest free
            // field if there is one.
            if (cannonball) {
                if (Field* field = nearestFreeField(cx, cy)) {
                    bullet->setX(field->x);
                    bullet->setY(field->y);
                }
                burstBullet();
                dropUnconnected();
                reload();
                return;
            }
            // More than one unit past the wall, the box is put one unit inside, y goes back to the
            // start of the tick and the tick ends. With right 500 and half 16, a box edge at 501.5
            // puts the centre at 483. A smaller overlap just turns the bullet and the flight
            // continues.
            if (boxRight > right + 1.0f || boxLeft < left - 1.0f) {
                cx = boxRight > right + 1.0f ? right - 1.0f - half : left + 1.0f + half;
                directionX = -directionX;
                bullet->setX(cx);
                bullet->setY(startY);
                fireEvent("onBulletWallHit", bullet);
                return;
            }
            fireEvent("onBulletWallHit", bullet);
            directionX = -directionX;
        }
    }
    bullet->setX(cx);
    bullet->setY(cy);
}

// Tests the bullet at (px, py) against its nearest grid bubble only. On true the bubble belongs to
// the grid or the bursting list while bullet still points to it, so the caller must clear that
// pointer. An empty grid gives false, which leaves landing to the ceiling test in stepBullet.
bool VySceneBubbleShooter::tryStick(float px, float py) {
    if (grid.count() == 0)
        return false;
    Figure* nearest = nullptr;
    float best = screenWidth;
    for (int i = 0; i < grid.count(); i++) {
        auto* bubble = static_cast<Figure*>(grid[i]);
        const float d = distanceBetween(px, py, bubble->x, bubble->y);
        if (d < best) {
            best = d;
            nearest = bubble;
        }
    }
    if (!nearest)
        return false;
    float left = 0, top = 0, right = 0, bottom = 0;
    tableEdges(&left, &top, &right, &bottom);
    if (nearest->nosticky && best <= fieldWidth) {
        // One contact may last several sub-steps and ticks but must turn the bullet only once, or
        // it would flip back and forth. Each contact renews lastBounceTick: after contacts at
        // ticks 100 and 101, one at 102 is ignored and one at 103 bounces again.
        if (int(tickCount) > lastBounceTick + 1) {
            bounceOff(nearest);
            fireEvent("onBulletWallHit", bullet);
        }
        lastBounceTick = int(tickCount);
        return false;
    }
    // Within a field's width the bullet sticks if it is close enough to the bubble or if its box
    // also touches the ceiling.
    if (best <= fieldWidth && (best <= stickDistance || py - half <= top)) {
        fireEvent("onBulletHit", bullet);
        // The event's script may have taken the bullet away, so it is checked again before use.
        if (!bullet)
            return false;
        lastHitX = px;
        lastHitY = py;
        Field* field = nearestFreeField(px, py);
        // With no free field the bullet simply flies on.
        if (!field)
            return false;
        Figure* stuck = bullet;
        placeInField(stuck, field);
        popMatches(stuck);
        return true;
    }
    return false;
}

void VySceneBubbleShooter::bounceOff(Figure* bubble) {
    const float a = degrees360(directionX, directionY);
    const float b = degrees360(bubble->x - bullet->x, bubble->y - bullet->y);
    if (bubble->square) {
        // For a square bubble only the side that was hit matters. A bubble to the right (b = 90)
        // or left (270) reverses x; one above (180) or below (0) reverses y. The corners at 45,
        // 135, 225 and 315 count as sides.
        if (b >= 45.0f && b <= 315.0f && (b <= 135.0f || b >= 225.0f))
            directionX = -directionX;
        else
            directionY = -directionY;
        return;
    }
    // Mirrors the flight at the line between the two centres; the new angle is 2b + 180 - a.
    // Flying up (a = 180) into a bubble straight above (b = 180) gives 360, straight down; into
    // one at the upper right (b = 135) it gives 270, to the left.
    const unsigned short index = sinCosIndex((b + 90.0f) * 2.0f - a);
    directionX = sinTable[index];
    directionY = cosTable[index];
}

// ---- Groups and falling ------------------------------------------------------------------------

void VySceneBubbleShooter::collectMatches(Figure* bubble, std::vector<Figure*>* collected) {
    // Flood fill over touching bubbles of one kind. Each goes to the end of bursting and to
    // collected together, which lets popMatches undo the first by count. A mark equal to the tick
    // count means visited and stops the recursion from going in circles. The god test applies to
    // neighbours, not to the starting bubble.
    bursting.append(bubble);
    collected->push_back(bubble);
    bubble->mark = int(tickCount);
    if (!bubble->field)
        return;
    Field* around[6];
    const int count = neighbours(bubble->field, around);
    for (int i = 0; i < count; i++) {
        Figure* other = around[i]->bubble;
        if (other && other->kindIndex == bubble->kindIndex && !other->god && other->mark != int(tickCount))
            collectMatches(other, collected);
    }
}

void VySceneBubbleShooter::popMatches(Figure* bubble) {
    if (grid.count() <= 1)
        return;
    std::vector<Figure*> collected;
    collectMatches(bubble, &collected);
    // The shot bubble counts itself, so it needs two partners.
    if (collected.size() > 2) {
        // Exactly the collected bubbles leave the grid (a bubble marked by another walk in this
        // tick stays where it is).
        for (Figure* member : collected) {
            removeFromGrid(member);
            pending++;
        }
        dropUnconnected();
    } else {
        // Too small a group: the entries just added are the last ones in bursting and are cut off
        // again, while the bubbles stay in the grid. Nothing else may append to bursting between
        // the collecting and this line.
        bursting.truncate(bursting.count() - int(collected.size()));
    }
}

// Marks what hangs together with this bubble, whatever its kind.
void VySceneBubbleShooter::markConnected(Figure* bubble) {
    bubble->mark = int(tickCount);
    if (!bubble->field)
        return;
    Field* around[6];
    const int count = neighbours(bubble->field, around);
    for (int i = 0; i < count; i++) {
        Figure* other = around[i]->bubble;
        if (other && other->mark != int(tickCount))
            markConnected(other);
    }
}

void VySceneBubbleShooter::dropUnconnected() {
    // A new tick number makes the marks of earlier walks stale, including those collectMatches set
    // in this same tick; otherwise bubbles would wrongly pass as connected. The scene's tick
    // timers move on by one as well.
    tickCount++;
    // The walk starts from the first row of fields, so the top row must lie at the front of the
    // list. A nodrop bubble stays up by itself but is no starting point: bubbles that hang only
    // from it still fall.
    for (int c = 0; c < columns && c < fields.count(); c++) {
        Figure* bubble = fields[c]->bubble;
        if (bubble && bubble->mark != int(tickCount))
            markConnected(bubble);
    }
    std::vector<Figure*> dropped;
    for (int i = 0; i < grid.count(); i++) {
        auto* bubble = static_cast<Figure*>(grid[i]);
        if (bubble->mark != int(tickCount) && !bubble->nodrop)
            dropped.push_back(bubble);
    }
    for (Figure* bubble : dropped) {
        // An earlier event's script may have moved it already (its field is then gone).
        if (!bubble->field || bubble->field->bubble != bubble)
            continue;
        removeFromGrid(bubble);
        falling.append(bubble);
        fireEvent("onBubbleDrop", bubble);
    }
}

void VySceneBubbleShooter::stepFalling() {
    float left = 0, top = 0, right = 0, bottom = 0;
    if (!tableEdges(&left, &top, &right, &bottom))
        return;
    const float floor = bottom - half;
    // Held so that every falling bubble reaches the floor (NaN the default).
    const float speed = falling.isEmpty() ? 0.0f
                                          : heldSetting(number(dropSpeedSetting), 20.0f, DROP_SPEED_MIN, DROP_SPEED_MAX,
                                                        "bubble shooter", "#_drop_speed", reportedDropSpeed);
    // The index moves on only past bubbles that keep falling, because removing one brings the next
    // to the same place. With the floor at 584 and speed 20, a bubble at 580 moves to 600 and
    // lands on the next call.
    for (int i = 0; i < falling.count();) {
        auto* bubble = static_cast<Figure*>(falling[i]);
        // A bubble whose step is lost in the float's rounding (one far above the table) lands.
        if (bubble->y < floor && bubble->y + speed > bubble->y) {
            bubble->setY(bubble->y + speed);
            i++;
            continue;
        }
        fireEvent("onBubbleDroped", bubble);
        falling.remove(bubble);
        delete bubble;
    }
}

// ---- Bombs, cannonballs and bursts -------------------------------------------------------------

void VySceneBubbleShooter::explodeBomb(Figure* stuck) {
    const float blast = kindProperty(stuck->element, "bomb");
    // The property is the blast radius in field widths, and a value below 1 is no bomb.
    if (truncateToInt(blast) == 0)
        return;
    lastHitX = stuck->x;
    lastHitY = stuck->y;
    // The extra tenth of a width keeps a bubble exactly on the radius inside despite rounding:
    // width 32 and bomb 1 reach 35.2. The bomb itself, at distance 0, is caught too if it is in
    // the grid and not god.
    const float reach = fieldWidth * blast + fieldWidth * 0.1f;
    std::vector<Figure*> caught;
    for (int i = 0; i < grid.count(); i++) {
        auto* bubble = static_cast<Figure*>(grid[i]);
        const float d = distanceBetween(bubble->x, bubble->y, stuck->x, stuck->y);
        if (!bubble->god && d <= reach) {
            bubble->distance = d;
            caught.push_back(bubble);
        }
    }
    for (Figure* bubble : caught) {
        removeFromGrid(bubble);
        bubble->mark = int(tickCount);
        bursting.append(bubble);
        pending++;
    }
    if (bursting.count() > 1)
        std::stable_sort(bursting.begin(), bursting.end(), [](VyFigure* a, VyFigure* b) {
            return static_cast<Figure*>(a)->distance < static_cast<Figure*>(b)->distance;
        });
    dropUnconnected();
}

// Kind and group size play no part; only god bubbles are spared. Bubbles that lose their support
// stay in the grid during the flight, until stepBullet calls dropUnconnected at its end.
void VySceneBubbleShooter::sweepCannonball(float px, float py) {
    std::vector<Figure*> swept;
    for (int i = 0; i < grid.count(); i++) {
        auto* bubble = static_cast<Figure*>(grid[i]);
        if (!bubble->god && bubble->field && distanceBetween(bubble->field->x, bubble->field->y, px, py) <= fieldWidth)
            swept.push_back(bubble);
    }
    for (Figure* bubble : swept) {
        removeFromGrid(bubble);
        bubble->mark = int(tickCount);
        bursting.append(bubble);
        pending++;
    }
}

void VySceneBubbleShooter::stepBursting() {
    if (skipCounter > 0) {
        skipCounter--;
        return;
    }
    ESceneElement* destroying = elementSetting(destroyingSetting);
    // With an effect element one burst starts per pass and the next pass is skipped. Three bubbles
    // start in passes 1, 3 and 5, and shrinking begins in pass 7, since the loop below is reached
    // only when none is left to start. Without the element all start at once.
    for (int i = 0; i < bursting.count(); i++) {
        auto* bubble = static_cast<Figure*>(bursting[i]);
        if (bubble->burstStarted)
            continue;
        fireEvent("onDestroyed", bubble);
        bubble->burstStarted = true;
        if (destroying) {
            held.hold(destroying);
            auto* effect = new VyFigure(this, destroying);
            effect->setX(bubble->x);
            effect->setY(bubble->y);
            bubble->addChild(effect);
            skipCounter = 1;
            bubble->mark = int(tickCount);
            return;
        }
    }
    for (int i = 0; i < bursting.count();) {
        auto* bubble = static_cast<Figure*>(bursting[i]);
        // From full size the shrinking takes about 100 passes. The mark is pushed 1000 ticks ahead
        // meanwhile, so the bubble is deleted only long after it has vanished.
        if (bubble->scaleX > 0.0f || bubble->scaleY > 0.0f) {
            bubble->setScaleX(std::max(0.0f, bubble->scaleX - 0.01f));
            bubble->setScaleY(std::max(0.0f, bubble->scaleY - 0.01f));
            bubble->mark = int(tickCount) + 1000;
        } else if (bubble->animating) {
            pending--;
            bubble->setAnimating(false);
        }
        if (bubble->mark < int(tickCount)) {
            if (bubble->animating)
                pending--;
            bursting.remove(bubble);
            delete bubble;
            if (bursting.count() == 0 && newRowDue())
                pushNewRow();
            continue;
        }
        i++;
    }
}

// ---- New rows ----------------------------------------------------------------------------------

Field* VySceneBubbleShooter::reuseLastRowField(int column, float x, float y) {
    // Must be called for columns 0, 1, 2 and so on in turn. With 10 columns and 50 fields, column
    // 0 takes entry 40 and moves entries 0 to 39 up by one; column 1 then finds its field at 41.
    // After the last column the old top row starts at entry 10, but row numbers and heights there
    // are still old until pushNewRow corrects them.
    const int from = fields.count() - (columns - column);
    Field* field = fields[from];
    for (int i = from; i > column; i--)
        fields[i] = fields[i - 1];
    fields[column] = field;
    if (Figure* left = field->bubble) {
        // A bubble still on the reused field falls first.
        removeFromGrid(left);
        falling.append(left);
        fireEvent("onBubbleDrop", left);
    }
    field->row = 0;
    field->column = column;
    field->x = x;
    field->y = y;
    field->disabled = false;
    return field;
}

void VySceneBubbleShooter::pushNewRow() {
    // No new row while bubbles burst or a restart is waiting. Two rows are needed because the new
    // row takes its x positions from the second one.
    if (pending != 0 || resetDeadline != 0 || rows < 2 || fields.count() != rows * columns)
        return;
    shots = 0.0f;
    fireEvent("onNewRow");
    // The event's script may have changed the state, so the grid is checked again.
    if (released || fields.count() != rows * columns)
        return;
    const float p = number(combinationSetting);
    const Combination* combination = p >= 0.0f && p < float(COMBINATION_COUNT) && !combinations.empty()
                                         ? combinations[std::size_t(truncateToInt(p))]
                                         : nullptr;
    if (!combination) {
        addRandomRows(1, true);
    } else {
        // The layout is read upwards and starts again from its lowest line on screen: with rows 0
        // to 7, cursor 0 becomes -1 and then 7.
        cursor--;
        if (cursor < combination->lowestRow)
            cursor = combination->highestRow;
        // Copied before the first field is reused, because each reuse moves the entries of the
        // second row.
        std::vector<float> secondX(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; c++)
            secondX[std::size_t(c)] = fields[columns + c]->x;
        const float topY = fields[0]->y;
        for (int c = 0; c < columns; c++) {
            Field* field = reuseLastRowField(c, secondX[std::size_t(c)], topY);
            // shift still has its old value here: when set, the new row leans right and its last
            // place lies outside the table.
            if (shift && c == columns - 1) {
                field->disabled = true;
                continue;
            }
            const int kind = combination->cell(cursor, c);
            if (kind != -1 && kind < kindCount())
                placeInField(makeBubble(kind), field);
        }
    }
    // Flipped only after the row is filled, and together with the row numbers below, so that
    // neighbours stays right for the rows that moved.
    shift = !shift;
    for (int i = columns; i < fields.count(); i++) {
        Field* field = fields[i];
        field->row++;
        field->y += rowHeight;
        if (field->bubble)
            field->bubble->setY(field->y);
    }
    // The old top row no longer holds itself; what has no link to the new row falls.
    dropUnconnected();
}

void VySceneBubbleShooter::checkMinimumRows() {
    if (!scriptContext)
        return;
    // Rows count from 0, so a setting of 5 looks at the sixth row. At most one row is added per
    // call.
    VyScriptVariable* variable = scriptContext->findOrCreateVariable("#_minimum_rows");
    const int m = truncateToInt(number(variable));
    if (m > 0 && m < rows && isRowEmpty(m))
        pushNewRow();
}

void VySceneBubbleShooter::addRandomRows(int count, bool newRow) {
    if (kindCount() == 0 || columns <= 0)
        return;
    // When no kind is plain, the first kind drawn is kept (checked before drawing, so that a
    // level with plain kinds draws exactly as always).
    bool anyPlain = false;
    for (ESceneElement* kind : normalKinds)
        anyPlain = anyPlain || (kindProperty(kind, "cannonball") == 0.0f && kindProperty(kind, "bomb") == 0.0f &&
                                kindProperty(kind, "god") == 0.0f && kindProperty(kind, "square") == 0.0f);
    // Rows past the grid's last place nothing: a start with more rows than the grid holds fills
    // the grid, and a huge count is not drawn row by row for nothing.
    if (!newRow)
        count = std::min(count, rows);
    std::vector<float> secondX;
    float topY = 0.0f;
    if (newRow) {
        if (fields.count() != rows * columns || rows < 2)
            return;
        secondX.resize(std::size_t(columns));
        for (int c = 0; c < columns; c++)
            secondX[std::size_t(c)] = fields[columns + c]->x;
        topY = fields[0]->y;
    }
    for (int i = 0; i < count; i++) {
        rowCounter++;
        specialColumn = 0;
        const int every = truncateToInt(number(specialRowSetting));
        const float chance = number(specialChanceSetting);
        // With a setting of 3, rows 3, 6, 9 and so on get specials; the counter runs on across
        // calls.
        const bool special = every > 0 && rowCounter % every == 0 && chance > 0.0f;
        int segmentEnd = 0;
        for (int c = 0; c < columns; c++) {
            // A specialColumn of 0 means none is waiting. With 12 columns and chance 2 the span is
            // 3.5, cut to 3: the first special falls in columns 2 to 4, the next in 7 to 9.
            if (special && specialColumn == 0 && c > segmentEnd + 1) {
                // At least one column; a tiny chance gives at most a million.
                const int span =
                    truncateToInt(std::max(((float(columns) - 4.0f) - (chance - 1.0f)) / chance, 1.0f), 1, 1000000);
                segmentEnd = c + span;
                specialColumn = c + win32::rand() % span;
            }
            int kind = 0;
            if (c == specialColumn && c != 0) {
                specialColumn = 0;
                kind = truncateToInt(number(specialSetting));
            } else {
                // Draws again until a plain kind comes up; anyPlain guarantees that there is one,
                // so the loop ends.
                for (;;) {
                    kind = win32::rand() % kindCount();
                    ESceneElement* element = normalKinds[std::size_t(kind)];
                    if (!anyPlain ||
                        (kindProperty(element, "cannonball") == 0.0f && kindProperty(element, "bomb") == 0.0f &&
                         kindProperty(element, "god") == 0.0f && kindProperty(element, "square") == 0.0f))
                        break;
                }
            }
            const bool known = kind >= 0 && kind < kindCount();
            // The field is reused even when the kind is unknown and the place stays empty, since
            // leaving out a column would spoil the order of the list.
            if (newRow) {
                Field* field = reuseLastRowField(c, secondX[std::size_t(c)], topY);
                if (shift && c == columns - 1)
                    field->disabled = true;
                else if (known)
                    placeInField(makeBubble(kind), field);
            } else if (i < rows && known) {
                placeInField(makeBubble(kind), fieldAt(i, c));
            }
        }
    }
}

// ---- The loss ----------------------------------------------------------------------------------

void VySceneBubbleShooter::checkLoss(bool forced) {
    bool lost = forced;
    // Any bubble from lossIndex to the end of the list loses the game.
    for (int i = std::max(0, lossIndex); i < fields.count() && !lost; i++)
        lost = fields[i]->bubble != nullptr;
    if (lost) {
        fireEvent("onStartReset");
        if (released)
            return;
        ESceneElement* destroying = elementSetting(destroyingSetting);
        for (int i = fields.count() - 1; i >= 0; i--) {
            Figure* bubble = fields[i]->bubble;
            if (!bubble)
                continue;
            // Marked as started, so stepBursting neither fires onDestroyed for it nor waits
            // between bubbles: the whole grid goes at once.
            bubble->burstStarted = true;
            if (destroying) {
                held.hold(destroying);
                auto* effect = new VyFigure(this, destroying);
                effect->setX(bubble->x);
                effect->setY(bubble->y);
                bubble->addChild(effect);
            }
            bubble->mark = int(tickCount) + 1000;
            removeFromGrid(bubble);
            bursting.append(bubble);
            pending++;
        }
        // One more than there are bubbles; no burst gives it back, so pending does not fall to
        // zero through stepBursting during the countdown.
        pending++;
        grid.removeAll();
        resetDeadline = int(tickCount) + 200;
    }
    // Reached by later calls: a loss at tick 1000 sets the deadline to 1200, and the restart comes
    // from tick 1201 on. onReset fires last, so its script already sees the new game.
    if (grid.count() == 0 && resetDeadline != 0 && resetDeadline < int(tickCount)) {
        resetDeadline = 0;
        releaseState();
        initState();
        fireEvent("onReset");
    }
}
