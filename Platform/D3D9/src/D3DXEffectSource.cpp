/*
 * Compiles effect source text into an EffectDescription and packs that description into a byte
 * blob that can be read back. compileText drives the steps in order: Preprocessor resolves
 * directives and includes into located lines, Parser turns them into parameters, techniques and
 * passes, layout gives out registers and sampler stages, and prelude writes the GLSL that goes
 * before a stage's text. The order matters, because prelude writes the register numbers that
 * layout assigns. Parser and prelude both read the macro table as it stands after the last line.
 * Failures travel up as false plus one message.
 */
#include "D3DXEffectSource.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <set>
#include <sstream>

#include "d3d9_gl.h"
#include "d3d9types.h"
#include "win32/win32_file.h"
#include "win32/win32_handle.h"

namespace platform {
namespace fx {
namespace {

// The top file has depth 0 and an include is refused once its depth would reach 16, so the deepest
// chain is 15 includes. A file that includes itself without a guard ends here. The failure message
// in process() spells out the 16 and has to change with it.
constexpr int kMaxIncludeDepth = 16;
// Includes of one compile in all: a few small files each including the next several times stay
// within the depth and still multiply past any end.
constexpr int kMaxIncludes = 4096;
// Nesting of "!" and parentheses in one #if expression; its reader recurses once a level.
constexpr int kMaxExpressionDepth = 256;
constexpr uint32_t kBlobMagic = 0x46584254u;  // "TBXF" little-endian
// Goes up when the layout written by serialize() changes. deserialize() accepts this number and
// the one below and refuses others.
constexpr uint32_t kBlobVersion = 2;
// Blobs of version 1, written before passes named their reference shading, still load.
constexpr uint32_t kBlobVersionWithoutShading = 1;

// One line of preprocessed text and where it came from.
struct SourceLine {
    // The line without its line end and otherwise untrimmed. Macros in it are not expanded yet.
    std::string text;
    std::string file;
    // For lines joined by backslashes this is the first physical line of the group.
    int line;
};

// Where and why a compile stopped. The file may be an include instead of the file being compiled;
// compileText turns the three fields into "file(line): message".
struct Failure {
    std::string file;
    int line;
    std::string message;
};

// Keeps the trailing separator so that a file name can be appended directly: "fx/water.fx" gives
// "fx/", and a bare "water.fx" gives an empty folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// For blank text the first loop runs up to b, the second has nothing left to do, and the result is
// empty.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// The whole of a source file. Opened as every file of the program is, so that a folder, FIFO or
// device in its place is refused at once instead of read as empty or waited on for ever.
bool readSourceFile(const std::string& path, std::string& text, std::string& why) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Read straight after the failed open, because a later system call may overwrite the
        // thread's last error.
        const DWORD error = GetLastError();
        why = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                  ? "no such file"
                  : (error == ERROR_ACCESS_DENIED ? "not a regular file, or not readable"
                                                  : "system error " + std::to_string(error));
        return false;
    }
    text.clear();
    char buffer[65536];
    bool ok = true;
    for (;;) {
        DWORD read = 0;
        // One read may return fewer bytes than the buffer holds, so the loop goes on until a
        // successful read returns zero bytes, which marks the end of the file.
        if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr)) {
            ok = false;
            why = "read failed";
            break;
        }
        if (read == 0) break;
        text.append(buffer, read);
    }
    // Both ways out of the loop come through here, so the handle is closed once. After a failed
    // read, text still holds the part that was read, and the caller must go by the result.
    CloseHandle(file);
    return ok;
}

// Source text quoted in a message, cut so a hostile line cannot make the message as long as itself.
std::string shortened(const std::string& text) {
    constexpr size_t kQuoted = 80;
    return text.size() <= kQuoted ? text : text.substr(0, kQuoted) + "...";
}

// The cast to unsigned char is required: a char above 127 may be negative, and passing a negative
// value other than EOF to the <cctype> functions is undefined.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// ---- preprocessor ----

class Preprocessor {
public:
    // The caller's macros are entered before the first line is read, so #ifdef and #if in the
    // source can test them. A #define in the source replaces a macro of the same name.
    explicit Preprocessor(const Macros& macros) {
        for (const auto& [name, value] : macros) defines_[name] = value;
    }

    // Appends the surviving lines of the file and its includes to out, in reading order. It
    // restarts the include count but not the macro table, so a second run on the same object would
    // begin with the macros left by the first.
    bool run(const std::string& path, const std::string& text, std::vector<SourceLine>& out, Failure& failure) {
        includes_ = 0;
        return process(path, text, 0, out, failure);
    }
    // The table as the last line left it, undefs included. Parser and prelude apply these final
    // values to the whole text, whatever value a name had where it was used. The reference is
    // valid as long as the Preprocessor lives.
    const std::map<std::string, std::string>& defines() const { return defines_; }

private:
    // One open #if group. Example for "#if 0, #elif 1, #else" in live text: the #if stores active
    // false, taken false; the #elif sets both to true; the #else finds taken true and stays
    // inactive.
    struct Condition {
        bool active;  // this branch emits lines
        bool taken;   // some branch of the group was active
        // Whether the text around the group is live. Without it an #else inside a dead branch
        // would switch its lines back on.
        bool parentActive;
    };

