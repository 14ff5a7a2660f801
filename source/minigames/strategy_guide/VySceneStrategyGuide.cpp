/*
 * Reads an illustrated guide from an XML file into chapters and pages, and shows one page or the
 * table of contents at a time. Loading builds the records, one text element per contents line and
 * the script commands that turn pages; each command changes the current chapter and page and
 * redraws through showPage. Chapter -1 stands for the contents. The scene keeps the pictures
 * itself and lends them to the layout elements between entering and leaving. Textures are released
 * through the page records, so they must be released before the records are cleared.
 */
#include "source/minigames/strategy_guide/VySceneStrategyGuide.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <pugixml.hpp>

#include "platform/system/KSystem.h"
#include "platform/text/KTextFace.h"
#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/elements/VySceneImage.h"
#include "source/core/base/VyScreenGlobals.h"
#include "source/core/base/VyStringTable.h"
#include "source/core/base/VyTextNumbers.h"
#include "source/core/services/VyConfiguration.h"
#include "source/core/services/VyFileData.h"
#include "source/core/services/VyFontTable.h"
#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "source/script/VyScriptCommand.h"
#include "source/script/VyScriptContext.h"
#include "source/core/base/EValueNumbers.h"

namespace {

constexpr char GUIDE_PATH[] = "data/strategy_guide/guide.xml";
// Shared by listPicturePaths and loadPageImages, so the path listed for a picture is the one its
// texture is later loaded from.
constexpr char SCREENS_FORMAT[] = "data/strategy_guide/screens/%s";
constexpr const char* IMAGE_NAMES[VySceneStrategyGuide::IMAGE_COUNT] = {"sg_image_01", "sg_image_02", "sg_image_03",
                                                                        "sg_image_04", "sg_image_05"};

// The value of the node's first text or character-data child, or null.
const char* firstText(const pugi::xml_node& node) {
    // The text belongs to the parsed document and goes with it, so readGuide interns whatever it
    // keeps.
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return child.value();
    }
    return nullptr;
}

// Children of the node from its first child of that name on, whatever the names that follow.
template <typename Visit>
void fromFirst(const pugi::xml_node& node, const char* name, Visit visit) {
    // A chapter holding a heading, a page and a note passes both the page and the note to the
    // visitor. readGuide copes by dropping pages without steps and chapters without pages.
    for (pugi::xml_node child = node.child(name); child; child = child.next_sibling())
        visit(child);
}

// Gives null when the running scene is of another type, so the page commands do nothing outside
// the guide.
VySceneStrategyGuide* guideOf(VyScriptContext* context) {
    return context ? dynamic_cast<VySceneStrategyGuide*>(context->scene) : nullptr;
}

// Argument i (0 first) of a script call of a native function, as a number.
float argumentNumber(VyScriptContext* context, void* call, int i, float fallback) {
    // Arguments begin at parameter 1, so argument 1 is parameter 2 and needs a count of at least
    // 3. An argument that is absent, empty, not a number or not finite gives the fallback.
    auto* command = static_cast<VyScriptCommand*>(call);
    if (!context || !command || i + 1 >= command->parameterCount())
        return fallback;
    EValue* slot = &command->parameters[i + 1];
    if (slot->isNone())
        return fallback;
    const EValue* value = context->evaluate(slot, false);
    return value && value->type == vtNumber && std::isfinite(value->payload.number) ? value->payload.number : fallback;
}

// Limits the value before it becomes an int, since converting a float beyond the range of int is
// undefined.
int clampedInt(float value) {
    return truncateToInt(value, -2000000000, 2000000000);
}

void scriptNextPage(VyScriptContext* context, void*) {
    if (VySceneStrategyGuide* guide = guideOf(context))
        guide->nextPage();
}

void scriptPrevPage(VyScriptContext* context, void*) {
    if (VySceneStrategyGuide* guide = guideOf(context))
        guide->previousPage();
}

void scriptGotoToc(VyScriptContext* context, void*) {
    if (VySceneStrategyGuide* guide = guideOf(context))
        guide->gotoContents();
}

