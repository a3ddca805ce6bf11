#include "core/ui/MessageDialogForm.h"
#include "core/platform/AsciiCase.h"

#include <algorithm>
#include <utility>

#include "core/text/Translate.h"
#include "core/ui/SkinnedFrameLayout.h"

namespace agendix {

namespace {

constexpr int kTextMargin = 8;     // between the text and a side edge
constexpr int kTextGap = 6;        // between the text and the title strip or the buttons
constexpr int kButtonMargin = 18;  // from the right edge to the first button
constexpr int kButtonGap = 21;     // between the two buttons
constexpr int kButtonBottom = 21;  // from the bottom edge to the buttons' bottom
constexpr const char* kEllipsis = "\xE2\x80\xA6";  // "…"

std::size_t NextCharacter(std::string_view text, std::size_t at) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    return at;
}

// The longest beginning of word, whole characters and at least one of them, that fits.
std::size_t FittingPrefix(std::string_view word, int maxWidth,
                          const std::function<int(std::string_view)>& textWidth) {
    std::size_t end = NextCharacter(word, 0);
    while (end < word.size()) {
        const std::size_t next = NextCharacter(word, end);
        if (textWidth(word.substr(0, next)) > maxWidth) break;
        end = next;
    }
    return end;
}

// The lines of text, each with the line break after it (CR, LF or CR LF; none after the last).
std::vector<std::pair<std::string, std::string>> SplitKeepingBreaks(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.back().second = c;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                lines.back().second += text[++i];
            lines.emplace_back();
        } else {
            lines.back().first += c;
        }
    }
    return lines;
}

}  // namespace