    // Handles one file and calls itself for includes, which share out, the macro table and the
    // include count. The stack of conditions is local, so an #if group has to close in the file
    // that opened it.
    bool process(const std::string& path, const std::string& text, int depth, std::vector<SourceLine>& out,
                 Failure& failure) {
        std::vector<Condition> conditions;
        std::istringstream in(text);
        std::string raw;
        int lineNo = 0;
        while (std::getline(in, raw)) {
            ++lineNo;
            // The carriage return goes first; left in place it would hide a backslash at the end
            // of a line with Windows line ends.
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            // A backslash at the end joins the next line, so a define may span several.
            const int firstLine = lineNo;
            while (!raw.empty() && raw.back() == '\\') {
                raw.pop_back();
                std::string more;
                if (!std::getline(in, more)) break;
                ++lineNo;
                if (!more.empty() && more.back() == '\r') more.pop_back();
                // The joined text gets a space between its parts, so words on both sides of the
                // break stay apart. The loop then tests the new end, so a chain of several lines
                // works.
                raw += ' ' + more;
            }
            const std::string line = trim(raw);
            const bool active = conditions.empty() || conditions.back().active;
            if (line.empty() || line[0] != '#') {
                // The raw line is stored, not the trimmed one, so stage text keeps its
                // indentation. Lines in dead branches are dropped, and later lines keep their
                // right numbers because each stores its own.
                if (active) out.push_back({raw, path, firstLine});
                continue;
            }
            std::istringstream words(line.substr(1));
            std::string directive;
            words >> directive;
            std::string rest;
            std::getline(words, rest);
            rest = trim(rest);
            auto fail = [&](const std::string& message) {
                failure = {path, lineNo, message};
                return false;
            };
            if (directive == "ifdef" || directive == "ifndef") {
                const bool defined = defines_.count(rest) != 0;
                const bool value = directive == "ifdef" ? defined : !defined;
                // Pushed in dead text too, so that its #endif has something to pop. In a dead
                // branch taken may be true while active is false; parentActive keeps the later
                // branches dead.
                conditions.push_back({active && value, value, active});
            } else if (directive == "if") {
                bool value = false;
                // The expression is evaluated even in dead text, so one that cannot be read stops
                // the compile there as well.
                if (!evaluate(rest, value)) return fail("cannot evaluate #if " + shortened(rest));
                conditions.push_back({active && value, value, active});
            } else if (directive == "elif") {
                if (conditions.empty()) return fail("#elif without #if");
                Condition& c = conditions.back();
                bool value = false;
                if (!evaluate(rest, value)) return fail("cannot evaluate #elif " + shortened(rest));
                // active has to be computed before taken is updated. In the other order a true
                // #elif would see its own taken flag and switch itself off.
                c.active = c.parentActive && !c.taken && value;
                c.taken = c.taken || value;
            } else if (directive == "else") {
                if (conditions.empty()) return fail("#else without #if");
                Condition& c = conditions.back();
                c.active = c.parentActive && !c.taken;
                // Marks the group as used up, so a further #elif or #else in it stays inactive.
                c.taken = true;
            } else if (directive == "endif") {
                if (conditions.empty()) return fail("#endif without #if");
                conditions.pop_back();
            } else if (!active) {
                // The conditional directives are handled above this test because they must keep
                // the nesting right in dead text. Other directives, unknown ones included, are
                // ignored there.
                continue;
            } else if (directive == "define") {
                std::istringstream parts(rest);
                std::string name;
                // The name ends at the first white space, which also carries macros with arguments
                // through: "F(a, b) a*b" is stored as name "F(a," and value "b) a*b", and prelude
                // joins the two with a space into the same #define again.
                parts >> name;
                if (name.empty() || !isIdentStart(name[0])) return fail("#define needs a name");
                std::string value;
                std::getline(parts, value);
                // A define without a value is stored with an empty one. It then counts as 1 in
                // #if, and the parser leaves the name as it stands.
                defines_[name] = trim(value);
            } else if (directive == "undef") {
                defines_.erase(rest);
            } else if (directive == "include") {
                if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') {
                    return fail("#include needs a quoted file name");
                }
                const std::string name = rest.substr(1, rest.size() - 2);
                // Includes are plain names beside the source, never paths that climb out of it.
                if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos ||
                    name.find(':') != std::string::npos) {
                    return fail("#include \"" + name + "\" is not a file beside the source");
                }
                // Tested before the file is opened, so a chain that includes itself stops without
                // another read.
                if (depth + 1 >= kMaxIncludeDepth) return fail("includes nest deeper than 16");
                // Counted over the whole run, repeats included. Nothing remembers files already
                // read: a file included twice contributes its lines twice unless its own #ifndef
                // guard drops them.
                if (++includes_ > kMaxIncludes) {
                    return fail("more than " + std::to_string(kMaxIncludes) + " includes in one effect");
                }
                // Resolved against the folder of the file holding the directive. An include in
                // "fx/lib/a.fxh" looks in "fx/lib/", not in the folder of the top file.
                const std::string included = folderOf(path) + name;
                std::string content;
                std::string why;
                if (!readSourceFile(included, content, why)) {
                    return fail("cannot open include \"" + name + "\": " + why);
                }
                // The nested call has already filled failure with the included file's own path and
                // line, so it is passed up unchanged.
                if (!process(included, content, depth + 1, out, failure)) return false;
            } else {
                // Directives meant for GLSL, such as #version or #extension, end up here as well,
                // so a stage body cannot carry its own.
                return fail("unknown directive #" + directive);
            }
        }
        if (!conditions.empty()) {
            failure = {path, lineNo, "#if without #endif"};
            return false;
        }
        return true;
    }

    // Expressions: defined(X), !e, X (its integer value), integers, e && e, e || e.
    bool evaluate(const std::string& text, bool& value) {
        nesting_ = 0;
        size_t at = 0;
        long result = 0;
        if (!orExpr(text, at, result)) return false;
        skipSpace(text, at);
        value = result != 0;
        // Text left over after a complete expression is a failure: "1 2" reads the 1 and stops at
        // the 2.
        return at == text.size();
    }
    static void skipSpace(const std::string& t, size_t& at) {
        while (at < t.size() && std::isspace(static_cast<unsigned char>(t[at]))) ++at;
    }
    // The grammar has one function per level: orExpr calls andExpr, which calls unary, so && binds
    // tighter than ||. For "0 && 1 || 1", andExpr returns 0 for the left side, the right side
    // gives 1, and the result is 1. The position at is shared by reference and moves past what was
    // read.
    bool orExpr(const std::string& t, size_t& at, long& v) {
        if (!andExpr(t, at, v)) return false;
        for (;;) {
            skipSpace(t, at);
            // at may equal the length but not exceed it, which string::compare requires. At the
            // end it compares an empty piece, finds a difference, and the loop ends.
            if (t.compare(at, 2, "||") != 0) return true;
            at += 2;
            long r = 0;
            // The right side is read even when the left already settles the result, because at
            // must move past it. An error in it therefore fails the whole expression.
            if (!andExpr(t, at, r)) return false;
            v = (v || r) ? 1 : 0;
        }
    }
    bool andExpr(const std::string& t, size_t& at, long& v) {
        if (!unary(t, at, v)) return false;
        for (;;) {
            skipSpace(t, at);
            if (t.compare(at, 2, "&&") != 0) return true;
            at += 2;
            long r = 0;
            if (!unary(t, at, r)) return false;
            v = (v && r) ? 1 : 0;
        }
    }
    // Counts the levels open while it reads one operand, so a hostile expression cannot use up the stack.
    bool unary(const std::string& t, size_t& at, long& v) {
        // An operand inside n signs or parentheses is entered with nesting_ at n, so up to 255 of
        // them are accepted and one more makes the expression fail.
        if (nesting_ >= kMaxExpressionDepth) return false;
        ++nesting_;
        const bool read = operand(t, at, v);
        // Lowered on failure too, so the count matches the levels really open. Operands side by
        // side, as in "A && B && C", do not add up.
        --nesting_;
        return read;
    }
    // Reads one operand: a negation, a group in parentheses, an integer, defined, or a macro name.
    // A return of false means that no operand could be read there, not that its value is 0.
    bool operand(const std::string& t, size_t& at, long& v) {
        skipSpace(t, at);
        if (at < t.size() && t[at] == '!') {
            ++at;
            if (!unary(t, at, v)) return false;
            v = !v;
            return true;
        }
        if (at < t.size() && t[at] == '(') {
            ++at;
            if (!orExpr(t, at, v)) return false;
            skipSpace(t, at);
            if (at >= t.size() || t[at] != ')') return false;
            ++at;
            return true;
        }
        if (at < t.size() && std::isdigit(static_cast<unsigned char>(t[at]))) {
            // Decimal digits only. "0x10" reads as 0 and leaves "x10" behind, so the expression
            // fails at the end, and a number too large for long fails at once.
            const auto [end, ec] = std::from_chars(t.data() + at, t.data() + t.size(), v);
            if (ec != std::errc()) return false;
            at = static_cast<size_t>(end - t.data());
            return true;
        }
        if (at < t.size() && isIdentStart(t[at])) {
            const size_t start = at;
            while (at < t.size() && isIdentChar(t[at])) ++at;
            const std::string word = t.substr(start, at - start);
            if (word == "defined") {
                skipSpace(t, at);
                // Both "defined(X)" and "defined X" are accepted. The closing parenthesis is
                // required only if one was opened.
                const bool paren = at < t.size() && t[at] == '(';
                if (paren) ++at;
                skipSpace(t, at);
                const size_t s = at;
                while (at < t.size() && isIdentChar(t[at])) ++at;
                const std::string name = t.substr(s, at - s);
                skipSpace(t, at);
                if (paren) {
                    if (at >= t.size() || t[at] != ')') return false;
                    ++at;
                }
                v = defines_.count(name) ? 1 : 0;
                return !name.empty();
            }
            auto it = defines_.find(word);
            // An undefined name counts as 0. The assignment also matters below, since from_chars
            // leaves v untouched when the macro's value does not start with a number.
            v = 0;
            if (it != defines_.end()) {
                const std::string& d = it->second;
                if (d.empty()) {
                    v = 1;
                } else {
                    // Values are not followed further: with A defined as B and B as 1, "#if A"
                    // reads 0. Digits in front are enough, so a value of "2x" reads as 2.
                    std::from_chars(d.data(), d.data() + d.size(), v);
                }
            }
            return true;
        }
        return false;
    }

    std::map<std::string, std::string> defines_;
    // Counts the includes of the current run over all depths.
    int includes_ = 0;
    int nesting_ = 0;
};

