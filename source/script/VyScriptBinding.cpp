// Binding: at link time every word left in a parameter slot becomes the value it denotes, so
// that running a command never looks a name up again (except the objects of another scene,
// which are found by name each time they are used).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/system/KSystem.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyServices.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VySound.h"
#include "source/core/base/VyStringTable.h"
#include "source/script/VyScriptCommandDescription.h"
#include "source/script/VyScriptContext.h"
#include "source/core/base/VyTextChecks.h"
#include "source/core/base/VyTextNumbers.h"

namespace {

// Formatted binding messages are cut to this many characters.
constexpr size_t BINDING_MESSAGE_SIZE = 100;

// A digit, or "-" and a digit.
bool beginsLikeNumber(const char* text) {
    // The second character is looked at only after a "-", so an empty text is simply no number. A
    // leading "." does not count either: ".5" is no number here.
    return isDigit(text[0]) || (text[0] == '-' && isDigit(text[1]));
}

// The number form of a word: digits build the value (tenths, hundredths... after a "."),
// "." restarts the fraction, "-" flips the sign, "f" scales by 0.1, "t" by 0.01; any other
// character is ignored (*ignored tells whether there was one: "1e30" reads as 130). False when
// the digits are more than a float holds.
bool wordNumber(const char* text, float* number, bool* ignored) {
    *ignored = false;
    float value = 0.0f;
    float factor = 1.0f;
    // Zero means the digits still belong to the whole part; after a "." it holds the weight of the
    // next digit. "-12.5f" builds 1, 12, 12.5 with a factor of -0.1, and so reads -1.25.
    float divisor = 0.0f;
    for (const char* c = text; *c; c++) {
        if (isDigit(*c)) {
            float digit = static_cast<float>(*c - '0');
            if (divisor == 0.0f) {
                value = value * 10.0f + digit;
            } else {
                value += digit / divisor;
                divisor *= 10.0f;
            }
        } else if (*c == '.') {
            // A second "." starts again at tenths and keeps what was added: "1.2.3" reads 1.2 +
            // 0.3 = 1.5.
            divisor = 10.0f;
        } else if (*c == '-') {
            // The sign flips wherever the "-" stands, so "5-" reads -5 and "-5-" reads 5.
            factor = -factor;
        } else if (*c == 'f') {
            factor *= 0.1f;
        } else if (*c == 't') {
            factor *= 0.01f;
        } else {
            *ignored = true;
        }
    }
    *number = factor * value;
    // The number is written even when it is refused, so callers must test the result before using
    // it.
    return std::isfinite(*number);
}

// Where the float form of a configuration text (textToFloat: "-", digits, "." and digits) stops.
const char* endOfFloatForm(const char* text) {
    if (*text == '-')
        text++;
    while (isDigit(*text))
        text++;
    if (*text == '.') {
        text++;
        while (isDigit(*text))
            text++;
    }
    // The result points at the terminating zero when the whole text was a number, which is how a
    // caller tells that nothing was left over.
    return text;
}

// The format may use one or two "%s"; an argument the format does not use is ignored. Null becomes
// "" because "%s" must not be given a null pointer.
void reportBindingError(VyScriptContext* context, const char* format, const char* first, const char* second) {
    char message[BINDING_MESSAGE_SIZE];
    std::snprintf(message, sizeof(message), format, first ? first : "", second ? second : "");
    context->reportError(message);
}

// Splits "scene:name" at its first ":"; false when there is none.
bool splitSceneName(const std::string& text, std::string* sceneName, std::string* name) {
    // Only the first colon splits, so "a:b:c" gives "a" and "b:c". The two outputs are left
    // untouched when there is no colon.
    size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    *sceneName = text.substr(0, colon);
    *name = text.substr(colon + 1);
    return true;
}

// Null when there is no host or the host knows no scene of that name; callers must check before
// using the context.
VyScriptContext* sceneContext(VyScriptHost* host, const std::string& sceneName) {
    VyScene* scene = host ? host->findScene(sceneName.c_str()) : nullptr;
    return scene ? host->scriptContextOf(scene) : nullptr;
}

}  // namespace

