// Message box layout and keyboard letters, measured with a fixed-pitch stand-in.
#include <gtest/gtest.h>

#include <cstdlib>

#include "pm/pmwin.h"
#include "x11_msgbox.h"

namespace pm::x11 {
namespace {

// Lays out message boxes without a display by passing in this measuring function, which makes
// every character 6 pels wide, so that line breaks can be worked out by hand. Each layout test
// fills a request, hands it over with font and screen sizes, and checks the returned positions
// against each other. Keyboard letters are tested apart from the layout, on the button texts
// alone.
int six_per_char(std::string_view s) { return 6 * static_cast<int>(s.size()); }

TEST(MessageBoxLayout, WrapsAtBlanksAndLineBreaksAndCentresTheButtons) {
    backend::MessageBoxRequest box;
    // 100 characters of words, then a line break, then a word longer than a line.
    std::string words;
    for (int i = 0; i < 20; ++i) words += "word ";
    // 66 characters take 396 pels and 67 would take 402, so the 90 are split into 66 and 24. The
    // final line break adds no empty fifth line.
    box.text = words + "\n" + std::string(90, 'x') + "\n";
    box.buttons = {{"~Yes", 6}, {"~No", 7}};
    // Screen 600 wide: at most 400 pels (66 characters) of text per line.
    BoxLayout b = layout_message_box(box, six_per_char, 10, 3, 600, 400);
    ASSERT_EQ(b.lines.size(), 4u);
    // A fourteenth word would make 69 characters, or 414 pels. The blank at the break is dropped,
    // and the other seven words form the second line.
    EXPECT_EQ(b.lines[0].size(), 64u);  // 13 words and 12 blanks fit in 66 characters
    EXPECT_EQ(b.lines[0].substr(0, 10), "word word ");
    EXPECT_EQ(b.lines[2], std::string(66, 'x'));
    EXPECT_EQ(b.lines[3], std::string(24, 'x'));
    EXPECT_EQ(b.lineHeight, 13);
    for (const auto& l : b.lines) EXPECT_LE(six_per_char(l), 400);
    ASSERT_EQ(b.buttons.size(), 2u);
    EXPECT_EQ(b.buttons[0].cy, b.buttons[1].cy);
    EXPECT_EQ(b.buttons[0].y, b.buttons[1].y);
    // The row is centred and lies below the text, inside the box.
    int left = b.buttons[0].x, right = b.width - (b.buttons[1].x + b.buttons[1].cx);
    // An odd number of spare pels cannot be halved, so the sides may differ by one.
    EXPECT_LE(std::abs(left - right), 1);
    EXPECT_GE(b.buttons[0].y, b.textY + 4 * b.lineHeight);
    EXPECT_LE(b.buttons[0].y + b.buttons[0].cy, b.height);
    EXPECT_LE(b.width, 400 + 2 * 12);
}

TEST(MessageBoxLayout, TextTooLongForTheScreenIsCutSoTheButtonsStayOnIt) {
    backend::MessageBoxRequest box;
    // At 13 pels a line this text would need 65000 pels of height.
    for (int i = 0; i < 5000; ++i) box.text += "line\n";
    box.buttons = {{"OK", 1}};
    BoxLayout b = layout_message_box(box, six_per_char, 10, 3, 1024, 768);
    EXPECT_LE(b.height, 768);
    EXPECT_GT(b.lines.size(), 10u);
    // The dots on the last line kept show the user that text is missing.
    EXPECT_EQ(b.lines.back(), "line...");
    ASSERT_EQ(b.buttons.size(), 1u);
    EXPECT_LE(b.buttons[0].y + b.buttons[0].cy, 768);
}

TEST(MessageBoxLayout, IconStandsLeftOfTheText) {
    backend::MessageBoxRequest box;
    box.text = "short";
    box.buttons = {{"OK", 1}};
    BoxLayout plain = layout_message_box(box, six_per_char, 10, 3, 1024, 768);
    EXPECT_EQ(plain.iconMark, 0);
    struct Case {
        unsigned long style;
        // The button and modality bits share the style word with the icon, so they must not
        // disturb its choice.
        char mark;
    } cases[] = {{MB_OK | MB_ICONHAND | MB_SYSTEMMODAL, 'X'},
                 {MB_YESNOCANCEL | MB_ICONQUESTION, '?'},
                 {MB_ICONEXCLAMATION, '!'},
                 {MB_ICONASTERISK, 'i'}};
    for (auto c : cases) {
        box.style = c.style;
        BoxLayout b = layout_message_box(box, six_per_char, 10, 3, 1024, 768);
        EXPECT_EQ(b.iconMark, c.mark);
        EXPECT_GE(b.textX, b.icon.x + b.icon.cx);
        // A single line of text can end above the icon's lower edge, so the buttons must clear the
        // icon too.
        EXPECT_GE(b.buttons[0].y, b.icon.y + b.icon.cy);
        EXPECT_GT(b.textX, plain.textX);
    }
}

TEST(MessageBoxLayout, KeyboardLettersFollowTheTilde) {
    EXPECT_EQ(button_mnemonic("~Yes"), 'y');
    EXPECT_EQ(button_mnemonic("E~xit"), 'x');
    EXPECT_EQ(button_mnemonic("Cancel"), 'c');
    EXPECT_EQ(button_mnemonic(""), 0);
    // With nothing after the tilde the first character is used, as for a text without one, and in
    // lower case.
    EXPECT_EQ(button_mnemonic("OK~"), 'o');
}

}  // namespace
}  // namespace pm::x11
