#pragma once

#include <QByteArray>

// Writes to an open descriptor that go on after a partial write or a signal.
namespace DescriptorWrite {

// How many of the bytes were written before a write failed; all of them when none did.
qsizetype writeAll(int descriptor, const QByteArray& bytes);

} // namespace DescriptorWrite
