#ifndef TEST_EXACT_MESSAGE_H
#define TEST_EXACT_MESSAGE_H

#include <string>

// A death-test pattern that matches the standard error text whole.
inline std::string exactly(const std::string& text)
{
    std::string re = "^";
    for (char c : text) {
        if (std::string(".[]()*+?{}|^$\\").find(c) != std::string::npos) re += '\\';
        re += c;
    }
    return re + "$";
}

#endif
