/*
 * Finds the code blocks of a Markdown text, fenced or indented after a blank line, each with its
 * starting line and the nearest chapter heading, and sorts them by the first token of their lines
 * into kivar inputs, peakint inputs and runnable inputs. A kivar example runs through runProgram
 * in a fresh directory, and its report is read back from example.out. shownRun pairs an input with
 * the WARNING or ERROR block that follows it in the same chapter. All token checks split a line on
 * tabs, commas and blanks, so keywordOf, modelOf and withParametersFixed read a line the same way.
 */
#include "DocExamples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>

// std::getline drops each line feed and yields no empty last line after a final one, so "a\nb\n"
// and "a\nb" both give two lines.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

namespace {

bool blank(const std::string& line)
{
    return line.find_first_not_of(" \t") == std::string::npos;
}

// Commas count as separators like blanks and tabs, and runs of them give no empty tokens, so "PAR
// a, 1" gives PAR, a and 1; when no separator follows, end is npos and substr takes the rest of
// the line.
std::vector<std::string> tokensOf(const std::string& line)
{
    std::vector<std::string> tokens;
    size_t start = line.find_first_not_of("\t, ");
    while (start != std::string::npos) {
        const size_t end = line.find_first_of("\t, ", start);
        tokens.push_back(line.substr(start, end - start));
        start = line.find_first_not_of("\t, ", end);
    }
    return tokens;
}

bool hasKeyword(const CodeBlock& block, const std::set<std::string>& keywords)
{
    for (const std::string& line : block.lines)
        if (keywords.count(keywordOf(line))) return true;
    return false;
}

}  // namespace

std::string CodeBlock::text() const
{
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    return t;
}

// A fenced block's contents start on file line i + 2, counting from 1, just after the fence; the
// closing fence is passed over by the outer loop's ++i, and an unclosed fence takes the rest of
// the text.
std::vector<CodeBlock> codeBlocks(const std::string& markdown)
{
    const std::vector<std::string> lines = splitLines(markdown);
    std::vector<CodeBlock> blocks;
    std::string chapter;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.compare(0, 3, "## ") == 0) chapter = line.substr(3);
        if (line.compare(0, 3, "```") == 0) {
            CodeBlock b{static_cast<int>(i + 2), chapter, {}};
            for (++i; i < lines.size() && lines[i].compare(0, 3, "```") != 0; ++i) b.lines.push_back(lines[i]);
            blocks.push_back(b);
            continue;
        }
        // An indented line opens a block only after a blank line, so the first line of a text
        // never opens one.
        const bool opens = line.compare(0, 4, "    ") == 0 && !blank(line) && i > 0 && blank(lines[i - 1]);
        if (!opens) continue;
        CodeBlock b{static_cast<int>(i + 1), chapter, {}};
        // Blank lines inside an indented block are kept as empty lines so the block stays whole;
        // the blank ones at its end are then dropped.
        for (; i < lines.size() && (lines[i].compare(0, 4, "    ") == 0 || blank(lines[i])); ++i)
            b.lines.push_back(blank(lines[i]) ? "" : lines[i].substr(4));
        while (!b.lines.empty() && b.lines.back().empty()) b.lines.pop_back();
        blocks.push_back(b);
        // The inner loop stopped on a line outside the block; stepping back lets the outer loop
        // examine it, since it may be a heading or a fence.
        --i;
    }
    return blocks;
}

std::string sourceFile(const std::string& relativePath)
{
    return readFile(std::string(SOURCE_DIR) + "/" + relativePath);
}

std::string chapterText(const std::string& markdown, const std::string& heading)
{
    // The heading must have a line feed before it, so one on the text's first line is not found;
    // the result starts at that line feed and ends before the next heading's.
    const size_t start = markdown.find("\n## " + heading + "\n");
    if (start == std::string::npos) return "";
    const size_t end = markdown.find("\n## ", start + 1);
    return markdown.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string keywordOf(const std::string& line)
{
    const std::vector<std::string> tokens = tokensOf(line);
    if (tokens.empty()) return "";
    std::string k = tokens[0];
    // The cast to unsigned char keeps toupper defined for bytes above 127.
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::toupper(c); });
    return k;
}

bool isKivarInput(const CodeBlock& block)
{
    static const std::set<std::string> keywords{
        "FUNCTION", "METHOD", "JACK", "JACK1", "MONTE", "MONTE1", "CALC", "PLOT", "PLOT2", "GPAR",
        "GREST",    "GFIXED", "SET",  "#SET",  "PAR",   "REST",   "FIXED", "DATA"};
    // Reports and summary files write a set's title after "SET" and a tab.
    for (const std::string& line : block.lines)
        if (line.compare(0, 4, "SET\t") == 0) return false;
    return hasKeyword(block, keywords);
}