// ---- parser ----

struct Token {
    // End is also the default, so a token that was not filled in reads as the end of the text.
    enum Kind { End, Ident, Number, Punct, String } kind = End;
    std::string text;
    // Position in the joined text where the token starts. A token replaced by a macro value keeps
    // the offset of the macro's name, so messages point at the place of use.
    size_t offset = 0;
};

// A recursive descent parser over the preprocessed lines, joined into one string. It mostly works
// on tokens from next(), but cuts stage bodies out as plain text with rawBlock(). Both move the
// same position at_. It keeps references to the lines and the macro table, which must outlive it.
class Parser {
public:
    Parser(const std::vector<SourceLine>& lines, const std::map<std::string, std::string>& defines)
        : lines_(lines), defines_(defines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            // Records where the line begins before it is appended, so starts_ runs in ascending
            // order and lineAt() can map an offset back to a file and line.
            starts_.push_back(text_.size());
            text_ += lines[i].text;
            // The line break keeps words of adjacent lines apart and ends a "//" comment at its
            // own line.
            text_ += '\n';
        }
    }

    bool parse(EffectDescription& out, Failure& failure) {
        // Set before the first token is read, because fail() writes through this pointer.
        failure_ = &failure;
        for (;;) {
            // At the top level a technique is recognised by its keyword, and an identifier other
            // than that is taken as the type of a parameter.
            Token t = next();
            if (t.kind == Token::End) break;
            if (t.kind != Token::Ident) return fail(t, "a declaration or technique was expected");
            if (t.text == "technique") {
                if (!parseTechnique(out)) return false;
            } else if (!parseParameter(t, out)) {
                return false;
            }
        }
        return true;
    }

