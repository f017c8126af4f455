/*
 * Pins the labels that is_valid_window_label takes and refuses, with letters and digits beyond
 * ASCII on one side and empty or malformed UTF-8 text on the other.
 */
#include "shell/window_label.hpp"

#include <gtest/gtest.h>

namespace tavrino::shell {
namespace {

TEST(WindowLabel, AcceptsLettersDigitsAndFourMarks) {
    for (const char* label : {"principale", "main-2", "a/b:c_d", "\xC3\xA9t\xC3\xA9",  // été
                              "\xE7\xAA\x97\xE5\x8F\xA3",                              // CJK
                              "\xD9\xA3"}) {  // ARABIC-INDIC DIGIT THREE
        EXPECT_TRUE(is_valid_window_label(label)) << label;
    }
}

TEST(WindowLabel, RefusesEverythingElse) {
    // The bytes C0 AF are an overlong form of the accepted mark `/`, and must not pass as one.
    for (const char* label : {"", "two words", "dot.ted", "tab\t", "\xC2\xB7",  // middle dot
                              "\xC3", "\xC0\xAF", "\xED\xA0\x80", "emoji\xF0\x9F\x98\x80"}) {
        EXPECT_FALSE(is_valid_window_label(label)) << label;
    }
}

}  // namespace
}  // namespace tavrino::shell
