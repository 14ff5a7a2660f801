// The rules of the ball chain: how it grows at the start of the path and rolls towards its end,
// how a gap closes, how a shot flies, hits and is squeezed in, how runs of three or more balls
// of one kind vanish, and what special, slow and bomb balls do. Positions along the path are
// indices into the path's points, one unit apart; sizes are figure widths x x scale.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "compat/win32/Win32.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/core/base/EMath.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/minigames/ball_chain/VySceneZuma.h"

namespace {

// A setting read as a whole number (the C conversion; out-of-range values count as 0).
int truncated(float value) {
    // NaN fails both comparisons, so it too gives 0; 3.9 gives 3.
    return value > -2.0e9f && value < 2.0e9f ? truncateToInt(value) : 0;
}

}  // namespace

// Each call may advance speedAccumulator, so it is to be called once per chain step; a second call
// in the same tick would make a slow chain roll faster.
float VySceneZuma::chainSpeed() {
    // Speeds below 0 would run the chain backwards past the start of the path; the count of
    // balls is whole, so a fraction of a ball never divides.
    const float after = std::floor(boundedSetting(normalSpeedAfterSetting, 50.0f, 0.0f, NORMAL_AFTER_LIMIT));
    const float startSpeed = boundedSetting(startSpeedSetting, 40.0f, 0.0f, SPEED_LIMIT);
    const float normalSpeed = boundedSetting(normalSpeedSetting, 1.0f, 0.0f, SPEED_LIMIT);
    // The speed falls in a straight line from the start speed to the normal speed as balls are
    // spawned. With 50, 40 and 1, after 25 balls it is 39 / 50 * 25 + 1 = 20.5. When "after" is 0
    // the first test already holds, so the division by it is not reached.
    float speed =
        spawnedCount >= after ? normalSpeed : (startSpeed - normalSpeed) / after * (after - spawnedCount) + normalSpeed;
    if (slowTimer > 0.0f)
        speed = 0.2f;
    // Positions are whole units, so a speed below 1 is saved up until it makes a step: at 0.2 the
    // chain stands for several ticks and then moves one unit, about every fifth tick. In between
    // the result is 0.
    if (slowTimer > 0.0f || speed < 1.0f) {
        speedAccumulator += speed;
        if (speedAccumulator >= 1.0f) {
            speed = speedAccumulator;
            speedAccumulator = 0.0f;
        } else {
            speed = 0.0f;
        }
    }
    return speed;
}

