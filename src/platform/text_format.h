// printf-style formatting into a string, whatever its length; every layer
// that makes texts from numbers formats through here.
#pragma once

#include <cstdarg>
#include <string>

std::string format_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string format_text_list(const char* format, va_list args)
    __attribute__((format(printf, 1, 0)));
