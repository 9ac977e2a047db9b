/*
 * Turns a log call into one text entry and hands it, under one lock, to standard error, the
 * message-box hook, the log file, the assert hook and the external hook, in that order. outputLog
 * does no filtering itself: callers first ask doRuntimeOutput, which tests the channel and type
 * masks that activateRuntimeOutputByString sets from words. scopeFromSignature and
 * getLogTypeString supply parts that formatEntry joins into the entry. The byte-size formatter at
 * the end shares no state with the log.
 */
#include "Kernel/Log.h"

#include "Kernel/CriticalSection.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <string_view>

namespace {
// The log is built by a static initialiser before main, so the thread that
// builds it is the main thread.
Log& g_logAtStartup = Log::getInstance();
// The run's log starts empty, but only once something is logged: a run that logs nothing (the program's --help)
// leaves no file, and the file lands in the folder the program works in by then. Guarded by the log's lock.
const char* const kRunLogName = "VqLogFile.txt";
bool g_runLogStarted = false;
}  // namespace

Log& Log::getInstance() {
    static Log instance;
    return instance;
}

Log::Log() {
    lock_ = new CriticalSection();
    contextThread_ = GetCurrentThreadId();
    (void)g_logAtStartup;
}

Log::~Log() {
    delete lock_;
    lock_ = nullptr;
}

bool Log::isInContextThread() const { return GetCurrentThreadId() == contextThread_; }

// The whole word must match, case included: "loading" gives 0 and so adds nothing to a mask.
uint32_t Log::channelFromWord(const std::string& word) {
    static const struct {
        const char* word;
        uint32_t bit;
    } table[] = {
        {"DEV_01", DEV_01}, {"DEV_02", DEV_02},     {"DEV_03", DEV_03}, {"DEV_04", DEV_04},       {"DEV_05", DEV_05},
        {"DEV_06", DEV_06}, {"DEV_07", DEV_07},     {"DEV_08", DEV_08}, {"DEV_09", DEV_09},       {"DEV_10", DEV_10},
        {"DEV_11", DEV_11}, {"DEV_12", DEV_12},     {"DEV_13", DEV_13}, {"DEV_14", DEV_14},       {"DEV_15", DEV_15},
        {"DEV_16", DEV_16}, {"DEV_17", DEV_17},     {"DEV_18", DEV_18}, {"DEV_19", DEV_19},       {"DEV_20", DEV_20},
        {"DEV_21", DEV_21}, {"LOADING", LOADING},   {"GRANNY", GRANNY}, {"SPEEDTREE", SPEEDTREE}, {"GFX", GFX},
        {"PHYSX", PHYSX},   {"GAMEPLAY", GAMEPLAY}, {"ARTIST", ARTIST}, {"SCALEFORM", SCALEFORM}, {"NO_NAME", NO_NAME},
        {"ALL", ALL},
    };
    for (const auto& entry : table) {
        if (word == entry.word) {
            return entry.bit;
        }
    }
    return 0;
}

// The words replace the former channel mask instead of adding to it, so an empty text turns every
// channel off. "LOADING DEBUG" leaves channel bit 19 alone set and lets debug entries through.
void Log::activateRuntimeOutputByString(const std::string& words) {
    uint32_t mask = 0;
    bool debug = false;
    size_t i = 0;
    while (i < words.size()) {
        while (i < words.size() && std::isspace(static_cast<unsigned char>(words[i]))) ++i;
        size_t start = i;
        while (i < words.size() && !std::isspace(static_cast<unsigned char>(words[i]))) ++i;
        if (i > start) {
            const std::string word = words.substr(start, i - start);
            // "DEBUG" is no channel: it lets the debug entries (lines written every frame) through.
            if (word == "DEBUG") {
                debug = true;
            } else {
                mask |= channelFromWord(word);
            }
        }
    }
    const int types = typeMask_.load(std::memory_order_relaxed);
    // Only LT_DEBUG follows the words, the other type bits are kept: from the default 255, words
    // without DEBUG leave 191.
    typeMask_.store(debug ? (types | LT_DEBUG) : (types & ~LT_DEBUG), std::memory_order_relaxed);
    // ALL becomes -1 as an int; only the bits are tested, so the sign does no harm.
    activeChannels_.store(static_cast<int>(mask), std::memory_order_relaxed);
}