private:
    bool fail(const Token& at, const std::string& message) {
        const SourceLine& line = lineAt(at.offset);
        *failure_ = {line.file, line.line, message};
        return false;
    }
    const SourceLine& lineAt(size_t offset) const {
        size_t index = 0;
        // Finds the last line starting at or before the offset. With starts 0 and 3, offset 2
        // belongs to the first line and offset 3 to the second. An offset at the end of the text
        // gives the last line. The search is linear, which suits its use for errors and stage
        // starts.
        for (size_t i = 0; i < starts_.size() && starts_[i] <= offset; ++i) index = i;
        static const SourceLine kNone{"", "", 0};
        return lines_.empty() ? kNone : lines_[index];
    }

    void skipSpaceAndComments() {
        for (;;) {
            while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
            // Comments and spaces can alternate, so the loop runs until neither is found. A block
            // comment that is not closed takes the rest of the text, and the next token is then
            // End.
            if (text_.compare(at_, 2, "//") == 0) {
                while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            } else if (text_.compare(at_, 2, "/*") == 0) {
                const size_t end = text_.find("*/", at_ + 2);
                at_ = end == std::string::npos ? text_.size() : end + 2;
            } else {
                return;
            }
        }
    }

    Token rawNext() {
        // After this, at_ stands on the first character of a token or at the end of the text, so
        // t.offset names the token itself and not the space before it.
        skipSpaceAndComments();
        Token t;
        t.offset = at_;
        if (at_ >= text_.size()) return t;
        const char c = text_[at_];
        if (isIdentStart(c)) {
            const size_t s = at_;
            while (at_ < text_.size() && isIdentChar(text_[at_])) ++at_;
            t.kind = Token::Ident;
            t.text = text_.substr(s, at_ - s);
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.') {
            const size_t s = at_;
            ++at_;
            // Takes letters too, so a suffix or a malformed number stays in one token and number()
            // can reject it whole. A sign inside is accepted only right after e or E: "1e-3f" is
            // one token, while "1-3" splits into "1" and "-3".
            while (at_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.' ||
                    ((text_[at_] == '-' || text_[at_] == '+') && (text_[at_ - 1] == 'e' || text_[at_ - 1] == 'E'))))
                ++at_;
            t.kind = Token::Number;
            t.text = text_.substr(s, at_ - s);
        } else if (c == '"') {
            const size_t end = text_.find('"', at_ + 1);
            t.kind = Token::String;
            // The token's text leaves out the quotes. If the closing quote is missing, the string
            // runs to the end of the text.
            t.text = text_.substr(at_ + 1, end == std::string::npos ? std::string::npos : end - at_ - 1);
            at_ = end == std::string::npos ? text_.size() : end + 1;
        } else {
            t.kind = Token::Punct;
            t.text = std::string(1, c);
            ++at_;
        }
        return t;
    }

    // Identifiers that name macros read as their values, one level deep.
    Token next() {
        Token t = rawNext();
        if (t.kind == Token::Ident) {
            auto it = defines_.find(t.text);
            // A macro with an empty value stays as its own name, which also guarantees that v[0]
            // below exists.
            if (it != defines_.end() && !it->second.empty()) {
                const std::string& v = it->second;
                // The entire value becomes one token and is not split or expanded again. With
                // COUNT defined as 8, "[COUNT]" reads as "[8]"; a value of "4 + 4" becomes one
                // Number token that number() refuses.
                t.text = v;
                t.kind = (std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-' || v[0] == '.')
                             ? Token::Number
                             : (isIdentStart(v[0]) ? Token::Ident : Token::Punct);
            }
        }
        return t;
    }

    // Consumes the token even when it does not match. That does no harm, since the parse ends on
    // the first failure.
    bool expect(const char* punct) {
        Token t = next();
        if (t.kind != Token::Punct || t.text != punct) return fail(t, std::string("'") + punct + "' was expected");
        return true;
    }

    bool number(const Token& t, float& value) {
        // Lets bool parameters take true and false as defaults, stored as 1.0 and 0.0 because
        // their registers hold floats.
        if (t.kind == Token::Ident && (t.text == "true" || t.text == "false")) {
            value = t.text == "true" ? 1.0f : 0.0f;
            return true;
        }
        if (t.kind != Token::Number) return fail(t, "a number was expected");
        std::string s = t.text;
        // One suffix is removed, so "0.5f" is converted as "0.5".
        if (!s.empty() && (s.back() == 'f' || s.back() == 'F')) s.pop_back();
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        // The conversion must use up the whole text. "0xA" stops after the 0 and is refused, so
        // masks are written in decimal.
        if (ec != std::errc() || end != s.data() + s.size()) return fail(t, "\"" + t.text + "\" is not a number");
        return true;
    }

    // Fills in the type, the shape and the sampler kind. rows is the number of registers one
    // element takes and columns the components read from a register: float3 is 1 by 3, float4x4 is
    // 4 by 4.
    static bool typeOf(const std::string& word, Parameter& p) {
        static const std::map<std::string, std::tuple<ParamType, int, int>> kTypes = {
            {"float", {ParamType::Float, 1, 1}},       {"float2", {ParamType::Float, 1, 2}},
            {"float3", {ParamType::Float, 1, 3}},      {"float4", {ParamType::Float, 1, 4}},
            {"float4x4", {ParamType::Float, 4, 4}},    {"int", {ParamType::Int, 1, 1}},
            {"int2", {ParamType::Int, 1, 2}},          {"int3", {ParamType::Int, 1, 3}},
            {"int4", {ParamType::Int, 1, 4}},          {"bool", {ParamType::Bool, 1, 1}},
            {"texture", {ParamType::Texture, 1, 1}},   {"sampler", {ParamType::Sampler, 1, 1}},
            {"sampler2D", {ParamType::Sampler, 1, 1}}, {"samplerCUBE", {ParamType::Sampler, 1, 1}},
            {"sampler3D", {ParamType::Sampler, 1, 1}},
        };
        auto it = kTypes.find(word);
        if (it == kTypes.end()) return false;
        p.type = std::get<0>(it->second);
        p.rows = static_cast<uint8_t>(std::get<1>(it->second));
        p.columns = static_cast<uint8_t>(std::get<2>(it->second));
        // Set for types other than samplers too, where it ends up as Tex2D and has no use in the
        // GLSL.
        p.kind =
            word == "samplerCUBE" ? SamplerKind::Cube : (word == "sampler3D" ? SamplerKind::Tex3D : SamplerKind::Tex2D);
        return true;
    }

    // Reads one declaration from the name up to the semicolon; the type token has already been
    // read. From the name on, t holds the next unread token, and an optional part that is present
    // consumes it and fetches another. The parameter joins out.parameters only after the semicolon
    // was found.
    bool parseParameter(const Token& typeToken, EffectDescription& out) {
        Parameter p;
        if (!typeOf(typeToken.text, p)) return fail(typeToken, "unknown type \"" + typeToken.text + "\"");
        Token name = next();
        if (name.kind != Token::Ident) return fail(name, "a parameter name was expected");
        p.name = name.text;
        for (const Parameter& other : out.parameters) {
            if (other.name == p.name) return fail(name, "parameter \"" + p.name + "\" is declared twice");
        }
        Token t = next();
        if (t.kind == Token::Punct && t.text == "[") {
            Token count = next();
            float n = 0;
            if (!number(count, n)) return false;
            if (n < 1 || n > static_cast<float>(kFloatRegisters)) return fail(count, "array size out of range");
            // The size passes through a float and loses its fraction, so 2.5 gives 2. elements
            // stays 0 for a plain parameter, which differs from "[1]": an array of one is still
            // read with an index in the shader.
            p.elements = static_cast<uint32_t>(n);
            if (!expect("]")) return false;
            t = next();
        }
        if (p.type == ParamType::Sampler) {
            if (t.kind == Token::Punct && t.text == "=") {
                Token tex = next();
                if (tex.kind != Token::Ident) return fail(tex, "a texture name was expected");
                // Only the name is kept. layout() checks that such a texture exists once the whole
                // text is parsed, so the texture may be declared after its sampler.
                p.texture = tex.text;
                t = next();
            } else if (t.kind == Token::Punct && t.text == "{") {
                if (!parseSamplerBlock(p)) return false;
                t = next();
            }
        } else if (t.kind == Token::Punct && t.text == "=") {
            if (p.type == ParamType::Texture) return fail(t, "a texture takes no default");
            Token v = next();
            if (v.kind == Token::Punct && v.text == "{") {
                for (;;) {
                    Token e = next();
                    // Reached for an empty list and after a trailing comma, so "{}" and "{1, 2,}"
                    // are both accepted.
                    if (e.kind == Token::Punct && e.text == "}") break;
                    float f = 0;
                    if (!number(e, f)) return false;
                    p.defaults.push_back(f);
                    Token sep = next();
                    if (sep.kind == Token::Punct && sep.text == "}") break;
                    if (sep.kind != Token::Punct || sep.text != ",") return fail(sep, "',' or '}' was expected");
                }
            } else {
                float f = 0;
                if (!number(v, f)) return false;
                p.defaults.push_back(f);
            }
            // Fewer values than the parameter holds are accepted, more are not. The message points
            // at the first token of the default.
            if (p.defaults.size() > p.valueCount()) return fail(v, "too many default values for " + p.name);
            t = next();
        }
        if (t.kind != Token::Punct || t.text != ";") return fail(t, "';' was expected after " + p.name);
        out.parameters.push_back(std::move(p));
        return true;
    }

    bool parseSamplerBlock(Parameter& p) {
        // The numbers are those of D3DSAMPLERSTATETYPE, for instance 5 for D3DSAMP_MAGFILTER.
        static const std::map<std::string, uint32_t> kStates = {
            {"AddressU", 1}, {"AddressV", 2}, {"AddressW", 3}, {"MagFilter", 5}, {"MinFilter", 6}, {"MipFilter", 7},
        };
        // Address modes and filters in one table, with the numbers of D3DTEXTUREADDRESS and
        // D3DTEXTUREFILTERTYPE.
        static const std::map<std::string, uint32_t> kValues = {
            {"Wrap", 1}, {"Mirror", 2}, {"Clamp", 3},  {"Border", 4},
            {"None", 0}, {"Point", 1},  {"Linear", 2}, {"Anisotropic", 3},
        };
        for (;;) {
            Token key = next();
            if (key.kind == Token::Punct && key.text == "}") return true;
            if (key.kind != Token::Ident) return fail(key, "a sampler state was expected");
            if (!expect("=")) return false;
            Token value = next();
            if (key.text == "Texture") {
                // The texture may be written as "<Name>" or as a bare name.
                if (value.kind == Token::Punct && value.text == "<") {
                    value = next();
                    if (!expect(">")) return false;
                }
                p.texture = value.text;
            } else {
                auto s = kStates.find(key.text);
                auto v = kValues.find(value.text);
                if (s == kStates.end()) return fail(key, "unknown sampler state \"" + key.text + "\"");
                if (v == kValues.end()) return fail(value, "unknown sampler value \"" + value.text + "\"");
                p.samplerStates.emplace_back(s->second, v->second);
            }
            if (!expect(";")) return false;
        }
    }

    bool parseTechnique(EffectDescription& out) {
        Technique technique;
        Token name = next();
        if (name.kind != Token::Ident) return fail(name, "a technique name was expected");
        technique.name = name.text;
        if (!expect("{")) return false;
        for (;;) {
            Token t = next();
            if (t.kind == Token::Punct && t.text == "}") break;
            if (t.kind != Token::Ident || t.text != "pass") return fail(t, "'pass' was expected");
            Pass pass;
            Token passName = next();
            if (passName.kind != Token::Ident) return fail(passName, "a pass name was expected");
            pass.name = passName.text;
            if (!parsePass(pass)) return false;
            technique.passes.push_back(std::move(pass));
        }
        // Tested after the closing brace and reported at the technique's name, the place a reader
        // would look for.
        if (technique.passes.empty()) return fail(name, "technique " + technique.name + " has no pass");
        out.techniques.push_back(std::move(technique));
        return true;
    }

    // Reads the states and the two stages of a pass, in whatever order they come. A stage given
    // twice keeps the later text.
    bool parsePass(Pass& pass) {
        if (!expect("{")) return false;
        bool haveVertex = false, haveFragment = false;
        for (;;) {
            Token t = next();
            if (t.kind == Token::Punct && t.text == "}") break;
            if (t.kind != Token::Ident) return fail(t, "a render state or stage was expected");
            if (t.text == "vertex" || t.text == "fragment") {
                // The brace is read without macro replacement, and its offset tells rawBlock()
                // where the body begins.
                Token open = rawNext();
                if (open.kind != Token::Punct || open.text != "{") return fail(open, "'{' was expected");
                std::string body;
                int firstLine = 0;
                if (!rawBlock(open, body, firstLine)) return false;
                // Restarts the line count of the GLSL compiler, so that its messages count from
                // the source line of the opening brace and not from the top of the prelude added
                // later.
                const std::string numbered = "#line " + std::to_string(firstLine) + "\n" + body;
                (t.text == "vertex" ? pass.vertex : pass.fragment) = numbered;
                (t.text == "vertex" ? haveVertex : haveFragment) = true;
                continue;
            }
            if (t.text == "ReferenceShading") {
                // The name of the routines that shade the pass on the reference device.
                if (!expect("=")) return false;
                Token name = next();
                if (name.kind != Token::Ident) return fail(name, "ReferenceShading takes a name");
                pass.shading = name.text;
                if (!expect(";")) return false;
                continue;
            }
            uint32_t state = 0, value = 0;
            if (!renderState(t, state, value)) return false;
            pass.states.emplace_back(state, value);
        }
        // Both stages are required. The End token is made up to carry the current position, just
        // past the closing brace, to fail().
        if (!haveVertex || !haveFragment)
            return fail(Token{Token::End, "", at_}, "pass " + pass.name + " needs a vertex and a fragment stage");
        return true;
    }

    // The text between a '{' and its matching '}', comments included.
    bool rawBlock(const Token& open, std::string& body, int& firstLine) {
        // Works on characters and not tokens, because the body is GLSL and must come through
        // unchanged. Braces inside comments are stepped over and do not count towards depth.
        const size_t start = open.offset + 1;
        int depth = 1;
        size_t i = start;
        while (i < text_.size() && depth > 0) {
            if (text_.compare(i, 2, "//") == 0) {
                i = text_.find('\n', i);
                if (i == std::string::npos) break;
            } else if (text_.compare(i, 2, "/*") == 0) {
                const size_t end = text_.find("*/", i + 2);
                if (end == std::string::npos) break;
                // Stands on the closing slash of the comment; the ++i at the end of the loop steps
                // past it.
                i = end + 1;
            } else if (text_[i] == '{') {
                ++depth;
            } else if (text_[i] == '}') {
                --depth;
                if (depth == 0) break;
            }
            ++i;
        }
        // Covers a missing brace as well as a comment that runs to the end, where i may be npos.
        if (depth != 0 || i >= text_.size()) return fail(open, "a stage is not closed");
        body = text_.substr(start, i - start);
        firstLine = lineAt(start).line;
        // Continues after the closing brace, so the tokenizer does not see the body.
        at_ = i + 1;
        return true;
    }

    bool renderState(const Token& key, uint32_t& state, uint32_t& value) {
        struct StateName {
            uint32_t state;
            int kind;  // 0 bool, 1 blend, 2 compare, 3 cull, 4 number, 5 blend op, 6 fill, 7 float bits
        };
        // Pairs a source name with its D3D9 state and the way its value is written. A new state
        // needs one entry here, and a new kind also needs a case in the switch below; a kind
        // without a case is read as float bits.
        static const std::map<std::string, StateName> kStates = {
            {"ZEnable", {D3DRS_ZENABLE, 0}},
            {"ZWriteEnable", {D3DRS_ZWRITEENABLE, 0}},
            {"ZFunc", {D3DRS_ZFUNC, 2}},
            {"CullMode", {D3DRS_CULLMODE, 3}},
            {"AlphaBlendEnable", {D3DRS_ALPHABLENDENABLE, 0}},
            {"SrcBlend", {D3DRS_SRCBLEND, 1}},
            {"DestBlend", {D3DRS_DESTBLEND, 1}},
            {"BlendOp", {D3DRS_BLENDOP, 5}},
            {"SeparateAlphaBlendEnable", {D3DRS_SEPARATEALPHABLENDENABLE, 0}},
            {"SrcBlendAlpha", {D3DRS_SRCBLENDALPHA, 1}},
            {"DestBlendAlpha", {D3DRS_DESTBLENDALPHA, 1}},
            {"BlendOpAlpha", {D3DRS_BLENDOPALPHA, 5}},
            {"AlphaTestEnable", {D3DRS_ALPHATESTENABLE, 0}},
            {"AlphaRef", {D3DRS_ALPHAREF, 4}},
            {"AlphaFunc", {D3DRS_ALPHAFUNC, 2}},
            {"ColorWriteEnable", {D3DRS_COLORWRITEENABLE, 4}},
            {"ColorWriteEnable1", {D3DRS_COLORWRITEENABLE1, 4}},
            {"ColorWriteEnable2", {D3DRS_COLORWRITEENABLE2, 4}},
            {"ColorWriteEnable3", {D3DRS_COLORWRITEENABLE3, 4}},
            {"StencilEnable", {D3DRS_STENCILENABLE, 0}},
            {"FillMode", {D3DRS_FILLMODE, 6}},
            {"ScissorTestEnable", {D3DRS_SCISSORTESTENABLE, 0}},
            {"DepthBias", {D3DRS_DEPTHBIAS, 7}},
            {"SlopeScaleDepthBias", {D3DRS_SLOPESCALEDEPTHBIAS, 7}},
            {"SRGBWriteEnable", {D3DRS_SRGBWRITEENABLE, 0}},
        };
        static const std::map<std::string, uint32_t> kBlend = {
            {"Zero", D3DBLEND_ZERO},           {"One", D3DBLEND_ONE},
            {"SrcColor", D3DBLEND_SRCCOLOR},   {"InvSrcColor", D3DBLEND_INVSRCCOLOR},
            {"SrcAlpha", D3DBLEND_SRCALPHA},   {"InvSrcAlpha", D3DBLEND_INVSRCALPHA},
            {"DestAlpha", D3DBLEND_DESTALPHA}, {"InvDestAlpha", D3DBLEND_INVDESTALPHA},
            {"DestColor", D3DBLEND_DESTCOLOR}, {"InvDestColor", D3DBLEND_INVDESTCOLOR},
        };
        static const std::map<std::string, uint32_t> kCompare = {
            {"Never", D3DCMP_NEVER},
            {"Less", D3DCMP_LESS},
            {"Equal", D3DCMP_EQUAL},
            {"LessEqual", D3DCMP_LESSEQUAL},
            {"Greater", D3DCMP_GREATER},
            {"NotEqual", D3DCMP_NOTEQUAL},
            {"GreaterEqual", D3DCMP_GREATEREQUAL},
            {"Always", D3DCMP_ALWAYS},
        };
        static const std::map<std::string, uint32_t> kCull = {
            {"None", D3DCULL_NONE}, {"CW", D3DCULL_CW}, {"CCW", D3DCULL_CCW}};
        static const std::map<std::string, uint32_t> kBlendOp = {{"Add", D3DBLENDOP_ADD},
                                                                 {"Subtract", D3DBLENDOP_SUBTRACT},
                                                                 {"RevSubtract", D3DBLENDOP_REVSUBTRACT},
                                                                 {"Min", D3DBLENDOP_MIN},
                                                                 {"Max", D3DBLENDOP_MAX}};
        static const std::map<std::string, uint32_t> kFill = {
            {"Point", D3DFILL_POINT}, {"Wireframe", D3DFILL_WIREFRAME}, {"Solid", D3DFILL_SOLID}};

        auto s = kStates.find(key.text);
        if (s == kStates.end()) return fail(key, "unknown render state \"" + key.text + "\"");
        if (!expect("=")) return false;
        Token v = next();
        state = s->second.state;
        // Looks the value up in the table for the state's kind and stores the D3D constant. On an
        // unknown word it has already filled in the failure, so the caller just returns false.
        auto lookup = [&](const std::map<std::string, uint32_t>& table) {
            auto it = table.find(v.text);
            if (it == table.end()) return fail(v, "\"" + v.text + "\" is not a value of " + key.text);
            value = it->second;
            return true;
        };
        bool ok = true;
        switch (s->second.kind) {
        case 0:
            if (v.text != "true" && v.text != "false") return fail(v, key.text + " takes true or false");
            value = v.text == "true" ? 1u : 0u;
            break;
        case 1: ok = lookup(kBlend); break;
        case 2: ok = lookup(kCompare); break;
        case 3: ok = lookup(kCull); break;
        case 5: ok = lookup(kBlendOp); break;
        case 6: ok = lookup(kFill); break;
        case 4: {
            float f = 0;
            if (!number(v, f) || f < 0) return fail(v, key.text + " takes a number from 0");
            // The fraction is dropped, so 15 becomes 15u and 1.5 becomes 1u.
            value = static_cast<uint32_t>(f);
            break;
        }
        default: {
            float f = 0;
            if (!number(v, f)) return false;
            // D3D9 takes these states as the bits of a float in a DWORD, so the bits are copied,
            // not converted: 1.0 becomes 0x3F800000.
            std::memcpy(&value, &f, sizeof value);
        }
        }
        if (!ok) return false;
        return expect(";");
    }

    const std::vector<SourceLine>& lines_;
    const std::map<std::string, std::string>& defines_;
    std::string text_;
    std::vector<size_t> starts_;
    size_t at_ = 0;
    Failure* failure_ = nullptr;
};