// ---- Linking -------------------------------------------------------------------------

void VyScriptBlock::linkCommands(VyScriptContext* context) {
    for (int i = 0; i < commands.count(); i++) {
        context->currentCommand = commands[i];
        if (commands[i])
            commands[i]->link(context);
    }
    // This clears the current command instead of restoring the earlier one, which is why link()
    // saves and restores it around a nested block.
    context->currentCommand = nullptr;
}

// Each parameter is read with the letter at the same index in the description's types. Blocks are
// linked recursively and words are bound in place; slots that already hold another kind of value
// are left as they are.
void VyScriptCommand::link(VyScriptContext* context) {
    const char* types = description ? description->types : "";
    int count = parameterCount();
    for (int i = 0; i < count; i++) {
        EValue& slot = parameters[i];
        if (slot.type == vtBlock && (types[i] == 'b' || types[i] == 'B')) {
            auto* block = static_cast<VyScriptBlock*>(slot.payload.pointer);
            VyScriptBlock* previousFrame = context->localFrame;
            // A 'B' block becomes a frame with its own locals, while a 'b' block keeps the
            // surrounding frame, so a "%name" in it means the enclosing block's local.
            if (types[i] == 'B') {
                context->localFrame = block;
                if (description->kind == SCRIPT_COMMAND_FUN) {
                    // The formals become the block's locals, so a call can store its arguments
                    // straight into them.
                    for (int j = 0; j < count; j++) {
                        EValue& formal = parameters[j];
                        if (types[j] != 'X' || formal.type != vtText)
                            continue;
                        // A formal without "%" is reported and stays plain text; the other formals
                        // and the body are still linked.
                        if (formal.payload.text[0] != '%') {
                            reportBindingError(context, "Formal function parameters must start with %% - %s",
                                               formal.payload.text, nullptr);
                            continue;
                        }
                        VyScriptVariable* local = context->findOrCreateLocal(block, formal.payload.text);
                        formal.setPointer(vtVariable, local);
                    }
                }
            }
            VyScriptCommand* previousCommand = context->currentCommand;
            block->linkCommands(context);
            // Both fields go back to this command and its frame, because the remaining parameters
            // are bound against them.
            context->currentCommand = previousCommand;
            context->localFrame = previousFrame;
        } else if (slot.type == vtWord) {
            context->bindParameter(types[i], slot.payload.text, &slot);
        }
    }
}

// ---- Compound words ------------------------------------------------------------------

namespace {

// Configuration keys ("#!hud.scale") are dotted names of their own, never property chains.
bool namesConfigurationValue(const char* word) {
    return word[0] == '#' && (word[1] == '!' || word[1] == '?');
}

}  // namespace

