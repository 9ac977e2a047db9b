// The engine's logging singleton: typed entries, a run-time channel mask,
// console colours, the log file and optional hooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

class CriticalSection;

class Log {
public:
    enum Logtype {
        LT_TEXT = 1,  // the entry is the text alone
        LT_INFO = 2,
        LT_WARNING = 4,
        LT_ERROR = 8,
        LT_FATAL = 16,
        LT_FIXME = 32,
        LT_DEBUG = 64,
        LT_PROFILE = 128,
        LT_ASSERT = 256,
        LT_MSGBOX = 512,
    };

    enum Developpers : uint32_t {
        DEV_01 = 1u << 0,
        DEV_02 = 1u << 1,
        DEV_03 = 1u << 2,
        DEV_04 = 1u << 3,
        DEV_05 = 1u << 4,
        DEV_06 = 1u << 5,
        DEV_07 = 1u << 6,
        DEV_08 = 1u << 7,
        DEV_09 = 1u << 8,
        DEV_10 = 1u << 9,
        DEV_11 = 1u << 10,
        DEV_12 = 1u << 11,
        DEV_13 = 1u << 12,
        DEV_14 = 1u << 13,
        DEV_15 = 1u << 14,
        DEV_16 = 1u << 15,
        DEV_17 = 1u << 16,
        DEV_18 = 1u << 17,
        DEV_19 = 1u << 18,
        LOADING = 1u << 19,
        GRANNY = 1u << 20,
        SPEEDTREE = 1u << 21,
        GFX = 1u << 22,
        PHYSX = 1u << 23,
        GAMEPLAY = 1u << 24,
        DEV_20 = 1u << 25,
        DEV_21 = 1u << 26,
        ARTIST = 1u << 27,
        SCALEFORM = 1u << 28,
        NO_NAME = 1u << 30,
        ALL = 0xFFFFFFFFu,
    };

    enum OutputTarget { OUTPUT_CONSOLE = 2, OUTPUT_FILE = 4 };

    typedef void (*ErrorFunction)(const std::string& entry);
    typedef void (*MessageBoxFunction)(Logtype type, const std::string& scope, const std::string& entry);
    typedef void (*AssertFunction)(const char* file, const char* detail, int line, const std::string& entry);
    typedef void (*ExternalLogFunction)(const std::string& entry, const std::string& scope, Logtype type,
                                        const char* file, const char* detail, int line, const std::string& text,
                                        unsigned int colour);

    static Log& getInstance();

    virtual ~Log();

    bool isInContextThread() const;

    void activateRuntimeOutput(int mask) { activeChannels_.store(mask, std::memory_order_relaxed); }
    // The channels the words name; the word "DEBUG" also lets debug entries through, which are left out
    // without it.
    void activateRuntimeOutputByString(const std::string& words);
    bool doRuntimeOutput(int channelMask, Logtype type) const {
        return (channelMask & activeChannels_.load(std::memory_order_relaxed)) != 0 &&
               (static_cast<int>(type) & typeMask_.load(std::memory_order_relaxed)) != 0;
    }
    int activeChannels() const { return activeChannels_.load(std::memory_order_relaxed); }

    void outputLog(const char* scope, Logtype type, const char* file, const char* detail, int line,
                   const std::string& text, unsigned int colour);
    void outputMessageBox(const char* scope, Logtype type, const std::string& caption, const std::string& text);

    void setErrorFunction(ErrorFunction f) { errorFunction_ = f; }
    void setAssertFunction(AssertFunction f) { assertFunction_ = f; }
    void setMessageBoxFunction(MessageBoxFunction f) { messageBoxFunction_ = f; }
    void setExternalLogFunc(ExternalLogFunction f) { externalLogFunction_ = f; }

    void setOutputTargets(int targets) { outputTargets_ = targets; }
    int outputTargets() const { return outputTargets_; }
    void setTypeMask(int mask) { typeMask_.store(mask, std::memory_order_relaxed); }
    int typeMask() const { return typeMask_.load(std::memory_order_relaxed); }
    void setShortFormat(bool shortFormat) { shortFormat_ = shortFormat; }
    const std::string& logFileName() const { return logFileName_; }
    void setLogFileName(const std::string& name) { logFileName_ = name; }

    static std::string int2Str(int value);
    static std::string float2Str(float value);
    static std::string bool2Str(bool value);
    static std::string getLogTypeString(Logtype type);
    // The bit of one channel word ("LOADING", "ALL", ...); 0 for any other word.
    static uint32_t channelFromWord(const std::string& word);
    // "ns::Class::method" from a compiler's full function signature.
    static std::string scopeFromSignature(const char* signature);

    void printToXboxChannel(const std::string&) {}

    // The text an entry gets, without writing it anywhere.
    std::string formatEntry(const char* scope, Logtype type, const char* file, const char* detail, int line,
                            const std::string& text) const;

private:
    Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    ErrorFunction errorFunction_ = nullptr;
    MessageBoxFunction messageBoxFunction_ = nullptr;
    AssertFunction assertFunction_ = nullptr;
    ExternalLogFunction externalLogFunction_ = nullptr;
    int outputTargets_ = OUTPUT_CONSOLE | OUTPUT_FILE;
    // Changed at run time like the channels ("DEBUG" among the log words).
    std::atomic<int> typeMask_{255};
    std::string logFileName_ = "VqLogFile.txt";
    // Replaced at run time (text console) while other threads test it; a
    // reader may see the old or the new mask, never a torn one.
    std::atomic<int> activeChannels_{0};
    bool shortFormat_ = true;
    uint32_t contextThread_ = 0;
    CriticalSection* lock_ = nullptr;
};

// Memory-statistics text for a byte count: bytes up to 1024, then K, then M,
// with thousands separators. Built per call, so threads cannot mix results.
std::string formatByteSize(uint32_t bytes);

#define VQ_LOG(channel, type, text)                                                                                  \
    do {                                                                                                             \
        if (::Log::getInstance().doRuntimeOutput(static_cast<int>(channel), (type))) {                               \
            ::Log::getInstance().outputLog(::Log::scopeFromSignature(__PRETTY_FUNCTION__).c_str(), (type), __FILE__, \
                                           "", __LINE__, (text), 0);                                                 \
        }                                                                                                            \
    } while (0)

#define LOG_ERROR(channel, text) VQ_LOG(channel, ::Log::LT_ERROR, text)
#define LOG_WARNING(channel, text) VQ_LOG(channel, ::Log::LT_WARNING, text)
#define LOG_DEBUG(channel, text) VQ_LOG(channel, ::Log::LT_DEBUG, text)
#define LOG_INFO(channel, text) VQ_LOG(channel, ::Log::LT_INFO, text)
#define LOG_TEXT(channel, text) VQ_LOG(channel, ::Log::LT_TEXT, text)
#define LOG_PROFILE(channel, text) VQ_LOG(channel, ::Log::LT_PROFILE, text)
// Asserts log and break only into an attached debugger; the run goes on.
#define LOG_ASSERT(channel, condition, text)                       \
    do {                                                           \
        if (!(condition)) VQ_LOG(channel, ::Log::LT_ASSERT, text); \
    } while (0)
