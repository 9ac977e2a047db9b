#include "Kernel/Point4D.h"

#include <locale>
#include <sstream>

std::ostream& operator<<(std::ostream& os, const Point4D& q) {
    // Formatted apart so that the numbers follow the classic locale whatever the stream's.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text.precision(os.precision());
    text << " [ " << q.x << " | " << q.y << " | " << q.z << " | " << q.w << " ] ";
    return os << text.str();
}
