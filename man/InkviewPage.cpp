// Writes inkview(1) from the text `inkview --help` prints, so the manual
// page and the program's own help never tell different things.
//
// The help text is laid out for the page: section names at the margin,
// paragraphs indented by four, an item (an option, an exit status, a dot
// size) at four with its description at eight, and SYNOPSIS and EXAMPLES
// as they are to be shown.
//
// Usage: gen_inkview_page OUT DATE SOURCE
#include <cctype>
#include <string>
#include <vector>

#include "Roff.h"
#include "tools/inkview/Inkview.h"

namespace qn::man {
namespace {

int Indent(const std::string& line) {
    const std::size_t n = line.find_first_not_of(' ');
    return n == std::string::npos ? -1 : static_cast<int>(n);
}

bool IsPlaceholder(std::string_view word) {
    bool letter = false;
    for (const char c : word) {
        if (std::isupper(static_cast<unsigned char>(c)))
            letter = true;
        else if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == ','))
            return false;
    }
    return letter;
}

// An item's tag: options in bold, the values they take (PREFIX, N) in
// italics, the rest as it stands.
std::string Tag(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find(' ', at), text.size());
        std::string word = text.substr(at, end - at);
        const bool bOptionInList = !word.empty() && word.back() == ',' && word.front() == '-';
        if (bOptionInList) word.pop_back();
        const char* tail = bOptionInList ? "," : "";
        if (!word.empty() && word.front() == '-')
            out += "\\fB" + RoffText(word) + "\\fR" + tail;
        else if (IsPlaceholder(word))
            out += "\\fI" + RoffText(word) + "\\fR" + tail;
        else
            out += RoffText(word) + tail;
        if (end < text.size()) out += ' ';
        at = end + 1;
    }
    return out;
}

std::string Page(const std::string& help, const std::string& date, const std::string& source) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < help.size();) {
        const std::size_t end = std::min(help.find('\n', at), help.size());
        lines.push_back(help.substr(at, end - at));
        at = end + 1;
    }
    std::string page = ".\\\" Made from the text of inkview --help; do not edit.\n";
    page += ".TH INKVIEW 1 \"" + date + "\" \"" + source + "\" \"User Commands\"\n.nh\n.ad l\n";
    std::string section;
    bool inList = false, pendingBreak = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int indent = Indent(line);
        if (indent < 0) {
            pendingBreak = true;
            continue;
        }
        const std::string text = line.substr(static_cast<std::size_t>(indent));
        if (indent == 0) {
            section = text;
            page += ".SH " + RoffText(section) + "\n";
            inList = pendingBreak = false;
            continue;
        }
        if (section == "SYNOPSIS" || section == "EXAMPLES") {
            page += ".nf\n";
            for (; i < lines.size() && Indent(lines[i]) != 0; ++i)
                page += lines[i].size() > 4 ? RoffText(lines[i].substr(4)) + "\n" : "\n";
            page += ".fi\n";
            --i;
            continue;
        }
        const bool tagged = indent == 4 && i + 1 < lines.size() && Indent(lines[i + 1]) == 8;
        const std::size_t gap = text.find("   ");
        if (section == "EXIT STATUS" && indent == 4 && gap != std::string::npos) {
            page += ".TP\n.B " + RoffText(text.substr(0, gap)) + "\n" +
                    RoffText(text.substr(text.find_first_not_of(' ', gap))) + "\n";
            inList = true;
        } else if (tagged) {
            page += ".TP\n" + Tag(text) + "\n";
            inList = true;
        } else if (indent == 4) {
            if (inList || pendingBreak) page += ".PP\n";
            page += RoffText(text) + "\n";
            inList = false;
        } else {
            page += RoffText(text) + "\n";
        }
        pendingBreak = false;
    }
    return page;
}

}  // namespace
}  // namespace qn::man

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: gen_inkview_page OUT DATE SOURCE\n", stderr);
        return 2;
    }
    return qn::man::WritePage(argv[1], qn::man::Page(qn::inkview::HelpText(), argv[2], argv[3]))
               ? 0
               : 1;
}