std::string Log::getLogTypeString(Logtype type) {
    static const struct {
        int bit;
        const char* word;
    } order[] = {
        {LT_WARNING, "WARNING "}, {LT_ERROR, "ERROR "}, {LT_ASSERT, "ASSERT "},   {LT_FATAL, "FATAL "},
        {LT_FIXME, "FIXXME "},    {LT_DEBUG, "DEBUG "}, {LT_PROFILE, "PROFILE "}, {LT_MSGBOX, "MSGBOX "},
    };
    std::string words;
    // A type may combine bits; their words follow the table's order, and LT_TEXT and LT_INFO add
    // none. LT_WARNING | LT_MSGBOX gives "WARNING MSGBOX ".
    for (const auto& entry : order) {
        if (static_cast<int>(type) & entry.bit) {
            words += entry.word;
        }
    }
    return words;
}

std::string Log::int2Str(int value) { return std::to_string(value); }

std::string Log::float2Str(float value) {
    std::ostringstream out;
    // The classic locale keeps the decimal point and adds no digit grouping, whatever global
    // locale is set.
    out.imbue(std::locale::classic());
    out.precision(7);
    out << value;
    return out.str();
}

std::string Log::bool2Str(bool value) { return value ? "true" : "false"; }

// Works in two scans: the first stops at the first '(' outside template brackets, the second finds
// where the name begins. "void ns::A<int>::run(int)" is cut to "void ns::A<int>::run" and then to
// "ns::A<int>::run". A null signature gives an empty scope.
std::string Log::scopeFromSignature(const char* signature) {
    if (!signature) {
        return std::string();
    }
    std::string_view text(signature);
    // Cut the parameter list: the last '(' at template depth 0.
    size_t paren = std::string_view::npos;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if (c == '(' && depth == 0) {
            paren = i;
            break;
        }
    }
    std::string_view head = paren == std::string_view::npos ? text : text.substr(0, paren);
    // The name starts after the last blank outside template brackets.
    size_t start = 0;
    // Depth starts afresh for the second scan; a blank inside brackets, as in A<unsigned int>::f,
    // must not start the name.
    depth = 0;
    for (size_t i = 0; i < head.size(); ++i) {
        char c = head[i];
        if (c == '<')
            ++depth;
        else if (c == '>')
            --depth;
        else if ((c == ' ' || c == '*' || c == '&') && depth == 0)
            start = i + 1;
    }
    return std::string(head.substr(start));
}

// LT_TEXT wins over everything else. Asserts take the long layout even in short format, because
// only that one carries file, detail and line. The scope must not be null here; outputLog replaces
// a null one before it calls.
std::string Log::formatEntry(const char* scope, Logtype type, const char* file, const char* detail, int line,
                             const std::string& text) const {
    const int t = static_cast<int>(type);
    if (t & LT_TEXT) {
        return text;
    }
    const std::string words = getLogTypeString(type);
    if (shortFormat_ && !(t & LT_ASSERT)) {
        return "[" + words + scope + "]\t" + text;
    }
    return std::string(scope) + words + " file: " + (file ? file : "") + " -> " + (detail ? detail : "") + " in " +
           std::to_string(line) + "] \n" + text + "\n";
}