// ---- layout and GLSL ----

bool layout(EffectDescription& effect, std::string& error) {
    // Float, int and bool parameters share one run of registers in declaration order, and samplers
    // are numbered separately.
    uint32_t nextRegister = 0;
    int32_t nextStage = 0;
    for (Parameter& p : effect.parameters) {
        if (p.type == ParamType::Texture) continue;
        if (p.type == ParamType::Sampler) {
            if (nextStage >= static_cast<int32_t>(kSamplerStages)) {
                error = "more than 16 samplers";
                return false;
            }
            p.stage = nextStage++;
            continue;
        }
        p.firstRegister = nextRegister;
        // A parameter takes whole registers, even for a single component. Example: "float A",
        // "float4x4 M", "float3 B[5]" give A register 0, M registers 1 to 4 and B registers 5 to
        // 9.
        p.registerCount = static_cast<uint32_t>(p.rows) * (p.elements ? p.elements : 1);
        nextRegister += p.registerCount;
        if (nextRegister > kFloatRegisters) {
            error = "parameters need more than 256 constant registers";
            return false;
        }
    }
    // A sampler without a texture is accepted. A named one has to match a parameter declared as a
    // texture, wherever it stands in the source.
    for (const Parameter& p : effect.parameters) {
        if (p.type != ParamType::Sampler || p.texture.empty()) continue;
        bool found = false;
        for (const Parameter& t : effect.parameters)
            found = found || (t.type == ParamType::Texture && t.name == p.texture);
        if (!found) {
            error = "sampler " + p.name + " reads the unknown texture " + p.texture;
            return false;
        }
    }
    return true;
}

