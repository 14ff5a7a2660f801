// The in-game strategy guide: a book of chapters, each a sequence of pages with a title, a list
// of steps and up to five screenshots, plus a table of contents, read from
// "data/strategy_guide/guide.xml". The scene's own elements give the layout ("sg_title",
// "sg_text", "sg_toc_title", "sg_toc_text", "sg_image_01" to "sg_image_05"); its script turns
// the pages through the native functions "e_sg_next_page", "e_sg_prev_page", "e_sg_goto_toc"
// and "e_sg_goto_page", and may cut the guide short with "#e_limit_guide_steps" and
// "#e_limit_guide_imgs".
#pragma once

#include <cstddef>
#include <string>

#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/EArray.h"
#include "source/core/base/EProducer.h"

class ESceneElement;
class VySceneImage;

struct StrategyGuidePage {
    EArray<EInternedString> pictures{10};
    EArray<EInternedString> steps{10};
};

struct StrategyGuideChapter {
    EInternedString title = nullptr;
    EArray<StrategyGuidePage*> pages{10};
};

class VySceneStrategyGuide : public VyScene {
public:
    static constexpr int IMAGE_COUNT = 5;

    explicit VySceneStrategyGuide(VySceneManager* owner);
    ~VySceneStrategyGuide() override;

    void tick() override;
    void loadContent() override;
    // The layout elements, the contents lines and the image pictures belong to the content: they
    // are let go with it, and the next load and set-up make them anew.
    void unloadContent() override;
    void setUpAfterLoad() override;
    void onContentInit() override;
    void deactivate() override;
    void enter() override;
    void leave() override;
    void open() override;
    void finishClose() override;

    // Reads guide.xml into the chapters and the contents; false when it cannot be read.
    bool loadGuide();
    // The same from bytes in memory.
    bool readGuide(const void* bytes, std::size_t size);
    // Cuts the guide after the steps limit and the pictures limit (numbers below 1: no limit).
    void applyLimits(int stepLimit, int pictureLimit);
    // Lays out the current page, or the contents.
    void showPage();
    void loadPageImages(int chapter, int page);
    void releasePageImages(int chapter, int page);

    // Turning pages (the native functions' work); each change shows the page.
    void nextPage();
    void previousPage();
    void gotoContents();
    void gotoPage(int chapter, int page);

    EProducer<StrategyGuideChapter> chapterPool;
    EProducer<StrategyGuidePage> pagePool;
    EArray<StrategyGuideChapter*> chapters{10};
    StrategyGuideChapter* contents = nullptr;
    ESceneElement* titleElement = nullptr;
    ESceneElement* textElement = nullptr;
    ESceneElement* contentsTitleElement = nullptr;
    ESceneElement* contentsTextElement = nullptr;
    bool ready = false;
    EArray<ESceneElement*> contentsLines{10};
    ESceneElement* imageElements[IMAGE_COUNT] = {};
    VySceneImage* pictures[IMAGE_COUNT] = {};
    int currentChapter = -1;
    int contentsShown = 0;
    int currentPage = 0;
    int shownChapter = -1;
    int shownPage = 0;
    std::string textBuffer;

private:
    void clearGuide();
    void findLayout();
    void givePicturesBack();
    void detachPictures();
    StrategyGuidePage* pageAt(int chapter, int page) const;
    void setNumber(const char* name, float value);
    float limitNumber(const char* name);
    // Adds the guide's picture paths to the loaded plain-texture list, in memory.
    void listPicturePaths();
};

VyScene* makeStrategyGuideScene(VySceneManager* owner);