void Log::outputLog(const char* scope, Logtype type, const char* file, const char* detail, int line,
                    const std::string& text, unsigned int colour) {
    // A null scope becomes empty first so that the colon strip can read it; "::run" is then
    // written as "run".
    if (!scope) scope = "";
    while (*scope == ':') ++scope;
    const int t = static_cast<int>(type);

    // The destructor frees the lock on every way out, also when building the entry throws. The
    // hooks below run with the lock held, so a slow one holds up the other logging threads.
    struct Guard {
        CriticalSection* lock;
        explicit Guard(CriticalSection* l) : lock(l) { lock->enter(); }
        ~Guard() { lock->leave(); }
    } guard(lock_);
    const std::string entry = formatEntry(scope, type, file, detail, line, text);

    if (outputTargets_ & OUTPUT_CONSOLE) {
        // Colour 0 means "choose by type". Warning is tested before error, so a type with both
        // bits gets 14; an info entry stays at 0 and leaves the console attribute alone.
        unsigned int chosen = colour;
        if (chosen == 0) {
            if (t & LT_WARNING)
                chosen = 14;
            else if (t & LT_ERROR)
                chosen = 12;
            else if (t & LT_ASSERT)
                chosen = 13;
        }
        HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
        if (chosen != 0) SetConsoleTextAttribute(console, static_cast<WORD>(chosen));
        std::fwrite(entry.data(), 1, entry.size(), stderr);
        std::fputc('\n', stderr);
        // Flushed before the attribute changes back, so the text appears while its colour is still
        // in force.
        std::fflush(stderr);
        if (chosen != 0) SetConsoleTextAttribute(console, 7);
        // Called only for a type that is exactly LT_ERROR, and only while the console target is
        // on.
        if (errorFunction_ && t == LT_ERROR) errorFunction_(entry);
    }
    if (messageBoxFunction_ && (t & LT_MSGBOX)) {
        messageBoxFunction_(type, scope, entry);
    }
    if (outputTargets_ & OUTPUT_FILE) {
        // Opened and closed per entry so the file is complete after a crash.
        const char* mode = "a";
        // Only the first entry under the default name empties the file; a name set by
        // setLogFileName is appended to from the start. The flag is set before the file is opened,
        // so a failed open does not lead to a later emptying.
        if (!g_runLogStarted && logFileName_ == kRunLogName) {
            g_runLogStarted = true;
            mode = "w";
        }
        if (FILE* f = std::fopen(logFileName_.c_str(), mode)) {
            std::fwrite(entry.data(), 1, entry.size(), f);
            std::fputc('\n', f);
            std::fclose(f);
        }
    }
    // The break comes after the console and file writes, so the entry is already out when
    // execution stops here.
    if (t == LT_ASSERT) {
        if (assertFunction_) assertFunction_(file, detail, line, entry);
        DebugBreak();
    }
    if (externalLogFunction_) {
        externalLogFunction_(entry, scope, type, file, detail, line, text, colour);
    }
}

// Uses the hook alone: nothing is logged and the log's lock is not taken.
void Log::outputMessageBox(const char*, Logtype type, const std::string& caption, const std::string& text) {
    if (messageBoxFunction_) {
        messageBoxFunction_(type, caption, text);
    }
}

namespace {
std::string withThousandsSeparators(uint32_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%u", n);
    std::string out;
    const size_t len = std::strlen(digits);
    for (size_t i = 0; i < len; ++i) {
        // A comma goes before a digit when a multiple of three digits is still to come: 1234567
        // has seven, so commas fall at i = 1 and i = 4, giving 1,234,567.
        if (i > 0 && (len - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}
}  // namespace

// Both limits belong to the smaller unit: 1024 is still printed in bytes, and 1048576 as 1024.00K.
// Ten columns is a minimum width: the largest values take thirteen characters with their commas
// and widen the text, still well within the buffer.
std::string formatByteSize(uint32_t n) {
    char buffer[90];
    const std::string separated = withThousandsSeparators(n);
    if (n <= 1024u) {
        std::snprintf(buffer, sizeof buffer, "%10s bytes       ", separated.c_str());
    } else if (n <= 1048576u) {
        std::snprintf(buffer, sizeof buffer, "%10s (%7.2fK)", separated.c_str(), n / 1024.0);
    } else {
        std::snprintf(buffer, sizeof buffer, "%10s (%7.2fM)", separated.c_str(), n / 1048576.0);
    }
    return std::string(buffer);
}
