/*
 * Prints a recorded message box on one line, with line breaks spelled out as \r and \n, so that
 * gtest, which finds PrintTo by argument-dependent lookup, shows differences legibly.
 */
#include "BoxRecorder.h"

#include <ostream>

std::string PrintBox(const ShownBox& box) {
    const char* kind = box.kind == BoxKind::Plain   ? "plain"
                       : box.kind == BoxKind::Error ? "error"
                                                    : "confirm";
    std::string text;
    for (char c : box.text) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n";
        } else {
            text += c;
        }
    }
    return std::string(kind) + " box \"" + text + "\"";
}

void PrintTo(const ShownBox& box, std::ostream* os) { *os << PrintBox(box); }
