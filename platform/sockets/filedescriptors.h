#ifndef FILEDESCRIPTORS_H
#define FILEDESCRIPTORS_H

#include <QtGlobal>

// How many descriptors the process may open (its soft limit), and raising it to what the system allows it.
namespace FileDescriptors {
// 0: no limit.
quint64 limit();
struct Raised
{
    quint64 before = 0;
    quint64 after = 0;
};
// Raises the soft limit to the hard one (to the kernel's own ceiling when the hard one is unlimited); both 0 when
// the limit cannot be read.
Raised raiseLimit();
} // namespace FileDescriptors

#endif // FILEDESCRIPTORS_H
