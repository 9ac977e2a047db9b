/*
 * Builds storage-prefix mappings and, once at construction, the normalised text key of each one's
 * full native base path.
 */
#include "FileIO/IOInterfaceMappingDesc.h"

#include "Kernel/KernelUtils.h"

std::string normalizePathKey(const std::string& text) {
    const std::string lowered = toLowerAscii(text);
    const char* blanks = " \t\r\n";
    // Text of blanks alone has no first character to keep and gives an empty key; " C:\Media "
    // gives "c:\media".
    size_t first = lowered.find_first_not_of(blanks);
    if (first == std::string::npos) return std::string();
    size_t last = lowered.find_last_not_of(blanks);
    return lowered.substr(first, last - first + 1);
}

IOInterfaceMappingDesc::IOInterfaceMappingDesc() : separator_('/') {}

IOInterfaceMappingDesc::IOInterfaceMappingDesc(const std::string& prefix, const std::string& nativePath,
                                               ref_ptr<IODirectInterface> ioInterface, char separator)
    : prefix_(prefix), nativePath_(nativePath), interface_(ioInterface), separator_(separator) {
    if (interface_) fullNativePath_ = normalizePathKey(interface_->getFullPathName(nativePath_));
}