void scriptGotoPage(VyScriptContext* context, void* call) {
    // Both numbers count from 0, unlike the page number showPage reports to the script, which
    // counts from 1. A call without arguments opens the first page of the first chapter.
    if (VySceneStrategyGuide* guide = guideOf(context))
        guide->gotoPage(clampedInt(argumentNumber(context, call, 0, 0.0f)),
                        clampedInt(argumentNumber(context, call, 1, 0.0f)));
}

}  // namespace

VySceneStrategyGuide::VySceneStrategyGuide(VySceneManager* owner) : VyScene(owner) {}

VySceneStrategyGuide::~VySceneStrategyGuide() {
    // The elements let go of the pictures first. The textures follow while the page records still
    // exist, because releasePageImages looks up there how many to release.
    detachPictures();
    releasePageImages(shownChapter, shownPage);
    clearGuide();
    contentsLines.removeAll();
    chapters.removeAll();
}

VyScene* makeStrategyGuideScene(VySceneManager* owner) {
    return new VySceneStrategyGuide(owner);
}

// Empties the nested lists before the pools take the records back. The contents record comes from
// the same pool as the chapters but is not in their list, so it is emptied separately. Textures of
// a shown page must be released before this call.
void VySceneStrategyGuide::clearGuide() {
    for (StrategyGuideChapter* chapter : chapters) {
        for (StrategyGuidePage* page : chapter->pages) {
            page->pictures.removeAll();
            page->steps.removeAll();
        }
        chapter->pages.removeAll();
    }
    chapters.truncate(0);
    if (contents) {
        for (StrategyGuidePage* page : contents->pages) {
            page->pictures.removeAll();
            page->steps.removeAll();
        }
        contents->pages.removeAll();
        contents = nullptr;
    }
    // Every record goes back with the pools; a new reading takes fresh ones.
    pagePool.clear();
    chapterPool.clear();
}

// Gives 0 for a variable that is unset, not a number or not finite, and callers read 0 as no
// limit. A fraction is cut off, so 0.9 is no limit either.
float VySceneStrategyGuide::limitNumber(const char* name) {
    if (!scriptContext)
        return 0.0f;
    const VyScriptVariable* variable = scriptContext->findOrCreateVariable(name);
    const EValue* value = variable ? variable->value : nullptr;
    return value && value->type == vtNumber && std::isfinite(value->payload.number) ? std::trunc(value->payload.number)
                                                                                    : 0.0f;
}

void VySceneStrategyGuide::setNumber(const char* name, float value) {
    if (!scriptContext)
        return;
    if (VyScriptVariable* variable = scriptContext->findOrCreateVariable(name); variable && variable->value)
        variable->value->setNumber(value);
}

bool VySceneStrategyGuide::loadGuide() {
    VyFileData data;
    // A file that cannot be read leaves an empty guide instead of the previous one. Without
    // contents, showPage returns at once.
    if (!data.load(GUIDE_PATH)) {
        clearGuide();
        return false;
    }
    // The bytes must live until the parse is over; the strings kept from it are interned, so the
    // data can be released afterwards.
    const bool ok = readGuide(data.data, data.size > 0 ? std::size_t(data.size) : 0);
    data.release();
    return ok;
}

