// The services record the layers below the engine reach the engine's services through: which
// record the accessors see while records come and go, the message path, and the quit and
// restart requests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "source/core/services/VyResourceManager.h"
#include "source/core/services/VyServices.h"
#include "tests/support/LogText.h"

namespace {

std::vector<std::string>* received = nullptr;

void keepMessage(const char* text, void*) {
    received->push_back(text);
}

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        received = &messages;
        setRestartTarget("");
    }
    void TearDown() override {
        received = nullptr;
        setRestartTarget("");
    }
    std::vector<std::string> messages;
};

TEST_F(ServicesTest, TheAccessorsSeeTheLastRecordMadeUntilItIsDeleted) {
    auto noRecord = [] {
        return getResourceManager() == nullptr && getLocalization() == nullptr && getFontTable() == nullptr &&
               getTextDrawing() == nullptr && getInputState() == nullptr && getValuePool() == nullptr &&
               getArrayPool() == nullptr && getPictureTexture("a.png", true) == nullptr && getLanguageIndex() == 0 &&
               !isEngineShuttingDown();
    };
    ASSERT_TRUE(noRecord());
    endSpriteBatch();  // nothing to end, nothing to crash

    VyResourceManager manager;
    auto first = std::make_unique<VyServices>();
    first->resourceManager = &manager;
    first->languageIndex = 3;
    first->shuttingDown = true;
    EXPECT_EQ(getResourceManager(), &manager);
    EXPECT_EQ(getLocalization(), &first->localization);
    EXPECT_EQ(getInputState(), &first->input);
    EXPECT_EQ(getValuePool(), &first->valuePool);
    EXPECT_EQ(getLanguageIndex(), 3);
    EXPECT_TRUE(isEngineShuttingDown());

    // A second record takes over; deleting the first one then leaves the second in place.
    auto second = std::make_unique<VyServices>();
    EXPECT_EQ(getResourceManager(), nullptr);
    EXPECT_EQ(getFontTable(), &second->fonts);
    first.reset();
    EXPECT_EQ(getFontTable(), &second->fonts);
    second.reset();
    EXPECT_TRUE(noRecord());
}

TEST_F(ServicesTest, MessagesReachTheCallbackAndAlwaysTheLog) {
    reportEngineMessage("services test: no record");
    EXPECT_TRUE(logHas("services test: no record"));
    {
        VyServices services;
        reportEngineMessage("services test: no callback");
        EXPECT_TRUE(logHas("services test: no callback"));
        services.setMessageCallback(keepMessage, nullptr);
        reportEngineMessage("services test: to the host");
        services.messageLevel = -1;
        reportEngineMessage("services test: quiet");
        EXPECT_TRUE(logHas("services test: quiet"));
    }
    EXPECT_EQ(messages, std::vector<std::string>{"services test: to the host"});
}

TEST_F(ServicesTest, QuitAndRestartRequestsReachTheInstalledRecordOnly) {
    setRestartTarget("cellar");
    requestEngineRestart("attic");
    requestEngineQuit();
    EXPECT_STREQ(getRestartTarget(), "cellar") << "no record: nothing changes";

    VyServices services;
    requestEngineRestart("attic");
    EXPECT_TRUE(services.quitRequested);
    EXPECT_TRUE(services.restartRequested);
    EXPECT_STREQ(getRestartTarget(), "attic");

    VyServices quitting;
    requestEngineQuit();
    EXPECT_TRUE(quitting.quitRequested);
    EXPECT_FALSE(quitting.restartRequested);
    EXPECT_STREQ(getRestartTarget(), "");
}

}  // namespace
