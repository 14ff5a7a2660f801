// Pixel-shader subset translator (see D3DXShaderTranslator.h and HLSL_SUBSET.md).
#include "compat/d3d9/D3DXShaderTranslator.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "compat/base/Ascii.h"

namespace compat::d3dx {
namespace {

// Translates one pixel shader from a small HLSL subset into a GLSL 1.20 fragment program. tokenize
// splits the whole source into positioned tokens, then Translator walks them once from front to
// back and writes GLSL text as it goes, without building a syntax tree. Names must be declared
// before use, because the maps of constants, samplers and variables are filled during the same
// walk. An error at any depth is thrown by fail with a token's position, and translatePixelShader
// turns it into a message. Types are mostly not checked here.
enum class TokenKind { Identifier, Number, Symbol, End };

// The line and column are those of the token's first character, counted from 1. An End token has
// empty text, so comparing its text with a symbol does not match.
struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;
    int line = 1;
    int column = 1;
};

// Raised inside the translator only; caught by translatePixelShader.
struct TranslationError {
    int line;
    int column;
    std::string message;
};

// Being noreturn, it lets callers go on without a return value or an else branch after a failed
// check.
[[noreturn]] void fail(const Token& at, std::string message) {
    throw TranslationError{at.line, at.column, std::move(message)};
}

std::vector<Token> tokenize(std::string_view source) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    int line = 1, column = 1;
    // Moves through the source one character at a time so that line and column stay in step with
    // i. Code in this loop must move i through it, or later error positions drift. A tab counts as
    // one column.
    auto advance = [&](std::size_t n) {
        for (std::size_t k = 0; k < n && i < source.size(); ++k, ++i) {
            if (source[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
    };
    static const char* const kTwoCharSymbols[] = {
        "+=", "-=", "*=", "/=", "==", "!=", "<=", ">=", "&&", "||", "++", "--", "<<", ">>", "::"};
    while (i < source.size()) {
        const char ch = source[i];
        if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\f' || ch == '\v') {
            advance(1);
            continue;
        }
        if (ch == '/' && i + 1 < source.size() && source[i + 1] == '/') {
            // The newline itself is left for the whitespace branch, which counts the line.
            while (i < source.size() && source[i] != '\n')
                advance(1);
            continue;
        }
        if (ch == '/' && i + 1 < source.size() && source[i + 1] == '*') {
            // The opening position is kept because an unclosed comment is only noticed at the end
            // of the source, where the position would be of little help.
            Token start{TokenKind::Symbol, "/*", line, column};
            advance(2);
            while (i < source.size() && !(source[i] == '*' && i + 1 < source.size() && source[i + 1] == '/'))
                advance(1);
            if (i >= source.size())
                fail(start, "comment is not closed");
            advance(2);
            continue;
        }
        Token token;
        token.line = line;
        token.column = column;
        // The character functions are undefined for negative values, so a char is made unsigned
        // before it is passed to them.
        const unsigned char u = static_cast<unsigned char>(ch);
        if (std::isalpha(u) || ch == '_') {
            std::size_t j = i;
            while (j < source.size() && (std::isalnum(static_cast<unsigned char>(source[j])) || source[j] == '_'))
                ++j;
            token.kind = TokenKind::Identifier;
            token.text = std::string(source.substr(i, j - i));
            advance(j - i);
        } else if (std::isdigit(u) ||
                   (ch == '.' && i + 1 < source.size() && std::isdigit(static_cast<unsigned char>(source[i + 1])))) {
            // The scan is greedy and leaves judging the spelling to number(). A sign belongs to
            // the token just after an e or E, so 1e-3 is one token while 1-3 is three.
            std::size_t j = i;
            while (j < source.size() && (std::isalnum(static_cast<unsigned char>(source[j])) || source[j] == '.' ||
                                         ((source[j] == '+' || source[j] == '-') && j > i &&
                                          (source[j - 1] == 'e' || source[j - 1] == 'E'))))
                ++j;
            token.kind = TokenKind::Number;
            token.text = std::string(source.substr(i, j - i));
            advance(j - i);
        } else {
            token.kind = TokenKind::Symbol;
            std::size_t length = 1;
            // Two-character symbols are kept whole even when the subset lacks them, so that a == b
            // is reported as the operator '==' and not as a stray '='.
            for (const char* two : kTwoCharSymbols)
                if (source.substr(i, 2) == two)
                    length = 2;
            token.text = std::string(source.substr(i, length));
            // Whitespace was handled above, so what fails here is the remaining control characters
            // and bytes outside ASCII.
            if (u < 0x20 || u >= 0x7F) {
                char message[64];
                std::snprintf(message, sizeof message, "unexpected character 0x%02X", u);
                fail(token, message);
            }
            advance(length);
        }
        tokens.push_back(std::move(token));
    }
    // The closing End token is what peek falls back on, and it gives errors about missing text a
    // position at the end of the source.
    Token end;
    end.kind = TokenKind::End;
    end.line = line;
    end.column = column;
    tokens.push_back(end);
    return tokens;
}

// Components of a subset type name, 0 when it is not one.
int componentsOf(const std::string& name) {
    if (name == "float" || name == "float1")
        return 1;
    if (name == "float2")
        return 2;
    if (name == "float3")
        return 3;
    if (name == "float4")
        return 4;
    return 0;
}

const char* glslType(int components) {
    switch (components) {
    case 1: return "float";
    case 2: return "vec2";
    case 3: return "vec3";
    default: return "vec4";
    }
}

// A full vec4 needs no swizzle. For fewer components the leading ones are picked, so a float2
// reads .xy.
const char* swizzleOf(int components) {
    switch (components) {
    case 1: return ".x";
    case 2: return ".xy";
    case 3: return ".xyz";
    default: return "";
    }
}

// Intrinsics of the subset and their GLSL names ("" for saturate, written out).
const std::map<std::string, std::string>& intrinsics() {
    // A name added here becomes callable with its arguments passed on in the same order, and it
    // can no longer be used for a variable, since checkNewName looks here as well.
    static const std::map<std::string, std::string> table = {
        {"tex2D", "texture2D"}, {"lerp", "mix"}, {"saturate", ""}, {"frac", "fract"}, {"dot", "dot"}, {"sin", "sin"},
        {"cos", "cos"},         {"pow", "pow"},  {"abs", "abs"},   {"min", "min"},    {"max", "max"},
    };
    return table;
}

// Words that are HLSL but outside the subset, with a precise message.
bool isUnsupportedKeyword(const std::string& word) {
    // The list also reserves these words: checkNewName refuses them as names. In an expression it
    // merely selects a clearer message than the one for an unknown word.
    static const std::set<std::string> words = {
        "if",       "else",     "for",       "while",     "do",          "switch",        "case",         "break",
        "continue", "discard",  "struct",    "typedef",   "cbuffer",     "tbuffer",       "inline",       "out",
        "inout",    "half",     "half2",     "half3",     "half4",       "int",           "int2",         "int3",
        "int4",     "bool",     "bool2",     "bool3",     "bool4",       "double",        "uint",         "float2x2",
        "float3x3", "float4x4", "sampler1D", "sampler3D", "samplerCUBE", "sampler_state", "texture",      "true",
        "false",    "void",     "extern",    "shared",    "volatile",    "row_major",     "column_major", "matrix",
        "vector",   "string"};
    return words.count(word) != 0;
}

// Holds the state of a single translation. The output strings and name maps are added to and not
// reset, so an object serves for one run, and the token list must end with an End token.
class Translator {
public:
    Translator(std::vector<Token> tokens, std::string entry) : m_tokens(std::move(tokens)), m_entry(std::move(entry)) {}

    std::string run() {
        bool sawEntry = false;
        while (peek().kind != TokenKind::End) {
            if (peek().text == "#")
                fail(peek(), "preprocessor directives are outside the supported subset");
            // topLevel consumes at least one token or throws, which is what brings this loop to an
            // end.
            if (topLevel()) {
                if (sawEntry)
                    fail(m_lastFunction, "'" + m_entry + "' is defined twice");
                sawEntry = true;
            }
        }
        if (!sawEntry)
            fail(peek(), "entry point '" + m_entry + "' not found");

        // This first line must stay identical to kCodeMarker in D3DXShader.cpp, or programTextOf
        // will not recognise the compiled code.
        std::string out = "#version 120\n";
        out += "uniform vec4 c[" + std::to_string(kConstantRegisters) + "];\n";
        for (int unit : m_usedSamplers)
            out += "uniform sampler2D vy_s" + std::to_string(unit) + ";\n";
        // Globals go ahead of main, and the parameter copies ahead of the body that reads them. A
        // constant declared after the entry function is thus still written before main, although
        // the body could not have named it.
        out += m_globals;
        out += "void main()\n{\n";
        out += m_prologue;
        out += m_body;
        out += "}\n";
        return out;
    }

private:
    // A register number and how many of its leading components the declared type uses.
    struct Constant {
        int reg;
        int components;
    };

    // Looking past the end gives the End token again, so callers need no bounds check.
    const Token& peek(int ahead = 0) const {
        const std::size_t index = m_position + std::size_t(ahead);
        return index < m_tokens.size() ? m_tokens[index] : m_tokens.back();
    }
    // The position stops at the End token. The returned reference stays valid after further calls
    // because the token list does not change once the translator is built; many callers hold on to
    // such a reference while they read ahead.
    const Token& next() {
        const Token& token = peek();
        if (m_position + 1 < m_tokens.size())
            ++m_position;
        return token;
    }
    void expect(const char* symbol) {
        if (peek().text != symbol || peek().kind == TokenKind::End) {
            fail(peek(), std::string("expected '") + symbol + "' but found " + describe(peek()));
        }
        next();
    }
    static std::string describe(const Token& token) {
        if (token.kind == TokenKind::End)
            return "the end of the file";
        return "'" + token.text + "'";
    }
    const Token& expectIdentifier(const char* what) {
        if (peek().kind != TokenKind::Identifier)
            fail(peek(), std::string("expected ") + what + " but found " + describe(peek()));
        return next();
    }
    // All names share one flat scope, so a parameter or local cannot hide a global. The three maps
    // therefore have no name in common, and the order in which expression searches them does not
    // matter.
    void checkNewName(const Token& name) {
        if (componentsOf(name.text) || intrinsics().count(name.text) || isUnsupportedKeyword(name.text) ||
            name.text == "return" || name.text == "static" || name.text == "const" || name.text == "uniform" ||
            name.text == "sampler2D" || name.text == "sampler" || name.text == "register")
            fail(name, "'" + name.text + "' cannot be used as a name");
        if (m_constants.count(name.text) || m_samplers.count(name.text) || m_variables.count(name.text))
            fail(name, "redefinition of '" + name.text + "'");
    }

    // ": register(xN)" after a global; returns N, or -1 when absent.
    int registerBinding(char kind) {
        if (peek().text != ":")
            return -1;
        next();
        const Token& word = expectIdentifier("'register'");
        if (word.text != "register")
            fail(word, "only register bindings are supported on globals, not '" + word.text + "'");
        expect("(");
        const Token& reg = expectIdentifier("a register name");
        // The register letter is compared without regard to case, so both c3 and C3 fit the kind
        // 'c'.
        if (reg.text.size() < 2 || compat::asciiLower(reg.text[0]) != kind)
            fail(reg, std::string("expected a '") + kind + "' register but found '" + reg.text + "'");
        int value = 0;
        for (std::size_t k = 1; k < reg.text.size(); ++k) {
            // Testing the value before another digit is added keeps it at 10009 or less, so the
            // int cannot overflow. The real register limit is tested by the callers.
            if (!std::isdigit(static_cast<unsigned char>(reg.text[k])) || value > 1000)
                fail(reg, "invalid register '" + reg.text + "'");
            value = value * 10 + (reg.text[k] - '0');
        }
        expect(")");
        return value;
    }

    // One top-level declaration; true when it was the entry point.
    bool topLevel() {
        bool isStatic = false, isConst = false;
        // Qualifiers may come in any order and may repeat. 'uniform' is accepted and changes
        // nothing, since a global without static or const becomes a uniform register anyway.
        for (;;) {
            if (peek().text == "static")
                isStatic = true;
            else if (peek().text == "const")
                isConst = true;
            else if (peek().text == "uniform") {
            } else
                break;
            next();
        }
        const Token& typeToken = peek();
        if (typeToken.kind != TokenKind::Identifier)
            fail(typeToken, "unexpected " + describe(typeToken));
        if (typeToken.text == "sampler2D" || typeToken.text == "sampler") {
            next();
            samplerDeclaration();
            return false;
        }
        const int components = componentsOf(typeToken.text);
        if (!components) {
            if (isUnsupportedKeyword(typeToken.text))
                fail(typeToken, "'" + typeToken.text + "' is outside the supported subset");
            fail(typeToken, "unknown type '" + typeToken.text + "'");
        }
        next();
        const Token& name = expectIdentifier("a name");
        // An opening parenthesis after the name is what tells a function from a variable.
        if (peek().text == "(") {
            // Stored before the body is read, so that run can point at the second definition when
            // the entry point appears twice.
            m_lastFunction = name;
            if (name.text != m_entry)
                fail(name, "function '" + name.text + "': only the entry point '" + m_entry + "' may be defined");
            if (components != 4)
                fail(name, "'" + m_entry + "' must return float4");
            entryFunction();
            return true;
        }
        checkNewName(name);
        if (isConst || isStatic) {
            if (peek().text != "=")
                fail(peek(), "constant '" + name.text + "' needs an initial value");
            next();
            // The name is entered in the map only after its initial value was translated, so a
            // constant that refers to itself is reported as undeclared.
            std::string init = expression({";"});
            expect(";");
            // The constructor around the value spreads a scalar: static const float3 k = 1;
            // becomes const vec3 v_k = vec3(1.0);. The v_ prefix keeps shader names apart from
            // GLSL words and from the register array c.
            m_globals += std::string("const ") + glslType(components) + " v_" + name.text + " = " +
                         glslType(components) + "(" + init + ");\n";
            m_variables[name.text] = components;
            return false;
        }
        int reg = registerBinding('c');
        // Without a binding the constant takes the register after the one declared last, not the
        // lowest free one: after a constant bound to c5 the next unbound one gets c6.
        if (reg < 0)
            reg = m_nextConstant;
        if (reg >= kConstantRegisters)
            fail(name,
                 "constant register c" + std::to_string(reg) + " is beyond c" + std::to_string(kConstantRegisters - 1));
        if (peek().text == "=")
            fail(peek(), "shader constants cannot have initial values");
        expect(";");
        // A constant takes a whole register whatever its width; the component count later decides
        // which part of it expression reads.
        m_constants[name.text] = Constant{reg, components};
        m_nextConstant = reg + 1;
        return false;
    }

    void samplerDeclaration() {
        const Token& name = expectIdentifier("a sampler name");
        checkNewName(name);
        int reg = registerBinding('s');
        if (reg < 0)
            reg = m_nextSampler;
        if (reg >= kSamplerRegisters)
            fail(name,
                 "sampler register s" + std::to_string(reg) + " is beyond s" + std::to_string(kSamplerRegisters - 1));
        if (peek().text == "=")
            fail(peek(), "sampler states are outside the supported subset");
        expect(";");
        m_samplers[name.text] = reg;
        // The set holds register numbers, so two sampler names bound to the same register still
        // give one uniform declaration.
        m_usedSamplers.insert(reg);
        m_nextSampler = reg + 1;
    }

    // Starts at the parameter list, the return type and name having been read by topLevel.
    // Parameters become lines of m_prologue, while the statements add to m_body.
    void entryFunction() {
        expect("(");
        while (peek().text != ")") {
            if (peek().text == "in")
                next();
            const Token& typeToken = expectIdentifier("a parameter type");
            const int components = componentsOf(typeToken.text);
            if (!components)
                fail(typeToken, "parameter type '" + typeToken.text + "' is outside the supported subset");
            const Token& name = expectIdentifier("a parameter name");
            checkNewName(name);
            expect(":");
            const Token& semantic = expectIdentifier("a semantic");
            std::string upper;
            for (char ch : semantic.text)
                upper += compat::asciiUpper(ch);
            std::string from;
            if (upper == "COLOR" || upper == "COLOR0") {
                from = "gl_Color";
            } else if (upper.rfind("TEXCOORD", 0) == 0) {
                // A bare TEXCOORD is 8 characters long and means index 0. TEXCOORD1 gives index 1,
                // while TEXCOORD10 fails because its index has two characters.
                const std::string index = upper.size() == 8 ? "0" : upper.substr(8);
                if (index.size() != 1 || index[0] < '0' || index[0] > '1')
                    fail(semantic, "semantic '" + semantic.text + "' is outside the supported subset");
                from = "gl_TexCoord[" + index + "]";
            } else {
                fail(semantic, "semantic '" + semantic.text + "' is outside the supported subset");
            }
            // The parameter float2 uv : TEXCOORD0 becomes vec2 v_uv = gl_TexCoord[0].xy;. The copy
            // lets the body assign to the parameter, which the built-in input itself does not
            // permit.
            m_prologue += std::string("    ") + glslType(components) + " v_" + name.text + " = " + from +
                          swizzleOf(components) + ";\n";
            m_variables[name.text] = components;
            // A comma must be followed by another parameter, so a trailing comma is refused here
            // before the loop condition could accept the parenthesis.
            if (peek().text == ",") {
                next();
                if (peek().text == ")")
                    fail(peek(), "expected a parameter but found ')'");
            } else if (peek().text != ")") {
                fail(peek(), "expected ',' or ')' but found " + describe(peek()));
            }
        }
        expect(")");
        expect(":");
        const Token& semantic = expectIdentifier("the output semantic");
        // Semantics are read without regard to case, as for the parameters.
        std::string output;
        for (char ch : semantic.text)
            output += compat::asciiUpper(ch);
        if (output != "COLOR" && output != "COLOR0")
            fail(semantic, "'" + m_entry + "' must return its colour with the COLOR semantic");
        expect("{");
        bool returned = false;
        while (peek().text != "}") {
            if (peek().kind == TokenKind::End)
                fail(peek(), "missing '}' at the end of '" + m_entry + "'");
            // statement must stand on the left of the ||. The other way round it would be skipped
            // once a return was seen, no token would be consumed and the loop would never end.
            returned = statement() || returned;
        }
        next();
        // One return anywhere in the body is enough, since the subset has no branches that could
        // bypass it.
        if (!returned)
            fail(peek(), "'" + m_entry + "' does not return a colour");
    }

    // One statement of the body; true when it was a return.
    bool statement() {
        const Token& first = peek();
        if (first.text == ";") {
            next();
            return false;
        }
        if (first.kind == TokenKind::Identifier && first.text == "return") {
            next();
            const std::string value = expression({";"});
            if (value.empty())
                fail(peek(), "'return' needs a colour");
            expect(";");
            // The single return turns into an assignment and a bare return. The vec4 around the
            // value spreads a scalar, so for a float k, return saturate(k); assigns
            // vec4(clamp(v_k, 0.0, 1.0)).
            m_body += "    gl_FragColor = vec4(" + value + ");\n    return;\n";
            return true;
        }
        bool isConst = false;
        if (first.text == "const") {
            isConst = true;
            next();
        }
        const int components = peek().kind == TokenKind::Identifier ? componentsOf(peek().text) : 0;
        // A type name opens a declaration only when an identifier follows; float3( at this place
        // is a constructor call and is left to the expression path.
        if (components && peek(1).kind == TokenKind::Identifier) {
            next();
            for (;;) {
                const Token& name = expectIdentifier("a variable name");
                checkNewName(name);
                std::string line =
                    std::string("    ") + (isConst ? "const " : "") + glslType(components) + " v_" + name.text;
                if (peek().text == "=") {
                    next();
                    // The comma is a stop at bracket depth 0 only, so in float a = min(x, y), b;
                    // the first comma stays in the call and the second one starts the next
                    // variable.
                    const std::string init = expression({",", ";"});
                    if (init.empty())
                        fail(peek(), "missing initial value of '" + name.text + "'");
                    line += std::string(" = ") + glslType(components) + "(" + init + ")";
                } else if (isConst) {
                    fail(peek(), "constant '" + name.text + "' needs an initial value");
                }
                m_body += line + ";\n";
                // Entered after the initial value, so a variable cannot be used in its own
                // initialiser, but the next one in the same list can use it.
                m_variables[name.text] = components;
                if (peek().text == ",") {
                    next();
                    continue;
                }
                expect(";");
                break;
            }
            return false;
        }
        if (isConst)
            fail(peek(), "expected a type after 'const'");
        if (first.text == "{" || first.text == "}")
            fail(first, "blocks are outside the supported subset");
        // What remains is taken as an expression. Assignments belong here too, because = and its
        // compound forms are among the operators that expression copies through.
        const std::string text = expression({";"});
        if (text.empty())
            fail(peek(), "unexpected " + describe(peek()));
        expect(";");
        m_body += "    " + text + ";\n";
        return false;
    }

    // Translates tokens up to one of `stops` at bracket depth 0 (not consumed).
    std::string expression(std::initializer_list<const char*> stops) {
        // Works token by token and leaves precedence to GLSL, as the order of the operators does
        // not change. The result is empty when a stop comes first, and callers that test for this
        // report a missing value.
        std::string out;
        int depth = 0;
        auto isStop = [&](const Token& token) {
            if (token.kind != TokenKind::Symbol)
                return false;
            for (const char* stop : stops)
                if (token.text == stop)
                    return true;
            return false;
        };
        // A space goes in only where two word characters would meet. Two operands with no operator
        // between them thus stay separate words for the GLSL compiler instead of fusing into a new
        // name.
        auto append = [&](const std::string& piece) {
            if (!out.empty() && !piece.empty()) {
                const char last = out.back();
                const char firstChar = piece.front();
                const bool wordLast = std::isalnum(static_cast<unsigned char>(last)) || last == '_';
                const bool wordFirst = std::isalnum(static_cast<unsigned char>(firstChar)) || firstChar == '_';
                if (wordLast && wordFirst)
                    out += ' ';
            }
            out += piece;
        };
        // Operators of the subset.
        static const std::set<std::string> operators = {"+", "-", "*", "/", "=", "+=", "-=", "*=", "/=", ",", "(", ")"};
        // Has one entry per open parenthesis, so its size equals depth; both must change together.
        std::vector<bool> saturateParens;  // per open parenthesis: closes a saturate call
        // Tells whether a '.' may follow. It stays true after a swizzle, so swizzles can be
        // chained.
        bool afterOperand = false;
        while (true) {
            const Token& token = peek();
            if (token.kind == TokenKind::End)
                fail(token, "unexpected end of the file");
            if (depth == 0 && isStop(token))
                break;
            // These tokens cannot occur inside an expression. Reaching ';' within parentheses, as
            // in dot(a, b;, ends up here, since the stop test applies at depth 0 only.
            if (token.text == ";" || token.text == "{" || token.text == "}")
                fail(token, "unexpected '" + token.text + "'");
            next();
            if (token.kind == TokenKind::Number) {
                append(number(token));
                afterOperand = true;
                continue;
            }
            if (token.kind == TokenKind::Symbol) {
                if (token.text == ".") {
                    if (!afterOperand)
                        fail(token, "unexpected '.'");
                    const Token& member = expectIdentifier("a swizzle");
                    checkSwizzle(member);
                    out += "." + member.text;
                    continue;
                }
                if (!operators.count(token.text))
                    fail(token, "operator '" + token.text + "' is outside the supported subset");
                if (token.text == "(") {
                    ++depth;
                    saturateParens.push_back(false);
                } else if (token.text == ")") {
                    // Parentheses opened by the caller are not counted, so a ')' at depth 0 has no
                    // partner in this expression.
                    if (depth == 0)
                        fail(token, "unbalanced ')'");
                    --depth;
                    const bool closesSaturate = saturateParens.back();
                    saturateParens.pop_back();
                    // saturate(x) was opened as clamp(x, and the two limits are added when its own
                    // parenthesis closes. Inner calls push false, so in saturate(dot(a, b)) the
                    // first ')' is copied as it is.
                    if (closesSaturate) {
                        out += ", 0.0, 1.0)";
                        afterOperand = true;
                        continue;
                    }
                }
                out += token.text == "," ? ", " : token.text;
                // A closing parenthesis completes an operand, which allows (a + b).xy; after the
                // other operators a '.' is an error.
                afterOperand = token.text == ")";
                continue;
            }
            // Identifier.
            const std::string& word = token.text;
            if (word == "return")
                fail(token, "unexpected 'return'");
            // Only the name is translated here. Its parenthesis is left for the next round of the
            // loop, except for saturate, which consumes it to mark it on the stack.
            if (peek().text == "(") {
                const int components = componentsOf(word);
                if (components) {
                    // Type names used as calls become GLSL constructors: float3(1, 0, 0) turns
                    // into vec3(1.0, 0.0, 0.0).
                    append(glslType(components));
                } else if (auto found = intrinsics().find(word); found != intrinsics().end()) {
                    if (word == "saturate") {
                        append("clamp");
                        out += "(";
                        next();
                        ++depth;
                        saturateParens.push_back(true);
                        afterOperand = false;
                        continue;
                    }
                    append(found->second);
                } else if (isUnsupportedKeyword(word)) {
                    fail(token, "'" + word + "' is outside the supported subset");
                } else {
                    fail(token, "function '" + word + "' is outside the supported subset");
                }
                afterOperand = false;
                continue;
            }
            // GLSL 1.20 has no swizzles of scalars: a swizzled scalar name is spread to a vector
            // first, as HLSL reads `k.xxx`.
            const bool swizzled = peek().text == ".";
            // For a float k, k.xxx becomes vec4(v_k).xxx, with the swizzle itself added by the '.'
            // branch in the next round. Wider operands are written without the extra constructor.
            auto name = [&](const std::string& text, int components) {
                append(swizzled && components == 1 ? "vec4(" + text + ")" : text);
            };
            if (auto constant = m_constants.find(word); constant != m_constants.end()) {
                // A float3 in register 2 is read as c[2].xyz, so it has the width it was declared
                // with and not that of the whole register.
                name("c[" + std::to_string(constant->second.reg) + "]" + swizzleOf(constant->second.components),
                     constant->second.components);
            } else if (auto sampler = m_samplers.find(word); sampler != m_samplers.end()) {
                append("vy_s" + std::to_string(sampler->second));
            } else if (auto variable = m_variables.find(word); variable != m_variables.end()) {
                name("v_" + word, variable->second);
            } else if (isUnsupportedKeyword(word)) {
                fail(token, "'" + word + "' is outside the supported subset");
            } else {
                fail(token, "undeclared identifier '" + word + "'");
            }
            afterOperand = true;
        }
        if (depth != 0)
            fail(peek(), "missing ')'");
        return out;
    }

    static void checkSwizzle(const Token& member) {
        const std::string& s = member.text;
        auto allIn = [&](const char* set) {
            for (char ch : s)
                if (!std::strchr(set, ch))
                    return false;
            return true;
        };
        // The letters must come from one set, so .xg is refused although both letters are known.
        // The operand's width is not looked at here.
        if (s.empty() || s.size() > 4 || !(allIn("xyzw") || allIn("rgba")))
            fail(member, "invalid swizzle '." + s + "'");
    }

    // Checks the spelling of a literal and rewrites it for GLSL: 2f becomes 2.0, .5f becomes .5,
    // and 1e-3 stays as it is.
    static std::string number(const Token& token) {
        std::string text = token.text;
        // The type suffix is dropped first, so that the scan below sees digits, dot and exponent
        // alone.
        if (!text.empty() && (text.back() == 'f' || text.back() == 'F' || text.back() == 'h' || text.back() == 'H'))
            text.pop_back();
        bool sawDot = false, sawExponent = false;
        std::size_t k = 0;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
            ++k;
        if (k < text.size() && text[k] == '.') {
            sawDot = true;
            ++k;
            while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
                ++k;
        }
        if (k < text.size() && (text[k] == 'e' || text[k] == 'E')) {
            sawExponent = true;
            ++k;
            if (k < text.size() && (text[k] == '+' || text[k] == '-'))
                ++k;
            const std::size_t digits = k;
            while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
                ++k;
            // An exponent without digits moves k beyond the end, which makes the length test below
            // fail for text such as 1e.
            if (k == digits)
                k = text.size() + 1;
        }
        // The scan must have used up the whole text. This also catches what the greedy tokenizer
        // let through, such as 1.2.3 or 2abc.
        if (text.empty() || k != text.size())
            fail(token, "invalid number '" + token.text + "'");
        // A whole number gets a fraction so that GLSL reads it as a float, the component type of
        // the subset.
        if (!sawDot && !sawExponent)
            text += ".0";
        return text;
    }

    std::vector<Token> m_tokens;
    std::size_t m_position = 0;
    std::string m_entry;
    // A copy of the name token of the function read last, kept for the error about a second
    // definition.
    Token m_lastFunction;
    std::map<std::string, Constant> m_constants;
    // Sampler name to register number; the uniform in the output is named after the number, as in
    // vy_s0.
    std::map<std::string, int> m_samplers;
    // Component counts of static or const globals, parameters and locals alike, all of which are
    // written with the v_ prefix.
    std::map<std::string, int> m_variables;
    // Being ordered, the set gives the sampler uniforms in rising register order whatever the
    // order of declaration.
    std::set<int> m_usedSamplers;
    // The registers that the next constant and sampler get when they have no binding of their own.
    int m_nextConstant = 0;
    int m_nextSampler = 0;
    // Finished GLSL text for the space before main, the parameter copies and the statements,
    // joined by run in this order.
    std::string m_globals, m_prologue, m_body;
};

}  // namespace

// Reports failure through the result and not by throwing a translation error. The source is
// tokenized completely before translation starts, so a bad character near the end is reported
// ahead of an earlier syntax error.
ShaderTranslation translatePixelShader(std::string_view source, std::string_view fileName, std::string_view entry) {
    ShaderTranslation result;
    try {
        Translator translator(tokenize(source), std::string(entry));
        result.glsl = translator.run();
        // Set last, so a throw from either stage skips it and leaves the text unassigned as well.
        result.ok = true;
    } catch (const TranslationError& error) {
        result.errors = std::string(fileName) + "(" + std::to_string(error.line) + "," + std::to_string(error.column) +
                        "): error: " + error.message;
    } catch (const std::exception& error) {
        // Other standard exceptions carry no source position, so the message has the file name
        // alone.
        result.errors = std::string(fileName) + ": error: " + error.what();
    }
    return result;
}

}  // namespace compat::d3dx