bool VySceneStrategyGuide::readGuide(const void* bytes, std::size_t size) {
    // Cleared before parsing, so a broken document leaves an empty guide and not a mixture of old
    // and new.
    clearGuide();
    pugi::xml_document document;
    if (!bytes || !document.load_buffer(bytes, size, pugi::parse_default, pugi::encoding_auto))
        return false;
    const pugi::xml_node root = document.child("xml");
    const float stepLimit = limitNumber("#e_limit_guide_steps");
    const float pictureLimit = limitNumber("#e_limit_guide_imgs");
    // Below 1: no limit.
    double stepsLeft = stepLimit >= 1.0f ? double(stepLimit) : -1.0;
    // A count of -1 is not reduced and does not reach 0, so it stands for no limit. With 5 steps
    // allowed and pages of 3 and 4, the second page keeps 2, later pages stay empty and are
    // dropped, and so are chapters left without a page.
    double picturesLeft = pictureLimit >= 1.0f ? double(pictureLimit) : -1.0;
    fromFirst(root.child("guide"), "chapter", [&](const pugi::xml_node& chapterNode) {
        StrategyGuideChapter* chapter = chapterPool.produce();
        chapter->title = internString(firstText(chapterNode.child("h2")) ? firstText(chapterNode.child("h2")) : "");
        fromFirst(chapterNode, "page", [&](const pugi::xml_node& pageNode) {
            StrategyGuidePage* page = pagePool.produce();
            for (pugi::xml_node item = pageNode.child("ul").child("li"); item; item = item.next_sibling("li")) {
                if (stepsLeft == 0.0)
                    break;
                const char* step = firstText(item);
                page->steps.append(internString(step ? step : ""));
                if (stepsLeft > 0.0)
                    stepsLeft -= 1.0;
            }
            // A page without steps is dropped even if it has pictures, and its pictures do not use
            // up the picture limit. Chapters therefore hold no empty pages.
            if (page->steps.count() > 0) {
                for (pugi::xml_node image = pageNode.child("img"); image; image = image.next_sibling("img")) {
                    if (picturesLeft == 0.0)
                        break;
                    page->pictures.append(internString(image.attribute("src").value()));
                    if (picturesLeft > 0.0)
                        picturesLeft -= 1.0;
                }
                chapter->pages.append(page);
            }
        });
        // Every kept chapter has at least one page; nextPage and previousPage rely on that when
        // they change chapters.
        if (chapter->pages.count() > 0)
            chapters.append(chapter);
    });
    const pugi::xml_node toc = root.child("toc");
    if (toc) {
        contents = chapterPool.produce();
        const char* heading = firstText(toc.child("h2"));
        contents->title = internString(heading ? heading : "");
        StrategyGuidePage* page = pagePool.produce();
        // The contents list stops at the number of chapters read, so a guide cut short by the step
        // limit does not announce chapters that are gone.
        for (pugi::xml_node item = toc.child("ul").child("li"); item && page->steps.count() < chapters.count();
             item = item.next_sibling("li")) {
            const char* line = firstText(item);
            page->steps.append(internString(line ? line : ""));
        }
        contents->pages.append(page);
        contentsShown = page->steps.count();
    } else {
        contentsShown = 0;
    }
    // The chapter shown before may not exist in the new guide; the contents take its place.
    if (currentChapter >= chapters.count())
        currentChapter = -1;
    return true;
}

// Cuts the guide already in memory to the given numbers of steps and pictures; 0 or less means no
// limit. A guide that is already within the limits keeps all its steps and pictures.
void VySceneStrategyGuide::applyLimits(int stepLimit, int pictureLimit) {
    if (stepLimit > 0) {
        int counted = 0;
        for (int c = 0; c < chapters.count(); c++) {
            StrategyGuideChapter* chapter = chapters[c];
            for (int p = 0; p < chapter->pages.count(); p++) {
                StrategyGuidePage* page = chapter->pages[p];
                // A page that exactly fills the limit also goes to the cut, because nothing may
                // follow it. With a limit of 10 and pages of 4, 6 and 5 steps, the first is
                // counted, the second keeps its 6 and the third goes. The cut page keeps at least
                // one step.
                if (counted + page->steps.count() < stepLimit) {
                    counted += page->steps.count();
                    continue;
                }
                // The limit falls in this page: the rest of it, the chapter's later pages and the
                // later chapters go.
                page->steps.truncate(stepLimit - counted);
                chapter->pages.truncate(p + 1);
                chapters.truncate(c + 1);
                counted = stepLimit;
                break;
            }
            if (counted >= stepLimit)
                break;
        }
    }
    if (pictureLimit > 0) {
        int counted = 0;
        bool done = false;
        for (StrategyGuideChapter* chapter : chapters) {
            for (StrategyGuidePage* page : chapter->pages) {
                // Pages past the picture limit lose their pictures but keep their text. With a
                // limit of 3, pages of 2, 2 and 1 pictures end with 2, 1 and 0.
                if (done) {
                    page->pictures.truncate(0);
                    continue;
                }
                if (counted + page->pictures.count() >= pictureLimit) {
                    page->pictures.truncate(pictureLimit - counted);
                    done = true;
                } else {
                    counted += page->pictures.count();
                }
            }
        }
    }
    // One contents line per kept chapter.
    if (contents && contents->pages.count() > 0)
        contentsShown = std::min(contents->pages[0]->steps.count(), chapters.count());
    if (currentChapter >= chapters.count()) {
        currentChapter = -1;
        currentPage = 0;
    }
}

