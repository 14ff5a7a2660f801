// The particle commands: "particles" gives an element an emitter of another element's particle
// description (fading out the one it had), "emit" starts a free-standing emitter that the
// content ticks and draws, "pre_emit" runs an element's emitter forward, "emit_stop" ends an
// element's free-standing emitters, and "if_particle" tests for an element with a description.
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/particles/VyParticlePools.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyTicks.h"
#include "source/game/VyContent.h"
#include "source/script/commands/VyScriptCommandFamilies.h"
#include "source/script/commands/VyScriptCommandSupport.h"
#include "source/core/base/EValueNumbers.h"

namespace {

void scriptParticles(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* target = elementSlot(context, command, 0);
    if (!target)
        return;
    target->isParticleElement = true;
    VyParticlePools* pools = VyParticlePools::of(target);
    // An emitter running elsewhere stands for the element it was started from.
    ESceneElement* source = elementSlot(context, command, 1);
    VyContent* content = context->content;
    VyScene* particleScene = content ? content->particlesScene : nullptr;
    if (source && source->scene != particleScene && source->particleInstance && source->particleInstance->owner)
        source = source->particleInstance->owner;
    if (VyParticleSystemInstance* running = target->particleInstance) {
        // The fading instance it replaces goes back to the pools.
        if (VyParticleSystemInstance* fading = target->secondParticleInstance) {
            fading->clear(pools);
            if (pools)
                pools->giveBackInstance(fading);
        }
        running->loop = false;
        running->emissionOver = true;
        target->secondParticleInstance = running;
        target->particleInstance = nullptr;
        const int ticks = roundedTicks(slotNumber(context, command, 2, 50.0f));
        target->secondInstanceFadePerTick = ticks > 0 ? 1.0f / static_cast<float>(ticks) : 0.0f;
    }
    if (source && pools) {
        VyParticleSystemInstance* instance = pools->takeInstance();
        target->particleInstance = instance;
        instance->start(source, true, nullptr, target, 0.0f, 0.0f, -1.0f);
    }
}

void scriptEmit(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* owner = elementSlot(context, command, 0);
    ESceneElement* attachment = elementSlot(context, command, 1);
    VyContent* content = context->content;
    if (!owner || !attachment || !content)
        return;
    float x = slotNumber(context, command, 2, 0.0f);
    float y = slotNumber(context, command, 3, 0.0f);
    const EValue* follow = readSlot(context, command, 4);
    const bool attached = follow && follow->type == vtNumber && follow->payload.number == 1.0f;
    const bool loop = slotNumber(context, command, 5, 0.0f) >= 0.5f;
    const float tag = slotNumber(context, command, 6, -1.0f);
    if (!attached) {
        // Placed where the element is now, not following it.
        x += numberOf(attachment->transform.absX);
        y += numberOf(attachment->transform.absY);
        attachment = nullptr;
    }
    content->startEmitter(owner, attachment, loop, context->scene, x, y, true, tag);
}

void scriptPreEmit(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (element && element->particleInstance && element->particleInstance->started)
        element->particleInstance->preEmit();
}

void scriptEmitStop(VyScriptContext* context, VyScriptCommand* command) {
    ESceneElement* element = elementSlot(context, command, 0);
    if (element && context->content)
        context->content->stopElementEmitters(element);
}

void scriptIfParticle(VyScriptContext* context, VyScriptCommand* command) {
    if (command->parameterCount() < 2 || command->parameters[1].type != vtBlock)
        return;
    EValue* value = readSlot(context, command, 0);
    const bool particle = value && value->type == vtElement && value->payload.pointer &&
                          static_cast<ESceneElement*>(value->payload.pointer)->particleSystem;
    command->runBlockParameter(context, particle ? 1 : 3, false);
}

const VyScriptCommandRow particleRows[] = {
    {CMD_particles, SCRIPT_COMMAND_ORDINARY, "ee*", scriptParticles},
    {CMD_emit, SCRIPT_COMMAND_ORDINARY, "ee*****", scriptEmit},
    {CMD_pre_emit, SCRIPT_COMMAND_ORDINARY, "e", scriptPreEmit},
    {CMD_emit_stop, SCRIPT_COMMAND_ORDINARY, "*", scriptEmitStop},
    {CMD_if_particle, SCRIPT_COMMAND_ORDINARY, "*bxb", scriptIfParticle},
};

}  // namespace

void registerParticleCommands(VyScriptCommandAssembly& assembly) {
    assembly.add(particleRows);
}