// Splits a compound word at its rightmost separator and binds the left part by calling itself, so
// chains nest from the outside in. "$hero.pos.x" becomes property "x" whose owner is property
// "pos" whose owner is the variable "$hero". Words without a separator go to bindWord().
void VyScriptContext::bindParameter(char letter, const char* word, EValue* slot) {
    // These must be caught before the scan: the "." in "1.5" or "#!hud.scale" would otherwise be
    // taken for a property access.
    if (!word || beginsLikeNumber(word) || namesConfigurationValue(word)) {
        bindWord(letter, word, slot);
        return;
    }
    const std::string text(word);
    for (size_t i = text.size(); i-- > 0;) {
        char c = text[i];
        if (c == '.') {
            EValueProperty* property = newProperty();
            std::string ownerText = text.substr(0, i);
            // A word such as ".x" has no owner text, and the property's owner is left empty.
            if (ownerText.empty())
                property->owner.clear();
            else
                bindParameter(letter, ownerText.c_str(), &property->owner);
            // The name has to be interned, since the local string it comes from is gone when this
            // method returns.
            property->name = internString(text.c_str() + i + 1);
            slot->setPointer(vtProperty, property);
            return;
        }
        if (c == ']') {
            // The nearest "[" to the left belongs to the last index: "#grid[1][2]" splits into the
            // base "#grid[1]" and the index "2", and the base is then split again.
            size_t open = text.rfind('[', i);
            if (open == std::string::npos) {
                reportError("Invalid indexing - missing [");
                bindWord(letter, word, slot);
                return;
            }
            std::string baseText = text.substr(0, open);
            std::string inside = text.substr(open + 1, i - open - 1);
            EValueIndexing* indexing = nullptr;
            // A game-wide array keeps its reference in the root context, which outlives scenes.
            if (baseText.compare(0, 2, "##") == 0)
                indexing = rootContext()->newIndexing();
            else
                indexing = newIndexing();
            // The base keeps the slot's own letter, but indexes are bound as 'v': they must be
            // numbers or carry a sigil. "#grid[2,#col]" gets the base "#grid", a first index of 2
            // and the variable "#col" as second.
            bindParameter(letter, baseText.c_str(), &indexing->base);
            size_t comma = inside.rfind(',');
            if (comma == std::string::npos) {
                bindParameter('v', inside.c_str(), &indexing->first);
            } else {
                bindParameter('v', inside.substr(0, comma).c_str(), &indexing->first);
                // The second index needs a value of its own, obtained from the host for this
                // scene. Without a scene or host it stays null and the text after the comma is not
                // bound.
                indexing->second = scene && host ? host->newSceneValue(scene) : nullptr;
                if (indexing->second)
                    bindParameter('v', inside.substr(comma + 1).c_str(), indexing->second);
            }
            slot->setPointer(vtIndexing, indexing);
            return;
        }
        // Here i is at the second colon, so i - 1 is where the pair begins, and i > 1 demands at
        // least one character of scene text before it. A single colon is no separator here;
        // bindWord() resolves "scene:name" itself.
        if (c == ':' && i > 1 && text[i - 1] == ':') {
            bindSceneObject(letter, text, i - 1, slot);
            return;
        }
    }
    bindWord(letter, word, slot);
}

// Stores the kind, scene and name of the object instead of a pointer to it. The slot's letter
// proposes the kind and a sigil after the colons overrides it: "intro::$$crowd" is a group named
// "crowd" even in an 'e' slot.
void VyScriptContext::bindSceneObject(char letter, const std::string& text, size_t colons, EValue* slot) {
    std::int32_t kind = 0;
    switch (letter) {
    case 'e': kind = vtElement; break;
    case 'g': kind = vtGroup; break;
    case 'f': kind = vtFunction; break;
    case 't': kind = vtTask; break;
    case 'v': kind = vtVariable; break;
    case 'a': kind = vtSignal; break;
    default: break;
    }
    std::string rest = text.substr(colons + 2);
    std::string name;
    if (!rest.empty() && rest[0] == '!') {
        kind = vtSignal;
        name = rest.substr(1);
    } else if (!rest.empty() && rest[0] == '#') {
        kind = vtVariable;
        // Variables keep their sigil as part of the name, so "#score" stays "#score". In "#%which"
        // the "#" only tells the kind, and the name is to be read from the local "%which".
        name = rest.size() > 1 && rest[1] == '%' ? rest.substr(1) : rest;
    } else if (rest.compare(0, 2, "$$") == 0) {
        // The two-character sigils have to be tested before the single "$", which would otherwise
        // claim them as variables.
        kind = vtGroup;
        name = rest.substr(2);
    } else if (rest.compare(0, 2, "$%") == 0) {
        kind = vtElement;
        name = rest.substr(1);
    } else if (!rest.empty() && rest[0] == '$') {
        kind = vtVariable;
        name = rest;
    } else if (!rest.empty() && rest[0] == '&') {
        kind = vtFunction;
        name = rest.substr(1);
    } else if (!rest.empty() && rest[0] == '@') {
        kind = vtTask;
        name = rest.substr(1);
    } else {
        // Without a sigil the letter must have given a kind. If it did not, the whole text is
        // bound as a plain word after the report.
        if (kind == 0) {
            reportError("Invalid scene object type");
            bindWord(letter, text.c_str(), slot);
            return;
        }
        name = rest;
    }
    EValueSceneObject* object = newSceneObject();
    object->kind = kind;
    std::string sceneText = text.substr(0, colons);
    // The scene part may be a value itself: "%where::door" takes its scene from the local
    // "%where".
    bindParameter('c', sceneText.c_str(), &object->scene);
    // A scene text that left no value, such as one beginning with "?", means the scene of this
    // context.
    if (object->scene.isNone())
        object->scene.setPointer(vtScene, scene);
    // A name beginning with "%" is bound as a local variable, so it can differ from one use to the
    // next; other names are fixed text.
    if (!name.empty() && name[0] == '%')
        bindWord('v', name.c_str(), &object->name);
    else
        object->name.setText(internString(name.c_str()));
    slot->setPointer(vtSceneObject, object);
}

