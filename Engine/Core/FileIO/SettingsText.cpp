// The text form of Settings: the reader of configuration files and the
// writer that produces them.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <charconv>
#include <limits>
#include <locale.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/tokenizer.hpp>

#include "FileIO/Settings.h"
#include "Kernel/Log.h"

namespace {

const char* const kWhiteSpace = " \t\n\v\f\r";

bool isSpace(char c) { return c != 0 && std::strchr(kWhiteSpace, c) != nullptr; }

std::string trim(const std::string& s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Trimmed, then one trailing ';' dropped and trimmed again.
std::string cleanToken(const std::string& s) {
    std::string t = trim(s);
    if (!t.empty() && t.back() == ';') {
        t.pop_back();
        t = trim(t);
    }
    return t;
}

locale_t classicLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// The C library's conversion, never the user's locale.
double toDouble(const std::string& s) { return strtod_l(s.c_str(), nullptr, classicLocale()); }

bool allDigits(const std::string& s, size_t from) {
    for (size_t i = from; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

// Digits beyond the 32-bit range saturate rather than wrap.
int32_t digitsValue(const std::string& s, size_t from, bool negative) {
    int64_t v = 0;
    const int64_t limit =
        negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min()) : std::numeric_limits<int32_t>::max();
    for (size_t i = from; i < s.size(); ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > limit) {
            v = limit;
            break;
        }
    }
    return static_cast<int32_t>(negative ? -v : v);
}

typedef boost::tokenizer<boost::char_separator<char>> Tokenizer;

std::vector<std::string> splitAt(const std::string& line, const char* separators) {
    boost::char_separator<char> sep(separators, "", boost::drop_empty_tokens);
    Tokenizer tokens(line, sep);
    return std::vector<std::string>(tokens.begin(), tokens.end());
}

enum class ValueKind { None, Bool, Int, Float, Double, String, FloatList, Reference };

struct ParsedValue {
    ValueKind kind = ValueKind::None;
    bool b = false;
    int32_t i = 0;
    float f = 0.0f;
    double d = 0.0;
    std::string s;  // string value, or the name a reference points to
    std::vector<float> list;
};

// The value rules of a key/value line; references are resolved by the caller.
ParsedValue classify(const std::string& value, const std::vector<std::string>& tokens) {
    ParsedValue r;
    const size_t n = value.size();
    if (value == "\"\"") {
        r.kind = ValueKind::String;
        return r;
    }
    if (n >= 3 && value.front() == '"' && value.back() == '"') {
        r.kind = ValueKind::String;
        r.s = value.substr(1, n - 2);
        return r;
    }
    if (n >= 1 && value.front() == '(' && value.back() == ')') {
        r.kind = ValueKind::FloatList;
        if (n >= 3) {
            for (const std::string& piece : splitAt(value.substr(1, n - 2), ",")) {
                r.list.push_back(static_cast<float>(toDouble(piece)));
            }
        }
        return r;
    }
    if (value.find('.') != std::string::npos) {
        if (value.find('d') != std::string::npos) {
            r.kind = ValueKind::Double;
            r.d = toDouble(value.substr(0, n - 1));
        } else {
            r.kind = ValueKind::Float;
            r.f = static_cast<float>(toDouble(value));
        }
        return r;
    }
    if (boost::iequals(value, "true") || boost::iequals(value, "false")) {
        r.kind = ValueKind::Bool;
        r.b = boost::iequals(value, "true");
        return r;
    }
    if (allDigits(value, 0)) {
        r.kind = ValueKind::Int;
        r.i = digitsValue(value, 0, false);
        return r;
    }
    std::string joined = value;
    if (!value.empty() && value.front() == '"') {
        for (size_t t = 2; t < tokens.size(); ++t) {
            joined += '=';
            joined += tokens[t];
        }
        if (joined.size() >= 3 && joined.back() == '"') {
            r.kind = ValueKind::String;
            r.s = joined.substr(1, joined.size() - 2);
            return r;
        }
    }
    // A reference wins over a negative number only when the name is found,
    // so the caller tries the reference first and falls back to this.
    r.kind = ValueKind::Reference;
    r.s = joined;
    if (joined.size() >= 2 && joined[0] == '-' && allDigits(joined, 1)) {
        r.i = digitsValue(joined, 1, true);
        r.b = true;  // marks a negative-number fallback
    }
    return r;
}

bool isComment(const std::vector<std::string>& t) {
    if (t.empty()) return false;
    if (boost::starts_with(t[0], "#") || boost::starts_with(t[0], "//")) return true;
    return t.size() > 1 && boost::starts_with(t[1], "//");
}

bool isInclude(const std::vector<std::string>& t) {
    if (!t.empty() && boost::starts_with(t[0], "insert(")) return true;
    return t.size() > 1 && boost::starts_with(t[1], "insert(");
}

// The first two tokens are cleaned; the rest stay as they are.
std::vector<std::string> lineTokens(const std::string& line) {
    std::vector<std::string> t = splitAt(line, "=");
    for (size_t i = 0; i < t.size() && i < 2; ++i) t[i] = cleanToken(t[i]);
    return t;
}

std::string includeNameFromToken(const std::string& token) {
    if (token.size() < 11) return std::string();
    if (boost::starts_with(token, "insert(\"")) return token.substr(8, token.size() - 10);
    return token.substr(7, token.size() - 8);
}

// Resolves a reference: this value first, then the parent; float also
// finds an int, which then becomes a float.
bool storeReference(Settings& self, const Settings* parent, const std::string& key, const std::string& name) {
    const Settings* scopes[2] = {&self, parent};
    for (const Settings* s : scopes) {
        bool b;
        if (s && s->get(name, b)) return self.set(key, b), true;
    }
    for (const Settings* s : scopes) {
        float f;
        if (s && s->get(name, f)) return self.set(key, f), true;
    }
    for (const Settings* s : scopes) {
        double d;
        if (s && s->get(name, d)) return self.set(key, d), true;
    }
    for (const Settings* s : scopes) {
        std::string v;
        if (s && s->get(name, v)) return self.set(key, v), true;
    }
    for (const Settings* s : scopes) {
        Settings v;
        if (s && s->get(name, v)) return self.set(key, v, false), true;
    }
    return false;
}

// Where the text being read comes from, for the log: its file (empty for text given as a string) and the file's
// line of the text's first line. A block's body is read as a text of its own from the line of its brace.
struct TextPlace {
    std::string file;
    int first_line = 1;
};
// Handed from a block's header to the reading of its body.
thread_local const TextPlace* block_place = nullptr;

// A value the C library would take for a number, or begin to: digits, a sign or a point first, or "nan" and "inf".
bool looksNumeric(const std::string& value) {
    if (value.empty()) return false;
    char* end = nullptr;
    strtod_l(value.c_str(), &end, classicLocale());
    if (end == value.c_str()) return false;
    const char c = value[0];
    return *end == 0 || (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

bool allFinite(const std::vector<float>& list) {
    for (float f : list)
        if (!std::isfinite(f)) return false;
    return true;
}

}  // namespace

struct Settings::LineCursor {
    const std::string& text;
    const TextPlace& place;
    size_t pos = 0;
    int line = 0;  // of the text, from 1: the last line read

    LineCursor(const std::string& t, const TextPlace& p) : text(t), place(p) {}

    // Lines are read whole, however long.
    bool next(std::string& out) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        out.assign(text, pos, end - pos);
        pos = end < text.size() ? end + 1 : end;
        ++line;
        return true;
    }
    int fileLine() const { return place.first_line + line - 1; }
    // A value that is there but is no number this reader takes, or no finite one: logged with its place, nothing
    // stored, so its reader keeps its default; the key is noted, so a reader whose key must hold a number can
    // refuse it.
    void reportNoNumber(Settings& self, const std::string& key, const std::string& value) const {
        LOG_ERROR(Log::NO_NAME, "Settings: " + (place.file.empty() ? std::string("text") : place.file) + " line " +
                                    std::to_string(fileLine()) + ": the value '" + value.substr(0, 64) + "' of '" +
                                    key + "' is not a finite number; it reads as none");
        self.unread_numbers_.insert(key);
    }
};

bool Settings::loadFromString(const std::string& text) {
    std::vector<std::string> includes;
    return loadFromString(text, nullptr, includes);
}

bool Settings::loadFromString(const std::string& text, const Settings* parent, std::vector<std::string>& includes) {
    TextPlace place;
    if (block_place != nullptr) {
        place = *block_place;
        block_place = nullptr;
    } else if (!includes.empty()) {
        // A file's reading pushes its name before it reads its text.
        place.file = includes.back();
    }
    LineCursor lines(text, place);
    std::string line;
    while (lines.next(line)) {
        std::vector<std::string> tokens = lineTokens(line);
        if (tokens.empty() || isComment(tokens)) continue;
        if (isInclude(tokens)) {
            std::string name = includePath(includeNameFromToken(tokens[0]));
            bool known = false;
            for (const std::string& inc : includes) known = known || inc == name;
            if (known) continue;
            // Each include reads its file by recursion; the cap keeps a long
            // chain of files from exhausting the stack.
            static thread_local int includeDepth = 0;
            if (includeDepth >= MAX_INCLUDE_DEPTH) {
                LOG_ERROR(Log::NO_NAME, "Settings: include of '" + name + "' nested too deep (more than " +
                                            std::to_string(MAX_INCLUDE_DEPTH) + " files); it is not read");
                continue;
            }
            Settings included;
            ++includeDepth;
            const bool read = included.load(name, includes);
            --includeDepth;
            if (read) insertSettings(included, true);
            continue;
        }
        if (tokens.size() == 1) {
            if (!tokens[0].empty()) loadSubSettings(tokens[0], lines, includes);
            continue;
        }
        const std::string& key = tokens[0];
        ParsedValue v = classify(tokens[1], tokens);
        unread_numbers_.erase(key);
        switch (v.kind) {
        case ValueKind::Bool: set(key, v.b); break;
        case ValueKind::Int: set(key, static_cast<int>(v.i)); break;
        case ValueKind::Float:
            if (std::isfinite(v.f))
                set(key, v.f);
            else
                lines.reportNoNumber(*this, key, tokens[1]);
            break;
        case ValueKind::Double:
            if (std::isfinite(v.d))
                set(key, v.d);
            else
                lines.reportNoNumber(*this, key, tokens[1]);
            break;
        case ValueKind::String: set(key, v.s); break;
        case ValueKind::FloatList:
            if (allFinite(v.list))
                set(key, v.list);
            else
                lines.reportNoNumber(*this, key, tokens[1]);
            break;
        case ValueKind::Reference:
            if (storeReference(*this, parent, key, v.s)) break;
            if (v.b)
                set(key, static_cast<int>(v.i));
            else if (looksNumeric(v.s))
                lines.reportNoNumber(*this, key, v.s);
            break;
        case ValueKind::None: break;
        }
    }
    return true;
}

bool Settings::loadSubSettings(const std::string& headerLine, LineCursor& lines, std::vector<std::string>& includes) {
    std::string name;
    std::string body;
    size_t brace = headerLine.find('{');
    // The line of the brace, where the body's text begins.
    int braceLine = lines.line;
    if (brace != std::string::npos) {
        name = trim(headerLine.substr(0, brace));
        body = headerLine.substr(brace + 1);
    } else {
        name = headerLine;
        std::string line;
        for (;;) {
            if (!lines.next(line)) {
                LOG_WARNING(Log::NO_NAME, "Settings: block '" + name + "' has no opening brace; it is not read");
                return false;
            }
            std::string t = trim(line);
            if (t.empty()) continue;
            if (t[0] != '{') {
                LOG_WARNING(Log::NO_NAME, "Settings: block '" + name +
                                              "' has no opening brace; it and the line after it are not read");
                return false;
            }
            body = t.substr(1);
            braceLine = lines.line;
            break;
        }
    }
    int depth = 1;
    std::string line;
    bool closed = false;
    while (lines.next(line)) {
        bool opens = line.find('{') != std::string::npos;
        size_t close = line.find('}');
        if (opens) ++depth;
        if (close != std::string::npos) --depth;
        body += '\n';
        if (depth == 0) {
            body.append(line, 0, close);
            closed = true;
            break;
        }
        body += line;
    }
    if (!closed) {
        LOG_ERROR(Log::NO_NAME,
                  "Settings: block '" + name + "' is not closed before the end of the text; it is not read");
        return false;
    }
    // Each level reads its body by recursion; a cap keeps crafted text from
    // exhausting the stack.
    static thread_local int depthRead = 0;
    if (depthRead >= MAX_TEXT_DEPTH) {
        LOG_ERROR(Log::NO_NAME, "Settings: block '" + name + "' nested too deep; it is not read");
        return false;
    }
    Settings block;
    ++depthRead;
    const TextPlace bodyPlace{lines.place.file, lines.place.first_line + braceLine - 1};
    block_place = &bodyPlace;
    block.loadFromString(body, this, includes);
    block_place = nullptr;
    --depthRead;
    set(name, block, true);
    return true;
}

// ---------------------------------------------------------------- writing

namespace {

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The reader takes a number as a float or double only when it holds a '.'.
void ensurePoint(std::string& s) {
    if (s.find('.') != std::string::npos) return;
    size_t e = s.find('e');
    s.insert(e == std::string::npos ? s.size() : e, ".0");
}

template <typename T>
std::string shortest(T value) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof(buffer), value);
    std::string s(buffer, r.ptr);
    ensurePoint(s);
    return s;
}

// Shortest text that the reader narrows back to exactly this float; empty
// when there is none (infinities and NaN).
std::string floatText(float value) {
    if (!std::isfinite(value)) return std::string();
    std::string s = shortest(value);
    if (sameBits(static_cast<float>(toDouble(s)), value)) return s;
    // The reader parses in double precision first; the double's own
    // shortest text narrows back without a second rounding.
    s = shortest(static_cast<double>(value));
    if (sameBits(static_cast<float>(toDouble(s)), value)) return s;
    return std::string();
}

std::string doubleText(double value) {
    if (!std::isfinite(value)) return std::string();
    std::string s = shortest(value);
    if (!sameBits(toDouble(s), value)) return std::string();
    return s + "d";
}

bool braceUnbalanced(const std::string& line) {
    return (line.find('{') != std::string::npos) != (line.find('}') != std::string::npos);
}

// Whether a key can head a nested block and be read back unaltered.
bool validBlockKey(const std::string& key) {
    if (key.empty() || key.find_first_of("={}\n") != std::string::npos) return false;
    if (trim(key) != key || key.back() == ';') return false;
    return !(boost::starts_with(key, "#") || boost::starts_with(key, "//") || boost::starts_with(key, "insert("));
}

// Whether the reader, meeting this line (key=value) inside a block of the
// given depth, stores exactly the expected value.
bool readsBack(const std::string& line, const std::string& key, int blockDepth, const ParsedValue& expected,
               const Settings& self, const Settings* parent) {
    if (line.find('\n') != std::string::npos) return false;
    if (blockDepth > 0 && braceUnbalanced(line)) return false;
    std::vector<std::string> tokens = lineTokens(line);
    if (tokens.size() < 2 || tokens[0] != key || isComment(tokens) || isInclude(tokens)) return false;
    ParsedValue got = classify(tokens[1], tokens);
    if (got.kind == ValueKind::Reference && got.b) {
        // A negative number is read as such only when no entry bears its text as a name.
        if (self.isSet(got.s) || (parent && parent->isSet(got.s))) return false;
        got.kind = ValueKind::Int;
    }
    if (got.kind != expected.kind) return false;
    switch (got.kind) {
    case ValueKind::Bool: return got.b == expected.b;
    case ValueKind::Int: return got.i == expected.i;
    case ValueKind::Float: return sameBits(got.f, expected.f);
    case ValueKind::Double: return sameBits(got.d, expected.d);
    case ValueKind::String: return got.s == expected.s;
    case ValueKind::FloatList:
        if (got.list.size() != expected.list.size()) return false;
        for (size_t i = 0; i < got.list.size(); ++i) {
            if (!sameBits(got.list[i], expected.list[i])) return false;
        }
        return true;
    default: return false;
    }
}

void reportUnwritable(const std::string& key, const char* what) {
    LOG_ERROR(Log::NO_NAME, std::string("Settings: the ") + what + " '" + key +
                                "' has no text form that reads back unaltered; it is not written");
}

}  // namespace

