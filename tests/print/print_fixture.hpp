// Helpers of the print tests: a temporary folder, a job on the engine, and the
// words of a written PDF with their boxes, as pdftotext -bbox finds them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "print/cprinter.hpp"

namespace wcv::print::testing {

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "wcvprintXXXXXX").string();
        path = mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

// Runs a shell command; its standard output (standard error dropped).
inline std::string run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
    const int rc = ::pclose(pipe);
    if (status) *status = rc;
    return out;
}

inline std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A word of a PDF page, its box in millimetres from the page's top-left corner.
struct Word {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    double pageWidth = 0, pageHeight = 0; // of the word's page, in millimetres
    std::string text;
    double xMid() const { return (xMin + xMax) / 2; }
};

inline std::vector<Word> pdfWords(const std::string& pdf) {
    const std::string html = run("pdftotext -bbox " + quoted(pdf) + " -");
    std::vector<Word> words;
    static const std::regex wordRe(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    static const std::regex pageRe(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    int page = 0;
    double width = 0, height = 0;
    std::istringstream lines(html);
    std::string line;
    constexpr double mm = 25.4 / 72.0;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (line.find("<page ") != std::string::npos) {
            ++page;
            if (std::regex_search(line, m, pageRe)) {
                width = std::stod(m[1]) * mm;
                height = std::stod(m[2]) * mm;
            }
        }
        if (std::regex_search(line, m, wordRe)) {
            Word w;
            w.page = page;
            w.xMin = std::stod(m[1]) * mm;
            w.yMin = std::stod(m[2]) * mm;
            w.xMax = std::stod(m[3]) * mm;
            w.yMax = std::stod(m[4]) * mm;
            w.pageWidth = width;
            w.pageHeight = height;
            w.text = m[5];
            words.push_back(w);
        }
    }
    return words;
}

// The words on the line of the word that reads `first` (same page, centres
// within 1 mm of height), left to right.
inline std::vector<Word> lineOf(const std::vector<Word>& words, const std::string& first, int page = 1) {
    const Word* anchor = nullptr;
    for (const Word& w : words)
        if (w.page == page && w.text == first) {
            anchor = &w;
            break;
        }
    std::vector<Word> out;
    if (!anchor) return out;
    for (const Word& w : words)
        if (w.page == page && std::abs((w.yMin + w.yMax) / 2 - (anchor->yMin + anchor->yMax) / 2) < 1.0)
            out.push_back(w);
    std::sort(out.begin(), out.end(), [](const Word& a, const Word& b) { return a.xMin < b.xMin; });
    return out;
}

inline std::string joined(const std::vector<Word>& words) {
    std::string out;
    for (const Word& w : words) out += (out.empty() ? "" : " ") + w.text;
    return out;
}

// Ends a job with the layout printing's arguments: the PDF at `path`, the
// page-count lists given, signing through `server` (blank: none).
inline std::int32_t showTo(Printer& p, const std::string& path, bool pageCount = false,
                           const std::vector<std::string>& lists = std::vector<std::string>(10),
                           const std::string& server = "", const std::string& database = "",
                           db::Connection* conn = nullptr) {
    return p.Show(conn, true, 4, true, path, "", "", "", false, pageCount, lists[0], lists[1], lists[2], lists[3],
                  lists[4], lists[5], lists[6], lists[7], lists[8], lists[9], server, "", "", database);
}

// A started job on the engine's own control, page numbers off.
inline void start(cPrinter& p) {
    std::string prt = "N";
    ASSERT_EQ(p.init(nullptr, "Teste de impressão", 0, prt), 0) << p.LastError();
    p.PrintPageNumbers = false;
}

} // namespace wcv::print::testing
