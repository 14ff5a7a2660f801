// Shared set-up of the resource-layer tests: a temporary folder, a fallback archive, and
// nothing mounted before or after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/resources/KResource.h"
#include "tests/support/PackFixtures.h"
#include "tests/support/LogText.h"
#include "tests/support/ScratchFolder.h"

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        removeResourceArchives();
        createFallbackArchive();
        clearLogBuffer();
        folder = scratch.path();
    }
    void TearDown() override { removeResourceArchives(); }

    std::string path(const std::string& name) const { return folder + "/" + name; }

    std::string write(const std::string& name, const fixtures::Bytes& bytes) const {
        fixtures::writeFile(path(name), bytes);
        return path(name);
    }

    // The whole file through loadResourceFile, or "<missing>".
    static std::string load(const std::string& name) {
        unsigned char* buffer = nullptr;
        std::uint32_t size = 0;
        if (!loadResourceFile(name.c_str(), &buffer, &size))
            return "<missing>";
        std::string text(reinterpret_cast<char*>(buffer), size);
        bool terminated = buffer[size] == 0;
        delete[] buffer;
        return terminated ? text : "<unterminated>";
    }

    ScratchFolder scratch;

    std::string folder;
};