bool isPeakintInput(const CodeBlock& block)
{
    return hasKeyword(block, {"FIELD", "BOXSIZE", "PEAKLIST", "TOLERANCE", "SPECTRUM"});
}

bool isCompleteInput(const CodeBlock& block)
{
    // The two keywords may sit on different lines of the block.
    return hasKeyword(block, {"FUNCTION"}) && hasKeyword(block, {"SET"});
}

std::string modelOf(const CodeBlock& block)
{
    for (const std::string& line : block.lines)
        if (keywordOf(line) == "FUNCTION" && tokensOf(line).size() > 1) return tokensOf(line)[1];
    return "";
}

std::string withParametersFixed(const CodeBlock& block)
{
    std::string text;
    for (const std::string& line : block.lines) {
        const std::vector<std::string> tokens = tokensOf(line);
        // Only a PAR line with exactly a name and one value is rewritten, e.g. "PAR a 1.5" becomes
        // "FIXED a 1.5"; PAR lines with a grid and REST lines stay as they are.
        if (keywordOf(line) == "PAR" && tokens.size() == 3)
            text += "FIXED " + tokens[1] + " " + tokens[2] + "\n";
        else
            text += line + "\n";
    }
    return text;
}

ShownRun shownRun(const std::vector<CodeBlock>& blocks, size_t k)
{
    ShownRun run;
    // Only the block right after the input counts, and only inside the same chapter; otherwise
    // shown stays false.
    if (k + 1 >= blocks.size() || blocks[k + 1].chapter != blocks[k].chapter) return run;
    const CodeBlock& next = blocks[k + 1];
    if (next.lines.empty()) return run;
    const std::string& first = next.lines[0];
    const bool error = first.compare(0, 6, "ERROR:") == 0;
    if (!error && first.compare(0, 8, "WARNING:") != 0) return run;
    run.shown = true;
    run.err = next.text();
    // A WARNING block stands for a run that still ends with status 0.
    run.status = error ? 1 : 0;
    return run;
}

ExampleRun runKivarExample(const std::string& program, const std::string& input, const std::string& where)
{
    std::string name = where;
    // Every character but letters and digits becomes an underscore, so the name adds no slash or
    // quote to the directory path.
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    const std::string dir = freshDir(name);
    writeFile(dir + "/example.in", input);
    std::vector<std::string> args{"-i", "example.in", "-o", "example.out"};
    for (const std::string& line : splitLines(input)) {
        const std::string k = keywordOf(line);
        // Any PLOT, PLOT2 or "@" line adds -xmgr, once.
        if (k == "PLOT" || k == "PLOT2" || (!k.empty() && k[0] == '@')) {
            args.push_back("-xmgr");
            break;
        }
    }
    ExampleRun run;
    run.result = runProgram(program, args, dir);
    // readFile gives an empty report when the program wrote no example.out.
    run.report = readFile(dir + "/example.out");
    return run;
}

double globalChi2(const std::string& report)
{
    const std::string label = "Global X2/DoF\t";
    const size_t at = report.find(label);
    if (at == std::string::npos) return std::numeric_limits<double>::quiet_NaN();
    // The value per degree of freedom alone; text after the tab that is not a number gives 0.
    return std::strtod(report.c_str() + at + label.size(), nullptr);
}

std::string firstDifference(const std::string& expected, const std::string& actual)
{
    const std::vector<std::string> a = splitLines(expected), b = splitLines(actual);
    // Lines are compared up to the longer text; a line one text lacks shows as "(no line)".
    for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
        const std::string want = k < a.size() ? a[k] : "(no line)";
        const std::string got = k < b.size() ? b[k] : "(no line)";
        if (want != got)
            return "line " + std::to_string(k + 1) + " is\n  " + got + "\ninstead of\n  " + want + "\n";
    }
    // Equal lines in texts that still differ, e.g. "a\n" and "a", differ only in a final line
    // feed.
    return expected == actual ? "" : "the texts differ in their line ends\n";
}

// With every single-value PAR fixed no parameter is fitted, so the set's all-fixed warning must be
// the whole standard error, and a chi-square below 1e-6 shows that the DATA y values equal the
// model at those values.
void expectEntryExampleRuns(const std::string& program, const CodeBlock& block)
{
    const std::string model = modelOf(block);
    ASSERT_FALSE(model.empty()) << "docs/models.md line " << block.line << ": no FUNCTION line";
    const ExampleRun run = runKivarExample(program, withParametersFixed(block), "entry_" + model);
    EXPECT_EQ(run.result.status, 0) << model << "\n" << run.result.err;
    EXPECT_EQ(run.result.err, kAllFixedWarning) << model;
    EXPECT_EQ(run.result.out, "") << model;
    EXPECT_LT(globalChi2(run.report), 1e-6) << model << "\n" << run.report;
}
