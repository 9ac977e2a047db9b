#include "Core/Kernel/Point4D.h"

#include <ostream>

std::ostream& operator<<(std::ostream& os, const Point4D& q) {
    return os << " [ " << q.x << " | " << q.y << " | " << q.z << " | " << q.w << " ] ";
}
