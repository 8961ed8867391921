#include "QtPrinters.h"

#include <iomanip>

void PrintTo(const QString& text, std::ostream* out) {
    *out << std::quoted(text.toStdString());
}