void VySceneStrategyGuide::loadContent() {
    VyScene::loadContent();
    // The guide is read before the elements are made, because there is one element for each line
    // of its contents.
    loadGuide();
    if (!contents)
        return;
    contentsTextElement = findElementByText("sg_toc_text");
    if (!contentsTextElement) {
        ready = false;
        return;
    }
    ESceneElement* look = contentsTextElement;
    VyFontTable* fonts = getFontTable();
    // A font of the table exists whether or not a shown element has loaded it yet.
    if (fonts && !fonts->hasFont(look->fontId)) {
        char message[256];
        std::snprintf(message, sizeof message,
                      fonts->hasFont(1) ? "%s uses font %i which does not exist. Using font 1"
                                        : "%s uses font %i which does not exist, and there is no font 1 to use instead",
                      look->name ? look->name : "", int(look->fontId));
        reportEngineMessage(message);
        // Changes the layout element itself, so the contents lines, which copy its font below, get
        // the replacement as well.
        look->fontId = 1;
    }
    KTextFace* face = fonts ? fonts->getTextFace(look->fontId) : nullptr;
    const float scale = textScale != 0.0f ? textScale : 1.0f;
    // The height of the font is brought back to layout units: 48 at a text scale of 2 gives 24. A
    // scale of 0 counts as 1, and without a font face the height of the layout element is used.
    const float lineHeight = face ? float(face->getHeight()) / scale : look->baseHeight;
    const StrategyGuidePage* lines = contents->pages.count() > 0 ? contents->pages[0] : nullptr;
    const int count = lines ? lines->steps.count() : 0;
    // Made once: a second load finds its lines again.
    for (int i = contentsLines.count() + 1; i <= count && i <= 99; i++) {
        char name[32];
        // Names run from e_sg_toc_01 to at most e_sg_toc_99; the loop's bound keeps the number at
        // two digits.
        std::snprintf(name, sizeof name, "e_sg_toc_%02d", i);
        ESceneElement* line = elementPool.produce();
        if (!line)
            break;
        line->init(this, name);
        elementList().append(line);
        updateOrder.append(line);
        // Gives each line a script variable of its own name with a dollar sign in front, so that
        // scripts can reach elements that were made in code.
        if (scriptContext) {
            char variableName[40];
            std::snprintf(variableName, sizeof variableName, "$%s", name);
            if (VyScriptVariable* variable = scriptContext->findOrCreateVariable(variableName);
                variable && variable->value)
                variable->value->setPointer(vtElement, line);
        }
        // The index counts from 1, like the name, although the line's text sits at i - 1.
        line->indexValue.setNumber(float(i));
        line->fontId = look->fontId;
        line->textColorRValue = look->textColorRValue;
        line->textColorGValue = look->textColorGValue;
        line->textColorBValue = look->textColorBValue;
        line->textAlignment = look->textAlignment;
        line->textCentredBlock = look->textCentredBlock;
        line->textOutline = look->textOutline;
        line->outlineThickness = look->outlineThickness;
        line->characterSpacing = look->characterSpacing;
        line->scaledText = look->scaledText;
        line->baseWidth = look->baseWidth;
        line->zValue = look->zValue;
        line->offsetZValue = look->offsetZValue;
        line->textValue.setText(lines->steps[i - 1]);
        line->transform.pivotX.setNumber(0.5f);
        line->transform.pivotY.setNumber(0.5f);
        line->xValue.setNumber(numberOf(look->xValue) + numberOf(look->textOffsetXValue));
        // The upper edge of the layout element, found by taking the part above its pivot off its
        // position.
        const float top =
            numberOf(look->yValue) - look->baseHeight * numberOf(look->syValue) * numberOf(look->transform.pivotY);
        line->yValue.setNumber(lineHeight / 2.0f + numberOf(look->textOffsetYValue) + top + float(i - 1) * lineHeight);
        line->baseHeight = lineHeight;
        // Made hidden; showPage turns the lines on when the contents are shown.
        line->visible = false;
        line->changed = true;
        contentsLines.append(line);
    }
}

