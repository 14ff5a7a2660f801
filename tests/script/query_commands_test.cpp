/*
 * Runs small scripts through a ScriptHarness and checks what the query commands leave behind: the
 * value of the result variable and the exact text of the message log. Most tests are tables whose
 * rows each get a new harness, so variables and messages of one row cannot reach the next. Where a
 * script cannot state an input itself, the test parses and links first, writes the variable from
 * C++ and only then runs the init block. Tests that put stack objects into the harness scene take
 * them out again before returning. The address check is also called directly, without a script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "source/SceneObjects/elements/ESceneElement.h"
#include "source/SceneObjects/scenes/ESceneGroup.h"
#include "source/SceneObjects/scenes/VyScene.h"
#include "source/core/base/VyBuiltInNames.h"
#include "source/core/base/VyEmailAddress.h"
#include "source/script/VyScriptContext.h"
#include "tests/support/ScriptHarness.h"

namespace {

// A variable the harness does not know gives "<missing>", which keeps it apart from one that
// exists with an empty text.
std::string textOf(ScriptHarness& harness, const char* name) {
    EValue* value = harness.variable(name);
    return value ? harness.text(value) : "<missing>";
}

// The texts of an array variable, each in brackets.
std::string pieces(ScriptHarness& harness, const char* name) {
    // A null result here means the variable holds no array. It is reported as "<no array>", since
    // an array without entries would give an empty string.
    EArray<EValue*>* array = EValue::asArray(harness.variable(name));
    if (!array)
        return "<no array>";
    std::string out;
    // Null entries and entries that are no text show as [?], so they cannot pass for an empty
    // piece, which shows as [].
    for (EValue* entry : *array)
        out += "[" + (entry && entry->type == vtText ? std::string(entry->payload.text) : "?") + "]";
    return out;
}

// The end is exclusive, and negative positions count back from the length. For abcdef, start -2 is
// 6 - 2 = 4 and gives "ef"; 1 to -1 is 1 to 5 and gives "bcde". An empty range such as 3 to 3 is
// refused like one beyond the text.
TEST(ScriptQueryCommands, StringSliceCountsFromEitherEnd) {
    struct Case {
        const char* statement;
        const char* result;
        const char* message;
    };
    // The order of adding the length and truncating decides the fractional rows. Start -1.5
    // becomes 4.5, then 4, giving "ef"; truncating first would give -1, then 5, and only "f". End
    // 6.5 truncates to 6 and is still in range, while 4.5 to 4.9 both become 4 and leave an empty
    // range.
    const Case cases[] = {
        {"string_slice #r abcdef -2", "ef", ""},
        {"string_slice #r abcdef 1 3", "bc", ""},
        {"string_slice #r abcdef 1 -1", "bcde", ""},
        {"string_slice #r abcdef 0", "abcdef", ""},
        {"string_slice #r abcdef 3 3", "old", "Error: ERROR: Entered value exceeds the size of the array.\n"},
        {"string_slice #r abcdef 6", "old", "Error: ERROR: Entered value exceeds the size of the array.\n"},
        {"string_slice #r abcdef 2 7", "old", "Error: ERROR: Entered value exceeds the size of the array.\n"},
        {"string_slice #r abcdef", "old", "Error: ERROR: There is no third argument or he is not a number\n"},
        {"string_slice #r #nothing 1", "old", "Error: ERROR: Make sure you enter the correct parameters\n"},
        // A fraction: a negative start or end is counted from the end first, then truncated.
        {"string_slice #r abcdef -1.5", "ef", ""},
        {"string_slice #r abcdef -0.5", "f", ""},
        {"string_slice #r abcdef 5.9", "f", ""},
        {"string_slice #r abcdef 1 -1.5", "bcd", ""},
        {"string_slice #r abcdef 1 -0.5", "bcde", ""},
        {"string_slice #r abcdef 0 6.5", "abcdef", ""},
        {"string_slice #r abcdef 4.5 4.9", "old", "Error: ERROR: Entered value exceeds the size of the array.\n"},
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        // The result variable starts as "old", so a refused slice shows that the command left it
        // alone instead of clearing it.
        harness.loadInit(std::string("set #r old\n") + c.statement);
        EXPECT_EQ(textOf(harness, "#r"), c.result) << c.statement;
        EXPECT_EQ(harness.messageText(), c.message) << c.statement;
    }

    // Starts and ends beyond every integer, or no number at all (NaN reads as 0), are held in
    // range, never converted out of it.
    const struct {
        float start;
        float end;
        const char* result;
    } extremes[] = {
        {1e30f, 6.0f, "old"},     {-1e30f, 6.0f, "old"}, {INFINITY, 6.0f, "old"}, {-INFINITY, 6.0f, "old"},
        {NAN, 2.0f, "ab"},        {1.0f, 1e30f, "old"},  {1.0f, -1e30f, "old"},   {1.0f, INFINITY, "old"},
        {1.0f, -INFINITY, "old"}, {1.0f, NAN, "old"},
    };
    // With NaN read as 0, a NaN start and end 2 give "ab", but start 1 with a NaN end is the range
    // 1 to 0 and is refused.
    for (const auto& c : extremes) {
        ScriptHarness harness;
        // Parsing, linking and running are separate steps here because #s and #e must receive
        // their floats after the script is linked and before the init block reads them.
        harness.parse("init {\nset #r old\nstring_slice #r abcdef #s #e\n}\n");
        harness.link();
        harness.variable("#s")->setNumber(c.start);
        harness.variable("#e")->setNumber(c.end);
        harness.runInitBlocks();
        const std::string where = std::to_string(c.start) + " .. " + std::to_string(c.end);
        EXPECT_EQ(textOf(harness, "#r"), c.result) << where;
        // Each row that keeps "old" must also log the range error, and the one row that succeeds
        // must log nothing, so the expected message follows from the expected result.
        EXPECT_EQ(harness.messageText(),
                  std::string(c.result) == "old" ? "Error: ERROR: Entered value exceeds the size of the array.\n" : "")
            << where;
    }
}

// The separator is matched as a whole, so "--" cuts x--y once and leaves no empty piece between
// the dashes. A separator at the very end still yields a last, empty piece, and a text without the
// separator comes back as a single piece.
TEST(ScriptQueryCommands, StringSplitKeepsEmptyPiecesAndAlwaysEnds) {
    struct Case {
        const char* statement;
        const char* pieces;
    };
    const Case cases[] = {
        {"string_split #r a,,b ,", "[a][][b]"},
        {"string_split #r x--y --", "[x][y]"},
        {"string_split #r plain ,", "[plain]"},
        {"string_split #r a,b, ,", "[a][b][]"},
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.loadInit(c.statement);
        EXPECT_EQ(pieces(harness, "#r"), c.pieces) << c.statement;
        EXPECT_EQ(harness.messageText(), "") << c.statement;
    }
    // An empty separator gives the whole text as one piece; a missing one is an error.
    ScriptHarness harness;
    // Both statements share one log, and exactly one message is expected: #missing is never given
    // a value, while #sep gets its text before the run.
    harness.parse("init {\n string_split #r abc #sep\n string_split #none abc #missing\n}\n");
    harness.link();
    harness.variable("#sep")->setText(harness.intern(""));
    harness.runInitBlocks();
    EXPECT_EQ(pieces(harness, "#r"), "[abc]");
    EXPECT_EQ(pieces(harness, "#none"), "<no array>");
    EXPECT_EQ(harness.messageText(), "Error: ERROR: Make sure you enter the correct parameters\n");
}

TEST(ScriptQueryCommands, ContainsCountsAndConvertsTexts) {
    // Setting only index 3 makes an array that counts 4 entries, so the count covers the unset
    // places below it. For a text, count_array gives its length. The slice turns x125kg into
    // "125kg", and text_to_number then reads the leading 125 and ignores the letters after it.
    ScriptHarness harness;
    harness.loadInit(
        "string_contains #yes harbour bou\nstring_contains #no harbour sea\n"
        "count_array #bytes hello\nset #a[3] 1\ncount_array #entries #a\n"
        "string_slice #kg x125kg 1\ntext_to_number #n #kg\n");
    EXPECT_EQ(textOf(harness, "#yes"), "1");
    EXPECT_EQ(textOf(harness, "#no"), "0");
    EXPECT_EQ(textOf(harness, "#bytes"), "5");
    EXPECT_EQ(textOf(harness, "#entries"), "4");
    EXPECT_FLOAT_EQ(harness.variable("#n")->payload.number, 125.0f);
    // A second harness keeps this error out of the log of the statements above. A plain number is
    // neither text nor array, so it cannot be counted.
    ScriptHarness wrong;
    wrong.loadInit("count_array #c 5");
    EXPECT_EQ(wrong.messageText(), "Error: ERROR: Make sure you entered the correct parameters\n");
}

// The script functions answer through their last parameter, %r. For sorting, 1 means that %a goes
// before %b; for map_array, 1 means that the entry is kept, so the command filters and does not
// transform.
TEST(ScriptQueryCommands, SortAndMapCallAScriptFunction) {
    ScriptHarness harness;
    harness.load(
        "fun before %a %b %r {\n set %r 0\n if %a < %b {\n  set %r 1\n }\n}\n"
        "fun big %e %r {\n set %r 0\n if %e > 4 {\n  set %r 1\n }\n}\n"
        "init {\n"
        " set #a[0] 5\n set #a[1] 2\n set #a[2] 9\n set #a[3] 2\n set #a[4] 1\n"
        " set #one[0] 3\n sort_array #one before\n"
        " sort_array #a before\n map_array #big #a big\n"
        " set #b[0] 2\n set #b[1] 1\n array_sort #b nowhere\n"
        " sort_array 5 before\n"
        "}\n");
    std::string sorted;
    for (EValue* entry : *EValue::asArray(harness.variable("#a")))
        sorted += harness.text(entry) + " ";
    EXPECT_EQ(sorted, "1 2 2 5 9 ");
    // After sorting, #a is 1 2 2 5 9, and only 5 and 9 exceed 4. The entry at index 1 of #big is
    // therefore the 9 at index 4 of #a, which is the pair whose pointers are compared below.
    std::string big;
    for (EValue* entry : *EValue::asArray(harness.variable("#big")))
        big += harness.text(entry) + " ";
    EXPECT_EQ(big, "5 9 ");
    // The mapped array holds the very records of the source.
    EXPECT_EQ((*EValue::asArray(harness.variable("#big")))[1], (*EValue::asArray(harness.variable("#a")))[4]);
    // A function without a definition moves nothing.
    EXPECT_EQ(harness.text((*EValue::asArray(harness.variable("#b")))[0]), "2");
    // Only the attempt to sort the number 5 may log something. Sorting a single entry and sorting
    // with an undefined function both stay silent.
    EXPECT_EQ(harness.messageText(), "Error: ERROR: Make sure you entered the correct parameters\n");
}

// Angles are in degrees from the first point to the second, with larger y at 90 and smaller y at
// 270, not -90. The radius test includes its edge: (1, 1) to (4, 5) is exactly 5, so radius 5
// gives 1 and 4.9 gives 0.
TEST(ScriptQueryCommands, PointsAnglesAndRescaling) {
    struct Case {
        const char* statement;
        float expected;
    };
    // Rescaling is linear and the target range may run backwards: 5 in 0..10 is halfway, which is
    // 150 in both 100..200 and 200..100. In the last row abc counts as 0, so 2 in 0..4 maps to 4
    // in 0..8.
    const Case cases[] = {
        {"get_at_angle #r 0 0 0 10", 90.0f},
        {"get_at_angle #r 0 0 -10 0", 180.0f},
        {"get_at_angle #r 0 0 0 -10", 270.0f},
        {"get_distance #r 1 1 4 5", 5.0f},
        {"in_radius #r 5 1 1 4 5", 1.0f},
        {"in_radius #r 4.9 1 1 4 5", 0.0f},
        {"linear_rescale #r 5 0 10 100 200", 150.0f},
        {"linear_rescale #r 5 0 10 200 100", 150.0f},
        {"linear_rescale #r 2 0 4 abc 8", 4.0f},  // a parameter that is no number counts 0
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.loadInit(c.statement);
        EValue* result = harness.variable("#r");
        // The null and type checks are ASSERTs because the number is read next. A failing one ends
        // the whole test, so later rows do not run.
        ASSERT_NE(result, nullptr) << c.statement;
        ASSERT_EQ(result->type, vtNumber) << c.statement;
        EXPECT_NEAR(result->payload.number, c.expected, 1e-4f) << c.statement;
        EXPECT_EQ(harness.messageText(), "") << c.statement;
    }
    // A missing fifth number is an error, unlike a fifth parameter that is present but no number.
    ScriptHarness harness;
    harness.loadInit("linear_rescale #r 5 0 10 100");
    EXPECT_EQ(harness.messageText(), "Error: ERROR: Missing or wrong parameters parameters!\n");
}

TEST(ScriptQueryCommands, InRadiusNeedsItsRadius) {
    const char* const error = "Error: ERROR: Make sure you entered the correct parameters\n";
    struct Case {
        const char* statement;
        const char* result;
        const char* message;
    };
    // The radius must be there and have a value, so the entry #list[4], which nothing has set,
    // fails. A radius of 0 is valid, and two equal points lie within it because 0 <= 0. The result
    // has to be a variable, so 5 in its place fails too.
    const Case cases[] = {
        {"in_radius #r", "old", error},      {"in_radius #r #list[4] 0 0 0 0", "old", error},
        {"in_radius #r 0 0 0 0 0", "1", ""}, {"in_radius 5 3 0 0 0 0", "old", error},
        {"in_radius #out[1]", "old", error},
    };
    for (const Case& c : cases) {
        ScriptHarness harness;
        harness.loadInit(std::string("set #r old\n") + c.statement);
        EXPECT_EQ(textOf(harness, "#r"), c.result) << c.statement;
        EXPECT_EQ(harness.messageText(), c.message) << c.statement;
        // An out entry is not made when the command fails.
        EXPECT_EQ(EValue::asArray(harness.variable("#out")), nullptr) << c.statement;
    }
}

// An element that answers for its centre.
class CentredElement : public ESceneElement {
public:
    // The centre is given directly and not worked out from a position and size, so the expected
    // distances depend on these two numbers alone.
    CentredElement(float x, float y) {
        cx.setNumber(x);
        cy.setNumber(y);
    }
    // The returned pointers refer to members of this element, so they are valid only while it
    // lives. Names other than the two centre names get null.
    EValue* getProperty(EInternedString name) override {
        if (name == builtInNames[BN_cx])
            return &cx;
        if (name == builtInNames[BN_cy])
            return &cy;
        return nullptr;
    }
    EValue cx, cy;
};

// An element may stand wherever a command expects an x and y pair, on either side. The lamp at
// (10, 0) and the boat at (10, 10) are 10 apart; from the lamp to (10, -10) is straight towards
// smaller y, so 270; from the origin to the boat is the root of 200.
TEST(ScriptQueryCommands, PointsMayBeElementsAtTheirCentres) {
    ScriptHarness harness;
    CentredElement lamp(10.0f, 0.0f), boat(10.0f, 10.0f);
    lamp.init(harness.scene(), harness.intern("lamp"));
    boat.init(harness.scene(), harness.intern("boat"));
    harness.scene()->elements.append(&lamp);
    harness.scene()->elements.append(&boat);
    harness.loadInit(
        "get_distance #d e'lamp e'boat\nget_at_angle #a e'lamp 10 -10\nget_distance #e 0 0 e'boat\n"
        "get_element #found lamp\nget_element #kept nothing\n");
    EXPECT_FLOAT_EQ(harness.variable("#d")->payload.number, 10.0f);
    EXPECT_FLOAT_EQ(harness.variable("#a")->payload.number, 270.0f);
    EXPECT_NEAR(harness.variable("#e")->payload.number, std::sqrt(200.0f), 1e-4f);
    EXPECT_EQ(harness.variable("#found")->payload.pointer, &lamp);
    // A name that no element carries leaves the result variable without a value, and the test
    // expects no substitute such as 0.
    EXPECT_EQ(harness.variable("#kept")->type, vtNone);
    EXPECT_TRUE(lamp.changed);
    // Both elements live on the stack and are destroyed before the harness, which was declared
    // first. Without these removals the scene would still hold pointers to them. The test uses
    // EXPECT and not ASSERT, so a failed check cannot skip this.
    harness.scene()->elements.remove(&lamp);
    harness.scene()->elements.remove(&boat);
}

TEST(ScriptQueryCommands, LinesIntersectNeedsTwoSegmentsOfFourNumbers) {
    // Each array is x1 y1 x2 y2. #a and #b are the diagonals of a 10 by 10 square and cross at (5,
    // 5); #c is #a moved 20 to the right, hence parallel; #short has one coordinate instead of
    // four.
    const std::string segments =
        "set #a[0] 0\nset #a[1] 0\nset #a[2] 10\nset #a[3] 10\n"
        "set #b[0] 0\nset #b[1] 10\nset #b[2] 10\nset #b[3] 0\n"
        "set #c[0] 20\nset #c[1] 0\nset #c[2] 30\nset #c[3] 10\n"
        "set #short[0] 1\n";
    ScriptHarness harness;
    harness.loadInit(segments + "lines_intersect #x #y #a #b\nlines_intersect #u #v #a #c\n");
    EXPECT_FLOAT_EQ(harness.variable("#x")->payload.number, 5.0f);
    EXPECT_FLOAT_EQ(harness.variable("#y")->payload.number, 5.0f);
    EXPECT_EQ(harness.variable("#u")->type, vtNone);  // parallel: no crossing
    EXPECT_EQ(harness.messageText(), "");

    ScriptHarness wrong;
    wrong.loadInit(segments +
                   "lines_intersect #x #y #short #b\nlines_intersect #x #y #a #short\n"
                   "lines_intersect #x #y 5 #b\nlines_intersect 5 #y #a #b\n");
    // The Serbian texts say in turn that the first and the second parameter must be an array of 4
    // coordinates (2 points) starting at index 0, and that the first two parameters must be
    // variables. Four statements fail but three messages are expected: the one about the first
    // segment appears once, though both #short and 5 stand in that place.
    EXPECT_EQ(wrong.messageText(),
              "Error: Prvi parametar mora biti niz od 4 koordinate (2 tacke) sa pocetnim indexom 0\n"
              "Error: Drugi parametar mora biti niz od 4 koordinate (2 tacke) sa pocetnim indexom 0\n"
              "Error: Prva dva parametra moraju biti tipa: %var, #var, &fun.var, $elem.var\n");
    EXPECT_EQ(wrong.variable("#y")->type, vtNone);
}

TEST(ScriptQueryCommands, TypeTestsBranchOnTheKindOfAValue) {
    ScriptHarness harness;
    // The group is a local that the scene only points to, so it is removed at the end of the test,
    // before it is destroyed ahead of the harness.
    ESceneGroup boats(harness.scene(), harness.intern("boats"));
    harness.scene()->groups.append(&boats);
    harness.loadInit(
        "set #t hello\n"
        "if_type #t = 2 {\n set #r text\n} else {\n set #r other\n}\n"
        "get_type #k #t\nget_type #kn 5\n"
        "if_number 5 {\n set #n yes\n} else {\n set #n no\n}\n"
        "if_number #t {\n set #m yes\n} else {\n set #m no\n}\n"
        "if_number 0 {\n set #zero yes\n} else {\n set #zero no\n}\n"
        "if_function &go {\n set #f yes\n} else {\n set #f no\n}\n"
        "get_group #g boats\ntext_to_group #h boats\n"
        "if_group #g {\n set #gr yes\n} else {\n set #gr no\n}\n"
        "if_element #g {\n set #el yes\n}\n"
        "get_function #fn go\nget_scene #s test_scene\nget_scene #u unknown_scene\n");
    EXPECT_EQ(textOf(harness, "#r"), "text");
    // The = in if_type compares and must not assign, so #t still holds its text afterwards.
    EXPECT_EQ(textOf(harness, "#t"), "hello");
    EXPECT_EQ(textOf(harness, "#k"), "2");
    EXPECT_EQ(textOf(harness, "#kn"), "1");
    EXPECT_EQ(textOf(harness, "#n"), "yes");
    EXPECT_EQ(textOf(harness, "#m"), "no");
    // A number needs no object: 0 is a number like any other.
    EXPECT_EQ(textOf(harness, "#zero"), "yes");
    EXPECT_EQ(textOf(harness, "#f"), "yes");
    EXPECT_EQ(harness.variable("#g")->payload.pointer, &boats);
    EXPECT_EQ(harness.variable("#h")->payload.pointer, &boats);
    EXPECT_EQ(textOf(harness, "#gr"), "yes");
    // A group is not an element, and this test has no else block, so nothing ever sets #el.
    EXPECT_EQ(harness.variable("#el")->type, vtNone);
    EXPECT_EQ(harness.variable("#fn")->type, vtFunction);
    EXPECT_EQ(harness.variable("#s")->payload.pointer, harness.scene());
    // An unknown scene gives the number -1, unlike an unknown element, whose result variable stays
    // without a value.
    EXPECT_FLOAT_EQ(harness.variable("#u")->payload.number, -1.0f);
    // The scene-change state: 0 while none runs, else its state.
    harness.loadInit("get_scene_state #state");
    EXPECT_EQ(textOf(harness, "#state"), "0");
    // The state is set by hand, without starting a real scene change, and goes back to 0 right
    // after the script has read it, so the harness is not left in a change that never began.
    harness.content()->transitionState = 3;
    harness.loadInit("get_scene_state #state");
    harness.content()->transitionState = 0;
    EXPECT_EQ(textOf(harness, "#state"), "3");
    harness.scene()->groups.remove(&boats);
}

TEST(ScriptQueryCommands, TypeTestsWithoutTheirFirstBlockRunNothing) {
    // Each value fails its row's test, so only the missing first block stands between the
    // row and its else block.
    const char* const rows[] = {
        "if_task 5",        "if_element 5",   "if_textured e'door", "if_number #t", "if_group 5",
        "if_sound 5",       "if_scene 5",     "if_function 5",      "if_array 5",   "if_signal 5",
        "if_linked e'door", "if_type #t = 1", "if_parent #p door",
    };
    for (const char* row : rows) {
        ScriptHarness harness;
        harness.addElement("door");
        // The else follows the condition directly. If the command took it for its own block or ran
        // it because the test fails, #r would become "ran". #p is checked as well because
        // if_parent is given it as a parameter and must not write to it here.
        harness.loadInit(std::string("set #t text\nset #p old\nset #r old\n") + row + " else {\n set #r ran\n}");
        EXPECT_EQ(textOf(harness, "#r"), "old") << row;
        EXPECT_EQ(textOf(harness, "#p"), "old") << row;
    }
}

TEST(ScriptQueryCommands, TimestampsAreSecondsSince1970) {
    ScriptHarness harness;
    // The clock is read before the script runs, so the stamp cannot be earlier; the 5 seconds
    // allow for a slow run.
    auto before = static_cast<unsigned long>(std::time(nullptr));
    harness.loadInit(
        "get_timestamp #now\nget_timestamp_local #local\nget_time_sec #elapsed #now\nget_time_sec #none abc");
    // The stamps are compared as whole numbers parsed from their text. A 32-bit float near 1.7
    // billion moves in steps of 128, too coarse for a window of 5 seconds.
    unsigned long stamp = std::stoul(textOf(harness, "#now"));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, before + 5);
    // The subtraction is unsigned, so a local stamp earlier than #now would wrap to a huge value
    // and fail too. The small limit also means that no time zone offset is expected between the
    // two.
    EXPECT_LE(std::stoul(textOf(harness, "#local")) - stamp, 5ul);
    EXPECT_GE(harness.variable("#elapsed")->payload.number, 0.0f);
    EXPECT_LE(harness.variable("#elapsed")->payload.number, 5.0f);
    EXPECT_EQ(harness.variable("#none")->type, vtNone);
}

TEST(EmailAddressCheck, AcceptsUsualAddressesAndRefusesMalformedOnes) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The part before the @ may not start or end with a dot or contain two in a row. The domain
    // needs at least two labels, none of them empty, starting with a hyphen or containing an
    // underscore. Only the last label needs two or more characters: a single letter is accepted in
    // the middle but refused at the end.
    const Case cases[] = {
        {"player@example.com", true},
        {"first.last+tag@mail-host.de", true},
        {"a!#$%&'*+/=?^_`{|}~-@x.io", true},
        {"no-at-sign.example.com", false},
        {"two@@example.com", false},
        {"@example.com", false},
        {".dot@example.com", false},
        {"dot.@example.com", false},
        {"double..dot@example.com", false},
        {"player@example.c", false},
        {"player@-example.com", false},
        {"player@example", false},
        {"play er@example.com", false},
        {"player@exa_mple.com", false},
        // Domains of more than two labels, each label held to the same rules.
        {"user@mail.example.com", true},
        {"a@b.co.uk", true},
        {"x@my-host.c.example", true},
        {"user@example..com", false},
        {"user@example.com.", false},
        {"user@mail.-example.com", false},
        {"user@mail.example.c", false},
        {"user@.example.com", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isEmailAddressValid(c.text, std::strlen(c.text)), c.valid) << c.text;

    // Words with dots are property references, so the address comes in a variable.
    ScriptHarness harness;
    harness.parse("init {\n is_email_address_valid #ok #address\n is_email_address_valid #bad 5\n}\n");
    harness.link();
    harness.variable("#address")->setText(harness.intern("player@example.com"));
    harness.runInitBlocks();
    EXPECT_EQ(textOf(harness, "#ok"), "1");
    // A parameter that is no text counts as an invalid address and sets 0, so the script can still
    // branch on the result.
    EXPECT_EQ(textOf(harness, "#bad"), "0");
}

}  // namespace