std::vector<std::string> WrapMessageText(const std::string& text, int maxWidth,
                                         const std::function<int(std::string_view)>& textWidth) {
    std::vector<std::string> lines;
    for (const std::string& paragraph : SplitMessageLines(text)) {
        if (maxWidth <= 0 || textWidth(paragraph) <= maxWidth) {
            lines.push_back(paragraph);
            continue;
        }
        std::string line;
        bool started = false;  // line holds at least one word (maybe an empty one)
        std::size_t begin = 0;
        while (begin <= paragraph.size()) {
            std::size_t end = paragraph.find(' ', begin);
            if (end == std::string::npos) end = paragraph.size();
            std::string_view word = std::string_view(paragraph).substr(begin, end - begin);
            begin = end + 1;
            if (started) {
                std::string joined = line + " " + std::string(word);
                if (textWidth(joined) <= maxWidth) {
                    line = std::move(joined);
                    continue;
                }
                lines.push_back(line);
            }
            // A word alone on its line, broken while it is too wide.
            while (textWidth(word) > maxWidth) {
                const std::size_t cut = FittingPrefix(word, maxWidth, textWidth);
                if (cut >= word.size()) break;
                lines.emplace_back(word.substr(0, cut));
                word.remove_prefix(cut);
            }
            line = std::string(word);
            started = true;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string NormaliseButtonCaption(const std::string& caption) {
    std::string text = caption;
    for (char& c : text) c = LowerAscii(c);
    if (text.size() > 1 && text[0] == '&')
        text[1] = UpperAscii(text[1]);
    else if (!text.empty())
        text[0] = UpperAscii(text[0]);
    return text;
}

MessageDialogCaptions NormaliseDialogCaptions(const std::string& first, const std::string& second) {
    MessageDialogCaptions captions{first, second};
    if (captions.First.empty() && !captions.Second.empty()) {
        captions.First = captions.Second;
        captions.Second.clear();
    }
    if (captions.First.empty()) captions.First = TrContext("message button", "OK");
    captions.First = NormaliseButtonCaption(captions.First);
    captions.Second = NormaliseButtonCaption(captions.Second);
    return captions;
}

bool ConfirmDestructive(MessageDialogView& dialog, const std::string& text) {
    Question question;
    question.text = text;
    question.first = Tr(kYesCaption);
    question.second = Tr(kNoCaption);
    question.enterGives = kSecondButton;
    return dialog.AskQuestion(question) == kFirstButton;
}

MessageDialogForm::MessageDialogForm(const std::string& text, const std::string& first,
                                     const std::string& second)
    : messageText_(text), captions_(NormaliseDialogCaptions(first, second)) {}

MessageDialogForm::MessageDialogForm(const Question& question)
    : MessageDialogForm(question.text, question.first, question.second) {
    // A cancel needs the two answers it stands beside.
    if (SecondVisible()) cancelCaption_ = NormaliseButtonCaption(question.cancel);
    enterGives_ = question.enterGives;
    if ((enterGives_ == kSecondButton && !SecondVisible()) ||
        (enterGives_ == kCancelled && !CancelVisible()) ||
        (enterGives_ != kSecondButton && enterGives_ != kCancelled))
        enterGives_ = kFirstButton;
}

MessageDialogLayout MessageDialogForm::Layout(const MessageDialogMeasures& m) const {
    const auto limit = [](int own, int screen, int least) {
        return std::max(least, screen > 0 ? std::min(own, screen) : own);
    };
    const int maxWidth = limit(kMaxClientSize.Width, m.Screen.Width, kClientSize.Width);
    const int maxHeight = limit(kMaxClientSize.Height, m.Screen.Height, kClientSize.Height);

    // Buttons: the first at the right, the second to its left, both at least as large as ever.
    const Size least{kFirstButtonRect.Width(), kFirstButtonRect.Height()};
    const int firstWidth = std::max(least.Width, m.FirstButton.Width);
    const int secondWidth = SecondVisible() ? std::max(least.Width, m.SecondButton.Width) : 0;
    const int cancelWidth = CancelVisible() ? std::max(least.Width, m.CancelButton.Width) : 0;
    int buttonHeight = std::max(least.Height, m.FirstButton.Height);
    if (SecondVisible()) buttonHeight = std::max(buttonHeight, m.SecondButton.Height);
    if (CancelVisible()) buttonHeight = std::max(buttonHeight, m.CancelButton.Height);
    const int rightMargin = std::max(kButtonMargin, m.RightWidth + kTextMargin);
    const int bottomMargin = std::max(kButtonBottom, m.LowHeight + 1);
    const int buttonsWidth = rightMargin + firstWidth +
                             (SecondVisible() ? kButtonGap + secondWidth : 0) +
                             (CancelVisible() ? kButtonGap + cancelWidth : 0) + kButtonMargin;

    // The frame centres each line in the width less both edges, so the text needs its own width,
    // the left edge three times (once outside, twice by the centring), the right edge and margins.
    const int sides = 3 * m.LeftWidth + m.RightWidth + 2 * kTextMargin;
    // Each line with the break that follows it: the caller's own, or a CR where a line wraps.
    std::vector<std::string> lines;
    std::vector<std::string> breaks;
    for (const auto& [paragraph, lineBreak] : SplitKeepingBreaks(messageText_)) {
        const std::vector<std::string> wrapped =
            WrapMessageText(paragraph, std::max(maxWidth, buttonsWidth) - sides, m.TextWidth);
        for (std::size_t i = 0; i < wrapped.size(); ++i) {
            lines.push_back(wrapped[i]);
            breaks.push_back(i + 1 < wrapped.size() ? "\r" : lineBreak);
        }
    }
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, m.TextWidth(line));
    const int width = std::max({kClientSize.Width, widest + sides, buttonsWidth});

    const auto buttonTop = [&](int height) { return height - bottomMargin - buttonHeight; };
    // The block of count lines lies below the title and above the buttons at this height.
    const auto fits = [&](int count, int height) {
        MessageMetrics metrics;
        metrics.Client = {width, height};
        metrics.TopHeight = m.TopHeight;
        metrics.LowHeight = m.LowHeight;
        metrics.LeftWidth = m.LeftWidth;
        metrics.RightWidth = m.RightWidth;
        metrics.LineHeight = m.LineHeight;
        const std::vector<Point> at =
            MessageLinePositions(metrics, std::vector<int>(static_cast<std::size_t>(count), 0));
        return at.empty() || (at.front().Y >= m.TopHeight + kTextGap &&
                              at.back().Y + m.LineHeight + kTextGap <= buttonTop(height));
    };
    int height = kClientSize.Height;
    while (height < maxHeight && !fits(static_cast<int>(lines.size()), height)) ++height;
    if (!fits(static_cast<int>(lines.size()), height)) {
        // Too long even for the largest dialog: the lines that fit, the last one marked cut.
        std::size_t count = lines.size();
        while (count > 1 && !fits(static_cast<int>(count), height)) --count;
        lines.resize(count);
        std::string& last = lines.back();
        while (!last.empty() && m.TextWidth(last + kEllipsis) > width - sides) {
            std::size_t cut = last.size() - 1;
            while (cut > 0 && (static_cast<unsigned char>(last[cut]) & 0xC0) == 0x80) --cut;
            last.resize(cut);
        }
        last += kEllipsis;
    }

    MessageDialogLayout layout;
    layout.Client = {width, height};
    const int top = buttonTop(height);
    const int firstLeft = width - rightMargin - firstWidth;
    layout.FirstButton = {firstLeft, top, firstLeft + firstWidth, top + buttonHeight};
    const int secondLeft = firstLeft - kButtonGap - std::max(least.Width, secondWidth);
    layout.SecondButton = {secondLeft, top, secondLeft + std::max(least.Width, secondWidth),
                           top + buttonHeight};
    const int cancelLeft = secondLeft - kButtonGap - std::max(least.Width, cancelWidth);
    layout.CancelButton = {cancelLeft, top, cancelLeft + std::max(least.Width, cancelWidth),
                           top + buttonHeight};
    for (std::size_t i = 0; i < lines.size(); ++i)
        layout.Text += lines[i] + (i + 1 < lines.size() ? breaks[i] : "");
    return layout;
}

}  // namespace agendix
