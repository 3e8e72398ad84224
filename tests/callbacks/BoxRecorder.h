// Records every message box through the box hook and answers confirmation
// boxes with a chosen button.
#pragma once

#include <string>
#include <vector>

#include "MessageBoxes.h"

enum class Button { Yes, No, Escape, Closed };

struct ShownBox {
    BoxKind kind;
    std::string text;
    bool operator==(const ShownBox&) const = default;
};

class BoxRecorder {
public:
    explicit BoxRecorder(Button answer = Button::Yes) : answer_(answer) {
        SetMessageBoxHook([this](BoxKind kind, const std::string& text) {
            boxes.push_back({kind, text});
            if (onBox) onBox();
            // The real box reports only Yes as Yes; No, Escape and closing
            // it all read as not Yes.
            return answer_ == Button::Yes;
        });
    }
    ~BoxRecorder() { SetMessageBoxHook(nullptr); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<ShownBox> boxes;
    std::function<void()> onBox;

private:
    Button answer_;
};

std::string PrintBox(const ShownBox& box);
void PrintTo(const ShownBox& box, std::ostream* os);