std::string Settings::toString() const {
    std::string out;
    saveToString(out, 0);
    return out;
}

bool Settings::saveToString(std::string& out, int depth) const {
    out.clear();
    return saveToStringAt(out, depth, nullptr);
}

bool Settings::saveToStringAt(std::string& out, int depth, const Settings* parent) const {
    // Braces count only below the top level, where they end blocks.
    const int blockDepth = depth;
    const std::string indent(static_cast<size_t>(depth > 0 ? depth : 0) * 2, ' ');
    bool ok = true;

    auto emit = [&](const std::string& key, const std::string& valueText, const ParsedValue& expected,
                    const char* what) {
        std::string line = key + "=" + valueText;
        if (!readsBack(line, key, blockDepth, expected, *this, parent)) {
            reportUnwritable(key, what);
            ok = false;
            return;
        }
        out += indent;
        out += line;
        out += '\n';
    };

    for (const auto& e : bools_) {
        ParsedValue v;
        v.kind = ValueKind::Bool;
        v.b = e.second;
        emit(e.first, e.second ? "true" : "false", v, "bool");
    }
    for (const auto& e : ints_) {
        ParsedValue v;
        v.kind = ValueKind::Int;
        v.i = e.second;
        emit(e.first, std::to_string(e.second), v, "int");
    }
    auto emitFloat = [&](const std::string& key, float value) {
        ParsedValue v;
        v.kind = ValueKind::Float;
        v.f = value;
        emit(key, floatText(value), v, "float");
    };
    // A float sharing its key with a double goes after the doubles, since
    // reading a double line drops a float entry of the same key.
    for (const auto& e : floats_) {
        if (!doubles_.count(e.first)) emitFloat(e.first, e.second);
    }
    for (const auto& e : doubles_) {
        ParsedValue v;
        v.kind = ValueKind::Double;
        v.d = e.second;
        emit(e.first, doubleText(e.second), v, "double");
    }
    for (const auto& e : floats_) {
        if (doubles_.count(e.first)) emitFloat(e.first, e.second);
    }
    for (const auto& e : strings_) {
        ParsedValue v;
        v.kind = ValueKind::String;
        v.s = e.second;
        emit(e.first, "\"" + e.second + "\"", v, "string");
    }
    for (const auto& e : floatContainers_) {
        ParsedValue v;
        v.kind = ValueKind::FloatList;
        v.list = e.second;
        std::string text = "(";
        for (size_t i = 0; i < e.second.size(); ++i) {
            if (i) text += ',';
            text += floatText(e.second[i]);
        }
        text += ')';
        emit(e.first, text, v, "float list");
    }
    for (const auto& e : settings_) {
        if (!validBlockKey(e.first)) {
            reportUnwritable(e.first, "block");
            ok = false;
            continue;
        }
        out += '\n';
        out += indent;
        out += e.first;
        out += '\n';
        out += indent;
        out += "{\n";
        if (!e.second.saveToStringAt(out, depth + 1, this)) ok = false;
        out += indent;
        out += "}\n";
    }
    return ok;
}
