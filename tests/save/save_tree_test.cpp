#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "source/save/VySaveArchive.h"
#include "source/save/VySaveTree.h"

namespace {

// Texts that an escaping printer gets wrong: markup characters, quotes, every control
// character, bytes above 127, and empty texts.
std::vector<std::string> awkwardTexts() {
    std::vector<std::string> texts = {
        "",           "plain", "a&b",         "<tag>",    "x > y", "\"quoted\"", "'single'",        "tab\there",
        "two\nlines", "cr\r",  "caf\xc3\xa9", "\xff\xfe", "&amp;", "]]>",        " lead and trail "};
    for (int c = 1; c < 32; c++)
        texts.push_back(std::string("c") + static_cast<char>(c) + "c");
    return texts;
}

// Builds the same document through any node that appends: a save tree's or a pugixml
// document's. Names and values come from the seed, so both builds are identical.
void build(VySaveNode root, unsigned seed) {
    std::mt19937 random(seed);
    const std::vector<std::string> texts = awkwardTexts();
    // Constant names, and the same names copied in as a name known only at run time would be.
    static constexpr VySaveName constants[] = {"Scene", "Element", "value", "evalue", "", "lOADED_SCENES"};
    static const std::string runtime[] = {"Scene", "Element", "value", "evalue", "", "lOADED_SCENES"};
    const std::size_t nameCount = std::size(constants);
    auto name = [&](std::size_t i) { return random() % 2 ? constants[i] : VySaveName::copied(runtime[i].c_str()); };
    auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    std::vector<VySaveNode> open{root};
    for (int step = 0; step < 400; step++) {
        VySaveNode node = open[pick(open.size())];
        switch (random() % 7) {
        case 0:
        case 1: open.push_back(node.append_child(name(pick(nameCount)))); break;
        case 2: node.append_attribute(name(pick(nameCount))) = texts[pick(texts.size())].c_str(); break;
        case 3:
            if (open.size() > 1)
                open[1 + pick(open.size() - 1)].append_attribute("n") =
                    static_cast<int>(static_cast<long long>(random()) - 2'147'483'648LL);
            break;
        case 4:
            if (open.size() > 1) {
                VySaveNode leaf = open[1 + pick(open.size() - 1)].append_child("Leaf");
                leaf.text().set(texts[pick(texts.size())].c_str());
            }
            break;
        case 5:
            if (open.size() > 1) {
                VySaveNode flags = open[1 + pick(open.size() - 1)];
                flags.append_attribute("on") = random() % 2 == 0;
                flags.append_attribute("big") = static_cast<long long>(random()) << 31;
                flags.append_attribute("count") = static_cast<unsigned>(random());
                flags.append_attribute("small") = static_cast<long long>(random() % 2000) - 1000;
                flags.append_attribute("unset");
            }
            break;
        default:
            if (open.size() > 1)
                open.erase(open.begin() + static_cast<long>(1 + pick(open.size() - 1)));
            break;
        }
    }
}

// A save tree prints byte for byte what pugixml prints for the same document, so that files
// written from either are the same.
TEST(SaveTreeTest, PrintsWhatPugixmlPrints) {
    for (unsigned seed = 1; seed <= 40; seed++) {
        VySaveTree tree;
        build(VySaveNode(&tree, VySaveTree::ROOT), seed);
        pugi::xml_document document;
        build(VySaveNode(document), seed);
        const std::string expected = VySaveArchive::printDocument(document);
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(tree.print(), expected) << "seed " << seed;
    }
}

// Floats print as "%g" prints them in the C locale, the whole numbers that take the quick
// integer path among them, up to where "%g" turns to an exponent.
TEST(SaveTreeTest, FloatsPrintAsPercentG) {
    const float values[] = {0.0f,
                            -0.0f,
                            1.0f,
                            -1.0f,
                            0.5f,
                            1.5f,
                            3.14159274f,
                            999999.0f,
                            -999999.0f,
                            1e6f,
                            -1e6f,
                            123456.7f,
                            1e-5f,
                            2147483648.0f,
                            -3e38f,
                            1e-40f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::nanf("")};
    for (float value : values) {
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%g", static_cast<double>(value));
        char printed[64];
        *VySaveTree::printFloat(printed, sizeof(printed) - 1, value) = '\0';
        EXPECT_STREQ(printed, expected) << expected;
        // The same through a tree and through a pugixml document.
        VySaveTree tree;
        VySaveNode(&tree, VySaveTree::ROOT).append_child("f").append_attribute("v").setFloat(value);
        pugi::xml_document document;
        VySaveNode(document).append_child("f").append_attribute("v").setFloat(value);
        EXPECT_EQ(tree.print(), std::string("<f v=\"") + expected + "\" />\n");
        EXPECT_EQ(VySaveArchive::printDocument(document), tree.print());
    }
}

TEST(SaveTreeTest, EmptyAndClearedTreesPrintNothing) {
    VySaveTree tree;
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.print(), "");
    VySaveNode(&tree, VySaveTree::ROOT).append_child("A").append_child("B");
    EXPECT_FALSE(tree.empty());
    EXPECT_EQ(tree.print(), "<A>\n\t<B />\n</A>\n");
    tree.clear();
    EXPECT_TRUE(tree.empty());
    EXPECT_EQ(tree.print(), "");
}

// A node's parent is where writing goes back to after a child; the document has none.
TEST(SaveTreeTest, ParentsLeadBackToTheDocument) {
    VySaveTree tree;
    VySaveNode root(&tree, VySaveTree::ROOT);
    VySaveNode child = root.append_child("A");
    VySaveNode grandchild = child.append_child("B");
    EXPECT_EQ(tree.parentOf(VySaveTree::ROOT), VySaveTree::NONE);
    EXPECT_FALSE(root.parent());
    grandchild.parent().append_child("C");
    EXPECT_EQ(tree.print(), "<A>\n\t<B />\n\t<C />\n</A>\n");
}

// Hundreds of constant names, each a text of its own, as names of nodes and attributes and as
// values: every one prints as itself, however many the tree has met.
constexpr std::size_t MANY = 600;
constexpr auto manyTexts = [] {
    std::array<std::array<char, 8>, MANY> texts{};
    for (std::size_t i = 0; i < MANY; i++)
        texts[i] = {'n', static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
                    static_cast<char>('0' + i % 10), '\0'};
    return texts;
}();
constexpr auto manyNames = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<VySaveName, MANY>{VySaveName(manyTexts[I].data())...};
}
(std::make_index_sequence<MANY>());