// One tick of the chain, walked from the start of the path to its end. Each ball is placed from
// the one before it, so the first ball's push travels through the whole touching part in one pass,
// and the order of the walk matters.
void VySceneZuma::stepChain() {
    if (!chainRunning)
        return;
    // Fractions above 1 are dropped here: 20.5 moves the chain 20 units.
    const int speed = truncated(chainSpeed());
    const int normalCount = normalKindCount();
    if (normalCount == 0)
        return;

    // 1. Spawning.
    if (chain.count() == 0) {
        Figure* ball = makeBall(NORMAL, win32::rand() % normalCount);
        ball->setPathPos(spawnPosition);
        insertIntoChain(0, ball);
        spawnedCount += 1.0f;
    } else if (chainBall(0)->pathPos > spawnPosition + truncated(chainBall(0)->ballWidth())) {
        // Reached once the first ball is more than its own width past the spawn point, so the new
        // one does not overlap it: with width 40 and spawn point 100, from position 141 on.
        Figure* ball = nullptr;
        const float specialChance = boundedSetting(specialChanceSetting, 3.0f, 0.0f, 100.0f);
        const float bombChance = boundedSetting(bombChanceSetting, 3.0f, 0.0f, 100.0f);
        // The special, bomb and slow tests come one after another, so a later chance applies just
        // to the draws the earlier ones let through. The special chance is cut to a whole percent,
        // while the others compare with the fraction: 2.5 lets 0 and 1 pass here, but 0, 1 and 2
        // for a bomb.
        if (specialChance != 0.0f && !specialKinds.empty() && win32::rand() % 100 < truncated(specialChance)) {
            ball = makeBall(SPECIAL, win32::rand() % int(specialKinds.size()));
            attachParticle(ball, elementSetting(specialParticleSetting));
        } else if (bombElement && bombChance != 0.0f && float(win32::rand() % 100) < bombChance) {
            // Bomb and slow balls share kind index -1, which no index into normalKinds or
            // specialKinds equals.
            ball = makeBall(BOMB, -1);
        } else if (slowElement && float(win32::rand() % 100) < boundedSetting(slowChanceSetting, 3.0f, 0.0f, 100.0f)) {
            ball = makeBall(SLOW, -1);
        } else {
            ball = makeBall(NORMAL, win32::rand() % normalCount);
        }
        ball->setPathPos(spawnPosition);
        insertIntoChain(0, ball);
        spawnedCount += 1.0f;
        // The new ball took index 0 and moved the others up, so the placeholder's slot moves with
        // them: 4 becomes 5.
        if (insertionIndex != -1)
            insertionIndex++;
    }

    // 2. The ball at the start of the path pushes.
    Figure* first = chainBall(0);
    first->setPathPos(first->pathPos + speed);
    // Stored after the move, unlike for the other balls, so the second ball measures its gap from
    // the first ball's new place.
    first->previousPathPos = first->pathPos;

    // 3. The rest follow, close gaps or leave the end.
    // A part sliding "back" by a negative amount would drift forward past the end unchecked.
    const int backward = truncated(boundedSetting(backwardSpeedSetting, 5.0f, 0.0f, SPEED_LIMIT));
    // True while the walk is inside a part that is being pulled back; a gap between different
    // kinds ends it.
    bool sliding = false;
    int c = 1;
    while (c < chain.count()) {
        Figure* ball = chainBall(c);
        Figure* previous = chainBall(c - 1);
        ball->previousPathPos = ball->pathPos;
        // The distance between the centres of two touching balls: widths 40 and 30 give 35.
        const int contact = truncated(ball->ballWidth() / 2.0f + previous->ballWidth() / 2.0f);
        // In a sliding part the ball before has already stepped back, so the gap is measured from
        // where it was. With contact 40 and a back step of 8, the new place would show a gap of 48
        // and split a part that still touches.
        const int reference = sliding ? previous->previousPathPos : previous->pathPos;
        const int gap = ball->pathPos - reference;
        if (gap > contact + 5) {
            if (ball->kindIndex == previous->kindIndex) {
                // Just the ball at the edge of the gap steps back by itself. The mark stays on it
                // until it touches, when the matches are checked. Where the kinds differ the ball
                // is not moved, and its part waits for the chain to catch up.
                ball->setPathPos(ball->pathPos - backward);
                ball->pulling = true;
                sliding = true;
            } else {
                sliding = false;
            }
            c++;
            continue;
        }
        if (sliding) {
            // The rest of the sliding part is drawn along in contact, without the test for the
            // end, as it moves away from it.
            ball->setPathPos(previous->pathPos + contact);
            c++;
            continue;
        }
        // Balls leave the chain spawnPosition units before the path's end: on a path of 2000
        // points, once the target is past 1900.
        const int target = reference + contact;
        if (spawnPosition + target > pathLength()) {
            if (ball == placeholder && insertionIndex != -1 && shot) {
                // The shot takes the placeholder's slot where it flies now; the next chain step
                // places it on the path.
                Figure* inserted = shot;
                chain[c] = inserted;
                inserted->pathPos = -1;
                inserted->type = NORMAL;
                shot = nullptr;
                insertionIndex = -1;
                inserting = false;
                // Matching goes by x and y, so it works from where the shot flies, although its
                // path position is not set yet.
                checkMatches(c);
                reload();
                c++;
                continue;
            }
            // The ball is out of the chain before the event's script runs and is deleted after it,
            // as the event reads its type and place. The placeholder is not deleted, since later
            // shots use it again.
            removeFromChain(c);
            if (ball != placeholder) {
                fireBallEvent("onBallReachedEnd", ball);
                delete ball;
            }
            if (resetPending)
                return;
            // The next ball has moved into slot c, so c is not advanced.
            continue;
        }
        ball->setPathPos(target);
        // The pulled part has touched. The check may take balls out and shift the indices, so the
        // walk ends here and the balls further on wait for the next tick.
        if (ball->pulling) {
            ball->pulling = false;
            checkMatches(c);
            return;
        }
        c++;
    }

    // 4.
    if (slowTimer > 0.0f)
        slowTimer -= 1.0f;
}

