/*
 * Converts between bytes and a text made of a name line, a decimal byte count and hexadecimal
 * digits; the decoder skips the name unchecked, and reads back what the encoder writes as long as
 * the name holds no newline.
 */
#include "tools/rawtransform/codecs/png_raw_profile.h"

#include <stdio.h>

namespace rawtransform {

bool decodeRawProfile(const std::string &text, std::vector<uint8_t> *bytes) {
    // A leading newline is stepped over, so the newline found is the one ending the name.
    size_t at = text.find('\n', text.empty() || text[0] != '\n' ? 0 : 1);
    if (at == std::string::npos) return false;
    while (at < text.size() && (text[at] == '\n' || text[at] == ' ')) ++at;
    size_t length = 0;
    const size_t digits = at;
    // Stopping once length exceeds the text's size keeps a long run of digits from overflowing it.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && length <= text.size())
        length = length * 10 + static_cast<size_t>(text[at++] - '0');
    // Two digits a byte: a length the text cannot hold is no profile.
    if (at == digits || length > text.size() / 2) return false;
    bytes->clear();
    int high = -1;
    // Text after the promised bytes is ignored.
    for (; at < text.size() && bytes->size() < length; ++at) {
        const char c = text[at];
        const int value = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (value < 0) {
            if (c != '\n' && c != '\r' && c != ' ') return false;
        } else if (high < 0) {
            high = value;
        } else {
            bytes->push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // Digits that run out early fail here, with the bytes so far left in the output.
    return bytes->size() == length;
}

std::string encodeRawProfile(const std::string &name, const std::vector<uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    char length[24];
    snprintf(length, sizeof length, "%8lu", static_cast<unsigned long>(bytes.size()));
    std::string text = "\n" + name + "\n" + length;
    // For 40 bytes: 80 digits, two line breaks and the final newline, 83 in all.
    text.reserve(text.size() + bytes.size() * 2 + bytes.size() / 36 + 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 36 == 0) text += '\n';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text + "\n";
}

}  // namespace rawtransform