void VySceneStrategyGuide::unloadContent() {
    // The textures and the links to elements are undone while the pointers are still set. The
    // pointers are then cleared before the base class unloads the elements they refer to.
    releasePageImages(shownChapter, shownPage);
    // With -1 no page counts as shown, and a later releasePageImages finds no record and does
    // nothing.
    shownChapter = -1;
    detachPictures();
    for (VySceneImage*& picture : pictures)
        picture = nullptr;
    for (ESceneElement*& element : imageElements)
        element = nullptr;
    titleElement = textElement = contentsTitleElement = contentsTextElement = nullptr;
    contentsLines.removeAll();
    ready = false;
    VyScene::unloadContent();
}

// The scene is ready just when every layout element is found. showPage and the page commands use
// these pointers without further tests and therefore check ready first.
void VySceneStrategyGuide::findLayout() {
    titleElement = findElementByText("sg_title");
    textElement = findElementByText("sg_text");
    contentsTitleElement = findElementByText("sg_toc_title");
    contentsTextElement = findElementByText("sg_toc_text");
    bool all = titleElement && textElement && contentsTitleElement && contentsTextElement;
    for (int i = 0; i < IMAGE_COUNT; i++) {
        imageElements[i] = findElementByText(IMAGE_NAMES[i]);
        all = all && imageElements[i];
    }
    ready = all;
}

void VySceneStrategyGuide::setUpAfterLoad() {
    VyScene::setUpAfterLoad();
    findLayout();
    if (!ready)
        return;
    for (int i = 0; i < IMAGE_COUNT; i++) {
        // A picture kept from an earlier set-up is not taken or made again.
        if (pictures[i])
            continue;
        ESceneElement* element = imageElements[i];
        // The kind is checked because the cast below is not; a picture of any other kind is
        // replaced by an empty scene image from the pool.
        if (element->picture && element->picture->kind == RENDERABLE_SCENE_IMAGE) {
            pictures[i] = static_cast<VySceneImage*>(element->picture);
        } else {
            pictures[i] = VySceneImage::produceFrom(&imagePool);
            pictures[i]->setTexture("");
        }
        // From here on the scene holds the picture. The element gets it back in givePicturesBack
        // when the scene is entered or opened.
        element->picture = nullptr;
    }
    if (scriptContext) {
        const std::pair<const char*, VyScriptNativeCallback> natives[] = {
            {"e_sg_next_page", scriptNextPage},
            {"e_sg_prev_page", scriptPrevPage},
            {"e_sg_goto_toc", scriptGotoToc},
            {"e_sg_goto_page", scriptGotoPage},
        };
        for (const auto& [name, callback] : natives) {
            if (VyScriptFunction* function = scriptContext->findOrCreateFunction(internString(name)))
                function->nativeCallback = callback;
        }
    }
    listPicturePaths();
}

void VySceneStrategyGuide::listPicturePaths() {
    VyResourceManager* manager = getResourceManager();
    VyConfiguration* list = manager ? manager->getConfiguration("data/textures.cfg") : nullptr;
    if (!list)
        return;
    // The shipped file stays as it is: writing it back on every set-up would tear it when the
    // game is killed meanwhile and fail on a read-only install. The entries live in memory.
    char path[1024];
    for (StrategyGuideChapter* chapter : chapters) {
        for (StrategyGuidePage* page : chapter->pages) {
            for (EInternedString picture : page->pictures) {
                std::snprintf(path, sizeof path, SCREENS_FORMAT, picture ? picture : "");
                VyConfigurationValue* value = list->findValue(path);
                // A path that is already listed is reused, so a repeated set-up adds no
                // duplicates.
                if (!value)
                    value = list->addValue(path);
                if (value)
                    value->setText("file");
            }
        }
    }
}

void VySceneStrategyGuide::onContentInit() {
    VyScene::onContentInit();
    // Applies limits set since loadGuide ran. This can just shorten the guide: steps dropped while
    // reading come back when open reads the file again.
    applyLimits(truncateToInt(limitNumber("#e_limit_guide_steps")), truncateToInt(limitNumber("#e_limit_guide_imgs")));
}

