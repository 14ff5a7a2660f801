/*
 * Pairs each minigame scene kind, the two hidden-object kinds included, with the function that
 * makes its scene. The pairs go to the resolver through setSceneKindMaker, inside one call_once,
 * so a second thread arriving during the first call waits until the whole list is in.
 */
#include "source/game/VyMinigameSceneKinds.h"

#include <mutex>

#include "source/SceneObjects/scenes/SceneTypeResolver.h"
#include "source/game/hidden_object/VySceneHo.h"
#include "source/game/hidden_object/VySceneIho.h"
#include "source/minigames/ball_chain/VySceneZuma.h"
#include "source/minigames/bubble_shooter/VySceneBubbleShooter.h"
#include "source/minigames/credits/ESceneCredits.h"
#include "source/minigames/grid_match3/EMatch3.h"
#include "source/minigames/mahjong/VySceneMahjong.h"
#include "source/minigames/match3/VyScenesMatch3.h"
#include "source/minigames/strategy_guide/VySceneStrategyGuide.h"
#include "source/minigames/untangle/VySceneUntangle.h"

void registerMinigameSceneKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A kind gets its maker only through a line in this list; a new minigame needs its own
        // line here as well as its include above.
        setSceneKindMaker(VySceneKind::Match3Levels, NSMatch3::makeMatch3Scene);
        setSceneKindMaker(VySceneKind::Match3Classic, makeClassicMatch3Scene);
        setSceneKindMaker(VySceneKind::Zuma, makeZumaScene);
        setSceneKindMaker(VySceneKind::BubbleShooter, makeBubbleShooterScene);
        setSceneKindMaker(VySceneKind::Mahjong, makeMahjongScene);
        setSceneKindMaker(VySceneKind::Untangle, makeUntangleScene);
        setSceneKindMaker(VySceneKind::Credits, makeCreditsScene);
        setSceneKindMaker(VySceneKind::StrategyGuide, makeStrategyGuideScene);
        setSceneKindMaker(VySceneKind::HiddenObject, makeHiddenObjectScene);
        setSceneKindMaker(VySceneKind::InteractiveHiddenObject, makeInteractiveHiddenObjectScene);
    });
}
