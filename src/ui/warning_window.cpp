/*
 * Paints the contact list's notice wrapped to the client width and answers the Hide and OK soft
 * keys. OnDraw fetches the notice at each paint, splits it into paragraphs, wraps each with
 * WrapText and draws the lines downwards, so no layout is kept between paints. Both keys end in
 * ReturnToMain, which destroys the window. The background brush lives from OnCreated to OnDestroy.
 */
#include "ui/warning_window.h"

#include "contacts/contact_list.h"
#include "contacts/contact_list_factory.h"
#include "resources/menus.h"
#include "resources/softkeys.h"
#include "ui/main_wnd.h"
#include "ui/top_level_window.h"

namespace vastren {

namespace {

constexpr COLORREF kBackground = RGB(235, 245, 255);
constexpr COLORREF kNoticeText = RGB(200, 0, 0);

int TextWidth(HDC dc, std::u16string_view text) {
    SIZE size;
    GetTextExtentPoint32(dc, text, size);
    return size.cx;
}

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

// Length of the code point at text[i], so a cut never splits a surrogate pair.
size_t CodePointLength(std::u16string_view text, size_t i) {
    // A high surrogate at the very end has no partner and counts as 1, so substr never reaches
    // past the text.
    return IsHighSurrogate(text[i]) && i + 1 < text.size() ? 2 : 1;
}

// Appends a word longer than a line as pieces cut between characters; the last piece
// stays open in `line` so the next word may follow it.
void CutLongWord(HDC dc, std::u16string_view word, int width, std::vector<std::u16string>& out,
                 std::u16string& line) {
    size_t i = 0;
    while (i < word.size()) {
        const size_t step = CodePointLength(word, i);
        std::u16string candidate = line;
        candidate.append(word.substr(i, step));
        // The full line is pushed without advancing i, so the same character is tried again on an
        // empty line. An empty line takes it whatever its width, which keeps the loop moving. With
        // room for 3 letters, "abcdefgh" pushes "abc" and "def" and leaves "gh" in line.
        if (!line.empty() && TextWidth(dc, candidate) > width) {
            out.push_back(std::move(line));
            line.clear();
            continue;
        }
        line = std::move(candidate);
        i += step;
    }
}

// The views point into text, which must outlive them. Empty paragraphs are kept: "a\r\n\r\nb"
// gives "a", "" and "b". A lone \n does not split.
std::vector<std::u16string_view> SplitParagraphs(std::u16string_view text) {
    std::vector<std::u16string_view> paragraphs;
    size_t start = 0;
    for (size_t at = text.find(u"\r\n"); at != std::u16string_view::npos;
         at = text.find(u"\r\n", start)) {
        paragraphs.push_back(text.substr(start, at - start));
        start = at + 2;
    }
    paragraphs.push_back(text.substr(start));
    return paragraphs;
}

}  // namespace

std::vector<std::u16string> WrapText(HDC dc, std::u16string_view text, int width) {
    std::vector<std::u16string> lines;
    std::u16string line;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u' ', start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        const std::u16string_view word = text.substr(start, end - start);
        std::u16string candidate =
            line.empty() ? std::u16string(word) : line + u' ' + std::u16string(word);
        // Greedy fill: with room for 5 equally wide letters, "ab cd efghijk" becomes "ab cd",
        // "efghi" and "jk".
        if (TextWidth(dc, candidate) <= width) {
            line = std::move(candidate);
        } else {
            if (!line.empty()) {
                lines.push_back(std::move(line));
                line.clear();
            }
            if (TextWidth(dc, word) <= width) {
                line = word;
            } else {
                CutLongWord(dc, word, width, lines, line);
            }
        }
        start = end + 1;
    }
    // Pushed even when empty, so an empty paragraph still yields one line and OnDraw leaves a gap
    // for it.
    lines.push_back(std::move(line));
    return lines;
}

t_ptr<WarningWindow> WarningWindow::Open(MainWnd* main) {
    return OpenTopLevel(make_t<WarningWindow>(main), kClassName, u"Vastren");
}

int WarningWindow::GetMenuBarId() {
    return resources::kWarningBarId;
}

void WarningWindow::OnCreated() {
    background_ = CreateSolidBrush(kBackground);
}

void WarningWindow::OnDestroy() {
    DeleteObject(background_);
}

LRESULT WarningWindow::OnDraw(HDC dc, PAINTSTRUCT&, const RECT& client) {
    const t_ptr<ContactList> list = main_ ? ContactListOf(main_->Engine()) : nullptr;
    // Holding the notice here keeps its text alive for the paragraph views used below.
    const s_ptr<std::u16string> notice = list ? list->Notice() : nullptr;

    FillRect(dc, client, background_);
    SetBkColor(dc, kBackground);
    SetTextColor(dc, kNoticeText);
    SetBkMode(dc, OPAQUE);
    if (!notice) {
        return 1;
    }
    SIZE letter;
    GetTextExtentPoint32(dc, u"A", letter);
    // One pixel is left free on each side; the text starts at x = 1.
    const int width = client.width() - 2;
    int y = 0;
    for (const std::u16string_view paragraph : SplitParagraphs(*notice)) {
        for (const std::u16string& line : WrapText(dc, paragraph, width)) {
            // Lines starting below the client area are skipped. With letters 12 high, lines start
            // at 0, 13 and 26, so a bottom of 26 shows two.
            if (y >= client.bottom) {
                return 1;
            }
            ExtTextOut(dc, 1, y, ETO_CLIPPED, &client, line);
            y += letter.cy + 1;
        }
    }
    return 1;
}

LRESULT WarningWindow::OnCommand(WORD notifyCode, WORD commandId, HWND) {
    // Soft keys send code 0; other codes are left to default processing.
    if (notifyCode != 0) {
        return 0;
    }
    switch (commandId) {
        case resources::cmd::kHide:
            if (const t_ptr<ContactList> list = main_ ? ContactListOf(main_->Engine()) : nullptr) {
                list->SetNotice(nullptr);
            }
            ReturnToMain();
            return 1;
        case resources::cmd::kOk:
            ReturnToMain();
            return 1;
        default:
            return 0;
    }
}

void WarningWindow::ReturnToMain() {
    if (main_) {
        ShowWindow(main_->GetHandle(), SW_SHOW);
        SetForegroundWindow(main_->GetHandle());
    }
    // Comes last, as it ends the window's life; the reference held by FrameworkWindowProc keeps
    // this object valid until the command handler returns.
    DestroyWindow(GetHandle());
}

}  // namespace vastren