// Gives null for the contents (chapter -1) and for anything out of range, so callers can pass the
// current or shown numbers unchecked.
StrategyGuidePage* VySceneStrategyGuide::pageAt(int chapter, int page) const {
    if (chapter < 0 || chapter >= chapters.count())
        return nullptr;
    const StrategyGuideChapter* record = chapters[chapter];
    return page >= 0 && page < record->pages.count() ? record->pages[page] : nullptr;
}

// Redraws everything for the current chapter and page. All elements are hidden first, so nothing
// of the previous page remains, whichever branch follows.
void VySceneStrategyGuide::showPage() {
    if (!contents || !ready)
        return;
    ESceneElement* layout[4] = {titleElement, textElement, contentsTitleElement, contentsTextElement};
    for (ESceneElement* element : layout)
        element->visible = false;
    for (ESceneElement* element : imageElements)
        element->visible = false;
    for (ESceneElement* line : contentsLines)
        line->visible = false;
    textBuffer.clear();
    if (currentChapter < 0) {
        contentsTitleElement->textValue.setText(contents->title);
        if (contents->pages.count() > 0) {
            for (EInternedString line : contents->pages[0]->steps) {
                textBuffer += line ? line : "";
                textBuffer += '\n';
            }
        }
        contentsTitleElement->visible = true;
        contentsTextElement->visible = true;
        for (int i = 0; i < contentsShown && i < contentsLines.count(); i++)
            contentsLines[i]->visible = true;
        // A page number of -1 tells the script that the contents are shown.
        setNumber("#e_sg_chapter_current_page", -1.0f);
    } else if (StrategyGuidePage* page = pageAt(currentChapter, currentPage)) {
        const StrategyGuideChapter* chapter = chapters[currentChapter];
        setNumber("#e_sg_current_chapter", float(currentChapter));
        titleElement->textValue.setText(chapter->title);
        for (EInternedString step : page->steps) {
            textBuffer += step ? step : "";
            textBuffer += '\n';
        }
        // The text is interned, so the buffer can be reused for the next page.
        textElement->textValue.setText(internString(textBuffer.c_str()));
        titleElement->visible = true;
        textElement->visible = true;
        // Five image elements: a page of more pictures shows its first five.
        for (int i = 0; i < page->pictures.count() && i < IMAGE_COUNT; i++)
            imageElements[i]->visible = true;
        // The page number for the script counts from 1, while the chapter number above counts from
        // 0: the first page of the third chapter is reported as chapter 2, page 1.
        setNumber("#e_sg_chapter_current_page", float(currentPage + 1));
        setNumber("#e_sg_chapter_total_pages", float(chapter->pages.count()));
    }
    for (ESceneElement* element : layout)
        element->changed = true;
    // The old page's textures go before the new ones are loaded into the same pictures. The shown
    // numbers are needed here because the current ones already name the new page.
    releasePageImages(shownChapter, shownPage);
    loadPageImages(currentChapter, currentPage);
    shownChapter = currentChapter;
    shownPage = currentPage;
}

void VySceneStrategyGuide::releasePageImages(int chapter, int page) {
    const StrategyGuidePage* record = pageAt(chapter, page);
    if (!record)
        return;
    // Releases as many pictures as loadPageImages acquired for this page, so the record must not
    // have changed in between.
    for (int i = 0; i < record->pictures.count() && i < IMAGE_COUNT; i++) {
        if (pictures[i])
            pictures[i]->releaseTextures();
    }
}

void VySceneStrategyGuide::loadPageImages(int chapter, int page) {
    const StrategyGuidePage* record = pageAt(chapter, page);
    if (!record)
        return;
    char path[1024];
    for (int i = 0; i < record->pictures.count() && i < IMAGE_COUNT; i++) {
        if (!pictures[i])
            continue;
        std::snprintf(path, sizeof path, SCREENS_FORMAT, record->pictures[i] ? record->pictures[i] : "");
        pictures[i]->setTexture(path);
        pictures[i]->acquireTextures();
        // The element is marked just while it holds the picture, that is between givePicturesBack
        // and detachPictures, and once there is a texture to show.
        if (imageElements[i] && pictures[i]->texture && imageElements[i]->picture == pictures[i])
            imageElements[i]->changed = true;
    }
}

