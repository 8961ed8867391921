#pragma once

#include <QString>

#include <ostream>

// Lets failed comparisons of texts print the texts.
void PrintTo(const QString& text, std::ostream* out);
