#include "ZFrameworkLock.h"

namespace osmy {

std::recursive_mutex& ZFrameworkLock::GetMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

} // namespace osmy