TEST(SaveTreeTest, ManyConstantNamesPrintAsThemselves) {
    VySaveTree tree;
    pugi::xml_document document;
    for (VySaveNode root : {VySaveNode(&tree, VySaveTree::ROOT), VySaveNode(document)}) {
        VySaveNode top = root.append_child("top");
        for (std::size_t i = 0; i < MANY; i++) {
            VySaveNode node = top.append_child(manyNames[i]);
            node.append_attribute(manyNames[MANY - 1 - i]) = manyNames[(i * 7) % MANY];
        }
    }
    const std::string printed = tree.print();
    EXPECT_EQ(printed, VySaveArchive::printDocument(document));
    EXPECT_NE(printed.find("\t<n599 n000=\"n593\" />\n"), std::string::npos);
    // Cleared, the tree still knows them all.
    tree.clear();
    VySaveNode(&tree, VySaveTree::ROOT).append_child(manyNames[17]).append_attribute(manyNames[450]) = manyNames[3];
    EXPECT_EQ(tree.print(), "<n017 n450=\"n003\" />\n");
}

// Attributes given to a node after other nodes were appended print after its own, in the order
// they were given, whichever node was written in between.
TEST(SaveTreeTest, LateAttributesKeepTheirOrder) {
    VySaveTree tree;
    VySaveNode root(&tree, VySaveTree::ROOT);
    VySaveNode a = root.append_child("a");
    a.append_attribute("first") = 1;
    VySaveNode b = a.append_child("b");
    a.append_attribute("second") = 2;
    a.append_attribute("third") = 3;
    b.append_attribute("x") = VySaveName("y");
    a.append_attribute("fourth") = 4;
    b.append_attribute("z") = 5u;
    b.text().set("t");
    EXPECT_EQ(tree.print(),
              "<a first=\"1\" second=\"2\" third=\"3\" fourth=\"4\">\n\t<b x=\"y\" z=\"5\">t</b>\n</a>\n");
}

// A document read from a file is recorded into a tree that prints it as pugixml prints it; one
// holding what a tree does not record (a text beside elements, a CDATA section) is refused.
TEST(SaveTreeTest, RecordsAParsedDocument) {
    const std::vector<std::string> texts = awkwardTexts();
    for (unsigned seed = 1; seed <= 10; seed++) {
        pugi::xml_document built;
        build(VySaveNode(built), seed);
        pugi::xml_document parsed;
        const std::string text = VySaveArchive::printDocument(built);
        ASSERT_TRUE(parsed.load_buffer(text.data(), text.size()));
        VySaveTree tree;
        ASSERT_TRUE(tree.record(parsed)) << "seed " << seed;
        EXPECT_EQ(tree.print(), VySaveArchive::printDocument(parsed)) << "seed " << seed;
    }
    for (const char* refused : {"<a>text<b /></a>", "<a><![CDATA[x]]></a>", "<a><b />tail</a>"}) {
        pugi::xml_document parsed;
        ASSERT_TRUE(parsed.load_string(refused));
        VySaveTree tree;
        EXPECT_FALSE(tree.record(parsed)) << refused;
    }
}

}  // namespace