// ---- Plain words ---------------------------------------------------------------------

void VyScriptContext::bindWord(char letter, const char* word, EValue* slot) {
    // Clearing first means every early return below leaves an empty slot instead of the unbound
    // word. The word is often the slot's own text, so its characters must outlive this call.
    slot->clear();
    if (!word || !word[0] || word[0] == '?')
        return;
    const char* name = word;
    // A sigil outranks the letter of the slot: "$$crowd" is looked up as a group even where an
    // element is expected. Variables keep their sigils in the name, because bindVariable() chooses
    // the table by them.
    switch (word[0]) {
    case '!':
        letter = 'a';
        name = word + 1;
        break;
    case '$':
        if (word[1] == '$') {
            letter = 'g';
            name = word + 2;
        } else {
            letter = 'v';
        }
        break;
    case '#':
    case '%': letter = 'v'; break;
    case '&':
        letter = 'f';
        name = word + 1;
        break;
    case '*':
        letter = 'o';
        name = word + 1;
        break;
    case '@':
        letter = 't';
        name = word + 1;
        break;
    case '^':
        letter = 'i';
        name = word + 1;
        break;
    case '~':
        letter = 'x';
        name = word + 1;
        break;
    default:
        // A letter and an apostrophe choose the kind explicitly: "s'door" is the sound "door"
        // whatever the slot's letter is.
        if (word[1] == '\'') {
            letter = word[0];
            name = word + 2;
        }
        break;
    }
    // This comes after the prefix is removed and before the letter is used, so a number wins in
    // any kind of slot. Even "~12" becomes the number 12, and the text "3rd" becomes 3 with a log
    // message.
    if (beginsLikeNumber(name)) {
        float number = 0.0f;
        bool ignored = false;
        if (!wordNumber(name, &number, &ignored)) {
            reportBindingError(this, "Not a number - %s", name, nullptr);
        } else {
            // The language drops what a number word cannot hold; the game's maker is told.
            if (ignored)
                logMessage("Script: characters of the number \"%s\" are ignored, it reads %g", name, double(number));
            slot->setNumber(number);
        }
        return;
    }
    std::string sceneName;
    std::string localName;
    switch (letter) {
    case 'e':
    case 'g': {
        VyScene* owner = scene;
        EInternedString itemName = nullptr;
        // "intro:hero" looks for "hero" in the scene "intro"; without a colon the search is in
        // this context's scene.
        if (splitSceneName(name, &sceneName, &localName)) {
            owner = host ? host->findScene(sceneName.c_str()) : nullptr;
            itemName = internString(localName.c_str());
        } else {
            itemName = internString(name);
        }
        if (letter == 'e') {
            // An element that is not found still gives the slot its type, with a null pointer, and
            // nothing is reported here. Groups and scenes behave the same way.
            ESceneElement* element = owner && host ? host->findElement(owner, itemName) : nullptr;
            slot->setPointer(vtElement, element);
        } else {
            ESceneGroup* group = owner && host ? host->findGroup(owner, itemName) : nullptr;
            slot->setPointer(vtGroup, group);
        }
        return;
    }
    case 'c': slot->setPointer(vtScene, host ? host->findScene(name) : nullptr); return;
    case 'i':
        slot->setPointer(vtInventoryItem,
                         scene && host ? host->findSceneInventoryItem(scene, internString(name)) : nullptr);
        return;
    case 'f':
    case 't':
    case 'a': {
        // Functions, tasks and signals are created at their first mention, so a command can refer
        // to one that is defined further on in the script.
        VyScriptContext* chosen = this;
        std::string text = name;
        if (splitSceneName(text, &sceneName, &localName)) {
            // An unknown scene makes this null, and the slot then stays empty unless a doubled
            // sigil picks the root context below.
            chosen = sceneContext(host, sceneName);
            text = localName;
        }
        // A doubled sigil reaches the game-wide context.
        char rootSigil = letter == 'f' ? '&' : letter == 'a' ? '!' : 0;
        // One sigil was already removed above: "&&start" arrives as "&start" and becomes "start"
        // in the root context. Tasks have no such form.
        if (rootSigil && !text.empty() && text[0] == rootSigil) {
            chosen = rootContext();
            text.erase(0, 1);
        }
        EInternedString interned = internString(text.c_str());
        if (letter == 'f') {
            // The clash is only reported; the function is still found or created and bound.
            if (findScriptCommand(interned)) {
                EInternedString ownName = scene && host ? host->sceneInfo(scene).fullName : nullptr;
                reportBindingError(this, "Command name used as name of function - %s:%s", ownName, interned);
            }
            if (chosen)
                slot->setPointer(vtFunction, chosen->findOrCreateFunction(interned));
        } else if (letter == 't') {
            if (chosen)
                slot->setPointer(vtTask, chosen->findOrCreateTask(interned));
        } else if (chosen) {
            slot->setPointer(vtSignal, chosen->findOrCreateSignal(interned));
        }
        return;
    }
    case 's':
    case 'm': {
        if (!name[0])
            return;
        char path[SCRIPT_PATH_LENGTH + 1];
        // In a sound slot a "!" anywhere in the name selects the voice folder: "anna!hello"
        // becomes "data/voice/anna!hello". At the very start of a word it would already have been
        // read as a signal's sigil.
        const char* folder = letter == 'm'            ? "data/music/%s"
                             : std::strchr(name, '!') ? "data/voice/%s"
                                                      : "data/sounds/%s";
        std::snprintf(path, sizeof(path), folder, name);
        VyResourceManager* manager = getResourceManager();
        VySound* sound = manager ? manager->getSound(path, false) : nullptr;
        slot->setPointer(vtSound, sound);
        return;
    }
    case 'v': bindVariable(name, slot); return;
    case 'o': {
        VyScriptObject* object = findOrCreateObject(internString(name));
        // When no object results, the slot keeps the name as text, so the name is not lost.
        if (object)
            slot->setPointer(vtObject, object);
        else
            slot->setText(internString(name));
        return;
    }
    default: slot->setText(internString(name)); return;
    }
}

