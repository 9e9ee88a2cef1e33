#include "protocol/wipe.h"

void WipeText(char* text, std::size_t size) {
    volatile char* p = text;
    for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

void WipeText(std::string& text) {
    WipeText(text.data(), text.size());
    text.clear();
}
