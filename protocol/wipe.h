#pragma once
// A secret taken out of memory once it is no longer needed: every byte overwritten through a
// volatile pointer, so that the compiler cannot drop the writes as dead stores.

#include <cstddef>
#include <string>

// Zeroes `size` bytes of `text`.
void WipeText(char* text, std::size_t size);
// Zeroes the string's characters, then empties it.
void WipeText(std::string& text);