// Chooses where a variable lives from its first one or two characters: the current frame, the root
// context, a configuration value, a player profile or a scene. The order of the tests matters,
// since the last line takes whatever is left. The slot arrives already cleared by bindWord().
void VyScriptContext::bindVariable(const char* word, EValue* slot) {
    if (word[0] != '#' && word[0] != '$' && word[0] != '%') {
        reportBindingError(this, "Variable reference must start with %% or $ or # - %s", word, nullptr);
        return;
    }
    VyScriptContext* chosen = this;
    std::string name = word;
    std::string sceneName;
    std::string localName;
    // The scene stands between the sigil and the name: "#intro:score" becomes "#score" in the
    // context of "intro".
    if (splitSceneName(name.substr(1), &sceneName, &localName)) {
        chosen = sceneContext(host, sceneName);
        name = name.substr(0, 1) + localName;
    }
    // Locals need a block of type 'B' around the command being linked. Without one the slot
    // becomes a variable reference that points to nothing.
    if (name[0] == '%' && !localFrame) {
        reportBindingError(this, "Local variable outside special block - %s", name.c_str(), nullptr);
        slot->setPointer(vtVariable, nullptr);
        return;
    }
    if (!chosen)
        return;
    EInternedString interned = internString(name.c_str());
    // A lone sigil gives 0 here, which matches none of the tests below.
    char second = name.size() > 1 ? name[1] : 0;
    if (name[0] == '#' && second == '&') {
        // Player-profile variables are bound to the current profile's records when the
        // content starts; the scene keeps the slot for that.
        if (scene && host)
            host->addProfileVariableBinding(scene, interned, slot);
        return;
    }
    if (name[0] == '#' && (second == '!' || second == '?')) {
        // The value is copied into the slot at link time, so a later change to the configuration
        // does not reach commands already linked.
        bindConfigurationValue(name.c_str() + 2, slot);
        return;
    }
    // These go to the root context under their full name, both sigils included, so each scene that
    // writes "##score" shares one variable.
    if (name[0] == '#' && (second == '#' || second == '$' || second == '@' || second == '^')) {
        slot->setPointer(vtVariable, rootContext()->findOrCreateVariable(interned));
        return;
    }
    if (name[0] == '%') {
        slot->setPointer(vtVariable, findOrCreateLocal(localFrame, interned));
        return;
    }
    slot->setPointer(vtVariable, chosen->findOrCreateVariable(interned));
}