// One tick of the shot. An insertion in progress comes first; otherwise leaving the screen, a
// barrier and a hit are tested in turn, and the shot flies on just when none of them applies.
void VySceneZuma::stepShot() {
    if (insertionIndex != -1) {
        stepInsertion();
        return;
    }
    if (!shot)
        return;
    const float r = shot->radius();

    // 1. Off the screen.
    if (shot->x < -r || shot->x > screenWidth + 2.0f * screenOffsetX + r || shot->y < -r ||
        shot->y > screenHeight + r) {
        // The shot is dropped once its whole width is outside: with radius 20, when x is below
        // -20.
        delete shot;
        shot = nullptr;
        insertionIndex = -1;
        reload();
        return;
    }

    // 2. Barriers.
    if (barriers) {
        shot->savedX = shot->x;
        shot->savedY = shot->y;
        // The barrier test uses the shot's front edge, one radius ahead in the direction of
        // flight: velocity (6, 8) has speed 10, so radius 20 adds (12, 16). A shot without speed
        // is tested at its centre, which avoids dividing by 0.
        const float speed = std::sqrt(velocityX * velocityX + velocityY * velocityY);
        const float leadX = shot->x + (speed > 0.0f ? r * velocityX / speed : 0.0f);
        const float leadY = shot->y + (speed > 0.0f ? r * velocityY / speed : 0.0f);
        for (ESceneElement* barrier : barriers->members) {
            // The leading point is a point of the scene, as the barrier's own position is.
            if (!barrier || !barrier->containsPoint(leadX, leadY))
                continue;
            if (ESceneElement* particle = elementSetting(barrierParticleSetting)) {
                holdElement(particle);
                auto* flash = new Figure(this, particle);
                flash->type = NORMAL;
                flash->destroyed = true;
                // Counted down by stepDying: the flash animates for 100 ticks and is deleted after
                // 400.
                flash->life = 400;
                flash->animationTicks = 100;
                flash->setX(shot->x);
                flash->setY(shot->y);
                dying.append(flash);
            }
            delete shot;
            shot = nullptr;
            insertionIndex = -1;
            reload();
            return;
        }
    }

    // 3. The nearest ball of the chain.
    int nearest = -1;
    // Balls at this distance or further are not considered.
    float best = screenHeight;
    for (int i = 0; i < chain.count(); i++) {
        const Figure* ball = chainBall(i);
        const float distance = distanceBetween(shot->x, shot->y, ball->x, ball->y);
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    // A hit means the two circles touch: radii 20 and 18 hit at 38 or less. Without a placeholder
    // there is nothing to hold a slot, so the shot flies on.
    if (nearest >= 0 && placeholder && best <= chainBall(nearest)->radius() + r) {
        Figure* ball = chainBall(nearest);
        // The start of the curve stepInsertion moves the shot along.
        hitX = shot->x;
        hitY = shot->y;
        // The path points one unit to either side of the ball show whether the shot came from the
        // start side or the end side.
        const EVector2& before = pathPoint(ball->pathPos - 1);
        const EVector2& after = pathPoint(ball->pathPos + 1);
        const float distBefore = distanceBetween(hitX, hitY, before.x, before.y);
        const float distAfter = distanceBetween(hitX, hitY, after.x, after.y);
        // One step for each full 10 units between the centres: 38 units give 3 steps, and a shot
        // of radius 20 then grows the placeholder by 40 / 3, about 13.3, each step.
        insertionSteps = truncated(distanceBetween(ball->x, ball->y, hitX, hitY) * 0.1f);
        insertionRemaining = insertionSteps;
        // With no steps the shot takes its slot on the next tick: nothing grows.
        insertionGrowth = insertionSteps > 0 ? 2.0f * r / float(insertionSteps) : 0.0f;
        // The placeholder starts almost without width, so the chain opens gradually instead of
        // jumping apart.
        placeholder->setWidth(1.0f);
        inserting = true;
        fireBallEvent("onHit", ball);
        if (resetPending)
            return;
        // Nearer the start side, the shot goes in before the ball; otherwise, and on a tie, after
        // it. The first ball also takes the shot after it, so the placeholder does not become the
        // ball that pushes the chain. The position set here is provisional: stepChain brings
        // touching balls into contact.
        if (distAfter > distBefore && nearest > 0) {
            placeholder->setPathPos(ball->pathPos - truncated(ball->radius()));
            insertIntoChain(nearest, placeholder);
            insertionIndex = nearest;
        } else {
            placeholder->setPathPos(ball->pathPos + 1);
            insertIntoChain(nearest + 1, placeholder);
            insertionIndex = nearest + 1;
        }
        return;
    }

    // 4. Flight.
    shot->setX(shot->x + velocityX);
    shot->setY(shot->y + velocityY);
}

// One tick of squeezing the shot in: the placeholder widens in the chain while the shot moves on a
// curve towards it, and when no steps remain the shot replaces it.
void VySceneZuma::stepInsertion() {
    if (!shot || !placeholder) {
        insertionIndex = -1;
        inserting = false;
        return;
    }
    // The placeholder's slot: where the insertion began, unless the chain moved it since.
    int slot = insertionIndex;
    if (slot < 0 || slot >= chain.count() || chain[slot] != placeholder)
        slot = chain.indexOf(placeholder);
    if (slot < 0) {
        // The placeholder left the chain: the shot has no slot to take.
        delete shot;
        shot = nullptr;
        insertionIndex = -1;
        inserting = false;
        reload();
        return;
    }
    if (insertionRemaining <= 0) {
        Figure* inserted = shot;
        // The slot is overwritten, so the other balls keep their indices, and the placeholder is
        // left for the next shot.
        chain[slot] = inserted;
        inserted->setPathPos(placeholder->pathPos);
        inserted->type = NORMAL;
        // The insertion is closed before checkMatches, whose events run script code.
        insertionIndex = -1;
        shot = nullptr;
        inserting = false;
        checkMatches(slot);
        reload();
        return;
    }
    // stepChain sees the new width through the contact distances on both sides, each growing by
    // half of it, so the balls further on are pushed by about the full growth.
    placeholder->setWidth(placeholder->ballWidth() + insertionGrowth);
    const EVector2& here = pathPoint(placeholder->pathPos);
    const EVector2& ahead = pathPoint(placeholder->pathPos + 3);
    // The path's direction in degrees, 0 down and 90 to the right, taken over three units. Turned
    // by 90 it points to the side: where the path runs right, the control point lies one ball
    // width below it, whichever side the shot came from.
    const float a = std::atan2(ahead.x - here.x, ahead.y - here.y) * 57.29577951308232f;
    const unsigned short index = sinCosIndex(a - 90.0f);
    const float side = shot->ballWidth();
    const float controlX = here.x + side * sinTable[index];
    const float controlY = here.y + side * cosTable[index];
    // With 3 steps v is 0, 1/3 and 2/3; the end of the curve is reached when the shot takes the
    // slot. insertionSteps is above 0 here, because insertionRemaining started from it and is
    // still above 0.
    const float v = float(insertionSteps - insertionRemaining) / float(insertionSteps);
    const float ax = hitX + (controlX - hitX) * v, ay = hitY + (controlY - hitY) * v;
    const float bx = controlX + (placeholder->x - controlX) * v, by = controlY + (placeholder->y - controlY) * v;
    // Blending the two blends gives a quadratic Bezier curve from the hit point past the control
    // point. It ends at the placeholder's present place, so the shot follows the chain while it
    // rolls.
    shot->setX(ax + (bx - ax) * v);
    shot->setY(ay + (by - ay) * v);
    insertionRemaining--;
}

// A visible current bullet is still loaded, so a repeated call changes nothing and draws no new
// kind.
void VySceneZuma::reload() {
    if (!currentBullet || currentBullet->visible || normalKinds.empty())
        return;
    const int count = normalKindCount();
    const int oldNext = nextKind;
    currentKind = nextKind;
    // With a single kind there is nothing else to draw.
    if (count > 1) {
        // oldNext is now the current kind, so the two bullets show different kinds. With one kind
        // this loop would not end.
        do {
            nextKind = win32::rand() % count;
        } while (nextKind == oldNext);
    } else {
        nextKind = 0;
    }
    showKind(currentBullet, normalKinds[std::size_t(currentKind)]);
    showKind(nextBullet, normalKinds[std::size_t(nextKind)]);
    currentBullet->visible = true;
}

// Looks just at the run of matching balls around the index. When balls vanish the chain is
// shortened, so indices a caller holds may no longer fit afterwards.
void VySceneZuma::checkMatches(int index) {
    if (index < 0 || index >= chain.count())
        return;
    // The kind index alone decides, not the type, so a special ball joins normal balls of the same
    // index. Neighbours must also touch on the screen, with a tenth to spare: radii 20 and 20
    // allow up to 44.
    auto joins = [&](const Figure* a, const Figure* b) {
        if (a->kindIndex != b->kindIndex)
            return false;
        const std::int64_t contact = truncated(a->radius() + b->radius());
        const std::int64_t tolerance = contact + contact / 10;
        return distanceBetween(a->x, a->y, b->x, b->y) <= float(tolerance);
    };
    int first = index;
    while (first > 0 && joins(chainBall(first), chainBall(first - 1)))
        first--;
    int last = index;
    while (last + 1 < chain.count() && joins(chainBall(last), chainBall(last + 1)))
        last++;
    if (last - first + 1 < 3)
        return;
    // destroyBall marks balls but leaves them in the chain, so the indices hold throughout this
    // loop.
    for (int i = first; i <= last && i < chain.count(); i++)
        destroyBall(i);
    // The chain is closed up in order, and the marked balls pass to the dying list, which deletes
    // them later. The placeholder stays whatever its mark, as the insertion needs its slot.
    int kept = 0;
    for (int i = 0; i < chain.count(); i++) {
        Figure* ball = chainBall(i);
        if (ball->destroyed && ball != placeholder) {
            dying.append(ball);
            continue;
        }
        ball->destroyed = false;
        chain[kept++] = ball;
    }
    chain.truncate(kept);
}

// Destroys the ball at the index and sets off a slow or bomb ball directly beside it; a normal or
// special neighbour is left alone. Each ball is marked before others are reached from it, and
// marked balls are skipped, so bombs setting each other off come to an end.
void VySceneZuma::destroyBall(int index) {
    auto kill = [&](Figure* ball, ESceneElement* particle, int life, int animation) {
        attachParticle(ball, particle);
        ball->destroyed = true;
        ball->life = life;
        ball->animationTicks = animation;
        destroyedThisTick = true;
        if (ball->type == SPECIAL)
            specialDestroyed = true;
    };
    for (int i = index - 1; i <= index + 1; i++) {
        if (i < 0 || i >= chain.count())
            continue;
        Figure* ball = chainBall(i);
        if (ball->destroyed)
            continue;
        if (i == index && (ball->type == NORMAL || ball->type == SPECIAL)) {
            kill(ball, elementSetting(destroyingParticleSetting), 300, 50);
            // This also makes ballWidth 0; checkMatches has found its whole run before the first
            // ball is destroyed, so the run is not cut short.
            ball->setScaleX(0.0f);
            fireBallEvent("onDestroyed", ball);
        } else if (ball->type == SLOW) {
            kill(ball, elementSetting(slowParticleSetting), 300, 50);
            ball->setScaleX(0.0f);
            // Durations add up: two slow balls at 200 give 400 ticks.
            slowTimer += boundedSetting(slowDurationSetting, 200.0f, 0.0f, SLOW_DURATION_LIMIT);
            fireBallEvent("onDestroyed", ball);
        } else if (ball->type == BOMB) {
            const float bombWidth = ball->ballWidth();
            kill(ball, elementSetting(bombParticleSetting), 400, 200);
            ball->setScaleY(0.0f);
            fireBallEvent("onDestroyed", ball);
            // Worked out wide: a reach the script sets past any chain must not overflow.
            const std::int64_t reach = truncated(boundedSetting(bombRadiusSetting, 10.0f, 0.0f, SPEED_LIMIT));
            // The reach is limited both in balls and in path units: 10 balls of width 40 give a
            // limit of 405 units. A ball three slots away but 500 units along the path, beyond a
            // gap, is spared.
            const std::int64_t limit = reach * truncated(bombWidth) + 5;
            const std::int64_t from = std::max<std::int64_t>(0, i - reach);
            for (std::int64_t j = from; j <= i + reach && j < chain.count(); j++) {
                Figure* other = chainBall(int(j));
                // A bomb within reach goes off in turn, with a reach counted from its own place.
                if (!other->destroyed && std::abs(std::int64_t(other->pathPos) - ball->pathPos) < limit)
                    destroyBall(int(j));
            }
        }
    }
}

// One tick of the dying balls and barrier flashes: each animates while its animation ticks last,
// stays until its life runs out, and is then deleted.
void VySceneZuma::stepDying() {
    int i = 0;
    while (i < dying.count()) {
        auto* ball = static_cast<Figure*>(dying[i]);
        if (ball->animationTicks <= 0)
            ball->setAnimating(false);
        else
            ball->animationTicks--;
        if (ball->life > 0) {
            ball->life--;
            i++;
            continue;
        }
        // Closes the list in order; i stays, since the next figure has moved into this slot.
        for (int j = i; j + 1 < dying.count(); j++)
            dying[j] = dying[j + 1];
        dying.truncate(dying.count() - 1);
        delete ball;
        // Counted when the figure is deleted, so the number lags behind the match by the ball's
        // life, such as 300 ticks.
        destroyedCount += 1.0f;
    }
}
