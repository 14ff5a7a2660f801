// The folders a game runs in for these tests: one data folder (the working folder, where
// "game.xml" and the packs lie) and a per-user data folder for the state, both fresh for each
// test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "compat/win32/Win32Instance.h"
#include "platform/resources/KResource.h"
#include "platform/system/KSystem.h"
#include "source/core/EArchiveResourceLoader.h"
#include "source/core/VyGame.h"
#include "source/core/VyScreenGlobals.h"
#include "source/core/VySplash.h"

// A file that cannot be opened reads as an empty string, just like an empty file, so a test that
// must tell the two apart has to check that the file exists.
inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class GameFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string base = std::filesystem::temp_directory_path().string() + "/vy-game-XXXXXX";
        m_root = mkdtemp(base.data()) ? base : std::string();
        // With an empty root the folders below would be made at the top of the file system, as
        // "/data" and "/xdg-data".
        ASSERT_FALSE(m_root.empty());
        std::filesystem::create_directories(dataFolder());
        std::filesystem::create_directories(m_root + "/xdg-data");
        std::filesystem::create_directories(m_root + "/xdg-runtime");
        // The data folder is the working folder when the system services start, and they start
        // afresh after every game's clean-up.
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(dataFolder());
        // The last argument, 1, replaces a value the session already has. stateFolder() builds its
        // paths under this same folder.
        setenv("XDG_DATA_HOME", (m_root + "/xdg-data").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (m_root + "/xdg-runtime").c_str(), 1);
        unsetenv("VY_PACK_PASSWORD");
        // The same resets as in TearDown, so a test starts alike even if something earlier in the
        // process left a window factory or a button source behind.
        shutdownResources();
        systemServicesStarted = false;
        EArchiveResourceLoader::deleteInstance();
        textScale = 1.0f;
        setGameWindowFactory(nullptr);
        VySplash::setPrimaryButtonSource(nullptr);
        clearLogBuffer();
    }

    void TearDown() override {
        deleteGame();
        compat::releaseInstanceClass();
        shutdownResources();
        systemServicesStarted = false;
        EArchiveResourceLoader::deleteInstance();
        setGameWindowFactory(nullptr);
        VySplash::setPrimaryButtonSource(nullptr);
        // The working folder lies inside m_root, so it is left before the removal. Otherwise the
        // process would stand in a deleted folder and the next SetUp could not read its current
        // path.
        std::filesystem::current_path(m_previousFolder);
        std::error_code ignored;
        // The overload with an error code does not throw, so a file that cannot be removed does
        // not fail the test.
        std::filesystem::remove_all(m_root, ignored);
    }

    std::string dataFolder() const { return m_root + "/data"; }
    std::string stateFolder(const std::string& safeName = "TaldorGame") const {
        return m_root + "/xdg-data/Taldor/" + safeName;
    }
    // Makes the folders in the relative path as needed and replaces a file that is already there.
    void writeData(const std::string& relative, const std::string& content) const {
        std::filesystem::path path = dataFolder() + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void writeState(const std::string& relative, const std::string& content, const std::string& safeName = "TaldorGame") const {
        std::filesystem::path path = stateFolder(safeName) + "/" + relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    // Builds a pack in the data folder from files given as (name, content) pairs, with the
    // project's pack tool.
    void makePack(const std::string& packName, std::initializer_list<std::pair<std::string, std::string>> files,
                  const std::string& password = "") const {
        // The source lies beside the data folder, not in it, so the packed files do not also
        // appear there loose. It is emptied first, or a second pack of the same name would take in
        // the first one's files.
        std::string source = m_root + "/pack-source-" + packName;
        std::filesystem::remove_all(source);
        for (const auto& [name, content] : files) {
            std::filesystem::path path = source + "/" + name;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << content;
        }
        std::string command = std::string(VY_TOOLS_BIN_DIR) + "/pack/pack build '" + source + "' '" + dataFolder() + "/" +
                              packName + "'";
        if (!password.empty())
            command += " --password '" + password + "'";
        command += " >/dev/null";
        // A failure here returns from makePack only; the calling test runs on unless it checks for
        // it.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

private:
    std::string m_root;
    std::filesystem::path m_previousFolder;
};