// offset is appended inside the brackets. Register 8 with " + (i) * 4" gives "vsConstF[8 + (i) *
// 4]".
std::string registerExpr(const char* bank, uint32_t reg, const std::string& offset) {
    return std::string(bank) + "[" + std::to_string(reg) + offset + "]";
}

// The two stages have arrays of their own, but a parameter has the same index in both.
const char* registerBank(bool pixel) { return pixel ? "psConstF" : "vsConstF"; }

// One past the highest register in use, or 0 when the effect has just textures and samplers.
uint32_t usedRegisters(const EffectDescription& effect) {
    uint32_t end = 0;
    for (const Parameter& p : effect.parameters) {
        if (p.type != ParamType::Texture && p.type != ParamType::Sampler)
            end = std::max(end, p.firstRegister + p.registerCount);
    }
    return end;
}

// prelude() writes this exact line, and readsSwitch() and bakeSwitch() search for it in the
// finished stage. Its wording has to come from this one place, or the search would find nothing.
std::string switchRead(const Parameter& p, bool pixel) {
    return "#define " + p.name + " (" + registerExpr(registerBank(pixel), p.firstRegister, "") + ".x != 0.0)\n";
}

// Builds the GLSL put before a stage body: version, macros, attribute numbers for the vertex
// stage, the register array, and one macro per parameter that hides which register it reads.
// layout() must have run, since the numbers are written into the text.
std::string prelude(const EffectDescription& effect, const std::map<std::string, std::string>& defines, bool pixel) {
    const char* bank = registerBank(pixel);
    std::ostringstream s;
    // GLSL requires #version ahead of everything except comments and white space, so it is written
    // first.
    s << "#version 330 core\n";
    // A fragment program may read a 2 x 2 block of texels in one fetch (a shadow map's four depths). Drivers
    // without the gather get the same four texels, clamped at the edges, from four fetches.
    if (pixel) {
        // The replacement returns the texels in the order of the real gather: lower left of the
        // next row, its right neighbour, then right and left of the first row. For a width of 4
        // and p.x of 0.5, 0.5 * 4 - 0.5 is 1.5, so columns 1 and 2 are read.
        s << "#extension GL_ARB_texture_gather : enable\n"
             "#ifndef GL_ARB_texture_gather\n"
             "vec4 textureGather(sampler2D s, vec2 p) {\n"
             "    ivec2 last = textureSize(s, 0) - 1;\n"
             "    ivec2 i = ivec2(floor(p * vec2(last + 1) - 0.5));\n"
             "    ivec2 a = clamp(i, ivec2(0), last), b = clamp(i + 1, ivec2(0), last);\n"
             "    return vec4(texelFetch(s, ivec2(a.x, b.y), 0).r, texelFetch(s, b, 0).r,\n"
             "                texelFetch(s, ivec2(b.x, a.y), 0).r, texelFetch(s, a, 0).r);\n"
             "}\n"
             "#endif\n";
    }
    // The preprocessor has consumed the directives, but stage bodies still contain the macro
    // names, so the definitions are written out again here for the GLSL compiler to expand.
    for (const auto& [name, value] : defines) s << "#define " << name << ' ' << value << '\n';
    struct Attribute {
        const char* name;
        BYTE usage;
        BYTE index;
    };
    static const Attribute kAttributes[] = {
        {"ATTR_POSITION", D3DDECLUSAGE_POSITION, 0},
        {"ATTR_POSITION1", D3DDECLUSAGE_POSITION, 1},
        {"ATTR_BLENDWEIGHT", D3DDECLUSAGE_BLENDWEIGHT, 0},
        {"ATTR_BLENDINDICES", D3DDECLUSAGE_BLENDINDICES, 0},
        {"ATTR_NORMAL", D3DDECLUSAGE_NORMAL, 0},
        {"ATTR_NORMAL1", D3DDECLUSAGE_NORMAL, 1},
        {"ATTR_COLOR0", D3DDECLUSAGE_COLOR, 0},
        {"ATTR_COLOR1", D3DDECLUSAGE_COLOR, 1},
        {"ATTR_TEXCOORD0", D3DDECLUSAGE_TEXCOORD, 0},
        {"ATTR_TEXCOORD1", D3DDECLUSAGE_TEXCOORD, 1},
        {"ATTR_TEXCOORD2", D3DDECLUSAGE_TEXCOORD, 2},
        {"ATTR_TEXCOORD3", D3DDECLUSAGE_TEXCOORD, 3},
        {"ATTR_TEXCOORD4", D3DDECLUSAGE_TEXCOORD, 4},
        {"ATTR_TEXCOORD5", D3DDECLUSAGE_TEXCOORD, 5},
        {"ATTR_TANGENT", D3DDECLUSAGE_TANGENT, 0},
        {"ATTR_BINORMAL", D3DDECLUSAGE_BINORMAL, 0},
    };
    if (!pixel) {
        for (const Attribute& a : kAttributes) {
            // The number comes from the same function the device side offers for a usage and
            // index, so the shader text holds no location numbers of its own.
            s << "#define " << a.name << ' ' << d3d9::vertexAttributeLocation(a.usage, a.index) << '\n';
        }
    }
    // Only as many registers as the parameters take: the driver keeps, compares and copies the whole array for
    // every draw whose registers changed, and a GLSL array holds one at least.
    s << "uniform vec4 " << bank << '[' << std::max<uint32_t>(1, usedRegisters(effect)) << "];\n";
    for (const Parameter& p : effect.parameters) {
        if (p.type == ParamType::Texture) continue;
        if (p.type == ParamType::Sampler) {
            const char* type = p.kind == SamplerKind::Cube ? "samplerCube"
                                                           : (p.kind == SamplerKind::Tex3D ? "sampler3D" : "sampler2D");
            // The uniform is named after its stage, and the effect's name becomes a macro for it.
            // The second sampler of an effect is "sampler1" whatever it is called in the source.
            s << "uniform " << type << " sampler" << p.stage << ";\n#define " << p.name << " sampler" << p.stage
              << '\n';
            continue;
        }
        const bool array = p.elements != 0;
        // The parentheses around i keep an argument such as "n + 1" together before it is
        // multiplied.
        const std::string index = array ? " + (i) * " + std::to_string(p.rows) : "";
        // Arrays become macros with an argument, so a shader reads them as Bones(2), not Bones[2].
        const std::string head = "#define " + p.name + (array ? "(i) " : " ");
        const std::string r0 = registerExpr(bank, p.firstRegister, index);
        if (p.rows == 4) {
            // Four consecutive registers become the four columns of a mat4. For an array at
            // register 8, element 2 reads registers 16 to 19, since 8 + 2 * 4 is 16.
            s << head << "mat4(" << r0;
            for (int k = 1; k < 4; ++k)
                s << ", " << registerExpr(bank, p.firstRegister + static_cast<uint32_t>(k), index);
            s << ")\n";
            continue;
        }
        // Indexed by the number of columns, 1 to 4. Four components need no swizzle, and entry 0
        // just fills the place.
        static const char* kSwizzle[] = {"", ".x", ".xy", ".xyz", ""};
        if (isSwitch(p)) {
            s << switchRead(p, pixel);
        } else if (p.type == ParamType::Bool) {
            s << head << "(" << r0 << ".x != 0.0)\n";
        } else if (p.type == ParamType::Int) {
            // The registers hold floats, so whole numbers are converted on reading and the
            // constructor drops a fraction.
            const char* ctor =
                p.columns == 1 ? "int" : (p.columns == 2 ? "ivec2" : (p.columns == 3 ? "ivec3" : "ivec4"));
            s << head << ctor << "(" << r0 << kSwizzle[p.columns] << ")\n";
        } else {
            s << head << "(" << r0 << kSwizzle[p.columns] << ")\n";
        }
    }
    return s.str();
}