// Leaves the slot untouched when the manager, the file or the key is missing, or the text is
// empty. Text that begins like a number becomes a number, other text a string.
void VyScriptContext::bindConfigurationValue(const char* key, EValue* slot) {
    VyResourceManager* manager = getResourceManager();
    VyConfiguration* configuration = manager ? manager->getConfiguration("data/game.cfg", true) : nullptr;
    const char* text = configuration ? configuration->getText(key, "") : "";
    if (!text)
        text = "";
    if (beginsLikeNumber(text)) {
        // The file's float form: it reads up to the first character it cannot (the same reader
        // stops at an exponent or a unit) and keeps no number of a text too long to hold inline.
        // What it leaves is said, as for the script's own number words; a text whose digits go
        // past a float's range is no number a script can use, and is refused.
        VyConfigurationValue* value = configuration->findValue(key);
        const float number = value ? value->floatValue : 0.0f;
        // Both the stored number and a fresh reading of the text must be finite, because the
        // stored one may be missing and would then pass as 0.
        if (!std::isfinite(number) || !std::isfinite(textToFloat(text))) {
            reportBindingError(this, "Not a number - game.cfg %s", key, nullptr);
            return;
        }
        // With "12px" the form ends at "p": the slot gets 12 and the log names the text.
        if (*endOfFloatForm(text))
            logMessage("Script: characters of the game.cfg value \"%s\" of %s are ignored, it reads %g", text, key,
                       double(number));
        slot->setNumber(number);
    } else if (text[0]) {
        slot->setText(internString(text));
    }
}

// The result is not null: without a host or a root context this context serves as the root, so
// callers use it unchecked.
VyScriptContext* VyScriptContext::rootContext() {
    VyScriptContext* root = host ? host->rootScriptContext() : nullptr;
    return root ? root : this;
}

VyScriptVariable* VyScriptContext::findOrCreateLocal(VyScriptBlock* block, EInternedString name) {
    if (!block || !name || name[0] != '%')
        return nullptr;
    // The table is made with the block's first local, so a block without locals has none.
    if (!block->locals)
        block->locals = newLocalTable();
    // The block is the frame while the name is found, so that a "%name_NN" alias takes its
    // base from the same table, as "#" names do from the scene's.
    VyScriptBlock* previousFrame = localFrame;
    localFrame = block;
    VyScriptVariable* local = findOrCreateInternedVariable(name);
    localFrame = previousFrame;
    return local;
}