void VySceneStrategyGuide::givePicturesBack() {
    for (int i = 0; i < IMAGE_COUNT; i++) {
        if (imageElements[i] && pictures[i])
            imageElements[i]->picture = pictures[i];
    }
}

void VySceneStrategyGuide::detachPictures() {
    for (int i = 0; i < IMAGE_COUNT; i++) {
        // An element that has been given some other picture meanwhile keeps it.
        if (imageElements[i] && pictures[i] && imageElements[i]->picture == pictures[i])
            imageElements[i]->picture = nullptr;
    }
}

// Goes on through the pages and into the next chapter. With chapters of 2 and 1 pages the calls
// lead from the contents to chapter 0 page 0, chapter 0 page 1 and chapter 1 page 0, where further
// calls change nothing.
void VySceneStrategyGuide::nextPage() {
    if (!ready)
        return;
    if (currentChapter < 0) {
        // From the contents, the first page of the first chapter.
        if (chapters.count() == 0)
            return;
        currentChapter = 0;
        currentPage = 0;
    } else if (currentPage + 1 < chapters[currentChapter]->pages.count()) {
        currentPage++;
    } else if (currentChapter + 1 < chapters.count()) {
        currentChapter++;
        currentPage = 0;
    } else {
        return;
    }
    showPage();
}

// Steps back into the last page of the previous chapter. On the very first page it stays put; the
// contents are reached through gotoContents.
void VySceneStrategyGuide::previousPage() {
    if (!ready || currentChapter < 0)
        return;
    if (currentPage > 0) {
        currentPage--;
    } else if (currentChapter > 0) {
        currentChapter--;
        currentPage = chapters[currentChapter]->pages.count() - 1;
    } else {
        return;
    }
    showPage();
}

void VySceneStrategyGuide::gotoContents() {
    if (!ready)
        return;
    // The page number may stay as it is: it is not used while the chapter is -1, and nextPage sets
    // it to 0.
    currentChapter = -1;
    showPage();
}

void VySceneStrategyGuide::gotoPage(int chapter, int page) {
    if (!ready || chapter < 0 || chapter >= chapters.count())
        return;
    currentChapter = chapter;
    // An unknown page opens the chapter at its first page, whereas an unknown chapter leaves
    // everything as it is.
    currentPage = page >= 0 && page < chapters[chapter]->pages.count() ? page : 0;
    showPage();
}

void VySceneStrategyGuide::tick() {
    VyScene::tick();
}

void VySceneStrategyGuide::enter() {
    VyScene::enter();
    // The elements must hold their pictures before showPage, or loadPageImages would not mark them
    // as changed.
    givePicturesBack();
    showPage();
}

void VySceneStrategyGuide::open() {
    VyScene::open();
    // Read again, with the limits the script has set by now.
    const int chapter = currentChapter;
    const int page = currentPage;
    // Has to come before loadGuide, which clears the records that tell how many textures to
    // release.
    releasePageImages(shownChapter, shownPage);
    shownChapter = -1;
    loadGuide();
    applyLimits(truncateToInt(limitNumber("#e_limit_guide_steps")), truncateToInt(limitNumber("#e_limit_guide_imgs")));
    // The place is restored from the copies taken above, as reading and cutting may have reset it.
    // A reader in chapter 4 whose guide now ends after three chapters returns to the contents; a
    // page that is gone becomes the first.
    currentChapter = chapter < chapters.count() ? chapter : -1;
    currentPage = pageAt(currentChapter, page) ? page : 0;
    givePicturesBack();
    showPage();
}

void VySceneStrategyGuide::leave() {
    VyScene::leave();
    releasePageImages(shownChapter, shownPage);
    shownChapter = -1;
    detachPictures();
}

void VySceneStrategyGuide::finishClose() {
    VyScene::finishClose();
    // Harmless after leave has already run: no page is marked as shown then, and the elements no
    // longer hold the pictures.
    releasePageImages(shownChapter, shownPage);
    shownChapter = -1;
    detachPictures();
}

void VySceneStrategyGuide::deactivate() {
    // Detached before the base class deactivates the scene. The textures stay acquired and the
    // page stays marked as shown, so a later call can still release them.
    detachPictures();
    VyScene::deactivate();
}