// ---- blob ----

class Writer {
public:
    // Lowest byte first, whatever the byte order of the machine: 0x01020304 is stored as 04 03 02
    // 01.
    void u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    // The length comes first and no terminator follows, so the text may contain zero bytes.
    void str(const std::string& s) {
        u32(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void f32(float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        u32(v);
    }
    std::vector<uint8_t> bytes;
};

// Reads what Writer writes and returns false when the data ends too early. It keeps at_ at or
// below size_, so size_ - at_ cannot wrap around. It does not own the bytes, which must stay in
// place while it reads.
class Reader {
public:
    Reader(const uint8_t* d, size_t n) : data_(d), size_(n) {}
    bool u32(uint32_t& v) {
        if (size_ - at_ < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[at_ + static_cast<size_t>(i)]) << (8 * i);
        at_ += 4;
        return true;
    }
    bool str(std::string& s) {
        uint32_t n = 0;
        // Compares the length with what is left instead of adding it to at_, so a huge length
        // cannot overflow the sum.
        if (!u32(n) || n > size_ - at_) return false;
        s.assign(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return true;
    }
    bool f32(float& f) {
        uint32_t v = 0;
        if (!u32(v)) return false;
        std::memcpy(&f, &v, 4);
        return true;
    }
    // A count whose records need at least minBytes each must fit what is left.
    bool count(uint32_t& n, size_t minBytes) { return u32(n) && static_cast<uint64_t>(n) * minBytes <= size_ - at_; }
    bool done() const { return at_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

}  // namespace

// A single bool parameter. An array of bools is not a switch, because its macro takes an index and
// has no single line that could be replaced.
bool isSwitch(const Parameter& p) { return p.type == ParamType::Bool && p.elements == 0; }

// Tells whether a finished stage mentions the switch outside its own define line. A mention in a
// comment counts too. Call it before bakeSwitch(): afterwards the define line no longer matches,
// and the name in it is itself taken for a use.
bool readsSwitch(const std::string& stage, const Parameter& p, bool pixel) {
    if (!isSwitch(p)) return false;
    const std::string read = switchRead(p, pixel);
    const size_t own = stage.find(read);
    for (size_t at = stage.find(p.name); at != std::string::npos; at = stage.find(p.name, at + 1)) {
        if (own != std::string::npos && at >= own && at < own + read.size()) continue;
        const size_t end = at + p.name.size();
        // Only whole words count. For a switch named Fog, "FogColor" is passed over because a C
        // follows the name.
        const bool wordStart = at == 0 || !isIdentChar(stage[at - 1]);
        const bool wordEnd = end == stage.size() || !isIdentChar(stage[end]);
        if (wordStart && wordEnd) return true;
    }
    return false;
}

// Replaces the register read of a switch by a constant, so conditions on it are constant for the
// GLSL compiler. Returns false and leaves the stage as it was if the line is not found, which is
// also the case on a second call.
bool bakeSwitch(std::string& stage, const Parameter& p, bool pixel, bool value) {
    if (!isSwitch(p)) return false;
    const std::string read = switchRead(p, pixel);
    const size_t at = stage.find(read);
    if (at == std::string::npos) return false;
    stage.replace(at, read.size(), "#define " + p.name + (value ? " true\n" : " false\n"));
    return true;
}

bool compileText(const std::string& path, const std::string& text, const Macros& macros, EffectDescription& out,
                 std::string& error) {
    Preprocessor pre(macros);
    std::vector<SourceLine> lines;
    Failure failure;
    // Cleared before the parser appends to it, so nothing from an earlier compile is mixed in.
    out = EffectDescription();
    out.source = path;
    if (!pre.run(path, text, lines, failure)) {
        error = failure.file + "(" + std::to_string(failure.line) + "): " + failure.message;
        return false;
    }
    // The parser refers to lines and to the table inside pre. Both are declared before it and live
    // longer, and pre.run() has finished, so the macros have their final values.
    Parser parser(lines, pre.defines());
    if (!parser.parse(out, failure)) {
        error = failure.file + "(" + std::to_string(failure.line) + "): " + failure.message;
        return false;
    }
    if (!layout(out, error)) {
        error = path + ": " + error;
        return false;
    }
    // Nothing could ever draw with it; an empty or mistaken source must not pass for an effect.
    if (out.techniques.empty()) {
        error = path + "(0): the effect declares no technique";
        out = EffectDescription();
        return false;
    }
    // The preludes depend on the effect and not on a pass, so the two are built once and put
    // before the stages of every pass.
    const std::string vertexPrelude = prelude(out, pre.defines(), false);
    const std::string fragmentPrelude = prelude(out, pre.defines(), true);
    for (Technique& t : out.techniques) {
        for (Pass& p : t.passes) {
            p.vertex = vertexPrelude + p.vertex;
            p.fragment = fragmentPrelude + p.fragment;
        }
    }
    return true;
}

bool compileFile(const std::string& path, const Macros& macros, EffectDescription& out, std::string& error) {
    // Effect files are named the Windows way: either separator, any letter case.
    std::string content;
    std::string why;
    if (!readSourceFile(path, content, why)) {
        error = path + "(0): cannot open the effect file: " + why;
        return false;
    }
    return compileText(path, content, macros, out, error);
}

// Writes the fields in a fixed order without names or padding, so deserialize() has to read them
// in the same order. The stages are stored with their prelude, which spares a loader from building
// it again.
std::vector<uint8_t> serialize(const EffectDescription& effect) {
    Writer w;
    w.u32(kBlobMagic);
    w.u32(kBlobVersion);
    w.str(effect.source);
    w.u32(static_cast<uint32_t>(effect.parameters.size()));
    for (const Parameter& p : effect.parameters) {
        w.str(p.name);
        // Four bytes in one word: type in bits 0 to 7, rows from 8, columns from 16, kind from 24.
        // A float4x4 contributes 0x00040400 for its rows and columns.
        w.u32(static_cast<uint32_t>(p.type) | (static_cast<uint32_t>(p.rows) << 8) |
              (static_cast<uint32_t>(p.columns) << 16) | (static_cast<uint32_t>(p.kind) << 24));
        w.u32(p.elements);
        w.u32(p.firstRegister);
        w.u32(p.registerCount);
        // Signed in memory. The conversion to uint32_t and back in deserialize() keeps a negative
        // value.
        w.u32(static_cast<uint32_t>(p.stage));
        w.str(p.texture);
        w.u32(static_cast<uint32_t>(p.defaults.size()));
        for (float f : p.defaults) w.f32(f);
        w.u32(static_cast<uint32_t>(p.samplerStates.size()));
        for (const auto& [s, v] : p.samplerStates) {
            w.u32(s);
            w.u32(v);
        }
    }
    w.u32(static_cast<uint32_t>(effect.techniques.size()));
    for (const Technique& t : effect.techniques) {
        w.str(t.name);
        w.u32(static_cast<uint32_t>(t.passes.size()));
        for (const Pass& p : t.passes) {
            w.str(p.name);
            w.u32(static_cast<uint32_t>(p.states.size()));
            for (const auto& [s, v] : p.states) {
                w.u32(s);
                w.u32(v);
            }
            w.str(p.vertex);
            w.str(p.fragment);
            w.str(p.shading);
        }
    }
    return w.bytes;
}

// Reads a blob back and checks counts, types and register ranges on the way, since the data may be
// damaged. It returns true only when the last byte has been used up.
bool deserialize(const uint8_t* data, size_t size, EffectDescription& out, std::string& error) {
    Reader r(data, size);
    uint32_t magic = 0, version = 0, count = 0;
    out = EffectDescription();
    // Empties out again on failure, so a caller does not see an effect that is half read.
    auto bad = [&](const char* what) {
        error = std::string("compiled effect: ") + what;
        out = EffectDescription();
        return false;
    };
    if (!r.u32(magic) || magic != kBlobMagic) return bad("not an effect blob");
    if (!r.u32(version) || (version != kBlobVersion && version != kBlobVersionWithoutShading))
        return bad("unknown version");
    if (!r.str(out.source)) return bad("cut short");
    // 36 is the least a parameter takes: nine words of 4 bytes, counting empty strings and lists
    // as their length word. With 1000 bytes left, 27 parameters pass (972 bytes) and 28 do not
    // (1008). The test comes before the resize, so a false count cannot ask for a huge allocation.
    if (!r.count(count, 36)) return bad("parameter count exceeds the data");
    out.parameters.resize(count);
    for (Parameter& p : out.parameters) {
        uint32_t packed = 0, stage = 0, n = 0;
        if (!r.str(p.name) || !r.u32(packed) || !r.u32(p.elements) || !r.u32(p.firstRegister) ||
            !r.u32(p.registerCount) || !r.u32(stage) || !r.str(p.texture))
            return bad("cut short");
        p.type = static_cast<ParamType>(packed & 0xFF);
        p.rows = static_cast<uint8_t>((packed >> 8) & 0xFF);
        p.columns = static_cast<uint8_t>((packed >> 16) & 0xFF);
        p.kind = static_cast<SamplerKind>((packed >> 24) & 0xFF);
        p.stage = static_cast<int32_t>(stage);
        if (static_cast<uint8_t>(p.type) > static_cast<uint8_t>(ParamType::Sampler) || p.rows < 1 || p.rows > 4 ||
            p.columns < 1 || p.columns > 4 || static_cast<uint8_t>(p.kind) > 2)
            return bad("bad parameter type");
        // The sum is made in 64 bits, because two large 32-bit numbers could wrap around and seem
        // to fit.
        if (p.elements > kFloatRegisters ||
            p.firstRegister + static_cast<uint64_t>(p.registerCount) > kFloatRegisters ||
            (p.type == ParamType::Sampler && (p.stage < 0 || p.stage >= static_cast<int32_t>(kSamplerStages))))
            return bad("parameter outside the registers");
        // Repeats the sum made by layout(), so the register count agrees with the shape that the
        // GLSL was written for.
        if (p.type != ParamType::Texture && p.type != ParamType::Sampler &&
            p.registerCount != static_cast<uint32_t>(p.rows) * (p.elements ? p.elements : 1))
            return bad("parameter size does not match its registers");
        if (!r.count(n, 4) || n > p.valueCount()) return bad("defaults exceed the parameter");
        p.defaults.resize(n);
        for (float& f : p.defaults) {
            if (!r.f32(f)) return bad("cut short");
        }
        if (!r.count(n, 8)) return bad("sampler states exceed the data");
        p.samplerStates.resize(n);
        for (auto& [s, v] : p.samplerStates) {
            if (!r.u32(s) || !r.u32(v)) return bad("cut short");
        }
    }
    if (!r.count(count, 8)) return bad("technique count exceeds the data");
    if (count == 0) return bad("no technique");
    out.techniques.resize(count);
    for (Technique& t : out.techniques) {
        // A pass takes at least 16 bytes: the lengths of name, vertex and fragment text and the
        // number of states. The shading name is left out of the sum because version 1 does not
        // have it. count can be reused here, as the list of techniques already has its size.
        if (!r.str(t.name) || !r.count(count, 16)) return bad("cut short");
        t.passes.resize(count);
        for (Pass& p : t.passes) {
            uint32_t n = 0;
            if (!r.str(p.name) || !r.count(n, 8)) return bad("cut short");
            p.states.resize(n);
            for (auto& [s, v] : p.states) {
                if (!r.u32(s) || !r.u32(v)) return bad("cut short");
            }
            if (!r.str(p.vertex) || !r.str(p.fragment)) return bad("cut short");
            // For version 1 nothing is read and the name keeps its default. Reading it anyway
            // would take the bytes of the next record for a length.
            if (version != kBlobVersionWithoutShading && !r.str(p.shading)) return bad("cut short");
        }
    }
    // Bytes left over mean that the data and this reader disagree about the layout, so the result
    // is refused even though the fields could be read.
    if (!r.done()) return bad("trailing bytes");
    return true;
}

}  // namespace fx
}  // namespace platform
